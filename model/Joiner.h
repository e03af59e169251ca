#pragma once
// The world's maker of constraints between two ends ("Join"). An end is a
// body, a coord, or a coord on a body; an end with neither is the background.
// The joiner follows the user's selection of bodies and coords, offers the
// ways of joining them as texted choices for the "Create Constraint" dialog,
// and on the join command creates the coords an end lacks, the constraint of
// the chosen type with its element, and attaches the coords.
//
// The joiner moves no body: joins that move bodies are the work of the join
// action built on it.

#include <memory>
#include <string>
#include <unordered_map>

#include "core/TPlacedArray.h"
#include "core/TGroup.h"
#include "core/TIndexedArray.h"
#include "resources/CommandIds.h"

class T3DObject;
class TBodyBase;
class TConstraint;
class TCoord;
class TWorld;

class Joiner : public TGroup {
public:
    // How to join: bodies moved so the coords meet in place, moved to join
    // (or face to face), or the coords kept where they are.
    enum JoinMode : long { kJoinInPlace = 0, kJoinMove = 1, kKeepCoords = 2 };
    static constexpr long kDefaultTypeCode = 2004;
    // Commands.
    static constexpr unsigned kJoinCommand = 1047;
    static constexpr unsigned kCreateConstraintCommand = cmd::kCreateConstraint;
    // Strings: the dialog's connecting words, the choice texts, the question
    // before joining colliding bodies.
    static constexpr unsigned kConnectingWords = 1832;
    static constexpr unsigned kInPlaceTexts = 1833;
    static constexpr unsigned kKeepCoordsTexts = 1834;
    static constexpr unsigned kMoveTexts = 1835;
    static constexpr unsigned kFaceToFaceTexts = 1836;
    static constexpr unsigned kCollidingBodiesQuestion = 1913;
    // The joint page's choices of how to join: "bool" each choice, "pstr" the
    // text beside each button.
    static constexpr FourCC kChooseInPlace{"JnFC"};
    static constexpr FourCC kChooseKeepCoords{"JnKS"};
    static constexpr FourCC kChooseFaceToBody{"JnFB"};
    static constexpr FourCC kChooseFlip{"Flip"};
    static constexpr FourCC kInPlaceText{"Jc2c"};
    static constexpr FourCC kKeepCoordsText{"Jspl"};
    static constexpr FourCC kMoveText{"JmvB"};
    static constexpr FourCC kFaceToFaceText{"JF2F"};

    Joiner();
    // Lets go of everything it follows; the joint page lets go of it.
    ~Joiner() override;

    // The registry factory for "Join".
    static std::unique_ptr<TaggedObject> CreateObject();
    // The joiner the program's joint page works on, or null.
    static Joiner* GetCurrentJoiner();

    const ClassTagEntry& GetClassEntry() const override;
    void WriteClassTag(ObjectStreamWriter* writer) override;

    // --- Ends and settings
    TBodyBase* GetBody1() const { return body1_; }
    TBodyBase* GetBody2() const { return body2_; }
    TCoord* GetCoord1() const { return coord1_; }
    TCoord* GetCoord2() const { return coord2_; }
    long GetMode() const { return mode_; }
    long GetTypeCode() const { return typeCode_; }
    void SetTypeCode(long code);
    bool IsFlipSet() const { return flip_; }
    bool IsAttachInHierarchySet() const { return attachInHierarchy_; }
    // The coords chosen, in the order they were selected.
    const TIndexedArray<TCoord*>& GetSelectedCoords() const { return selectedCoords_; }
    CommandSource* GetCommandHandler() const { return handler_.get(); }

    // --- Joining
    bool IsJoinPossible() const;
    bool CanUseMode(long mode) const;
    // The mode a join uses: coords kept for point-to-point kinds between two
    // coords; otherwise the stored mode, moving falling back to in place
    // when it cannot be used.
    long GetJoinMode() const;
    // The coords of both ends; an end without one gets a new coord in the
    // world, placed against the other end. False when no join is possible.
    bool CreateEndCoords(TCoord** coord1, TCoord** coord2);
    // Puts the coord on its body (null: the ground) where the other end is;
    // without another end, at the body's origin.
    void PlaceCoord(TCoord* coord, TBodyBase* ownBody, T3DObject* otherEnd);
    // A new selected constraint of the kind in the world; null when the kind
    // has no element.
    TConstraint* CreateConstraint(long typeCode);
    // Attaches the coords (end 2's first); may flip coord 1, swap the ends
    // and hang body 1 on body 2. With `ask`, joining two colliding bodies
    // with a joint asks first, and a No throws the silent CVException 0.
    bool ConnectConstraint(TConstraint* constraint, TCoord* coord1, TCoord* coord2, bool ask);
    // Creates the end coords and the constraint and connects them; the
    // constraint, or null when nothing could be joined. Nothing it created
    // stays behind when it fails or the user declines.
    TConstraint* DoJoin();
    void SwapEnds();
    // Body-only ends go first: a lone second body becomes end 1, and a bare
    // body beside a coord on a body becomes end 1.
    void NormalizeEnds();
    // "Join" to the observers.
    void AnnounceJoinChange();

    // The candidates of the dialog's coord and body boxes, in the order they
    // entered the document; ask again after an object has left the list.
    const TIndexedArray<TCoord*>& GetFirstEndChoices() const;
    const TIndexedArray<TBodyBase*>& GetSecondEndChoices() const;

    // --- Commands and the joint page
    // kJoinCommand: the join action; kCreateConstraintCommand: shows the
    // joint page and returns a plain action.
    std::unique_ptr<EditRecorder> CreateCommandAction(unsigned commandId) override;
    // Activated, a joiner that is not the page's current one becomes it; a
    // page made before is refreshed for it, not shown.
    void Activate(bool active) override;
    // Makes this joiner the page's current one and shows the page.
    void ShowJointPage();

    // --- Group
    void SetSubject(TWorldObject* world) override;
    // Follows the selection of the listed bodies and coords, and a coord of
    // an end moving to another body.
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;
    // Bodies and coords entering the document are listed.
    void OnObjectAdded(TWorldObject* object) override;
    void OnObjectDeleted(Observable* object, bool flag) override;

    // --- Attributes of the dialog and the joint page
    bool GetLinkAttr(FourCC attribute, TWorldObject** value, bool* editable) override;
    bool SetLinkAttr(FourCC attribute, TWorldObject* value) override;
    bool GetLongAttr(FourCC attribute, int32_t* value, bool* editable) override;
    bool SetLongAttr(FourCC attribute, int32_t value) override;
    bool GetBoolAttr(FourCC attribute, bool* value, bool* editable) override;
    bool SetBoolAttr(FourCC attribute, bool value) override;
    bool GetStringAttr(FourCC attribute, std::string* value, bool* editable) override;
    bool GetDoAttr(FourCC attribute) override;
    bool SetDoAttr(FourCC attribute) override;

private:
    // The listed objects of one kind in the order they entered, found by
    // their Observable part (every selection notice is checked against them,
    // and a band or Select All sends one per object). Taking one out leaves
    // a hole, closed up when the list is next read or when holes make half
    // of it: deleting many objects at once costs each of them a constant
    // time, not a walk of the list.
    template <class T>
    class Listing {
    public:
        // False when the object is listed already.
        bool Add(T* object) {
            if (!index_.try_emplace(object, items_.GetCount() + 1).second) return false;
            items_.Add(object);
            return true;
        }
        T* Find(const Observable* object) const {
            const auto found = index_.find(object);
            return found == index_.end() ? nullptr : items_[found->second];
        }
        void Remove(const Observable* object) {
            const auto found = index_.find(object);
            if (found == index_.end()) return;
            items_[found->second] = nullptr;
            index_.erase(found);
            if (++holes_ * 2 > items_.GetCount()) CloseHoles();
        }
        const TIndexedArray<T*>& Items() const {
            CloseHoles();
            return items_;
        }

    private:
        void CloseHoles() const {
            if (holes_ == 0) return;
            long kept = 0;
            for (long i = 1; i <= items_.GetCount(); ++i) {
                T* item = items_[i];
                if (!item) continue;
                items_[++kept] = item;
                index_[item] = kept;
            }
            while (items_.GetCount() > kept) items_.RemoveAt(items_.GetCount());
            holes_ = 0;
        }

        mutable TIndexedArray<T*> items_{6};
        mutable std::unordered_map<const Observable*, long> index_;
        mutable long holes_ = 0;
    };

    bool IsEndEmpty() const { return !coord1_ && !body1_; }
    bool IsPointToPointType() const;
    TCoord* ListedCoord(const Observable* object) const;
    TBodyBase* ListedBody(const Observable* object) const;
    void OnCoordSelected(TCoord* coord, bool selected);
    void OnBodySelected(TBodyBase* body, bool selected);
    // Takes the coord out of the selected coords, keeping the others' order.
    void RemoveSelectedCoord(const TCoord* coord);
    void EndsChanged();
    void ClearEnd2();
    // Makes the object selected or not without following the change.
    void ChangeSelection(TWorldObject* object, bool selected);
    TCoord* NewCoord(TWorld* world);
    void SetLinkedEnd(FourCC attribute, TWorldObject* value);
    std::string ChoiceText(FourCC attribute, bool* enabled) const;

    Listing<TCoord> coords_;
    Listing<TBodyBase> bodies_;
    // Knows where each coord stands: a band or Select All over many coords
    // sends a notice per coord, and a deletion takes them out one by one.
    TPlacedArray<TCoord> selectedCoords_{6};
    TBodyBase* body1_ = nullptr;
    TBodyBase* body2_ = nullptr;
    TCoord* coord1_ = nullptr;
    TCoord* coord2_ = nullptr;
    long mode_ = kJoinMove;
    long typeCode_ = kDefaultTypeCode;
    bool attachInHierarchy_ = false;
    bool flip_ = true;
    bool ignoreSelection_ = false;
    std::unique_ptr<CommandSource> handler_;
};
