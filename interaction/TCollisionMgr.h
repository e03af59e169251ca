#pragma once
// The collision manager ("Coll"): the per-document manager behind the
// Collide and Penetrate commands of the Object menu. Every body entering the
// document becomes its child, and it keeps the selected ones in a list that
// follows their selected flags; the commands work on that list. It answers
// the menus' enable and check states from the bodies' collision settings and
// hands out the undoable collide action of each command, after asking the
// user first when bodies joined by a joint would be made to collide.
//
// It writes nothing but its class tag and the group's records.

#include <memory>

#include "core/AttributeHandler.h"
#include "core/TGroup.h"
#include "resources/CommandIds.h"

class ObservableList;

class TCollisionMgr : public TGroup {
public:
    static constexpr FourCC kTag{"Coll"};
    // Every pair of the selected bodies collides / penetrates; each selected
    // body collides with / penetrates every body.
    static constexpr unsigned kCollideCommand = cmd::kCollide;
    static constexpr unsigned kPenetrateCommand = cmd::kPenetrate;
    static constexpr unsigned kCollideAllCommand = cmd::kCollideAll;
    static constexpr unsigned kPenetrateAllCommand = cmd::kPenetrateAll;
    // The question asked before bodies joined by a joint are made to collide.
    static constexpr unsigned kJointWarningString = 1914;

    TCollisionMgr();
    // The command handler ends first, then the list.
    ~TCollisionMgr() override;

    const ClassTagEntry& GetClassEntry() const override;
    void WriteClassTag(ObjectStreamWriter* writer) override;

    // The selected bodies, in the order they were selected.
    const ObservableList& GetSelectedBodies() const { return *selected_; }

    // --- Menu states: each answers whether the command is enabled and gives
    // its check state.
    // Whether the selected bodies collide with each other: on, off or mixed;
    // disabled and off with fewer than two selected.
    bool GetCollideState(TTriState* state) const;
    // The opposite of the collide state.
    bool GetPenetrateState(TTriState* state) const;
    // Whether every selected body collides with every body (penetrates every
    // body); disabled and off without a selected body.
    bool GetCollideAllState(TTriState* state) const;
    bool GetPenetrateAllState(TTriState* state) const;
    // One of the four above by command id; false and off for other ids.
    bool GetCommandState(unsigned commandId, TTriState* state) const;

    // Whether a joint-type constraint of the document (not point-to-point,
    // not rigid) has both ends on selected bodies (Collide) or at least one
    // (Collide All). Other commands never warn.
    bool JoinsSelectedBodies(unsigned commandId) const;

    // The four commands: the collide action, unless the user declines the
    // joint warning, which gives an action that changes nothing. Other ids
    // go to the group.
    std::unique_ptr<EditRecorder> CreateCommandAction(unsigned commandId) override;

    CommandSource* GetCommandHandler() const { return handler_.get(); }

    // --- Group
    // Makes the commands' handler for the world's document.
    void SetSubject(TWorldObject* world) override;
    // A body entering the document becomes a child, and is listed when
    // selected.
    void OnObjectAdded(TWorldObject* object) override;
    // Any notice of a body brings the list in line with its selected flag.
    void OnChildChanged(const FourCC& tag, const ChangeNotice& notice, TWorldObject* child) override;
    void OnChildRemoved(TWorldObject* child) override;
    // A body taken out of the world (kept for a redo) is no longer followed.
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;

private:
    void FollowSelection(TWorldObject* body);
    // The place of a listed body in the selected bodies.
    long SelectedIndexOf(const TWorldObject* body) const;

    std::unique_ptr<ObservableList> selected_;
    std::unique_ptr<CommandSource> handler_;
};
