/*
 * Joins split constraints, either where their coords stand or by first bringing bodies together.
 * Do settles the mode and records what may change; Apply then passes the queued constraints to
 * JoinConstraint until one fails. When assembling, CollectLoop decides the route: without a loop
 * MoveSide shifts one side rigidly, with one AssembleLoop works out what is held and what follows,
 * and SolveLoop asks the dimension manager for a solution. If that fails and the user retries,
 * AssembleDynamically steps the bodies together behind a progress window. Do must run before
 * Apply, because CollectLoop searches the ground coords and anchored bodies that Do gathers.
 */
#include "interaction/TAssembleAction.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/CVException.h"
#include "core/CoordinateFrame.h"
#include "core/NumberFormat.h"
#include "core/ObservableList.h"
#include "core/StringTable.h"
#include "core/Tags.h"
#include "core/UnitSystemItem.h"
#include "core/UserMessages.h"
#include "document/dialogs/CJoinOptionsDlg.h"
#include "interaction/TDimensionMgr.h"
#include "interaction/TDynamicAssembler.h"
#include "model/TBodyBase.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TJointBase.h"
#include "model/TMassBody.h"
#include "model/TObjectLists.h"
#include "model/TWorld.h"

namespace assemble_action_cpp {

// How many parents stand above the object.
int ParentDepth(const T3DObject* object) {
    // A null object and one without a parent both give 0; a body directly below a parentless one
    // gives 1.
    int depth = 0;
    for (const T3DObject* p = object ? object->GetParent() : nullptr; p; p = p->GetParent()) ++depth;
    return depth;
}

// Whether an ancestor of the body is one of the set.
bool HasAncestorIn(const TBodyBase* body, const std::unordered_set<const TBodyBase*>& set) {
    // The climb starts at the parent, so a body that is itself in the set does not count as its
    // own ancestor.
    for (const T3DObject* p = body->GetParent(); p; p = p->GetParent())
        if (const auto* parent = dynamic_cast<const TBodyBase*>(p); parent && set.count(parent)) return true;
    return false;
}

// A body and the world frame it is to end up at, whatever its parents do in the meantime.
struct Placement {
    TBodyBase* body;
    CoordinateFrame frame;
};

// Places each body at its world frame, parents before children, so that a
// parent's move does not carry a child off the frame it was given.
void PlaceInOrder(std::vector<Placement>& placements) {
    // The sort is stable so that bodies at the same depth keep the order in which they were
    // collected.
    std::stable_sort(placements.begin(), placements.end(), [](const Placement& a, const Placement& b) {
        return ParentDepth(a.body) < ParentDepth(b.body);
    });
    // The comparison is made only when a body's turn comes, after its parents have moved: a child
    // already carried to its frame is left alone, one carried off it is put back.
    for (const Placement& p : placements)
        if (p.body->GetWorldFrame() != p.frame) p.body->SetWorldFrame(p.frame);
}

// Bodies anchored only while one loop is solved; let go of on every exit.
class TemporaryAnchors {
public:
    TemporaryAnchors() = default;
    TemporaryAnchors(const TemporaryAnchors&) = delete;
    TemporaryAnchors& operator=(const TemporaryAnchors&) = delete;
    // Anchors are released in the reverse of the order in which they were set.
    ~TemporaryAnchors() {
        for (auto it = anchored_.rbegin(); it != anchored_.rend(); ++it) {
            try {
                (*it)->SetAnchored(false);
            } catch (...) {
                // An observer's failure must not hide the one that is on
                // its way, nor leave other bodies anchored.
            }
        }
    }
    // True only when this call set the anchor. A body that was anchored beforehand is not
    // remembered, so the destructor leaves the user's own anchor in place.
    bool Anchor(TBodyBase* body) {
        auto* mass = dynamic_cast<TMassBody*>(body);
        if (!mass || mass->IsAnchored()) return false;
        mass->SetAnchored(true);
        anchored_.push_back(mass);
        return true;
    }

private:
    std::vector<TMassBody*> anchored_;
};

// The dimension manager's model, cleared on every exit.
class SolverModelScope {
public:
    explicit SolverModelScope(TDimensionMgr& manager) : manager_(manager) {}
    SolverModelScope(const SolverModelScope&) = delete;
    SolverModelScope& operator=(const SolverModelScope&) = delete;
    ~SolverModelScope() { manager_.ClearModel(); }

private:
    TDimensionMgr& manager_;
};

// Where the leaders of the sides and their followers stand before a loop
// moves.
using StartFrames = std::unordered_map<const TBodyBase*, CoordinateFrame>;

// Must be called before anything moves. The frames serve as the fixed reference from which
// PlaceLoopAndSides measures each leader's motion.
StartFrames FramesOfSides(const std::vector<TAssembleAction::FollowingSide>& sides) {
    StartFrames before;
    for (const TAssembleAction::FollowingSide& side : sides) {
        before[side.leader] = side.leader->GetWorldFrame();
        for (TBodyBase* body : side.bodies) before[body] = body->GetWorldFrame();
    }
    return before;
}

// The loop's bodies keep the frames they were given; every side makes the
// motion its leader made since the start.
void PlaceLoopAndSides(const std::vector<TBodyBase*>& loopBodies,
                       const std::vector<TAssembleAction::FollowingSide>& sides, StartFrames& before) {
    // The loop bodies' present frames are noted first, because placing a follower that is a parent
    // of a loop body would otherwise carry that body away from its solution.
    std::vector<Placement> placements;
    for (TBodyBase* body : loopBodies) placements.push_back({body, body->GetWorldFrame()});
    for (const TAssembleAction::FollowingSide& side : sides) {
        // The world motion that takes the leader from its start frame to where it is now. A leader
        // that went from x = 2 to x = 5 without turning gives a shift of 3, which its followers
        // then make from their own start frames. The map must come from FramesOfSides with the
        // same sides, or the lookup would insert a default frame.
        const CoordinateFrame motion = side.leader->GetWorldFrame() * before[side.leader].Inverse();
        const std::unordered_set<const TBodyBase*> members(side.bodies.begin(), side.bodies.end());
        // A follower below another follower rides along with it and needs no placement of its own.
        for (TBodyBase* body : side.bodies)
            if (!HasAncestorIn(body, members)) placements.push_back({body, motion * before[body]});
    }
    PlaceInOrder(placements);
}

// The action whose dynamic assembly runs: the engine's progress callback
// carries no context of its own.
TAssembleAction* runningAssembly = nullptr;

class RunningAssemblyScope {
public:
    // The earlier action is kept and put back by the destructor, so nested scopes unwind to the
    // right one.
    explicit RunningAssemblyScope(TAssembleAction* action) : previous_(runningAssembly) { runningAssembly = action; }
    ~RunningAssemblyScope() { runningAssembly = previous_; }
    RunningAssemblyScope(const RunningAssemblyScope&) = delete;
    RunningAssemblyScope& operator=(const RunningAssemblyScope&) = delete;

private:
    TAssembleAction* previous_;
};

// The progress window, hidden and taken down on every way out.
class ProgressWindowScope {
public:
    explicit ProgressWindowScope(CAssemblingDlg& dialog) : dialog_(dialog) {}
    ~ProgressWindowScope() {
        try {
            dialog_.ShowWindow(false);
            dialog_.Destroy();
        } catch (...) {
            // A backend's failure must not hide the one on its way.
        }
    }
    ProgressWindowScope(const ProgressWindowScope&) = delete;
    ProgressWindowScope& operator=(const ProgressWindowScope&) = delete;

private:
    CAssemblingDlg& dialog_;
};

}  // namespace assemble_action_cpp

// Queues the selected constraints that have an activation condition and are split at present.
// Without a world nothing is read and the queue starts empty; without engine settings the
// tolerance keeps its default.
TAssembleAction::TAssembleAction(unsigned commandId, TWorld* world, int mode)
    : TEditAction(commandId, world, true), mode_(mode) {
    // Bodies move: frames computed from the old places are no longer the
    // world's.
    SetModifies(true, true);
    if (!world) return;
    if (EngineSettingsServices* settings = FindEngineSettings(world)) tolerance_ = settings->GetAssemblyError();
    units_ = dynamic_cast<UnitSystemItem*>(world->FindObjectByTag(tags::kUnitSystem));
    if (TObjectLists* lists = FindObjectLists(world)) {
        const TObjectLists::List& constraints = lists->GetConstraints();
        // The object lists are indexed from 1 up to and including the count.
        for (long i = 1; i <= constraints.GetCount(); ++i) {
            auto* constraint = dynamic_cast<TConstraint*>(constraints[i]);
            if (constraint && constraint->IsSelected() && constraint->HasActivationCondition() &&
                !constraint->IsActive())
                AddConstraint(constraint);
        }
    }
}

TAssembleAction::~TAssembleAction() = default;

void TAssembleAction::AddConstraint(TConstraint* constraint) {
    // The set refuses duplicates while the vector keeps the order of adding, which is the order in
    // which Apply joins.
    if (constraint && toJoinSet_.insert(constraint).second) toJoin_.push_back(constraint);
}

// --- Helpers

bool TAssembleAction::IsAnchored(const TBodyBase* body) {
    const auto* mass = dynamic_cast<const TMassBody*>(body);
    return mass && mass->IsAnchored();
}

// Whether a walk may pass from one body to another through the constraint. One still waiting to be
// joined counts like a joined one, so the bodies it will connect are already treated as connected.
bool TAssembleAction::IsCrossable(const TConstraint* constraint) const {
    if (!constraint || constraint->GetAttachmentCount() < 2 || !constraint->HasActivationCondition()) return false;
    return constraint->IsActive() || IsToBeJoined(constraint);
}

// The child coords that name this body as their own. A null body, which stands for the ground,
// gives an empty list; the coords on the ground come from groundCoords_ instead.
std::vector<TCoord*> TAssembleAction::CoordsOn(const TBodyBase* body) {
    std::vector<TCoord*> coords;
    if (!body) return coords;
    const ObservableList& children = body->GetChildren();
    for (long i = 1; i <= children.GetCount(); ++i)
        if (auto* coord = dynamic_cast<TCoord*>(children[i]); coord && coord->GetBody() == body) coords.push_back(coord);
    return coords;
}

// Does not return: after the message it throws, so callers need no branch for what follows. A
// string that cannot be loaded leaves the message text empty.
void TAssembleAction::Refuse(unsigned messageId) {
    UserMessage message;
    message.text = LoadStringResource(messageId).value_or(std::string());
    message.icon = MessageIcon::Warning;
    ShowUserMessage(message);
    ThrowCVException(0);
}

// --- Do and Apply

void TAssembleAction::Do() {
    // The question is settled before the base Do and before any AddChange, so a cancelled dialog
    // leaves by exception with nothing recorded here. The answer replaces kAskMode, so running Do
    // again does not ask again.
    if (mode_ == kAskMode) {
        // When the conditions all hold already there is nothing to bring together and the dialog
        // is skipped. An empty queue also counts as all holding.
        const bool allHold = std::all_of(toJoin_.begin(), toJoin_.end(),
                                         [](TConstraint* constraint) { return constraint->IsConditionMet(); });
        if (allHold) {
            mode_ = kJoinInPlaceMode;
        } else {
            CJoinOptionsDlg dialog;
            const int remembered = CJoinOptionsDlg::GetRememberedOption();
            dialog.SetOption(remembered);
            if (dialog.DoModal() != 1) ThrowCVException(0);
            int option = dialog.GetOption();
            // An option that is neither of the two known ones falls back to the remembered one, so
            // no unknown value is stored for next time.
            if (option != CJoinOptionsDlg::kAssemble && option != CJoinOptionsDlg::kJoinInPlace) option = remembered;
            CJoinOptionsDlg::SetRememberedOption(option);
            mode_ = option == CJoinOptionsDlg::kJoinInPlace ? kJoinInPlaceMode : kAssembleMode;
        }
    }

    TEditAction::Do();

    if (mode_ == kJoinInPlaceMode) {
        // Recorded are the constraint, the placement of its coords and the state of the other
        // constraints at those coords, because JoinConstraint may split the latter.
        for (TConstraint* constraint : toJoin_) {
            AddChange(constraint, TConstraint::kActiveRecord);
            for (long k = 1; k <= constraint->GetAttachmentCount(); ++k) {
                TCoord* coord = constraint->GetAttachment(k);
                if (!coord) continue;
                AddChange(coord, T3DObject::kPlacementRecord);
                // The coords move: the other constraints at them are
                // refreshed afterwards.
                const ObservableList& users = coord->GetUsers();
                for (long u = 1; u <= users.GetCount(); ++u)
                    if (auto* user = dynamic_cast<TConstraint*>(users[u]); user && user != constraint)
                        AddChange(user, TConstraint::kActiveRecord);
            }
        }
    } else if (mode_ == kAssembleMode) {
        ConstraintList constraints;
        BodyList bodies;
        CollectAffected(constraints, bodies);
        // Recorded before anything moves: the bodies that can be reached from either end of a
        // queued constraint, since which side will move is not known until Apply.
        for (TBodyBase* body : bodies) AddChange(body, T3DObject::kPlacementRecord);
        for (TConstraint* constraint : constraints) AddChange(constraint, TConstraint::kActiveRecord);
        // The queued constraints are recorded by name as well, because the walk does not start
        // from an end whose coord is missing and so may not meet them.
        for (TConstraint* constraint : toJoin_) AddChange(constraint, TConstraint::kActiveRecord);

        // Rebuilt on each run. Coords without a body and the anchored bodies together make up node
        // 0 of the graph in CollectLoop.
        groundCoords_.clear();
        anchoredBodies_.clear();
        if (TObjectLists* lists = FindObjectLists(GetWorld())) {
            const TObjectLists::List& coords = lists->GetCoords();
            for (long i = 1; i <= coords.GetCount(); ++i)
                if (auto* coord = dynamic_cast<TCoord*>(coords[i]); coord && !coord->GetBody())
                    groundCoords_.push_back(coord);
            const TObjectLists::List& all = lists->GetBodies();
            for (long i = 1; i <= all.GetCount(); ++i)
                if (auto* body = dynamic_cast<TBodyBase*>(all[i]); body && IsAnchored(body))
                    anchoredBodies_.push_back(body);
        }
    }
}

void TAssembleAction::CollectAffected(ConstraintList& constraints, BodyList& bodies) {
    // One walk from every end: what one end reaches, another need not walk
    // again.
    SideWalk walk;
    for (TConstraint* constraint : toJoin_) {
        for (long end = 1; end <= 2; ++end) {
            if (!constraint->GetAttachment(end)) continue;
            TBodyBase* body = constraint->GetAttachedBody(end);
            // WalkSide walks its start without asking whether it was seen, so the test has to be
            // made here. The body may be null for an end on the ground.
            if (walk.seenBodies.count(body)) continue;
            walk.seenBodies.insert(body);
            WalkSide(body, nullptr, nullptr, walk);
        }
    }
    // The walk also lists the ground, as a null body; it has no placement to record and is
    // dropped.
    for (TBodyBase* body : walk.bodies)
        if (body) bodies.push_back(body);
    constraints.insert(constraints.end(), walk.constraints.begin(), walk.constraints.end());
}

void TAssembleAction::Apply() {
    TEditAction::Apply();
    // A copy: a subclass may add while joining.
    const std::vector<TConstraint*> constraints = toJoin_;
    for (TConstraint* constraint : constraints) {
        // Joined already, as part of an earlier loop.
        if (constraint->IsActive()) continue;
        // False means that the user gave up on a loop or that its assembly was stopped or stalled.
        // The constraints after it are not tried, while those joined before it stay joined.
        if (!JoinConstraint(constraint)) break;
    }
}

// Joins one constraint in the current mode. True lets Apply go on with the next, even where this
// one was left split for want of a coord; false ends the run. A refusal leaves by exception.
bool TAssembleAction::JoinConstraint(TConstraint* constraint) {
    if (mode_ == kJoinInPlaceMode) {
        constraint->UpdateActive(true);
        constraint->ElementHook2();
        // Constraints joined at coords that have just moved may no longer
        // hold and are split; one the user split stays split even where its
        // coords now happen to agree.
        for (long k = 1; k <= constraint->GetAttachmentCount(); ++k) {
            TCoord* coord = constraint->GetAttachment(k);
            if (!coord) continue;
            const ObservableList& users = coord->GetUsers();
            // The other users are gathered first and updated afterwards, so that the coord's user
            // list is not being stepped through while constraints change state.
            std::vector<TConstraint*> others;
            for (long u = 1; u <= users.GetCount(); ++u)
                if (auto* user = dynamic_cast<TConstraint*>(users[u]); user && user != constraint)
                    others.push_back(user);
            for (TConstraint* other : others) other->UpdateActive(false);
        }
        return true;
    }

    // A joint that has lost a coord has no second side to bring over: it
    // stays split, and the others are joined all the same.
    if (!constraint->GetAttachment(1) || !constraint->GetAttachment(2)) return true;

    // A loop of a single constraint means that its two sides hang together in no other way, so one
    // of them can be moved as a rigid whole. With two or more constraints a rigid move would break
    // the others, and the loop has to be solved.
    ConstraintList loopConstraints;
    BodyList loopBodies;
    CollectLoop(constraint, loopConstraints, loopBodies);
    if (loopConstraints.size() > 1) return AssembleLoop(loopConstraints, loopBodies, constraint);

    // The second end's side is tried first and moves if nothing holds it. Passing the constraint
    // as skipped keeps the walk from crossing to the first end.
    SideWalk side2;
    side2.seenBodies.insert(constraint->GetAttachedBody(2));
    WalkSide(constraint->GetAttachedBody(2), nullptr, constraint, side2);
    if (!side2.fixed) {
        MoveSide(constraint, 2, side2.bodies);
        return true;
    }
    // Reached only when side 2 is held. If side 1 is held too, neither can move, and Refuse throws
    // before MoveSide is called.
    SideWalk side1;
    side1.seenBodies.insert(constraint->GetAttachedBody(1));
    WalkSide(constraint->GetAttachedBody(1), nullptr, constraint, side1);
    if (side1.fixed) Refuse(kAnchoredOrGroundedMessage);
    MoveSide(constraint, 1, side1.bodies);
    return true;
}

// --- Walks

void TAssembleAction::WalkSide(TBodyBase* start, const BodySet* excluded, const TConstraint* skipped,
                               SideWalk& walk) {
    // A null among the excluded bodies stands for the ground. An anchored body met in such a walk
    // still ends the path there but does not mark the side as fixed.
    const bool groundExcluded = excluded && excluded->count(nullptr);
    if (skipped) walk.seenConstraints.insert(skipped);
    walk.seenBodies.insert(start);
    // An explicit list of bodies to visit instead of recursion, so a long chain of bodies does not
    // deepen the call stack.
    std::vector<TBodyBase*> pending{start};
    while (!pending.empty()) {
        TBodyBase* body = pending.back();
        pending.pop_back();
        walk.bodies.push_back(body);
        if (!body) {
            walk.fixed = true;
            continue;
        }
        // The walk goes no further than an anchored body: whatever hangs on its far side does not
        // move with this side.
        if (IsAnchored(body)) {
            if (!groundExcluded) walk.fixed = true;
            continue;
        }
        for (TCoord* coord : CoordsOn(body)) {
            const ObservableList& users = coord->GetUsers();
            for (long u = 1; u <= users.GetCount(); ++u) {
                auto* constraint = dynamic_cast<TConstraint*>(users[u]);
                if (!constraint) continue;
                ++walkSteps_;
                // The constraint is marked as seen before it is tested, so one met from both of
                // its ends is examined once.
                if (!walk.seenConstraints.insert(constraint).second || !IsCrossable(constraint)) continue;
                // Listed before the exclusion test, so a constraint leading to an excluded body is
                // still reported although that body is not entered.
                walk.constraints.push_back(constraint);
                TBodyBase* other = constraint->GetAttachedBody(1) == body ? constraint->GetAttachedBody(2)
                                                                           : constraint->GetAttachedBody(1);
                if (excluded && excluded->count(other)) continue;
                if (walk.seenBodies.insert(other).second) pending.push_back(other);
            }
        }
    }
}

// Finds the constraints that must be solved together with the given one: those sharing a closed
// path with it. Bodies are the nodes of a graph and constraints its edges. The result has at least
// the constraint itself, and the body list may contain null for the ground. Relies on
// groundCoords_ and anchoredBodies_ as filled by Do.
void TAssembleAction::CollectLoop(TConstraint* constraint, ConstraintList& loopConstraints, BodyList& loopBodies) {
    loopConstraints.clear();
    loopBodies.clear();

    // Nodes: 0 is the ground together with every anchored body.
    std::unordered_map<const TBodyBase*, int> nodeOf;
    std::vector<TBodyBase*> nodeBody{nullptr};
    // Numbers a body when it is first met, from 1 upwards. The ground and anchored bodies share
    // node 0 because none of them moves relative to another, so two chains ending on different
    // anchored bodies still close a loop.
    auto nodeFor = [&](TBodyBase* body) {
        if (!body || IsAnchored(body)) return 0;
        const auto [it, added] = nodeOf.emplace(body, static_cast<int>(nodeBody.size()));
        if (added) nodeBody.push_back(body);
        return it->second;
    };
    struct Edge {
        TConstraint* constraint;
        int a;
        int b;
        int listedBy;  // the last node whose neighbours listed it
    };
    std::vector<Edge> edges;
    std::unordered_map<const TConstraint*, int> edgeOf;
    // Gives a constraint its edge number in the order of meeting. The constraint to be joined is
    // asked for first and so gets edge 0.
    auto edgeFor = [&](TConstraint* k) {
        const auto [it, added] = edgeOf.emplace(k, static_cast<int>(edges.size()));
        if (added) edges.push_back({k, nodeFor(k->GetAttachedBody(1)), nodeFor(k->GetAttachedBody(2)), -1});
        return it->second;
    };

    auto addBodiesOf = [&](TConstraint* k) {
        for (long end = 1; end <= 2; ++end) {
            TBodyBase* body = k->GetAttachedBody(end);
            if (std::find(loopBodies.begin(), loopBodies.end(), body) == loopBodies.end()) loopBodies.push_back(body);
        }
    };

    const int cEdge = edgeFor(constraint);
    const int start = edges[cEdge].b;
    // This happens, for example, when one end is on the ground and the other on an anchored body:
    // both are node 0. JoinConstraint then gets a single constraint and goes on to its side walks.
    if (edges[cEdge].a == start) {
        // Both ends on one node: the constraint closes no loop of others.
        loopConstraints.push_back(constraint);
        addBodiesOf(constraint);
        return;
    }

    // The neighbours of a node: (edge, node at its other end), each edge
    // once, constraints with both ends on the node left out (they lie on no
    // loop of others).
    std::vector<std::vector<std::pair<int, int>>> neighbours;
    auto listNeighbours = [&](int node) {
        std::vector<TCoord*> coords;
        if (node == 0) {
            // Node 0 has no single body to ask, so its coords are put together from the ground and
            // from each anchored body.
            coords = groundCoords_;
            for (TBodyBase* anchored : anchoredBodies_) {
                const std::vector<TCoord*> on = CoordsOn(anchored);
                coords.insert(coords.end(), on.begin(), on.end());
            }
        } else {
            coords = CoordsOn(nodeBody[static_cast<size_t>(node)]);
        }
        std::vector<std::pair<int, int>> list;
        for (TCoord* coord : coords) {
            const ObservableList& users = coord->GetUsers();
            for (long u = 1; u <= users.GetCount(); ++u) {
                auto* k = dynamic_cast<TConstraint*>(users[u]);
                if (!k) continue;
                ++walkSteps_;
                if (k != constraint && !IsCrossable(k)) continue;
                const int e = edgeFor(k);
                // The reference is taken after edgeFor, which may grow the vector and move its
                // elements.
                Edge& edge = edges[static_cast<size_t>(e)];
                // A constraint can be met through several coords of one node; listedBy keeps it
                // from being listed there twice. It remains free to be listed by the node at its
                // other end.
                if (edge.a == edge.b || edge.listedBy == node) continue;
                edge.listedBy = node;
                list.emplace_back(e, edge.a == node ? edge.b : edge.a);
            }
        }
        return list;
    };

    // Hopcroft and Tarjan's blocks, depth first from the second end's node
    // without recursion; the block whose edges include the constraint's is
    // the loop.
    std::vector<int> discovered;
    std::vector<int> low;
    // Nodes are numbered while neighbours are being listed, so the arrays indexed by node have to
    // catch up. A value of -1 marks a node not yet visited.
    auto grow = [&] {
        const size_t count = nodeBody.size();
        if (discovered.size() < count) {
            discovered.resize(count, -1);
            low.resize(count, -1);
            neighbours.resize(count);
        }
    };
    struct Frame {
        int node;
        int viaEdge;
        size_t next;
    };
    std::vector<Frame> stack;
    std::vector<int> edgeStack;
    int clock = 0;
    // Visits a node for the first time. The list is built apart from the neighbours array and
    // stored after the second grow, because listing may have added nodes.
    auto enter = [&](int node, int viaEdge) {
        grow();
        discovered[static_cast<size_t>(node)] = low[static_cast<size_t>(node)] = clock++;
        std::vector<std::pair<int, int>> list = listNeighbours(node);
        grow();
        neighbours[static_cast<size_t>(node)] = std::move(list);
        stack.push_back({node, viaEdge, 0});
    };
    enter(start, -1);
    std::vector<int> block;
    bool found = false;
    while (!stack.empty() && !found) {
        const int u = stack.back().node;
        const auto ui = static_cast<size_t>(u);
        if (stack.back().next < neighbours[ui].size()) {
            // The pair is copied and the position advanced before anything else, since enter may
            // reallocate both the stack and the neighbour lists.
            const auto [e, w] = neighbours[ui][stack.back().next++];
            // The way back is recognised by its edge, not by its node, so two constraints between
            // the same two bodies form a loop. With edges 0 and 1 joining bodies A and B, the
            // search enters A by edge 0, finds edge 1 leading back to B, and the block becomes
            // both edges.
            if (e == stack.back().viaEdge) continue;
            grow();
            const auto wi = static_cast<size_t>(w);
            if (discovered[wi] < 0) {
                edgeStack.push_back(e);
                enter(w, e);
            } else if (discovered[wi] < discovered[ui]) {
                // An edge back to a node visited earlier closes a path, and low records how far
                // back it reaches. Towards a node visited later the edge was already handled from
                // that end, and neither branch applies.
                edgeStack.push_back(e);
                low[ui] = std::min(low[ui], discovered[wi]);
            }
            continue;
        }
        const Frame done = stack.back();
        stack.pop_back();
        if (stack.empty()) break;
        const auto parent = static_cast<size_t>(stack.back().node);
        const auto di = static_cast<size_t>(done.node);
        low[parent] = std::min(low[parent], low[di]);
        // If the finished node reaches back above its parent, the block continues further up and
        // stays on the edge stack. Otherwise the parent is where the block is attached to the
        // rest, and its edges are complete.
        if (low[di] < discovered[parent]) continue;
        block.clear();
        // The block is the top of the edge stack, down to and including the edge by which the
        // finished node was entered.
        while (!edgeStack.empty()) {
            const int e = edgeStack.back();
            edgeStack.pop_back();
            block.push_back(e);
            if (e == done.viaEdge) break;
        }
        found = std::find(block.begin(), block.end(), cEdge) != block.end();
    }
    // If the search did not meet the constraint in a block, it stands alone, and JoinConstraint
    // treats it as closing no loop.
    if (!found) block = {cEdge};

    // In the order the edges were met: the same document gives the same
    // loop in the same order.
    std::sort(block.begin(), block.end());
    for (int e : block) {
        TConstraint* k = edges[static_cast<size_t>(e)].constraint;
        loopConstraints.push_back(k);
        addBodiesOf(k);
    }
}

// --- Moving

void TAssembleAction::MoveSide(TConstraint* constraint, int end, const BodyList& side) {
    CoordinateFrame correction;
    constraint->GetElementFrame(correction, 2);
    if (!correction.IsIdentity()) {
        // The correction is the motion needed at the second end. Moving the first end instead
        // takes the opposite motion to reach the same relative placement.
        if (end == 1) correction.Invert();
        TCoord* coord1 = constraint->GetAttachment(1);
        TCoord* coord2 = constraint->GetAttachment(2);
        ThrowIfNull(coord1);
        ThrowIfNull(coord2);
        // Coords with the same parent cannot be brought together by moving bodies, as both would
        // move alike. No parent at all means both stand on the ground, which gets its own message.
        if (coord1->GetParent() == coord2->GetParent())
            Refuse(coord1->GetParent() ? kSameBodyMessage : kNoBodyMessage);
        // Taken once, before anything moves: coord 2 may ride on the side.
        const CoordinateFrame at2 = coord2->GetWorldFrame();
        // Turns the correction, given in coord 2's axes, into a world motion. If coord 2 is turned
        // by 90 degrees about z, a correction of 3 along its x axis becomes a world shift of 3
        // along y.
        const CoordinateFrame motion = at2 * correction * at2.Inverse();
        const BodySet members(side.begin(), side.end());
        std::vector<assemble_action_cpp::Placement> placements;
        for (TBodyBase* body : side) {
            // A body below another one of the side moves with it.
            if (!body || assemble_action_cpp::HasAncestorIn(body, members)) continue;
            placements.push_back({body, motion * body->GetWorldFrame()});
        }
        assemble_action_cpp::PlaceInOrder(placements);
    }
    // Reached also when the correction is the identity: the ends already agree, so the constraint
    // is joined without a move.
    constraint->SetActive(true);
}

// Prepares a loop for solving: decides which bodies are held, and which bodies outside the loop
// hang on a free one and have to follow it.
bool TAssembleAction::AssembleLoop(const ConstraintList& loopConstraints, const BodyList& loopBodies,
                                   TConstraint* constraint) {
    // Lives until the function returns, so the anchors hold through SolveLoop and through the
    // dynamic assembly it may start.
    assemble_action_cpp::TemporaryAnchors anchors;
    const BodySet inLoop(loopBodies.begin(), loopBodies.end());
    std::vector<FollowingSide> sides;
    bool held = false;
    TBodyBase* firstFree = nullptr;
    for (TBodyBase* body : loopBodies) {
        if (!body || IsAnchored(body)) {
            held = true;
            continue;
        }
        if (!firstFree) firstFree = body;
        SideWalk walk;
        // With the loop's own bodies excluded, the walk covers only what hangs on this body from
        // outside the loop.
        WalkSide(body, &inLoop, nullptr, walk);
        if (walk.fixed) {
            // Held from outside the loop: it cannot move.
            anchors.Anchor(body);
            held = true;
            continue;
        }
        FollowingSide side;
        side.leader = body;
        for (TBodyBase* member : walk.bodies)
            if (member && member != body) side.bodies.push_back(member);
        // A free body with nothing hanging on it needs no entry: the solver's result places it
        // directly.
        if (!side.bodies.empty()) sides.push_back(std::move(side));
    }
    // A loop held by nothing keeps its first free body still.
    if (!held && firstFree) anchors.Anchor(firstFree);
    return SolveLoop(loopConstraints, loopBodies, constraint, sides);
}

bool TAssembleAction::SolveLoop(const ConstraintList& loopConstraints, const BodyList& loopBodies,
                                TConstraint* constraint, const std::vector<FollowingSide>& sides) {
    TWorld* world = GetWorld();
    ThrowIfNull(world);
    TDimensionMgr* manager = TDimensionMgr::Of(*world);
    ThrowIfNull(manager);
    // Declared before the model is built so that it is cleared on success, on failure and on an
    // exception alike.
    assemble_action_cpp::SolverModelScope model(*manager);

    std::vector<TConstraint*> joints = loopConstraints;
    std::vector<TBodyBase*> bodies;
    for (TBodyBase* body : loopBodies)
        if (body) bodies.push_back(body);
    manager->BuildModel(joints, bodies);
    manager->Reset();
    const int status = manager->Evaluate();
    std::vector<TWorldObject*> unsolved;
    manager->CollectUnsolved(unsolved);

    // Both signs are needed: a zero status with constraints still listed as unsolved is treated as
    // a failure, and no result is applied.
    if (status == 0 && unsolved.empty()) {
        // The frames must be taken before ApplyResults moves the leaders, or their motion would
        // come out as none.
        assemble_action_cpp::StartFrames before = assemble_action_cpp::FramesOfSides(sides);
        manager->ApplyResults();
        assemble_action_cpp::PlaceLoopAndSides(bodies, sides, before);
        for (TConstraint* joint : loopConstraints) joint->UpdateActive(true);
        return true;
    }

    // The joined constraints held before the solve: when split ones are
    // among those left open, they are what could not be brought together.
    std::vector<TWorldObject*> open;
    for (TWorldObject* object : unsolved)
        if (auto* joint = dynamic_cast<TConstraint*>(object); joint && !joint->IsActive()) open.push_back(object);
    if (!open.empty()) unsolved = std::move(open);
    // A failed solve with nothing named still failed for this constraint.
    if (unsolved.empty()) unsolved.push_back(constraint);
    std::string names;
    for (TWorldObject* object : unsolved) {
        // Each name brings its own leading space: two objects j1 and j2 give " j1 j2", which
        // replaces the %s in the message.
        names += ' ';
        names += object->GetName();
    }
    UserMessage message;
    message.text = LoadStringResource(kCouldNotAssembleMessage).value_or(std::string());
    if (const size_t at = message.text.find("%s"); at != std::string::npos) message.text.replace(at, 2, names);
    message.icon = MessageIcon::Warning;
    message.buttons = MessageButtons::RetryCancel;
    message.defaultReply = MessageReply::Cancel;
    // A reply other than Retry gives up on this constraint with nothing moved by the solve. Retry
    // goes on to the dynamic assembly of the same loop, with the anchors still set.
    if (ShowUserMessage(message) != MessageReply::Retry) return false;
    return AssembleDynamically(loopConstraints, loopBodies, constraint, sides);
}

// --- Dynamic assembly

TAssembleAction* TAssembleAction::GetRunningAssembly() { return assemble_action_cpp::runningAssembly; }

// Called by the engine during a step. A set stop flag asks it to break off, which
// AssembleDynamically then sees in the step's record. A failure while pumping messages counts as
// no wish to stop.
void TAssembleAction::AssemblyProgress(pd_long* stop, double* /*start*/, double* /*now*/, double* /*end*/) {
    if (!stop) return;
    TAssembleAction* running = assemble_action_cpp::runningAssembly;
    // The engine calls from inside its run: nothing may be thrown at it.
    bool quitting = false;
    try {
        quitting = running && running->PumpWaitingMessages();
    } catch (...) {
        quitting = false;
    }
    *stop = quitting ? 1 : 0;
}

int TAssembleAction::ProgressPosition(double error, double initial, double tolerance) {
    // The two tests leave tolerance < error < initial, so the divisor below is positive and the
    // fraction lies between 0 and 1.
    if (error >= initial) return 0;
    if (error <= tolerance) return 100;
    // The scale is logarithmic, so each tenfold drop moves the bar equally far. From an initial
    // error of 1 to a tolerance of 0.0001, an error of 0.01 is halfway and shows about 50.
    const double fraction = 1.0 - (std::log(error) - std::log(tolerance)) / (std::log(initial) - std::log(tolerance));
    return std::clamp(static_cast<int>(100.0 * fraction), 0, 100);
}

int TAssembleAction::ProgressPosition(double error, double initial, double tolerance, int steps) {
    // The share of the permitted steps already used, as a percentage. The larger of the two shares
    // is returned, so the bar also advances while the error hardly falls: after half of kMostSteps
    // it shows at least 50.
    const int done = static_cast<int>(100LL * std::clamp(steps, 0, kMostSteps) / kMostSteps);
    return std::max(ProgressPosition(error, initial, tolerance), done);
}

void TAssembleAction::UpdateProgress(const pd_terrors& record, double error, ui::Dialog& progress) {
    // The first error seen becomes the zero point of the progress bar. The unit labels stay the
    // same during the run and are set once.
    if (firstUpdate_) {
        firstUpdate_ = false;
        initialError_ = error;
        if (units_) {
            progress.GetControl(CAssemblingDlg::kPositionUnit).SetText(units_->GetUnitLabel(kDimLength));
            progress.GetControl(CAssemblingDlg::kAngleUnit).SetText(units_->GetUnitLabel(kDimAngle));
        }
    }
    progress.GetControl(CAssemblingDlg::kProgressBar)
        .SetPosition(ProgressPosition(error, initialError_, dynamicTolerance_, dynamicSteps_));

    TWorld* world = GetWorld();
    // Fills one line of the window: label, value and unit. With id 0 or an object that is not
    // found, the label is emptied and the other two are hidden, so no figure of an earlier step
    // remains.
    const auto showLine = [&](long id, double value, TDimensionCode dimension, int labelId, int valueId, int unitId) {
        TWorldObject* object = world && id != 0 ? world->FindObjectById(id) : nullptr;
        ui::Control& label = progress.GetControl(labelId);
        ui::Control& shown = progress.GetControl(valueId);
        ui::Control& unit = progress.GetControl(unitId);
        if (!object) {
            label.SetText(std::string());
            shown.Show(false);
            unit.Show(false);
            return;
        }
        label.SetText(FormatStringResource(kErrorLabelString, {object->GetName()}));
        // A value below the smallest normal double is what rounding left of
        // a zero error, not a measure of one.
        if (!(std::fabs(value) >= std::numeric_limits<double>::min())) value = 0.0;
        std::string text;
        // Without a unit system the bare number is shown.
        if (units_) units_->FormatValue(&text, dimension, 0, 0, value);
        else text = FormatNumber(6, 0, value);
        shown.SetText(text);
        shown.Show(true);
        unit.Show(true);
    };
    showLine(record.object1, record.position_error, kDimLength, CAssemblingDlg::kPositionLabel,
             CAssemblingDlg::kPositionValue, CAssemblingDlg::kPositionUnit);
    showLine(record.object2, record.angle_error, kDimAngle, CAssemblingDlg::kAngleLabel, CAssemblingDlg::kAngleValue,
             CAssemblingDlg::kAngleUnit);
}

// Lets the engine pull the loop together step by step, until it closes, stalls or is stopped. True
// means closed, with the constraints joined. A cancel leaves by exception; a stop or a stall
// returns false.
bool TAssembleAction::AssembleDynamically(const ConstraintList& loopConstraints, const BodyList& loopBodies,
                                          TConstraint* constraint, const std::vector<FollowingSide>& sides) {
    std::vector<TBodyBase*> bodies;
    for (TBodyBase* body : loopBodies)
        if (body) bodies.push_back(body);
    TDynamicAssembler assembler(GetWorld(), bodies, loopConstraints);
    dynamicTolerance_ = assembler.GetTolerance();
    // The flags are members because the dialog, the busy scope and the message pump report through
    // them while the loop runs; they must not carry over from an earlier assembly.
    stopRequested_ = false;
    cancelRequested_ = false;
    firstUpdate_ = true;
    pump_ = ThrottledMessagePump();
    // Taken once for the whole run. After each step the followers are placed from these start
    // frames, so rounding does not build up from step to step.
    assemble_action_cpp::StartFrames before = assemble_action_cpp::FramesOfSides(sides);

    bool success = false;
    bool stalled = false;
    pd_terrors last{};
    dynamicSteps_ = 0;
    {
        // The inner block ends before any message is shown: the progress window is taken down
        // first, then the busy state and the running action are released.
        assemble_action_cpp::RunningAssemblyScope running(this);
        MainWindowBusyScope busy([this] { stopRequested_ = true; });
        CAssemblingDlg dialog(this);
        assemble_action_cpp::ProgressWindowScope window(dialog);
        dialog.Create();
        dialog.GetModel().SetCaption(FormatStringResource(kAssemblingTitleString, {constraint->GetName()}));
        dialog.ShowWindow(true);
        // A loop that cannot close would have the engine pull at it for
        // ever: the assembly ends when its error stops falling.
        double best = 0;
        int sinceBest = 0;
        while (!success && !stalled && !stopRequested_ && !cancelRequested_) {
            pd_terrors record{};
            const double error = assembler.Step(&TAssembleAction::AssemblyProgress, record);
            ++dynamicSteps_;
            // Done before the outcome is looked at, so the followers are in place after the last
            // step too.
            assemble_action_cpp::PlaceLoopAndSides(bodies, sides, before);
            if (record.stopped != 0) {
                stopRequested_ = true;
            } else if (error <= dynamicTolerance_) {
                success = true;
            } else {
                last = record;
                // Only a drop of more than one per cent counts as progress. With a best of 1.0, an
                // error of 0.995 adds to the count of idle steps, while 0.98 becomes the new best
                // and resets it. The first step has no best to beat and sets it.
                if (dynamicSteps_ == 1 || error < 0.99 * best) {
                    best = error;
                    sinceBest = 0;
                } else {
                    ++sinceBest;
                }
                // Two limits: too many steps in a row without progress, or too many steps in all.
                stalled = sinceBest >= kStallSteps || dynamicSteps_ >= kMostSteps;
                UpdateProgress(record, error, dialog);
                if (PumpWaitingMessages()) stopRequested_ = true;
            }
        }
    }
    // Cancel comes before the other outcomes: even if the last step closed the loop, the exception
    // is thrown and the constraints are not joined.
    if (cancelRequested_) ThrowCVException(0);
    if (stalled && !stopRequested_) {
        // Named: the constraint left furthest apart, as the window showed it.
        TWorld* world = GetWorld();
        TWorldObject* open = nullptr;
        // The object with the position error is preferred, then the one with the angle error. If
        // neither can be found, the constraint being joined is named.
        for (pd_long id : {last.object1, last.object2})
            if (!open && id != 0 && world) open = world->FindObjectById(id);
        if (!open) open = constraint;
        UserMessage message;
        message.text = FormatStringResource(kCouldNotCloseMessage, {open->GetName(), std::to_string(dynamicSteps_)});
        message.icon = MessageIcon::Warning;
        ShowUserMessage(message);
    }
    // A stop asked for by the user gets here without a message, a stall after one. In both cases
    // the loop's constraints are not activated.
    if (!success) return false;
    for (TConstraint* joint : loopConstraints) joint->SetActive(true);
    return true;
}
