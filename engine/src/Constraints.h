// Constraint rows in maximal coordinates. Every term of a joint-like (class 3) or
// point-to-point (class 2) constraint becomes one scalar row whose Jacobian acts on
// the generalised velocities of the bodies it joins: per movable body, the velocity
// of its centre of mass and its angular velocity, both in world axes. Group-0 terms
// are not rows: they become applied loads on the same bodies.
#pragma once

#include <cstdint>
#include <vector>

#include "Math3.h"
#include "Tree.h"

namespace pdeng {

// Pose and motion of one movable body as the constraint code sees it.
struct BodyMotion {
    Vec3 x;      // centre of mass, world
    Mat3 R;      // body axes -> world
    Vec3 v;      // velocity of the centre of mass, world
    Vec3 w;      // angular velocity, world axes
};

// Accelerations of one movable body (world axes).
struct BodyAccel {
    Vec3 a;
    Vec3 alf;
};

// Where a coord sits: on a movable body or fixed in the world (ground, anchored bodies).
struct CoordMount {
    int body = -1;   // index into the movable bodies; -1: fixed, offset/rot are world values
    Vec3 offset;     // from the body's centre of mass, body axes
    Mat3 rot;        // coord axes -> body axes
};

// A coord's world frame and motion at one instant.
struct CoordState {
    int body = -1;
    Vec3 o;          // origin, world
    Mat3 C;          // coord axes -> world
    Vec3 rho;        // o minus the body's centre of mass (zero when fixed)
    Vec3 v;          // velocity of the point o, world
    Vec3 w;          // angular velocity, world (zero when fixed)
};

// One term of a constraint as the row builder needs it.
struct ConstraintTermDef {
    int32_t group = 0;   // 0 load, 1 position/angle, 2 velocity, 3 acceleration
    int32_t index = 0;   // component or freedom 0..5
    int32_t kind = 0;    // 0 equality, 1 lower limit, 2 upper limit
    bool constantValue = true;  // the value never changes with time or state
};

// A term's value at the current time with its first two time derivatives.
struct DriveValue {
    double v = 0.0, dv = 0.0, ddv = 0.0;
};

struct ConstraintDef {
    int32_t id = 0;
    int cls = 3;                      // 2 point-to-point, 3 joint-like
    std::vector<int> coords;          // indices into the coord mounts, coord 1 first
    std::vector<ConstraintTermDef> terms;
};

// How the rotation freedoms of a joint-like constraint are held.
enum class RotationMode : uint8_t {
    None,        // no rotation relation (only rate rows, limits or loads)
    Universal,   // one angle held: one dot-product relation
    FreeAxis,    // two angles held: a pure rotation about the remaining axis, unwrapped
    Full,        // all three angles given by drives: R_rel = Rx Ry Rz of the values
};

struct RotationPlan {
    RotationMode mode = RotationMode::None;
    int freeAxis = -1;      // 0..2 in FreeAxis mode
    int heldTerm[3] = {-1, -1, -1};  // per rotation freedom, the group-1 equality term holding it
};

// Per-constraint values that persist from step to step (rolled back with the state).
struct ConstraintMemory {
    double theta = 0.0;     // unwrapped angle on the free axis
    bool thetaSet = false;
};

// One scalar row. Its measure g has g' = J u; position rows keep g = target
// (equality) or g >= target after the sign of an upper limit has been folded in.
struct RowBody {
    int body = -1;
    Vec3 jv, jw;
};

struct ConstraintRow {
    int constraint = 0;     // index into the definitions
    int term = 0;           // index into that constraint's terms
    int level = 1;          // the term's group: 1 position, 2 velocity, 3 acceleration
    bool unilateral = false;
    bool angular = false;   // its position error is an angle
    bool realised = false;  // a lock that the constraint's tree joint holds by itself
    RowBody e[2];           // class 3 rows touch at most two bodies
    std::vector<RowBody> extra;  // further bodies of a point-to-point path
    double err = 0.0;       // position rows: g - target (>= 0 is feasible for limits)
    double velTarget = 0.0; // wanted J u
    double accTarget = 0.0; // wanted J a (velocity products already taken off)
    double bias = 0.0;      // the velocity-product part taken off accTarget
    // Load on the constraint's second coord per unit multiplier: force at its origin
    // and torque about it, world axes. Zero for rows acting on further coords only.
    Vec3 f2, tau2;
    double tensionPerUnit = 0.0;  // point-to-point rows: the line force per unit multiplier
};

// The bodies' velocities as two lists: of the centres of mass, and angular (world axes).
inline void BodyVelocities(const std::vector<BodyMotion>& bodies, std::vector<Vec3>& lin, std::vector<Vec3>& ang) {
    lin.resize(bodies.size());
    ang.resize(bodies.size());
    for (size_t k = 0; k < bodies.size(); ++k) {
        lin[k] = bodies[k].v;
        ang[k] = bodies[k].w;
    }
}

// J u of a row for per-body velocities (world axes).
inline double RowRate(const ConstraintRow& r, const std::vector<Vec3>& lin, const std::vector<Vec3>& ang) {
    double s = 0.0;
    for (const RowBody& e : r.e)
        if (e.body >= 0) s += Dot(e.jv, lin[size_t(e.body)]) + Dot(e.jw, ang[size_t(e.body)]);
    for (const RowBody& e : r.extra) s += Dot(e.jv, lin[size_t(e.body)]) + Dot(e.jw, ang[size_t(e.body)]);
    return s;
}
// The same for the bodies' motions.
inline double RowRate(const ConstraintRow& r, const std::vector<BodyMotion>& m) {
    double s = 0.0;
    for (const RowBody& e : r.e)
        if (e.body >= 0) s += Dot(e.jv, m[size_t(e.body)].v) + Dot(e.jw, m[size_t(e.body)].w);
    for (const RowBody& e : r.extra) s += Dot(e.jv, m[size_t(e.body)].v) + Dot(e.jw, m[size_t(e.body)].w);
    return s;
}

// Applied loads of group-0 terms, accumulated per movable body (world, about the centre of mass).
struct BodyLoad {
    Vec3 force, torque;
};

// Load on the second coord (force at its origin and torque about it, world) and line force.
struct ConstraintLoad {
    Vec3 force, torque;
    double lineForce = 0.0;   // point-to-point: positive pushes apart
};

class ConstraintSet {
public:
    // Mounts are indexed by ConstraintDef::coords.
    ConstraintSet(std::vector<CoordMount> mounts, std::vector<ConstraintDef> defs);

    // The definitions, coord mounts and rotation plans the set was made with.
    const std::vector<ConstraintDef>& defs() const { return defs_; }
    const std::vector<CoordMount>& mounts() const { return mounts_; }
    const RotationPlan& plan(int c) const { return plans_[c]; }

    // Whether the rotation freedom (0..2) of constraint c is reported as the unwrapped
    // angle of a single free axis.
    bool HasFreeAxis(int c) const { return plans_[c].mode == RotationMode::FreeAxis; }

    // A coord's world frame and motion, returned or written into s.
    CoordState Coord(int mountIndex, const std::vector<BodyMotion>& bodies) const;
    void CoordInto(int mountIndex, const std::vector<BodyMotion>& bodies, CoordState& s) const;
    // A coord's origin and one of its axes, in world axes: CoordInto's values, alone.
    Vec3 CoordOrigin(int mountIndex, const std::vector<BodyMotion>& bodies) const;
    Vec3 CoordAxis(int mountIndex, const std::vector<BodyMotion>& bodies, int axis) const;

    // Appends the rows of every active constraint. values[c][t] is term t of constraint c;
    // memory supplies the unwrapping reference of free axes. Rows of group > maxGroup are left out.
    // errorsOnly: joint rows carry their identity, kind and err only (enough to measure
    // a violation), not their Jacobians, loads or targets.
    // open: the locks tree joints hold are left out (the rows the tree leaves open).
    // Without products, the rows of groups 1 and 2 leave their velocity-product term (bias)
    // at 0 and their acceleration targets without it: for rows that serve positions and
    // velocities only, and for a velocity-level step, which adds that term back.
    void BuildRows(const std::vector<BodyMotion>& bodies, const std::vector<char>& active,
                   const std::vector<std::vector<DriveValue>>& values,
                   const std::vector<ConstraintMemory>& memory, int maxGroup,
                   std::vector<ConstraintRow>& rows, bool errorsOnly = false, bool open = false,
                   bool products = true, const double* treeState = nullptr) const;
    // Constraint c is a tree hinge whose coordinate, at state index q, is the unwrapped angle
    // of its free axis: rows and memories given the tree's state (treeState) read it there
    // rather than measure it from the coords' axes.
    void SetAngleCoordinate(int c, int q);

    // Which constraints are tree joints and what they hold (per definition).
    void SetRealised(std::vector<Realised> realised);
    Realised realised(int c) const { return c < int(realised_.size()) ? realised_[size_t(c)] : Realised::None; }
    // Whether constraint c has rows beyond what its tree joint holds (loads are not rows).
    bool HasOpenRows(int c) const { return open_.empty() || open_[size_t(c)]; }
    // Whether a tree holds every constraint whole: the open rows are none.
    bool NoOpenRows() const { return !open_.empty() && openDefs_.empty(); }
    // Whether rows of c read the unwrapped angle of its free axis (a drive or limit on it).
    bool RowsReadFreeAngle(int c) const;
    // Term t of constraint c makes a row no motion of the tree can change, at any pose (a
    // lock across the plane of a planar loop): the open rows leave it out from now on.
    void SetStill(int c, int t);

    // Adds the group-0 loads of active constraints to the bodies and, per constraint,
    // the part of them acting on the second coord.
    void ApplyLoads(const std::vector<BodyMotion>& bodies, const std::vector<char>& active,
                    const std::vector<std::vector<DriveValue>>& values,
                    std::vector<BodyLoad>& bodyLoads, std::vector<ConstraintLoad>& loads) const;

    // The unwrapped free-axis angle of constraint c given the previous value; also
    // the raw principal value when memory is not set yet.
    double FreeAxisAngle(int c, const std::vector<BodyMotion>& bodies,
                         const std::vector<DriveValue>& values, const ConstraintMemory& memory) const;

    // Brings every free-axis reference up to the current state (after an accepted step,
    // or with reset = true to restart in (-pi, pi]).
    // only: the definitions to bring forward (null: all).
    void UpdateMemory(const std::vector<BodyMotion>& bodies,
                      const std::vector<std::vector<DriveValue>>& values,
                      std::vector<ConstraintMemory>& memory, bool reset,
                      const std::vector<int>* only = nullptr, const double* treeState = nullptr) const;

private:
    // The rows of a joint-like constraint c, between coord 1 and each further coord, and
    // those of a point-to-point path through its coords.
    void BuildJointRows(int c, const std::vector<CoordState>& cs,
                        const std::vector<DriveValue>& values, const ConstraintMemory& memory,
                        int maxGroup, bool full, bool open, bool products, const double* angle,
                        std::vector<ConstraintRow>& rows) const;
    void BuildPathRows(int c, const std::vector<CoordState>& cs,
                       const std::vector<DriveValue>& values, int maxGroup,
                       std::vector<ConstraintRow>& rows) const;

    std::vector<CoordMount> mounts_;
    std::vector<char> plainMount_;    // the coord's axes are its body's
    std::vector<ConstraintDef> defs_;
    std::vector<RotationPlan> plans_;
    std::vector<Realised> realised_;   // per definition, empty when there is no tree
    std::vector<char> open_;           // per definition: rows beyond the tree joint's
    std::vector<int> openDefs_;        // the definitions with such rows
    std::vector<std::vector<char>> still_;   // per definition and term (SetStill); empty: none
    // Per definition, the terms that make rows of their own (translations, limits and drives
    // of angles; the held angles come from the rotation plan): for every build, and for the
    // open rows (without the locks the tree holds and the still terms).
    std::vector<std::vector<int>> rowTerms_, openRowTerms_;
    std::vector<int> angleState_;      // per definition: SetAngleCoordinate's q, or -1
    // Fills rowTerms_ and openRowTerms_.
    void FindRowTerms();
    // The load terms in the order they go on: one per term of a constraint between two
    // coords, one (term -1) for a constraint whose loads PathLoads puts on.
    struct LoadTerm {
        int def = -1, term = -1;
        int axis = 0;          // the first coord's axis the load acts along
        bool force = true;     // a force, else a torque
        int mount0 = -1, mount1 = -1, body0 = -1, body1 = -1;
    };
    std::vector<LoadTerm> loadTerms_;
    // The group-0 loads of a constraint the load terms leave whole: a point-to-point path's
    // line force pulls each coord towards its neighbours along it.
    void PathLoads(size_t c, const std::vector<BodyMotion>& bodies, const std::vector<DriveValue>& values,
                   std::vector<BodyLoad>& bodyLoads, ConstraintLoad& load) const;
    // The coords of the constraint being built (storage kept between calls; a set is
    // used by one thread at a time).
    mutable std::vector<CoordState> coordScratch_;
    mutable std::vector<Vec3> originScratch_;   // ApplyLoads' coord origins
};

// Kinematic quantities of a constraint between its first two coords, the values
// its formula members read. Accelerations need the bodies' accelerations.
struct ConstraintKinematics {
    Vec3 p, v, a;        // position of coord 2 seen from coord 1 and its derivatives in that frame
    Vec3 r;              // rotation coordinates
    Vec3 w, alf;         // relative angular velocity in coord 1's axes and its rate there
    double length = 0.0; // path length
    double lengthRate = 0.0;
};

// Which members of the relative motion a measurement works out (the rest stay 0).
enum KinematicsPart : unsigned {
    kKinP = 1u << 0, kKinV = 1u << 1, kKinA = 1u << 2, kKinW = 1u << 3, kKinAlf = 1u << 4,
    kKinLength = 1u << 5,       // length and its rate
    kKinThetaX = 1u << 6, kKinThetaY = 1u << 7, kKinThetaZ = 1u << 8,
    kKinR = kKinThetaX | kKinThetaY | kKinThetaZ,
    kKinAll = (1u << 9) - 1u,
};

// The relative motion of constraint c's second coord in its first's frame, the parts asked.
ConstraintKinematics MeasureConstraint(const ConstraintSet& set, int c,
                                       const std::vector<BodyMotion>& bodies,
                                       const std::vector<BodyAccel>& accels,
                                       const std::vector<DriveValue>& values,
                                       const ConstraintMemory& memory, unsigned parts = kKinAll);

// Small rotation helpers shared with the solver.
Mat3 RotationFromVector(const Vec3& phi);   // exp of the rotation vector
Vec3 VectorFromRotation(const Mat3& R);     // log, angle in [0, pi]

}  // namespace pdeng
