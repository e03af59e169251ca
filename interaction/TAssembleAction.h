#pragma once
// Joining split constraints as one undo step. A constraint whose coords do
// not agree yet is joined either in place (the coords move onto each other;
// no body moves) or by assembling (bodies move until it holds). Assembling
// a constraint that closes no loop moves one side of it rigidly: the side of
// its second coord, or of its first when the second side is held (by the
// ground or an anchored body); both sides held is refused. A constraint that
// closes loops is assembled together with every constraint of those loops
// by the geometric solver, the rest of each moving body's side following it
// rigidly.
//
// Which bodies lie on a side, and which constraints form the loops, come
// from walks over joined constraints (and the ones being joined): each walk
// visits every constraint and body at most once, so a large mechanism costs
// time in proportion to its size. A loop is the block of the constraint
// graph (its biconnected component) that holds the constraint, the ground
// and every anchored body counting as one node. The constraints are joined
// in the order of the world's constraint list, so the same document always
// moves the same side.
//
// No body is ever hung under another one for the move: a side follows its
// body's motion by premultiplying world frames, which keeps every parent as
// it was. Bodies anchored for the duration of a solve and the solver's model
// are let go of on every exit, exceptions included.
//
// When the geometric solver cannot close a loop, the user may retry with a
// dynamic assembly: the physics engine pulls the loop's bodies together
// step by step while a progress window shows the remaining error and the
// main window is off. Stop keeps the poses reached with the loop split,
// Cancel takes the whole action back. The main window, the progress window,
// the engine world and the progress callback's link to the action are all
// handed back on every way out, before the commit undoes anything.

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "core/EngineApi.h"
#include "document/MainWindow.h"
#include "document/TEditAction.h"
#include "document/dialogs/CAssemblingDlg.h"

class CoordinateFrame;
class UnitSystemItem;
class TBodyBase;
class TConstraint;
class TCoord;
class TMassBody;

class TAssembleAction : public TEditAction, public AssemblyRequests {
public:
    // Ask the user (or join in place when every constraint holds already);
    // join in place; assemble.
    enum Mode : int { kAskMode = 0, kJoinInPlaceMode = 1, kAssembleMode = 2 };
    // Strings.
    static constexpr unsigned kAnchoredOrGroundedMessage = 1881;
    static constexpr unsigned kSameBodyMessage = 1882;
    static constexpr unsigned kNoBodyMessage = 1883;
    static constexpr unsigned kCouldNotAssembleMessage = 1923;
    // "%1 error:" before a constraint's name; "Assembling %1...".
    static constexpr unsigned kErrorLabelString = 1840;
    static constexpr unsigned kAssemblingTitleString = 1844;
    // A dynamic assembly that stopped closing: "%1" the constraint left
    // furthest apart, "%2" the steps taken.
    static constexpr unsigned kCouldNotCloseMessage = 1926;
    // A dynamic assembly gives up when its error has not fallen by a
    // hundredth in this many steps, and after this many steps in all.
    static constexpr int kStallSteps = 100;
    static constexpr int kMostSteps = 2000;
    // The tolerance without engine settings.
    static constexpr double kDefaultTolerance = 1e-5;

    // The to-join list: every selected, joinable, split constraint of the
    // world's constraint list, in its order.
    TAssembleAction(unsigned commandId, TWorld* world, int mode);
    ~TAssembleAction() override;

    int GetMode() const { return mode_; }
    double GetTolerance() const { return tolerance_; }
    const std::vector<TConstraint*>& GetConstraintsToJoin() const { return toJoin_; }
    bool IsToBeJoined(const TConstraint* constraint) const { return toJoinSet_.count(constraint) != 0; }
    // Adds a constraint to join (once).
    void AddConstraint(TConstraint* constraint);
    // How many times the walks have looked at a constraint from one of its
    // coords, since the action was made.
    long GetWalkSteps() const { return walkSteps_; }

    // Decides the mode (asking with Join Options when a constraint does not
    // hold yet: Cancel ends with CVException 0) and records what may change.
    void Do() override;
    // Joins each constraint still split, in order, until one fails.
    void Apply() override;

    // The bodies and constraints reachable from the ends of the constraints
    // to join, which an assembly may move or join.
    using ConstraintList = std::vector<TConstraint*>;
    using BodyList = std::vector<TBodyBase*>;
    virtual void CollectAffected(ConstraintList& constraints, BodyList& bodies);
    // One free body of a loop and the bodies of its side, which follow it.
    struct FollowingSide {
        TBodyBase* leader = nullptr;
        BodyList bodies;
    };

    // --- Dynamic assembly
    // The progress window's buttons.
    void RequestStop() override { stopRequested_ = true; }
    void RequestCancel() override { cancelRequested_ = true; }
    bool IsStopRequested() const { return stopRequested_; }
    bool IsCancelRequested() const { return cancelRequested_; }
    // The bar's position for an error: 0 at or above the initial error, 100
    // at or below the tolerance, logarithmic between.
    static int ProgressPosition(double error, double initial, double tolerance);
    // The bar while the assembly runs: the error's position, or the share
    // of the steps it may take, whichever is further.
    static int ProgressPosition(double error, double initial, double tolerance, int steps);
    // Fills the progress window from an engine step's record and error. The
    // first update takes the error as the initial one and puts the unit
    // labels in.
    void UpdateProgress(const pd_terrors& record, double error, ui::Dialog& progress);
    // The tolerance the dynamic assembly waits for (the engine's).
    double GetDynamicTolerance() const { return dynamicTolerance_; }
    // How many times the assembly delivered waiting messages.
    long GetPumpCount() const { return pump_.GetPumpCount(); }
    // The action whose dynamic assembly runs, or null.
    static TAssembleAction* GetRunningAssembly();

protected:
    // What a side walk reached: bodies (null for the ground) and the
    // constraints crossed, each once, and whether a fixed point was among
    // them. A walk may go on from further start bodies with the same sets.
    struct SideWalk {
        BodyList bodies;
        ConstraintList constraints;
        bool fixed = false;
        std::unordered_set<const TBodyBase*> seenBodies;
        std::unordered_set<const TConstraint*> seenConstraints;
    };
    using BodySet = std::unordered_set<const TBodyBase*>;

    // Joins one constraint by the mode; false when it stays split.
    virtual bool JoinConstraint(TConstraint* constraint);
    // Walks from the body over joined constraints and those to join; the
    // excluded bodies are not entered (the ground among them: anchored
    // bodies hold nothing either), the skipped constraint not crossed.
    void WalkSide(TBodyBase* start, const BodySet* excluded, const TConstraint* skipped, SideWalk& walk);
    // Moves the side of the constraint's end (1 or 2) rigidly so that the
    // constraint holds, then joins it. Messages 1882 and 1883 end the
    // action.
    void MoveSide(TConstraint* constraint, int end, const BodyList& side);
    // The loop block through the constraint: its constraints (the
    // constraint among them) and their end bodies (null for the ground);
    // just the constraint when it closes no loop.
    void CollectLoop(TConstraint* constraint, ConstraintList& loopConstraints, BodyList& loopBodies);
    // Holds the loop (temporary anchors), solves it, moves the sides.
    bool AssembleLoop(const ConstraintList& loopConstraints, const BodyList& loopBodies, TConstraint* constraint);
    // The geometric solver on the loop; on success the bodies take the
    // solved frames, each side follows its leader and every loop constraint
    // is refreshed (joined where it holds). Otherwise message 1923 names
    // the constraints left open and the loop stays as it was.
    bool SolveLoop(const ConstraintList& loopConstraints, const BodyList& loopBodies, TConstraint* constraint,
                   const std::vector<FollowingSide>& sides);

    // Message 1923's Retry: the engine's assembly of the loop, with the
    // progress window. True when the loop closed; false after Stop; Cancel
    // and a failed engine run end the action (CVException 0).
    bool AssembleDynamically(const ConstraintList& loopConstraints, const BodyList& loopBodies,
                             TConstraint* constraint, const std::vector<FollowingSide>& sides);
    // Delivers waiting messages, at most every 300 ms; true when quitting.
    bool PumpWaitingMessages() { return pump_.PumpWaitingMessages(); }
    // The engine's progress callback: asks it to stop when quitting.
    static void AssemblyProgress(pd_long* stop, double* start, double* now, double* end);

    static bool IsAnchored(const TBodyBase* body);
    // The joined, or to-be-joined, joinable constraint with two coords.
    bool IsCrossable(const TConstraint* constraint) const;
    // The coords whose body is this one.
    static std::vector<TCoord*> CoordsOn(const TBodyBase* body);
    // Shows a refusal with the exclamation icon and ends the action.
    [[noreturn]] static void Refuse(unsigned messageId);

    int mode_;
    std::vector<TConstraint*> toJoin_;
    std::unordered_set<const TConstraint*> toJoinSet_;
    std::vector<TCoord*> groundCoords_;
    std::vector<TBodyBase*> anchoredBodies_;
    double tolerance_ = kDefaultTolerance;
    long walkSteps_ = 0;
    // The dynamic assembly.
    UnitSystemItem* units_ = nullptr;
    double dynamicTolerance_ = 0.001;
    // Engine steps of the running dynamic assembly.
    int dynamicSteps_ = 0;
    bool firstUpdate_ = true;
    double initialError_ = 0.0;
    bool stopRequested_ = false;
    bool cancelRequested_ = false;
    ThrottledMessagePump pump_;
};
