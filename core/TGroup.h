#pragma once
// A world object that contains other world objects: the base of the world and
// of every document-level manager. The group does not own its children; it
// announces arrivals ("IAdd") and departures ("IRem"), hears the children's
// own notices through its child list, and lets derived classes react to
// objects entering the document.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/CommandSource.h"
#include "core/ObservableList.h"
#include "core/TWorldObject.h"

class TGroupBase : public TWorldObject, public CommandSource {
public:
    ~TGroupBase() override = default;
};

class TGroup : public TGroupBase {
public:
    // A new group has identifier 10000 and no children.
    TGroup(bool groupFlag, bool persistent);
    // Removes every child (each announced as "IRem"); children survive.
    ~TGroup() override;

    // Children's removals arrive as the child list's "LRem"; children's own
    // notices arrive relayed by the list and go to OnChildChanged.
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;
    bool GetGroupFlag() const override { return groupFlag_; }
    // Managers follow the objects that come and go.
    bool FollowsWorldChildren() const override { return true; }
    // The class tag's text followed by the root's "[identifier]".
    void GetBaseName(std::string& out) const override;
    // The first child, in list order, with exactly this name.
    TWorldObject* FindObjectByName(const std::string& name) override;

    // An object has entered the document; managers start following objects
    // of interest here.
    virtual void OnObjectAdded(TWorldObject* object);
    virtual void OnChildRemoved(TWorldObject* child);
    virtual void OnChildAdded(TWorldObject* child);
    virtual void OnChildChanged(const FourCC& tag, const ChangeNotice& notice, TWorldObject* child);

    // Appends an object that is not yet a child and announces it. When the
    // announcement throws, the object is taken out again and the exception
    // passes on.
    void AddChild(TWorldObject* object);
    // Nothing for an object that is not a child.
    void RemoveChild(TWorldObject* object);
    // Removes the children from the last one down; none is destroyed.
    void RemoveAllChildren();
    // Removes and destroys the children from the last one down.
    void DestroyAllChildren();

    // The children's identifiers in list order; and the children put back in
    // an order taken so: those named follow the named order, any other
    // comes after them in its present order. Reordering announces nothing:
    // no child leaves or arrives.
    std::vector<int32_t> GetChildOrder() const;
    void RestoreChildOrder(const std::vector<int32_t>& ids);

    const ObservableList& GetChildren() const { return *children_; }
    long GetChildCount() const { return children_->GetCount(); }
    bool HasChild(const TWorldObject* object) const;

private:
    std::unique_ptr<ObservableList> children_;
    bool groupFlag_;
};
