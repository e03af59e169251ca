// The contact stage of a step: contact points of the bodies in their current poses
// with the pair materials, which pairs act during a step (touching and not separating
// when it began), where in a step a pair first touched or a slip came to rest, and
// the per-pair sums the contact functions of formulas read.
#pragma once

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "Collision.h"
#include "Contacts.h"

namespace pdeng {

class ContactsStage {
public:
    // Points closer than this count as touching [m]; approach or separation slower than
    // kTouchSpeed [m/s] as neither.
    static constexpr double kTouchGap = 1e-6;
    static constexpr double kTouchSpeed = 1e-6;
    // A pair that acts keeps a point lifted by less than this fraction of its overlap
    // tolerance in the set: a face resting on a face rocks by tiny amounts, and points
    // dropping in and out would let it tip.
    static constexpr double kActingFraction = 0.1;

    // The collision world of the model's bodies and its contact rules.
    ContactsStage(const Model& model, const CollisionSetup& setup);

    // Stop conditions found at set-up (open surfaces).
    const std::vector<Condition>& conditions() const { return collision_.conditions(); }
    // Whether any pair of bodies can touch at all.
    bool Active() const { return active_; }
    CollisionWorld& collision() { return collision_; }

    // Per model body motions (centre of mass, axes, world velocities) of packed states.
    static void Motions(const double* y, size_t bodies, std::vector<BodyMotion>& out);

    // Body coefficients (per model body) and |g| for the points found next.
    void SetMaterials(const std::vector<double>& friction, const std::vector<double>& restitution);
    void SetGravity(double g) { gravity_ = g; }

    // Contact points for the bodies at m (per model body).
    const std::vector<ContactPoint>& Detect(const std::vector<BodyMotion>& m);
    const std::vector<ContactPoint>& points() const { return points_; }

    // At a step's start: the pairs that act during the step, and the slips of those sliding.
    void BeginStep(const std::vector<BodyMotion>& m);
    // Points of acting pairs touching at m, for the force solve (gaps within the touching
    // tolerance count as 0).
    std::vector<ContactPoint>& Acting(const std::vector<BodyMotion>& m);
    // Every point touching at m, for the impulses after a step.
    std::vector<ContactPoint>& Touching(const std::vector<BodyMotion>& m);

    // Pairs touching (gap within tolerance) as the last detection found them.
    void MarkStepStart(double touchTolerance);
    // Where in a step of length h (ending at m) a pair that was apart at its start first
    // touched (from gap and approach speed at the end), or a sliding pair's slip reversed
    // (linear in the slip): 1 when neither happened.
    double EventFraction(const std::vector<BodyMotion>& m, double h);

    // Rows that keep every touching point no deeper than the pair's overlap
    // tolerance (unilateral, position level, measured at m): what a position
    // projection after a step needs. Detects at m first.
    void AppendPositionRows(const std::vector<BodyMotion>& m, std::vector<ConstraintRow>& rows);

    // A pair of free bodies that may touch with masses more than 1e6 apart, or (-1, -1).
    std::pair<int, int> MassRatioPair(const std::vector<double>& mass) const;

    // Forces of the last solve at a frame's time; impulses of the frame's impacts.
    void RecordForces(const std::vector<ContactPoint>& solved);
    void AddImpulses(const std::vector<ContactPoint>& solved);
    void ResetImpulses();

    // World axes, exerted by b on a (model body indices); antisymmetric; 0 when apart.
    Vec3 NormalForce(int a, int b) const { return Get(a, b, &Sums::normal); }
    Vec3 FrictionForce(int a, int b) const { return Get(a, b, &Sums::friction); }
    Vec3 NormalImpulse(int a, int b) const { return Get(a, b, &Sums::impulse); }
    // Writes the slots of the contact functions the model's formulas name.
    void FillSlots(const Model& model, double* slots) const;

    // The overlaps the collision world found, as conditions to report.
    std::vector<Condition> OverlapConditions(bool frameZero, double time) const {
        return collision_.OverlapConditions(frameZero, time);
    }

private:
    struct Sums {
        Vec3 normal, friction, impulse;   // on the lower-numbered body
    };
    // One sum of pair (a, b) as exerted by b on a; 0 when they do not touch.
    Vec3 Get(int a, int b, Vec3 Sums::*member) const;
    // How far apart a pair's points still act: a fraction of its allowed overlap, at least
    // the touching gap.
    double ActingGap(const ContactPoint& p) const;
    // Mean slip of a pair's points at the last detection.
    Vec3 PairSlip(int a, int b, const std::vector<Vec3>& lin, const std::vector<Vec3>& ang) const;
    // The forces of the last force solve (left in selected_) kept as starting guesses,
    // and a new point's guess: the nearest remembered point of its pair.
    void KeepForces();
    void Seed(ContactPoint& p) const;

    const Model& model_;
    CollisionWorld collision_;
    bool active_ = false;
    double gravity_ = 0.0;
    std::vector<double> friction_, restitution_;
    std::vector<ContactPoint> points_, selected_;
    std::vector<std::pair<int, int>> touchingAtStart_;
    struct Slip { int a, b; Vec3 v; };
    std::vector<Slip> slipsAtStart_;
    std::map<std::pair<int, int>, Sums> sums_;
    struct Remembered {
        int a, b;
        Vec3 ra;
        double normal;
        Vec3 friction;
    };
    std::vector<Remembered> remembered_;   // sorted by pair
    std::vector<BodyPose> poses_;
    bool selectedSolvedForces_ = false;    // selected_ holds the points of a force solve
};

}  // namespace pdeng
