/*
 * Holds rigid sets with their frames, relations and grab points, and moves the free sets until the
 * relations hold or a grabbed point comes as near its target ray as they allow. Removed entries
 * are marked dead and keep their slots, so indices stay valid until Clear. Solve and Drag open a
 * step with BeginStep, which saves the poses, and close it with FinishStep, which puts them back
 * on any status but kSolved. In between, poses are evaluated into rows, rows go into a damped
 * linear system, and its twists move the root of each group, whose members follow rigidly.
 */
#include "interaction/solver/GeometricSolver.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace solver {

namespace geometric_solver_cpp {

// Damping of the Newton steps, relative to the largest diagonal entry of the
// normal matrix: small enough that a step is Newton's, large enough that
// redundant rows leave no arbitrary motion; it grows while steps fail.
constexpr double kInitialDamping = 1e-8;
// Floor for lambda after accepted steps, so that a long run of successes does not take the damping
// away altogether.
constexpr double kLeastDamping = 1e-10;
// Once lambda passes this, the search for a step that lowers the merit gives up.
constexpr double kMostDamping = 1e8;
// Linearisations of a solve, of the hard relations after each soft step, and
// of a soft drag.
constexpr int kSolveIterations = 50;
// Kept short because the corrector runs inside the damping search of each soft step; a failure
// there just leads to a retry with more damping.
constexpr int kCorrectorIterations = 10;
constexpr int kDragIterations = 30;
// A step turns no set by more than this (radians) and shifts none by more
// than this fraction of the model's extent: a mechanism follows its current
// assembly and never jumps to another.
constexpr double kMostTurn = 0.2;
// With an extent of 10, no set's origin shifts by more than 2 in one step.
constexpr double kMostShift = 0.2;
// Steps whose merit falls by less than this fraction, three times running,
// have stalled: the rows cannot all hold.
constexpr double kStallFraction = 1e-9;
constexpr int kStallCount = 3;
// The hard rows' weight in the predictor of a soft drag: the step stays
// (nearly) in the motions the hard rows allow, and the corrector that follows
// closes what is left.
constexpr double kHardWeight = 1e3;
// A soft drag has settled when its last step moved no point of a set by more
// than this fraction of the length tolerance.
constexpr double kSettledFraction = 0.1;
// While dragging softly the hard rows are held well inside their
// tolerances: otherwise the pull creeps along the edge of that slack.
constexpr double kCorrectorFraction = 1e-6;
// How far past its tolerance a hard row may be when a drag begins and still
// count as closed. The tolerances are a tenth of the assembly error the
// joints are judged by, so this is as open as a joined joint may be; a drag
// closes such gaps on the way, and refuses wider ones.
constexpr double kStartSlack = 10.0;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

}  // namespace geometric_solver_cpp

// The smallest length is the least extent the model is measured by and a floor for the length
// scales; the largest coordinate bounds the origins of sets and frames after a step.
GeometricSolver::GeometricSolver(double smallestLength, double largestCoordinate)
    : smallestLength_(smallestLength), largestCoordinate_(largestCoordinate) {}

// Residuals are divided by these values, so both must be above zero. The cached satisfied flags
// were judged by the old tolerances and are dropped.
void GeometricSolver::SetTolerances(double length, double angle) {
    lengthTolerance_ = length;
    angleTolerance_ = angle;
    statusesValid_ = false;
}

// Indices handed out before are void afterwards, since new entries start from 0 again. The
// tolerances are kept.
void GeometricSolver::Clear() {
    sets_.clear();
    frames_.clear();
    relations_.clear();
    grabs_.clear();
    before_.clear();
    haveBefore_ = false;
    statusesValid_ = false;
    status_ = SolveStatus::kSolved;
    iterations_ = 0;
}

// --- Rigid sets

int GeometricSolver::AddSet(const RigidPose& pose, bool fixed) {
    SetEntry entry;
    entry.pose = pose;
    // A new set is the root of a group of its own. Roots are stored directly, so a member is one
    // lookup away from its root.
    entry.root = static_cast<int>(sets_.size());
    entry.fixed = fixed;
    entry.alive = true;
    sets_.push_back(entry);
    statusesValid_ = false;
    return entry.root;
}

// Takes everything that depends on the set along with it. Frames must be marked dead before the
// relations are checked, because a relation is dropped by looking at its two frames.
void GeometricSolver::RemoveSet(int set) {
    if (!IsLive(sets_, set)) return;
    sets_[set].alive = false;
    for (FrameEntry& frame : frames_)
        if (frame.alive && frame.set == set) frame.alive = false;
    for (GrabEntry& grab : grabs_)
        if (grab.alive && grab.set == set) grab.alive = false;
    for (RelationEntry& relation : relations_)
        if (relation.alive && (!frames_[relation.a].alive || !frames_[relation.b].alive)) relation.alive = false;
    // The members of a removed root stay one group under the first of them.
    int newRoot = -1;
    // If sets 2, 5 and 7 have root 2 and set 2 goes, set 5 becomes the root of 5 and 7. Removing a
    // set that is no root changes no group. No pose moves here; BeginStep measures the offsets
    // from the new root.
    for (int s = 0; s < static_cast<int>(sets_.size()); ++s) {
        if (!sets_[s].alive || sets_[s].root != set) continue;
        if (newRoot < 0) newRoot = s;
        sets_[s].root = newRoot;
    }
    statusesValid_ = false;
}

bool GeometricSolver::HasSet(int set) const { return IsLive(sets_, set); }

// Fixing a set moves nothing, so the satisfied flags stay valid.
void GeometricSolver::SetFixed(int set, bool fixed) {
    if (IsLive(sets_, set)) sets_[set].fixed = fixed;
}

bool GeometricSolver::IsFixed(int set) const { return IsLive(sets_, set) && sets_[set].fixed; }

// One fixed member holds its whole group, so this can be true for a set whose own flag is off.
bool GeometricSolver::IsHeld(int set) const {
    if (!IsLive(sets_, set)) return false;
    const int root = sets_[set].root;
    for (const SetEntry& entry : sets_)
        if (entry.alive && entry.root == root && entry.fixed) return true;
    return false;
}

// Moves the whole group of the member, not just the member itself. With groups {1, 3} under 1 and
// {2, 4} under 2, merging 3 into 4 gives all four the root 2. Poses stay as they are, and the
// group becomes rigid in its present arrangement when the next step begins.
void GeometricSolver::MergeSet(int member, int root) {
    if (!IsLive(sets_, member) || !IsLive(sets_, root)) return;
    const int from = sets_[member].root;
    const int to = sets_[root].root;
    if (from == to) return;
    for (SetEntry& entry : sets_)
        if (entry.alive && entry.root == from) entry.root = to;
}

int GeometricSolver::RootOf(int set) const { return IsLive(sets_, set) ? sets_[set].root : -1; }

// Moves this set alone, even if it is the root of a group: the other members stay put, and the
// next BeginStep takes the new arrangement as the rigid one. Frames and grab points of the set
// move along, being stored in its local axes.
void GeometricSolver::SetPose(int set, const RigidPose& pose) {
    if (!IsLive(sets_, set)) return;
    sets_[set].pose = pose;
    statusesValid_ = false;
}

const RigidPose& GeometricSolver::GetPose(int set) const {
    // The function returns a reference, so an unknown or removed set needs an object that outlives
    // the call.
    static const RigidPose identity;
    return IsLive(sets_, set) ? sets_[set].pose : identity;
}

// --- Frames

int GeometricSolver::AddFrame(int set, const RigidPose& world) {
    if (!IsLive(sets_, set)) return -1;
    FrameEntry entry;
    entry.set = set;
    // Stored relative to the set, so that moving the set carries the frame with it. SetFramePose
    // does the same for an existing frame.
    entry.local = sets_[set].pose.Inverse() * world;
    entry.alive = true;
    frames_.push_back(entry);
    statusesValid_ = false;
    return static_cast<int>(frames_.size()) - 1;
}

// Relations on the frame end with it, so that a live relation does not refer to a dead frame.
void GeometricSolver::RemoveFrame(int frame) {
    if (!IsLive(frames_, frame)) return;
    frames_[frame].alive = false;
    for (RelationEntry& relation : relations_)
        if (relation.alive && (relation.a == frame || relation.b == frame)) relation.alive = false;
    statusesValid_ = false;
}

bool GeometricSolver::HasFrame(int frame) const { return IsLive(frames_, frame); }

void GeometricSolver::SetFramePose(int frame, const RigidPose& world) {
    if (!IsLive(frames_, frame)) return;
    frames_[frame].local = sets_[frames_[frame].set].pose.Inverse() * world;
    statusesValid_ = false;
}

RigidPose GeometricSolver::GetFramePose(int frame) const {
    if (!IsLive(frames_, frame)) return RigidPose();
    return sets_[frames_[frame].set].pose * frames_[frame].local;
}

int GeometricSolver::GetFrameSet(int frame) const { return IsLive(frames_, frame) ? frames_[frame].set : -1; }

// --- Relations

int GeometricSolver::AddRelation(int frameA, int frameB, unsigned locked, bool hard) {
    if (!IsLive(frames_, frameA) || !IsLive(frames_, frameB)) return -1;
    RelationEntry entry;
    entry.a = frameA;
    entry.b = frameB;
    // Bits outside kLockAll are dropped.
    entry.locked = locked & kLockAll;
    entry.hard = hard;
    entry.alive = true;
    relations_.push_back(entry);
    statusesValid_ = false;
    return static_cast<int>(relations_.size()) - 1;
}

// The flags of the other relations do not depend on this one, so they need no refresh.
void GeometricSolver::RemoveRelation(int relation) {
    if (IsLive(relations_, relation)) relations_[relation].alive = false;
}

bool GeometricSolver::HasRelation(int relation) const { return IsLive(relations_, relation); }

void GeometricSolver::SetRelationHard(int relation, bool hard) {
    if (IsLive(relations_, relation)) relations_[relation].hard = hard;
}

bool GeometricSolver::RelationUsable(const RelationEntry& relation) const {
    return relation.alive && IsLive(frames_, relation.a) && IsLive(frames_, relation.b) &&
           IsLive(sets_, frames_[relation.a].set) && IsLive(sets_, frames_[relation.b].set);
}

std::vector<int> GeometricSolver::RelationsWhere(bool hard, bool soft) const {
    std::vector<int> out;
    for (int i = 0; i < static_cast<int>(relations_.size()); ++i) {
        const RelationEntry& relation = relations_[i];
        // The relation's own kind picks which of the two arguments decides: hard=true, soft=false
        // yields the hard relations alone, and both true yields all usable ones.
        if (RelationUsable(relation) && (relation.hard ? hard : soft)) out.push_back(i);
    }
    return out;
}

std::vector<double> GeometricSolver::GetRelationResiduals(int relation) const {
    if (!IsLive(relations_, relation) || !RelationUsable(relations_[relation])) return {};
    const RelationEntry& entry = relations_[relation];
    return RelationResiduals(GetFramePose(entry.a), GetFramePose(entry.b), entry.locked);
}

// Answers from the flags of the last step while they are valid, and otherwise measures the current
// poses. After a failed step the flags describe the poses the step had reached, not the restored
// ones, so a caller can tell which relations would not close.
bool GeometricSolver::IsRelationSatisfied(int relation) const {
    if (!IsLive(relations_, relation) || !RelationUsable(relations_[relation])) return false;
    if (statusesValid_) return relations_[relation].satisfied;
    const RelationEntry& entry = relations_[relation];
    std::vector<ResidualRow> rows;
    // Just the row values are read here, not the gradients, so the reference points can be zero.
    AppendRelationRows(GetFramePose(entry.a), GetFramePose(entry.b), Eigen::Vector3d::Zero(), Eigen::Vector3d::Zero(),
                       entry.locked, rows);
    for (const ResidualRow& row : rows)
        if (!(std::fabs(row.value) <= ToleranceOf(row))) return false;
    return true;
}

// A frame without relations counts as satisfied.
bool GeometricSolver::IsFrameSatisfied(int frame) const {
    for (int i = 0; i < static_cast<int>(relations_.size()); ++i) {
        const RelationEntry& relation = relations_[i];
        if (relation.alive && (relation.a == frame || relation.b == frame) && !IsRelationSatisfied(i)) return false;
    }
    return true;
}

// --- Grab points

int GeometricSolver::AddGrab(int set, const Eigen::Vector3d& worldPoint) {
    if (!IsLive(sets_, set)) return -1;
    GrabEntry entry;
    entry.set = set;
    entry.local = sets_[set].pose.Inverse().TransformPoint(worldPoint);
    entry.alive = true;
    grabs_.push_back(entry);
    return static_cast<int>(grabs_.size()) - 1;
}

void GeometricSolver::RemoveGrab(int grab) {
    if (IsLive(grabs_, grab)) grabs_[grab].alive = false;
}

bool GeometricSolver::HasGrab(int grab) const { return IsLive(grabs_, grab) && IsLive(sets_, grabs_[grab].set); }

Eigen::Vector3d GeometricSolver::GetGrabPoint(int grab) const {
    if (!HasGrab(grab)) return Eigen::Vector3d::Zero();
    return sets_[grabs_[grab].set].pose.TransformPoint(grabs_[grab].local);
}

// --- Steps

void GeometricSolver::BeginStep() {
    // Saved before anything moves, as both FinishStep and RollBack return to these poses.
    SavePoses(before_);
    haveBefore_ = true;
    iterations_ = 0;
    // Each member's place relative to its root is frozen for the whole step. PlaceMembers builds
    // the members from it after each move, so rounding does not pile up and loosen the group.
    for (SetEntry& entry : sets_)
        if (entry.alive) entry.offset = sets_[entry.root].pose.Inverse() * entry.pose;

    Eigen::AlignedBox3d box;
    for (const SetEntry& entry : sets_)
        if (entry.alive) box.extend(entry.pose.origin);
    for (int f = 0; f < static_cast<int>(frames_.size()); ++f)
        if (IsLive(frames_, f) && IsLive(sets_, frames_[f].set)) box.extend(GetFramePose(f).origin);
    const double extent = box.isEmpty() ? 0.0 : box.diagonal().norm();
    // A single set without frames has an extent of 0; a model of no usable size is measured as 1,
    // which keeps step limits and length scales meaningful.
    modelScale_ = std::isfinite(extent) && extent >= smallestLength_ ? extent : 1.0;
}

SolveStatus GeometricSolver::FinishStep(SolveStatus status) {
    // Must come before the poses are restored, so that the flags tell what held at the poses
    // reached by the attempt.
    UpdateStatuses();
    if (status != SolveStatus::kSolved) RestorePoses(before_);
    status_ = status;
    return status;
}

void GeometricSolver::UpdateStatuses() {
    // Cleared first, because IsRelationSatisfied would otherwise hand back the old flags instead
    // of measuring.
    statusesValid_ = false;
    for (int i = 0; i < static_cast<int>(relations_.size()); ++i)
        if (relations_[i].alive) relations_[i].satisfied = IsRelationSatisfied(i);
    statusesValid_ = true;
}

// Undoes the last step even if it succeeded. The saved poses are kept, so calling it twice gives
// the same result as calling it once.
void GeometricSolver::RollBack() {
    if (!haveBefore_) return;
    RestorePoses(before_);
    statusesValid_ = false;
}

void GeometricSolver::SavePoses(std::vector<RigidPose>& out) const {
    out.resize(sets_.size());
    for (size_t i = 0; i < sets_.size(); ++i) out[i] = sets_[i].pose;
}

void GeometricSolver::RestorePoses(const std::vector<RigidPose>& poses) {
    // Sets added after the poses were saved have no entry there and keep their present pose.
    const size_t count = std::min(poses.size(), sets_.size());
    for (size_t i = 0; i < count; ++i) sets_[i].pose = poses[i];
}

// Needs the offsets of BeginStep, and must follow any change to a root's pose during a step, or
// the group would come apart.
void GeometricSolver::PlaceMembers() {
    for (int s = 0; s < static_cast<int>(sets_.size()); ++s) {
        SetEntry& entry = sets_[s];
        if (entry.alive && entry.root != s) entry.pose = sets_[entry.root].pose * entry.offset;
    }
}

// --- Rows

double GeometricSolver::ToleranceOf(const ResidualRow& row) const {
    return row.angular ? angleTolerance_ : lengthTolerance_;
}

void GeometricSolver::Evaluate(const RowSources& sources, Rows& out) const {
    out.rows.clear();
    out.firstSet.clear();
    out.secondSet.clear();
    for (int index : sources.relations) {
        const RelationEntry& relation = relations_[index];
        const FrameEntry& a = frames_[relation.a];
        const FrameEntry& b = frames_[relation.b];
        const int rootA = sets_[a.set].root;
        const int rootB = sets_[b.set].root;
        // The frames sit on their own sets, but the unknowns are the twists of the roots, so the
        // gradients are taken about the roots' origins.
        AppendRelationRows(sets_[a.set].pose * a.local, sets_[b.set].pose * b.local, sets_[rootA].pose.origin,
                           sets_[rootB].pose.origin, relation.locked, out.rows);
        // Resizing fills just the new places. If the first relation gave rows 0 to 2 and this one
        // adds two, entries 3 and 4 get its root and the earlier ones stay.
        out.firstSet.resize(out.rows.size(), rootA);
        out.secondSet.resize(out.rows.size(), rootB);
    }
    if (sources.grab >= 0) {
        const GrabEntry& grab = grabs_[sources.grab];
        const int root = sets_[grab.set].root;
        AppendPointOnRayRows(sets_[grab.set].pose.TransformPoint(grab.local), sets_[root].pose.origin, sources.target,
                             sources.direction, smallestLength_, out.rows);
        out.firstSet.resize(out.rows.size(), root);
        // The ray does not move, so the second end has no set.
        out.secondSet.resize(out.rows.size(), -1);
    }
}

// Sum of squared residuals in units of their tolerances, which lets lengths and angles be added: a
// length at twice its tolerance and an angle at its tolerance give 4 + 1 = 5.
double GeometricSolver::Merit(const Rows& rows) const {
    using namespace geometric_solver_cpp;
    double sum = 0.0;
    for (const ResidualRow& row : rows.rows) {
        const double scaled = row.value / ToleranceOf(row);
        sum += scaled * scaled;
    }
    // An overflow or NaN becomes infinity, which cannot pass for an improvement in the searches
    // below.
    return std::isfinite(sum) ? sum : kInfinity;
}

bool GeometricSolver::WithinTolerance(const Rows& rows, double fraction) const {
    // Written as a negated comparison so that a NaN residual fails the test. An empty list passes.
    for (const ResidualRow& row : rows.rows)
        if (!(std::fabs(row.value) <= fraction * ToleranceOf(row))) return false;
    return true;
}

bool GeometricSolver::BeyondLimit() const {
    auto beyond = [this](const Eigen::Vector3d& p) { return !(p.cwiseAbs().maxCoeff() <= largestCoordinate_); };
    for (const SetEntry& entry : sets_)
        if (entry.alive && beyond(entry.pose.origin)) return true;
    for (int f = 0; f < static_cast<int>(frames_.size()); ++f)
        if (IsLive(frames_, f) && IsLive(sets_, frames_[f].set) && beyond(GetFramePose(f).origin)) return true;
    return false;
}

// --- Linear steps

void GeometricSolver::MakeLayout(const Rows& first, const Rows* second, Layout& layout) const {
    const int count = static_cast<int>(sets_.size());
    // Marked at the root, since one fixed member keeps the whole group from moving.
    std::vector<char> held(count, 0);
    for (const SetEntry& entry : sets_)
        if (entry.alive && entry.fixed) held[entry.root] = 1;

    layout.blockOfSet.assign(count, -1);
    layout.rootOfBlock.clear();
    // Gives a root a block the first time a row mentions it. Held roots and the -1 of a fixed end
    // get none, so the system contains just the sets that can move and that the rows touch.
    auto take = [&](int root) {
        if (root < 0 || held[root] || layout.blockOfSet[root] >= 0) return;
        layout.blockOfSet[root] = static_cast<int>(layout.rootOfBlock.size());
        layout.rootOfBlock.push_back(root);
    };
    for (const Rows* rows : {&first, second}) {
        if (!rows) continue;
        for (size_t i = 0; i < rows->rows.size(); ++i) {
            take(rows->firstSet[i]);
            take(rows->secondSet[i]);
        }
    }

    // A block's length scale: how far its frames and grab points lie from
    // the root's origin, at least a tenth of the model's extent.
    layout.lengthScales.assign(layout.rootOfBlock.size(), std::max(0.1 * modelScale_, smallestLength_));
    // With an extent of 10 the scale starts at 1 (given a smaller smallest length); a frame 4 away
    // from the root's origin raises it to 4, and a turn of 0.1 then weighs as much as a shift of
    // 0.4.
    auto reach = [&](int set, const Eigen::Vector3d& point) {
        const int block = layout.blockOfSet[sets_[set].root];
        if (block < 0) return;
        const double distance = (point - sets_[sets_[set].root].pose.origin).norm();
        if (std::isfinite(distance)) layout.lengthScales[block] = std::max(layout.lengthScales[block], distance);
    };
    for (int f = 0; f < static_cast<int>(frames_.size()); ++f)
        if (IsLive(frames_, f) && IsLive(sets_, frames_[f].set)) reach(frames_[f].set, GetFramePose(f).origin);
    for (int g = 0; g < static_cast<int>(grabs_.size()); ++g)
        if (HasGrab(g)) reach(grabs_[g].set, GetGrabPoint(g));
}

void GeometricSolver::AddRows(const Rows& rows, const Layout& layout, double weight, DampedLeastSquares& system) const {
    for (size_t i = 0; i < rows.rows.size(); ++i) {
        const ResidualRow& row = rows.rows[i];
        // Held sets have block -1, which AddRow treats as immobile. A row with both ends held adds
        // nothing to the system but still counts in the merit.
        const int first = rows.firstSet[i] >= 0 ? layout.blockOfSet[rows.firstSet[i]] : -1;
        const int second = rows.secondSet[i] >= 0 ? layout.blockOfSet[rows.secondSet[i]] : -1;
        system.AddRow(row, first, second, weight / ToleranceOf(row));
    }
}

void GeometricSolver::LimitStep(const Layout& layout, Eigen::VectorXd& twists) const {
    using namespace geometric_solver_cpp;
    double turn = 0.0;
    double shift = 0.0;
    for (size_t b = 0; b < layout.rootOfBlock.size(); ++b) {
        shift = std::max(shift, twists.segment<3>(6 * static_cast<Eigen::Index>(b)).norm());
        turn = std::max(turn, twists.segment<3>(6 * static_cast<Eigen::Index>(b) + 3).norm());
    }
    // One factor for all sets keeps the direction of the step; limiting each set alone would break
    // the balance between them. With a turn of 0.5 and a shift of 3 at scale 10, the factors are
    // 0.4 and 0.67, and all twists are multiplied by 0.4.
    double factor = 1.0;
    if (turn > kMostTurn) factor = std::min(factor, kMostTurn / turn);
    if (shift > kMostShift * modelScale_) factor = std::min(factor, kMostShift * modelScale_ / shift);
    if (factor < 1.0) twists *= factor;
}

void GeometricSolver::ApplyStep(const Layout& layout, const Eigen::VectorXd& twists) {
    for (size_t b = 0; b < layout.rootOfBlock.size(); ++b) {
        RigidPose& pose = sets_[layout.rootOfBlock[b]].pose;
        const Eigen::Index at = 6 * static_cast<Eigen::Index>(b);
        // The turn multiplies from the left because twists are in world axes. It turns the set
        // about its root's origin, so the origin itself changes by the shift alone.
        pose.rotation = RotationFromVector(twists.segment<3>(at + 3)) * pose.rotation;
        pose.origin += twists.segment<3>(at);
    }
    PlaceMembers();
}

double GeometricSolver::LargestMove(const std::vector<RigidPose>& before, const Layout& layout) const {
    double largest = 0.0;
    for (size_t b = 0; b < layout.rootOfBlock.size(); ++b) {
        const int root = layout.rootOfBlock[b];
        const RigidPose& now = sets_[root].pose;
        // The rotation from the old to the new orientation; its angle times the length scale is
        // the arc travelled by a point at that distance, which is added to the shift of the
        // origin.
        const double turn = RotationVectorOf(now.rotation * before[root].rotation.transpose()).norm();
        largest = std::max(largest, (now.origin - before[root].origin).norm() + turn * layout.lengthScales[b]);
    }
    return largest;
}

// --- Iterations

SolveStatus GeometricSolver::Newton(const RowSources& sources, int cap, double fraction) {
    using namespace geometric_solver_cpp;
    Rows rows;
    Evaluate(sources, rows);
    double merit = Merit(rows);
    // The checks run in this order so that bad numbers are reported as such, poses that already
    // satisfy the rows are left untouched, and open rows with nothing free to move are called
    // inconsistent.
    if (!std::isfinite(merit)) return SolveStatus::kNonFinite;
    if (WithinTolerance(rows, fraction)) return SolveStatus::kSolved;
    Layout layout;
    MakeLayout(rows, nullptr, layout);
    if (layout.rootOfBlock.empty()) return SolveStatus::kInconsistent;

    DampedLeastSquares& system = newtonSystem_;
    Rows trial;
    std::vector<RigidPose> saved;
    Eigen::VectorXd twists;
    // Carried from one iteration to the next, so that a hard stretch does not begin again from the
    // smallest damping.
    double lambda = kInitialDamping;
    int stalls = 0;
    for (int iteration = 0; iteration < cap; ++iteration) {
        ++iterations_;
        system.Begin(layout.lengthScales);
        AddRows(rows, layout, 1.0, system);
        system.Finish();
        bool accepted = false;
        double fall = 0.0;
        for (; lambda <= kMostDamping; lambda *= 10.0) {
            // A failed factorisation is handled like a step that did not help: the next try has
            // ten times the damping.
            if (!system.Solve(lambda, twists)) continue;
            LimitStep(layout, twists);
            SavePoses(saved);
            ApplyStep(layout, twists);
            Evaluate(sources, trial);
            const double trialMerit = Merit(trial);
            if (trialMerit < merit) {
                // The merit is above zero here, as otherwise the rows would have been within
                // tolerance and the loop would have ended.
                fall = (merit - trialMerit) / merit;
                merit = trialMerit;
                std::swap(rows, trial);
                // A step accepted at 1e-6 starts the next search at 1e-7.
                lambda = std::max(lambda * 0.1, kLeastDamping);
                accepted = true;
                break;
            }
            RestorePoses(saved);
        }
        // No damping gave a lower merit, so these rows cannot be brought closer from here. The
        // poses stay at the last accepted step; the callers decide whether to keep them.
        if (!accepted) return SolveStatus::kInconsistent;
        if (BeyondLimit()) return SolveStatus::kBeyondLimit;
        if (WithinTolerance(rows, fraction)) return SolveStatus::kSolved;
        // One step with a real gain resets the count, so just an unbroken run of tiny gains ends
        // the loop.
        stalls = fall < kStallFraction ? stalls + 1 : 0;
        if (stalls >= kStallCount) return SolveStatus::kInconsistent;
    }
    return SolveStatus::kNotConverged;
}

SolveStatus GeometricSolver::Settle(const RowSources& hard, int cap) {
    // Aims for a millionth of the tolerances first; if that fails by stalling or running out of
    // iterations, the poses reached still pass when they meet the full tolerances.
    const SolveStatus status = Newton(hard, cap, geometric_solver_cpp::kCorrectorFraction);
    if (status != SolveStatus::kInconsistent && status != SolveStatus::kNotConverged) return status;
    // Near a singular position the tight target may be out of reach.
    Rows rows;
    Evaluate(hard, rows);
    return WithinTolerance(rows, 1.0) ? SolveStatus::kSolved : status;
}

SolveStatus GeometricSolver::PullSoftly(const RowSources& hard, const RowSources& soft) {
    using namespace geometric_solver_cpp;
    Rows softRows;
    Evaluate(soft, softRows);
    double merit = Merit(softRows);
    if (!std::isfinite(merit)) return SolveStatus::kNonFinite;

    Rows hardRows;
    Rows trial;
    Layout layout;
    // Must be a system apart from Newton's: Settle runs Newton within the damping search below,
    // and a shared one would overwrite the matrix that the next lambda needs. Each also keeps its
    // own ordering this way.
    DampedLeastSquares& system = pullSystem_;
    std::vector<RigidPose> saved;
    Eigen::VectorXd twists;
    double lambda = kInitialDamping;
    for (int iteration = 0; iteration < kDragIterations && !WithinTolerance(softRows, 1.0); ++iteration) {
        // Rows and layout are made afresh in each iteration, since the accepted step and its
        // correction have changed the poses and with them the length scales.
        Evaluate(hard, hardRows);
        MakeLayout(softRows, &hardRows, layout);
        bool softMoves = false;
        for (size_t i = 0; i < softRows.rows.size() && !softMoves; ++i)
            softMoves = layout.blockOfSet[softRows.firstSet[i]] >= 0 ||
                        (softRows.secondSet[i] >= 0 && layout.blockOfSet[softRows.secondSet[i]] >= 0);
        // What is being pulled belongs to held groups, so no step could lower the merit.
        if (!softMoves) break;

        ++iterations_;
        system.Begin(layout.lengthScales);
        // The hard rows hold already: the predictor only keeps to their
        // tangent, and the corrector closes what the curvature opens.
        for (ResidualRow& row : hardRows.rows) row.value = 0.0;
        AddRows(hardRows, layout, kHardWeight, system);
        AddRows(softRows, layout, 1.0, system);
        system.Finish();
        bool accepted = false;
        double fall = 0.0;
        double moved = 0.0;
        // Finer damping steps than Newton's: a target out of reach leaves
        // residuals whose curvature the linearisation misses, and the best
        // damping is then worth finding.
        for (; lambda <= kMostDamping; lambda *= 4.0) {
            if (!system.Solve(lambda, twists)) continue;
            LimitStep(layout, twists);
            SavePoses(saved);
            ApplyStep(layout, twists);
            // Back onto the poses the hard relations allow, then judge.
            if (Settle(hard, kCorrectorIterations) == SolveStatus::kSolved && !BeyondLimit()) {
                Evaluate(soft, trial);
                const double trialMerit = Merit(trial);
                // The merit covers the soft rows alone. The hard ones have been closed by Settle
                // just before, so they need no share in the comparison.
                if (trialMerit < merit) {
                    fall = (merit - trialMerit) / merit;
                    merit = trialMerit;
                    std::swap(softRows, trial);
                    // Measured from the poses before the predictor, so it includes what the
                    // corrector moved back.
                    moved = LargestMove(saved, layout);
                    lambda = std::max(lambda / 3.0, kLeastDamping);
                    accepted = true;
                    break;
                }
            }
            // Undoes the predictor and the corrector together, so the next damping starts from the
            // last accepted poses.
            RestorePoses(saved);
        }
        // As near as the hard relations allow: nothing moves any more.
        if (!accepted || fall < kStallFraction || moved < kSettledFraction * lengthTolerance_) break;
    }
    // A target out of reach is no failure: the poses are those of the last accepted step, or the
    // settled ones Drag started with, and the hard relations hold in both.
    return SolveStatus::kSolved;
}

SolveStatus GeometricSolver::Solve() {
    using namespace geometric_solver_cpp;
    // Has to come first, since the Newton steps rely on the offsets and the model scale it sets.
    BeginStep();
    RowSources all;
    // Hard and soft relations count alike here, and the step is undone unless all of them close.
    all.relations = RelationsWhere(true, true);
    return FinishStep(Newton(all, kSolveIterations, 1.0));
}

SolveStatus GeometricSolver::Drag(int grab, const Eigen::Vector3d& target, const Eigen::Vector3d& direction,
                                  DragMode mode) {
    using namespace geometric_solver_cpp;
    // Checked before BeginStep, so an unknown grab leaves the poses, the satisfied flags and the
    // poses kept for RollBack as they were.
    if (!HasGrab(grab)) {
        status_ = SolveStatus::kInvalid;
        return status_;
    }
    BeginStep();
    if (!target.allFinite() || !direction.allFinite()) return FinishStep(SolveStatus::kNonFinite);
    RowSources pull;
    pull.grab = grab;
    pull.target = target;
    pull.direction = direction;
    RowSources hard;
    // Soft relations are left out of the check at the start, as they may be open at any width.
    // With a length tolerance of 0.01, a hard gap of up to 0.1 passes.
    hard.relations = RelationsWhere(true, false);
    Rows start;
    Evaluate(hard, start);
    // An open loop would otherwise be assembled by the first step, its
    // bodies jumping to wherever the solution lies.
    if (!WithinTolerance(start, kStartSlack)) return FinishStep(SolveStatus::kOpenAtStart);
    if (mode == DragMode::kHard) {
        // In hard mode the pull and all relations form one set of rows with equal weight; if the
        // point cannot reach the ray with everything closed, the drag fails and the poses go back.
        pull.relations = RelationsWhere(true, true);
        return FinishStep(Newton(pull, kSolveIterations, 1.0));
    }
    // In soft mode the soft relations pull alongside the grab and may give way, while the hard
    // ones are kept apart as constraints.
    pull.relations = RelationsWhere(false, true);
    // PullSoftly takes the hard rows as closed from its first step, so the gaps allowed at the
    // start are closed here.
    const SolveStatus onto = Settle(hard, kSolveIterations);
    if (onto != SolveStatus::kSolved) return FinishStep(onto);
    return FinishStep(PullSoftly(hard, pull));
}

}  // namespace solver
