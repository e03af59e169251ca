// Contact dynamics: the rows a contact point adds to the constraint solver, the
// forces of resting and sliding contact at the acceleration level (complementarity
// with Coulomb friction), and the impulses of impacts (Newton restitution, Coulomb
// friction) solved together with the constraint rows so that impulses pass through
// joints. Bodies are the solver's movable bodies; -1 is anything fixed.
#pragma once

#include <cstdint>
#include <vector>

#include "Constraints.h"
#include "Solver.h"

namespace pdeng {

// Pair values from the two bodies' own coefficients.
struct PairMaterial {
    double friction = 0.0;
    double restitution = 0.5;
};
// A pair's friction and restitution: the means of the two bodies', restitution within [0, 1].
PairMaterial MixMaterials(double frictionA, double restitutionA, double frictionB, double restitutionB);

// One contact point between movable bodies a and b (-1: fixed).
struct ContactPoint {
    int a = -1, b = -1;
    Vec3 n;                     // unit, world: the push of b on a
    Vec3 ra, rb;                // the point minus each body's centre of mass, world
    double gap = 0.0;           // signed distance, negative while overlapping
    PairMaterial material;
    int pair = -1;              // points with the same number (>= 0) stick or slide together
    double restingSpeed = 0.0;  // approach speed below which this pair does not bounce
    // How friction starts out in a solve: from the velocities (Auto), held (Stick), or
    // sliding with the friction on a along slideDir (Slide), as decided when a step began.
    enum class Friction : uint8_t { Auto, Stick, Slide };
    Friction start = Friction::Auto;
    Vec3 slideDir;
    // A guess of the force this point carried in the last solve (world, exerted by b
    // on a), which the iterative solve of large groups starts from; 0 when unknown.
    double warmNormal = 0.0;
    Vec3 warmFriction;
    // Results, world axes, exerted by b on a.
    double normal = 0.0;        // normal force or impulse, at the point
    Vec3 friction;              // friction force or impulse, at fa / fb
    Vec3 fa, fb;                // where the friction acts, from each centre of mass
    Vec3 torsion;               // friction moment about the normal
    bool sliding = false;
};

// Orthonormal tangents completing n.
void Tangents(const Vec3& n, Vec3& t1, Vec3& t2);

// The velocity of a's point relative to b's point.
Vec3 RelativeVelocity(const ContactPoint& c, const std::vector<Vec3>& lin, const std::vector<Vec3>& ang);

// A row of the solver along direction d at the contact point (J u = d . relative velocity).
ConstraintRow ContactRow(const ContactPoint& c, const Vec3& d);

// No force or impulse at any point (friction arms at the points themselves).
void ClearContactResults(std::vector<ContactPoint>& contacts);

struct ContactTolerances {
    double slip = 1e-6;         // tangential speed below which a point sticks [m/s]
    double restingSpeed = 1e-3; // approach speed below which a point does not bounce [m/s]
    int maxIterations = 50;     // friction-state iterations
    double relative = 1e-9;     // convergence of the normal values between iterations
    // Bodies joined by touching points or rows form independent groups. A group of more
    // contact rows than exactRows is solved by sweeps (ContactSweep.h), a smaller one
    // exactly.
    int exactRows = 60;
    int maxSweeps = 150;        // sweep cap of the iterative solve
    // Its convergence: no value changes its rate by more than sweepRelative times the
    // largest rate to correct in a sweep, or (velocities) by sweepSpeed [m/s].
    double sweepRelative = 1e-4;
    double sweepSpeed = 1e-5;
};

// Compliance given to the contact rows, relative to their diagonal: several points on
// one face make a dependent set, and a little give makes its solution unique without
// changing any answer beyond this fraction.
constexpr double kContactCompliance = 1e-9;

// Bodies that do not move freely (joint coordinates): what the contact solves need of
// them in place of per-body masses. Loads and impulses are per body (world, force at the
// centre of mass, moment about it); body velocities and accelerations stay consistent
// with the system's joints.
class RowSystem {
public:
    virtual ~RowSystem() = default;
    // Multipliers of the selected rows (x per row, 0 elsewhere) meeting their acceleration
    // targets under the loads (velocity products are the system's own), and every body's
    // acceleration then.
    virtual bool Accelerations(const std::vector<ConstraintRow>& rows, const std::vector<int>& sel,
                               const std::vector<BodyLoad>& loads, std::vector<BodyAccel>& accels,
                               std::vector<double>& x) = 0;
    // Multipliers of the selected rows meeting their velocity targets from the velocities
    // of bodies, which take the change.
    virtual bool Velocities(const std::vector<ConstraintRow>& rows, const std::vector<int>& sel,
                            std::vector<BodyMotion>& bodies, std::vector<double>& x) = 0;
    // Body velocities after impulses on the bodies.
    virtual void ApplyImpulses(const std::vector<Vec3>& force, const std::vector<Vec3>& moment,
                               std::vector<BodyMotion>& bodies) = 0;
};

struct ContactSolution {
    bool converged = true;
    bool rankDeficient = false;
    std::vector<double> rowValues;   // multipliers (or impulses) of the constraint rows passed in
};

// Accelerations under applied loads, constraint rows and the touching contact points
// (gap within tol.position): normal forces keep every point from accelerating into
// the other body and vanish where it separates; a point slipping faster than
// tolerances.slip feels mu N against its slip, the others stick while the force they
// need stays inside the friction cone. Fills each point's normal and friction force.
// With a system, its bodies are solved together in one exact solve (loads then carry no
// gyroscopic terms: they are the system's).
ContactSolution SolveContactForces(const std::vector<ConstraintRow>& rows, std::vector<ContactPoint>& contacts,
                                   const std::vector<MassInverse>& minv, const std::vector<BodyMotion>& bodies,
                                   const std::vector<BodyLoad>& loads, const ContactTolerance& tol,
                                   const ContactTolerances& ctol, std::vector<BodyAccel>& accels,
                                   RowSystem* system = nullptr);

// Velocity jump of an impact at the touching points: each point approaching faster
// than tolerances.restingSpeed leaves at restitution times its approach speed, slower
// ones stop approaching; friction impulses stop the tangential motion within the cone,
// else act at its edge. Constraint rows keep their velocity targets and take their
// share of the impulse. Fills each point's normal and friction impulse.
ContactSolution SolveContactImpulses(const std::vector<ConstraintRow>& rows, std::vector<ContactPoint>& contacts,
                                     const std::vector<MassInverse>& minv, const ContactTolerance& tol,
                                     const ContactTolerances& ctol, std::vector<BodyMotion>& bodies,
                                     RowSystem* system = nullptr);

}  // namespace pdeng
