#pragma once
// A typed position (a body's or coord's placement, or a constraint's
// attachment point "At1X" ... "At2Z") that keeps joints joined: every body
// edited carries along what is tied to it by joined constraints, as one rigid
// piece, so those constraints stay satisfied. A move that would have to pull
// joined objects apart (two edited objects tied to each other, or an edited
// object that would also be carried by another's move) is refused with
// message 1903 and changes nothing. Afterwards the constraints at the moved
// objects look again whether their ends agree: a coord typed onto its
// partner joins, one typed away from it splits.

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/ObservableList.h"
#include "document/AttributeChangeRecord.h"
#include "model/ObjectSet.h"

class T3DObject;
class TConstraint;

// One edited body and the objects that move with it: the tops of the trees
// (bodies, coords on the ground) tied to it by joined constraints.
class TJoinedGroup {
public:
    explicit TJoinedGroup(T3DObject* body);
    // Unlinks the chain behind it one node at a time.
    ~TJoinedGroup();
    TJoinedGroup(const TJoinedGroup&) = delete;
    TJoinedGroup& operator=(const TJoinedGroup&) = delete;

    T3DObject* GetBody() const { return body_; }
    // Objects destroyed meanwhile leave it by themselves.
    ObservableList& GetObjects() { return objects_; }
    const ObservableList& GetObjects() const { return objects_; }

    TJoinedGroup* GetNext() const { return next_.get(); }
    // Puts `group` at the front of the chain that starts with `head`.
    static void Push(std::unique_ptr<TJoinedGroup>& head, std::unique_ptr<TJoinedGroup> group);

private:
    T3DObject* body_;
    ObservableList objects_{false};
    std::unique_ptr<TJoinedGroup> next_;
};

// Collects, for one start body, what is tied to it: every joined constraint
// (joinable, goal flag set, two attachments or more) that touches the start
// body or an object already collected brings in the tops of the trees at its
// other attachments, until no constraint is left that does so. An attachment
// at or below the start body touches the start body and brings nothing in.
class TJoinedSetCollector : public ObjectSet {
public:
    // Over the constraints given (none for null); fills `target`.
    TJoinedSetCollector(TIndexedArray<TWorldObject*>* constraints, T3DObject* start, ObservableList& target);

    // Grows the collection along the constraints. Each constraint is looked
    // at a bounded number of times: rescanning the set after each one taken
    // would be quadratic in a long chain.
    void ProcessAll() override;
    bool ContainsBody(TBodyBase* body) override;
    void AddBody(TBodyBase* body) override;

    // The top of the tree an object lies in (the object itself on the
    // ground).
    static T3DObject* TopOf(T3DObject* object);

protected:
    // A constraint that can tie objects together: joinable, joined, with two
    // attachments or more.
    bool IsCandidate(TWorldObject* object) const;
    // The object an attachment stands for: the start body for one at or below
    // it, else the top of its tree.
    T3DObject* AnchorOf(T3DObject* attachment) const;
    // Adds the object to the collection once; false when it is there already
    // (or is the start body).
    bool AddTarget(T3DObject* object);

private:
    T3DObject* start_;
    ObservableList& target_;
    std::unordered_set<const T3DObject*> collected_;
};

class TPositionChangeAction : public AttachmentAttributeChange {
public:
    // The message of a refused move.
    static constexpr unsigned kWouldSplitMessage = 1903;

    TPositionChangeAction(unsigned commandId, TWorld* world, bool undoable, FourCC attribute, double value,
                          const T3DObject* reference = nullptr);
    ~TPositionChangeAction() override;

    // A constraint edited through "At1." or "At2." is listed as the coord it
    // names. Of two listed objects on one parent chain the upper one stays
    // (the lower one follows it), whichever came first; an object already
    // listed is not listed again.
    void AddObject(TWorldObject* object) override;

    // Builds a group per edited body and refuses (message 1903, then the
    // silent CVException 0) when a group would carry another edited object
    // or one of their ancestors; then records the placements and the goal
    // flags the move can change.
    void Do() override;
    // The move, then every constraint at a moved object looks again whether
    // it is joined.
    void Apply() override;

    const TJoinedGroup* GetGroups() const { return groups_.get(); }
    const std::vector<TConstraint*>& GetTouchedConstraints() const { return touched_; }

protected:
    // A group's body moves by the typed value; what it carries moves by the
    // same motion, M = (new world frame) x (old world frame)^-1, applied
    // from the left to each one's world frame.
    void ApplyValue(TWorldObject* object) override;
    void OnObjectDeleted(Observable* object, bool flag) override;

private:
    // A group per edited body; refuses when a collection holds an edited
    // object or an ancestor of one.
    void BuildGroups();
    // Whether a joined constraint (joinable, joined, two attachments or
    // more) uses a coord at or below the body.
    static bool HasJoinedUser(T3DObject* body);
    // Message 1903, then the silent CVException 0.
    [[noreturn]] void RefuseMove();
    // Record 50006 of the object, and record 100115 of every constraint at a
    // coord at or below it (each listed once in the touched constraints).
    void RecordMoved(T3DObject* object);
    TJoinedGroup* GroupOf(const T3DObject* body) const;

    std::unique_ptr<TJoinedGroup> groups_;
    std::unordered_map<const T3DObject*, TJoinedGroup*> groupsByBody_;
    // The listed objects, for the parent-chain tests of AddObject.
    std::unordered_set<const Observable*> listed_;
    // Watched: one destroyed before the next Apply leaves the list.
    std::vector<TConstraint*> touched_;
    std::unordered_set<const TConstraint*> touchedSet_;
};

// The maker the position fields use, installed by the interaction library.
std::unique_ptr<AttachmentAttributeChange> MakeJoinedPositionChange(unsigned commandId, TWorld* world,
                                                                    bool undoable, FourCC attribute, double value,
                                                                    const T3DObject* reference);
