/*
 * Mirrors world objects into the solver's core: constructors add a set, frame, grab point or
 * relations there, keep the returned ids, and destructors take them out again. Body sets have to
 * exist before the frames and grab points that ride on them, and relations are built on frames.
 * World placements go in through the constructors and ReadFromWorld, and the solved ones come back
 * through GetSolvedFrame. The nodes reach the core through ObjectRef, whose GetSolver turns null
 * once the manager is gone, so each use after construction depends on that check.
 */
#include "interaction/DimensionNodes.h"

#include <algorithm>

#include "interaction/TDimensionMgr.h"
#include "model/ConstraintTypeTable.h"
#include "model/TBodyBase.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TMassBody.h"

// --- ObjectRef

ObjectRef::ObjectRef(TWorldObject* object, TDimensionMgr& manager) : object_(object), manager_(&manager) {
    if (object_) object_->AddObserver(this, false);
    manager_->AddObserver(this, false);
}

ObjectRef::~ObjectRef() {
    if (object_) object_->RemoveObserver(this, false);
    if (manager_) manager_->RemoveObserver(this, false);
}

TConstraintSolver* ObjectRef::GetSolver() const { return manager_ ? &manager_->GetSolver() : nullptr; }

// Forgetting the pointer here is what keeps the destructor from calling RemoveObserver on an
// object that no longer exists.
void ObjectRef::OnObjectDeleted(Observable* object, bool flag) {
    if (object_ && object == static_cast<Observable*>(object_)) object_ = nullptr;
    if (manager_ && object == static_cast<Observable*>(manager_)) manager_ = nullptr;
    Observable::OnObjectDeleted(object, flag);
}

// --- DCMGeometry

solver::RigidPose DCMGeometry::FromFrame(const CoordinateFrame& frame) { return TConstraintSolver::PoseOf(frame); }

CoordinateFrame DCMGeometry::GetFrame() const { return TConstraintSolver::FrameOf(pose_); }

void DCMGeometry::ReadFrom(const T3DObject& object) { pose_ = FromFrame(object.GetWorldFrame()); }

// --- DCMFixedNode

DCMFixedNode::DCMFixedNode(TBodyBase* body, TDimensionMgr& manager)
    : ObjectRef(body, manager), geometry_(body->GetWorldFrame()), root_(this) {
    // A body that is not a TMassBody fails the cast and starts as a free set.
    const auto* mass = dynamic_cast<const TMassBody*>(body);
    fixed_ = mass && mass->IsAnchored();
    node_ = manager.GetSolver().GetCore().AddSet(geometry_.GetPose(), fixed_);
}

DCMFixedNode::~DCMFixedNode() {
    if (TConstraintSolver* solver = GetSolver()) solver->GetCore().RemoveSet(node_);
}

TBodyBase* DCMFixedNode::GetBody() const { return dynamic_cast<TBodyBase*>(GetObject()); }

// Changes this node's own flag only. A node freed here can still be held through its group, which
// is why IsHeld asks the core and falls back on the flag only without a solver.
void DCMFixedNode::SetFixed(bool fixed) {
    if (fixed == fixed_) return;
    fixed_ = fixed;
    if (TConstraintSolver* solver = GetSolver()) solver->GetCore().SetFixed(node_, fixed);
}

bool DCMFixedNode::IsHeld() const {
    const TConstraintSolver* solver = GetSolver();
    return solver ? solver->GetCore().IsHeld(node_) : fixed_;
}

// Works on the roots, so either node may be any member of its group. With A leading B and C
// leading D, B.Merge(D) moves D and then C under A: A's list becomes B, D, C, and C's list is left
// empty.
void DCMFixedNode::Merge(DCMFixedNode* node) {
    DCMFixedNode* root = root_;
    DCMFixedNode* other = node ? node->root_ : nullptr;
    // Without the same-root check a root would be put into its own list and marked as merged.
    if (!other || other == root) return;
    // The other group's members, and its root, move to this group's root.
    std::vector<DCMFixedNode*> moving = std::move(other->mergedNodes_);
    other->mergedNodes_.clear();
    moving.push_back(other);
    for (DCMFixedNode* member : moving) {
        member->root_ = root;
        member->merged_ = true;
        root->mergedNodes_.push_back(member);
    }
    // One call for the two roots is enough: the other members' sets were merged into their root's
    // set when they joined it.
    if (TConstraintSolver* solver = GetSolver()) solver->GetCore().MergeSet(other->node_, root->node_);
}

void DCMFixedNode::ReadFromWorld() {
    const TBodyBase* body = GetBody();
    TConstraintSolver* solver = GetSolver();
    if (!body || !solver) return;
    geometry_.ReadFrom(*body);
    solver->GetCore().SetPose(node_, geometry_.GetPose());
}

// Without a solver this is the frame last read from the world, since the solved pose is never
// written into geometry_.
CoordinateFrame DCMFixedNode::GetSolvedFrame() const {
    const TConstraintSolver* solver = GetSolver();
    return solver ? TConstraintSolver::FrameOf(solver->GetCore().GetPose(node_)) : geometry_.GetFrame();
}

// Rotation entries are compared with a fixed tolerance, while the origin's grows with its distance
// from zero: at a norm of 1000 it is about 1e-9 instead of 1e-12. With no solver there is nothing
// to differ from, so the answer is true.
bool DCMFixedNode::IsAt(const CoordinateFrame& frame) const {
    const TConstraintSolver* solver = GetSolver();
    if (!solver) return true;
    const solver::RigidPose& solved = solver->GetCore().GetPose(node_);
    const solver::RigidPose pose = TConstraintSolver::PoseOf(frame);
    constexpr double kRounding = 1e-12;
    return (pose.rotation - solved.rotation).cwiseAbs().maxCoeff() <= kRounding &&
           (pose.origin - solved.origin).cwiseAbs().maxCoeff() <= kRounding * (1.0 + solved.origin.norm());
}

// --- DCMFrameNodes

DCMFrameNodes::DCMFrameNodes(T3DObject* object, int set, TDimensionMgr& manager) : ObjectRef(object, manager), set_(set) {
    frame_ = manager.GetSolver().GetCore().AddFrame(set, TConstraintSolver::PoseOf(object->GetWorldFrame()));
}

DCMFrameNodes::~DCMFrameNodes() {
    if (TConstraintSolver* solver = GetSolver()) solver->GetCore().RemoveFrame(frame_);
}

// The pose is read before the frame is removed, because the old id is of no use afterwards. The id
// may change here, so a value copied earlier from GetFrame must not be relied on after a move.
void DCMFrameNodes::MoveToSet(int set) {
    TConstraintSolver* solver = GetSolver();
    if (!solver || set == set_) return;
    solver::GeometricSolver& core = solver->GetCore();
    const solver::RigidPose world = core.GetFramePose(frame_);
    core.RemoveFrame(frame_);
    frame_ = core.AddFrame(set, world);
    set_ = set;
}

void DCMFrameNodes::ReadFromWorld() {
    const auto* object = dynamic_cast<const T3DObject*>(GetObject());
    TConstraintSolver* solver = GetSolver();
    if (object && solver) solver->GetCore().SetFramePose(frame_, TConstraintSolver::PoseOf(object->GetWorldFrame()));
}

bool DCMFrameNodes::IsUnsolved() const {
    const TConstraintSolver* solver = GetSolver();
    return solver && !solver->GetCore().IsFrameSatisfied(frame_);
}

// --- DCMGeometryNode

DCMGeometryNode::DCMGeometryNode(TDimensionMgr& manager, T3DObject* body, const Vector3& worldPoint)
    : ObjectRef(body, manager), generation_(manager.GetGeneration()) {
    // The body needs its node in the manager first; otherwise no grab point is added and node_
    // stays -1.
    DCMFixedNode* carrier = manager.FindBodyNode(body);
    if (carrier) node_ = manager.GetSolver().GetCore().AddGrab(carrier->GetNode(), TConstraintSolver::PointOf(worldPoint));
}

DCMGeometryNode::~DCMGeometryNode() {
    // A result of 0 or more also proves that the manager is still there, so GetSolver needs no
    // null check of its own.
    if (GetNode() >= 0) GetSolver()->GetCore().RemoveGrab(node_);
}

// The generation taken at construction is compared because after the model has been cleared the
// stored id could name nothing, or another grab point.
int DCMGeometryNode::GetNode() const {
    const TDimensionMgr* manager = GetManager();
    if (!manager || manager->GetGeneration() != generation_) return -1;
    return node_;
}

// --- TSolverDimensionSet

TSolverDimensionSet::TSolverDimensionSet(TConstraint* joint, TDimensionMgr& manager)
    : ObjectRef(joint, manager), hard_(joint->IsActive()) {
    // The first coord is the hub: three coords give the relations 1-2 and 1-3, but none between 2
    // and 3. Attachments count from 1, and a missing one is skipped without stopping the rest.
    const unsigned locked = LockedFreedoms(joint->GetFreeDofMask());
    TCoord* first = joint->GetAttachment(1);
    DCMFrameNodes* a = first ? manager.MakeFrameNodes(first) : nullptr;
    // A joint that locks nothing, or has no first coord, ends up without relations, and IsUnsolved
    // then answers false for it.
    if (!a || locked == 0) return;
    solver::GeometricSolver& core = manager.GetSolver().GetCore();
    frames_.push_back(a->GetFrame());
    for (long k = 2; k <= joint->GetAttachmentCount(); ++k) {
        TCoord* coord = joint->GetAttachment(k);
        DCMFrameNodes* b = coord ? manager.MakeFrameNodes(coord) : nullptr;
        if (!b) continue;
        frames_.push_back(b->GetFrame());
        relations_.push_back(core.AddRelation(a->GetFrame(), b->GetFrame(), locked, hard_));
    }
}

// The ids in frames_ are left alone: each frame is removed by the DCMFrameNodes that added it.
TSolverDimensionSet::~TSolverDimensionSet() {
    TConstraintSolver* solver = GetSolver();
    if (!solver) return;
    for (auto it = relations_.rbegin(); it != relations_.rend(); ++it) solver->GetCore().RemoveRelation(*it);
}

// Inverts the mask and renumbers it: bits 0 to 2 are the translations along X, Y and Z, bits 3 to
// 5 the rotations. A joint free only to rotate about Z gives 31 (bits 0 to 4), and a free mask of
// 0 gives 63.
unsigned TSolverDimensionSet::LockedFreedoms(long freeDofMask) {
    const long bits[6] = {dof_mask::kTranslateX, dof_mask::kTranslateY, dof_mask::kTranslateZ,
                          dof_mask::kRotateX,    dof_mask::kRotateY,    dof_mask::kRotateZ};
    unsigned locked = 0;
    for (int i = 0; i < 6; ++i)
        if (!(freeDofMask & bits[i])) locked |= 1u << i;
    return locked;
}

TConstraint* TSolverDimensionSet::GetConstraint() const { return dynamic_cast<TConstraint*>(GetObject()); }

bool TSolverDimensionSet::IsUnsolved(bool withFrames) const {
    const TConstraintSolver* solver = GetSolver();
    if (!solver) return false;
    const solver::GeometricSolver& core = solver->GetCore();
    for (int relation : relations_)
        if (!core.IsRelationSatisfied(relation)) return true;
    // A coord's frame can carry relations of other joints too, so this wider test can fail while
    // the joint's own relations all hold.
    if (withFrames)
        for (int frame : frames_)
            if (!core.IsFrameSatisfied(frame)) return true;
    return false;
}
