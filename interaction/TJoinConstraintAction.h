#pragma once
// The join of one new constraint between the joiner's two ends, as one undo
// step: the coords an end lacks are made, the constraint of the joiner's
// kind is made, connected and selected alone, and its ends are brought
// together by the joiner's join mode:
//
//   in place      the constraint's element moves the coords into agreement
//                 and the constraint is joined; no body moves;
//   move          the constraint goes split into the to-join set and is
//                 assembled with the selected split constraints already
//                 there, by moving bodies as Join does;
//   keep coords   nothing moves: a rope, rod, separator or spring takes the
//                 present distance as its length, a joinable constraint
//                 stays split.
//
// The joiner may swap its ends and flip coord 1 while it connects, so both
// end coords are recorded whole and the end bodies are read before that.

#include <memory>

#include "interaction/TAssembleAction.h"

class EditRecorder;
class Joiner;

class TJoinConstraintAction : public TAssembleAction {
public:
    // Moves bodies (assembles) when the joiner's join mode is "move", else
    // joins in place: the Join Options dialog never opens for it.
    TJoinConstraintAction(unsigned commandId, TWorld* world, Joiner& joiner);
    ~TJoinConstraintAction() override;

    // The maker the interaction library installs for the joiner.
    static std::unique_ptr<EditRecorder> Make(unsigned commandId, TWorld* world, Joiner& joiner);

    // Makes the end coords and the constraint and records what may change;
    // nothing to join ends the action quietly (CVException 0).
    void Do() override;
    // Connects, selects and joins the constraint by the join mode.
    void Apply() override;
    // The sides of both end bodies, and those of the other constraints to
    // join, which moving bodies may reach.
    void CollectAffected(ConstraintList& constraints, BodyList& bodies) override;

    TConstraint* GetConstraint() const { return constraint_; }
    TCoord* GetEndCoord1() const { return endCoord1_; }
    TCoord* GetEndCoord2() const { return endCoord2_; }

private:
    Joiner* joiner_;
    TConstraint* constraint_ = nullptr;
    TCoord* endCoord1_ = nullptr;
    TCoord* endCoord2_ = nullptr;
    TBodyBase* endBody1_ = nullptr;
    TBodyBase* endBody2_ = nullptr;
};
