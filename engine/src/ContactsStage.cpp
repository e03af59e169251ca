/*
 * Turns body motions into contact points for the contact solves, and keeps what must outlast one
 * evaluation: which pairs touched and slipped when the step began, the last solved forces as
 * guesses, and per-pair sums for output. Detection rebuilds one shared point list, from which a
 * subset is copied for a force or an impact solve. The caller solves that subset in place, so its
 * results can be read back on the next selection. The step-start record has to be made before
 * points are selected for forces or events are looked for, since both compare against it.
 */
#include "ContactsStage.h"

#include <algorithm>
#include <cmath>

#include "State.h"

namespace pdeng {

// ---------------------------------------------------------------------------
// Set-up and detection
// ---------------------------------------------------------------------------

ContactsStage::ContactsStage(const Model& model, const CollisionSetup& setup)
    : model_(model), collision_(setup) {
    const int n = int(model.bodies.size());
    // Settled once here, so that detection returns an empty list at once when no pair can collide.
    active_ = collision_.AnyMayCollide();
    friction_.assign(size_t(n), 0.0);
    restitution_.assign(size_t(n), 0.5);
}

// Each body's state holds position, quaternion, linear velocity and angular velocity in that
// order. The angular velocity is in body axes and is turned to world axes here, as the contact
// arithmetic is all in world axes.
void ContactsStage::Motions(const double* y, size_t bodies, std::vector<BodyMotion>& out) {
    out.resize(bodies);
    for (size_t i = 0; i < bodies; ++i) {
        const double* s = y + i * kBodyStateSize;
        BodyMotion& m = out[i];
        m.x = {s[0], s[1], s[2]};
        m.R = MatFromQuat(Normalized(Quat{s[3], s[4], s[5], s[6]}));
        m.v = {s[7], s[8], s[9]};
        m.w = m.R * Vec3{s[10], s[11], s[12]};
    }
}

// Bodies beyond the end of a shorter list keep their present value, and surplus entries are
// ignored.
void ContactsStage::SetMaterials(const std::vector<double>& friction, const std::vector<double>& restitution) {
    for (size_t i = 0; i < friction_.size(); ++i) {
        if (i < friction.size()) friction_[i] = friction[i];
        if (i < restitution.size()) restitution_[i] = restitution[i];
    }
}

// The returned list is the shared one, overwritten by the next detection.
const std::vector<ContactPoint>& ContactsStage::Detect(const std::vector<BodyMotion>& m) {
    points_.clear();
    if (!active_) return points_;
    poses_.resize(m.size());
    // Motions give the centre of mass while collision poses are taken at the body's origin, so the
    // rotated centre is subtracted: x = (5,0,0) with centre (1,0,0) and no rotation puts the
    // origin at (4,0,0).
    for (size_t i = 0; i < m.size() && i < model_.centres.size(); ++i)
        poses_[i] = {m[i].x - m[i].R * model_.centres[i], m[i].R};
    collision_.Update(poses_);
    const int nb = int(model_.bodies.size());
    for (const Contact& c : collision_.contacts()) {
        ContactPoint p;
        p.a = c.a;
        p.b = c.b;
        p.n = c.normal;
        p.ra = c.pointA - m[size_t(c.a)].x;
        p.rb = c.pointB - m[size_t(c.b)].x;
        p.gap = c.gap;
        p.material = MixMaterials(friction_[size_t(c.a)], restitution_[size_t(c.a)], friction_[size_t(c.b)],
                                  restitution_[size_t(c.b)]);
        // Unique per pair because b < nb: with 4 bodies, pair (1,3) gets 7. FillSlots takes its
        // object numbers apart by the same rule.
        p.pair = c.a * nb + c.b;
        p.restingSpeed = RestingSpeed(gravity_, collision_.Overlap(c.a, c.b));
        points_.push_back(p);
    }
    return points_;
}

double ContactsStage::ActingGap(const ContactPoint& p) const {
    return std::max(kTouchGap, kActingFraction * collision_.Overlap(p.a, p.b));
}

// Mean tangential velocity of a against b over the pair's acting points, zero when none act.
// Opposite slips cancel: (0.2,0,0) and (-0.2,0,0) count as no slip.
Vec3 ContactsStage::PairSlip(int a, int b, const std::vector<Vec3>& lin, const std::vector<Vec3>& ang) const {
    Vec3 sum;
    int count = 0;
    // Detection lists the points by pair.
    auto it = std::lower_bound(points_.begin(), points_.end(), std::make_pair(a, b),
                               [](const ContactPoint& p, const std::pair<int, int>& k) {
                                   return p.a != k.first ? p.a < k.first : p.b < k.second;
                               });
    for (; it != points_.end() && it->a == a && it->b == b; ++it) {
        const ContactPoint& p = *it;
        if (p.gap > ActingGap(p)) continue;
        Vec3 v = RelativeVelocity(p, lin, ang);
        sum += v - Dot(p.n, v) * p.n;
        ++count;
    }
    return count ? sum * (1.0 / count) : Vec3{};
}

// ---------------------------------------------------------------------------
// At a step's start: the points touching, and the forces kept as guesses
// ---------------------------------------------------------------------------

void ContactsStage::BeginStep(const std::vector<BodyMotion>& m) {
    Detect(m);
    std::vector<Vec3> lin, ang;
    BodyVelocities(m, lin, ang);
    touchingAtStart_.clear();
    for (const ContactPoint& p : points_)
        if (p.gap <= ActingGap(p) && Dot(p.n, RelativeVelocity(p, lin, ang)) <= kTouchSpeed)
            touchingAtStart_.emplace_back(p.a, p.b);
    // A pair with several points was added several times. Sorting brings the repeats together for
    // unique and gives the order binary_search needs later.
    std::sort(touchingAtStart_.begin(), touchingAtStart_.end());
    touchingAtStart_.erase(std::unique(touchingAtStart_.begin(), touchingAtStart_.end()), touchingAtStart_.end());
    slipsAtStart_.clear();
    for (const auto& [a, b] : touchingAtStart_) {
        Vec3 v = PairSlip(a, b, lin, ang);
        // The threshold also keeps zero vectors out, so Acting can divide by the norm.
        if (Norm(v) > ContactTolerances{}.slip) slipsAtStart_.push_back({a, b, v});
    }
}

// Has to run before selected_ is cleared, as the solved forces are read from there. The flag is
// set only by Acting, so impulses solved on the points from Touching are not taken for forces.
void ContactsStage::KeepForces() {
    if (!selectedSolvedForces_) return;
    selectedSolvedForces_ = false;
    remembered_.clear();
    for (const ContactPoint& p : selected_)
        if (p.normal > 0.0) remembered_.push_back({p.a, p.b, p.ra, p.normal, p.friction});
    std::stable_sort(remembered_.begin(), remembered_.end(),
                     [](const Remembered& x, const Remembered& y) { return x.a != y.a ? x.a < y.a : x.b < y.b; });
}

void ContactsStage::Seed(ContactPoint& p) const {
    auto it = std::lower_bound(remembered_.begin(), remembered_.end(), std::make_pair(p.a, p.b),
                               [](const Remembered& x, const std::pair<int, int>& k) {
                                   return x.a != k.first ? x.a < k.first : x.b < k.second;
                               });
    // A point that moved by more than a fifth of its arm is a different point.
    double best = 0.2 * Norm(p.ra);
    for (; it != remembered_.end() && it->a == p.a && it->b == p.b; ++it) {
        double d = Norm(it->ra - p.ra);
        if (d <= best) {
            best = d;
            p.warmNormal = it->normal;
            p.warmFriction = it->friction;
        }
    }
}

// ---------------------------------------------------------------------------
// At an evaluation: the points acting
// ---------------------------------------------------------------------------

std::vector<ContactPoint>& ContactsStage::Acting(const std::vector<BodyMotion>& m) {
    Detect(m);
    KeepForces();
    selected_.clear();
    for (const ContactPoint& p : points_) {
        if (p.gap > ActingGap(p)) continue;
        // A pair that came into contact during the step gets no force here; EventFraction reports
        // it as an event instead.
        if (!std::binary_search(touchingAtStart_.begin(), touchingAtStart_.end(), std::make_pair(p.a, p.b))) continue;
        selected_.push_back(p);
        ContactPoint& q = selected_.back();
        // Points slightly apart but within the acting gap are presented as touching, while
        // overlaps keep their depth.
        q.gap = std::min(p.gap, 0.0);
        // Friction keeps the state it had when the step began, so that every stage of
        // the step sees the same law; a slip that comes to rest is an event.
        q.start = ContactPoint::Friction::Stick;
        for (const Slip& s : slipsAtStart_)
            if (s.a == p.a && s.b == p.b) {
                q.start = ContactPoint::Friction::Slide;
                // Friction on a opposes its slip: a slip of (0.3,0,0) gives the direction
                // (-1,0,0).
                q.slideDir = s.v * (-1.0 / Norm(s.v));
            }
        Seed(q);
    }
    selectedSolvedForces_ = true;
    return selected_;
}

// Unlike Acting, this uses the plain touch gap and ignores the step-start record, so newly met
// pairs are included, and friction starts from the velocities.
std::vector<ContactPoint>& ContactsStage::Touching(const std::vector<BodyMotion>& m) {
    Detect(m);
    KeepForces();
    selected_.clear();
    for (const ContactPoint& p : points_) {
        if (p.gap > kTouchGap) continue;
        selected_.push_back(p);
        selected_.back().gap = std::min(p.gap, 0.0);
    }
    return selected_;
}

// ---------------------------------------------------------------------------
// Events within a step, and the projection's depth rows
// ---------------------------------------------------------------------------

void ContactsStage::MarkStepStart(double touchTolerance) {
    touchingAtStart_.clear();
    for (const ContactPoint& p : points_)
        if (p.gap <= touchTolerance) touchingAtStart_.emplace_back(p.a, p.b);
    std::sort(touchingAtStart_.begin(), touchingAtStart_.end());
    touchingAtStart_.erase(std::unique(touchingAtStart_.begin(), touchingAtStart_.end()), touchingAtStart_.end());
}

// Estimates, from the motions at the end of a step of length h, the fraction of it at which the
// earliest event fell: a new pair meeting or a slip coming to rest. 1 means no event.
double ContactsStage::EventFraction(const std::vector<BodyMotion>& m, double h) {
    Detect(m);
    std::vector<Vec3> lin, ang;
    BodyVelocities(m, lin, ang);
    double frac = 1.0;
    if (!(h > 0.0)) return frac;
    for (const ContactPoint& p : points_) {
        if (!(p.gap < 0.0)) continue;
        if (std::binary_search(touchingAtStart_.begin(), touchingAtStart_.end(), std::make_pair(p.a, p.b))) continue;
        double vn = Dot(p.n, RelativeVelocity(p, lin, ang));
        // Moving at its end speed, the point was touching this long ago.
        double back = vn < 0.0 ? -p.gap / -vn : h;
        // With h = 0.01, gap -0.002 and approach speed 0.5, contact began 0.004 before the end,
        // giving 0.6. A point that is not approaching counts as a full step back, giving 0.
        frac = std::min(frac, std::max(0.0, 1.0 - back / h));
    }
    for (const Slip& s : slipsAtStart_) {
        Vec3 v = PairSlip(s.a, s.b, lin, ang);
        double along = Dot(v, s.v), start = Dot(s.v, s.v);
        // The slip along its starting direction is taken as linear in time: from (2,0,0) to
        // (-1,0,0), start is 4 and along is -2, so it passes zero at 4/6 of the step.
        if (along < 0.0) frac = std::min(frac, start / (start - along));
    }
    return frac;
}

void ContactsStage::AppendPositionRows(const std::vector<BodyMotion>& m, std::vector<ConstraintRow>& rows) {
    Detect(m);
    for (const ContactPoint& p : points_) {
        double overlap = collision_.Overlap(p.a, p.b);
        if (p.gap > 0.0) continue;  // apart: nothing to hold
        ConstraintRow r = ContactRow(p, p.n);
        r.level = 1;
        r.unilateral = true;
        // Zero when the point overlaps by exactly the pair's overlap, so the projection aims at
        // that depth and not at a bare touch, which would leave the contact on the verge of
        // opening.
        r.err = p.gap + overlap;
        rows.push_back(r);
    }
}

// Returns the first pair, in index order, of unanchored bodies that may collide and whose masses
// differ by more than a million times, such as 0.001 and 2000; {-1, -1} when there is none.
std::pair<int, int> ContactsStage::MassRatioPair(const std::vector<double>& mass) const {
    const int n = int(model_.bodies.size());
    for (int a = 0; a < n; ++a) {
        if (model_.bodies[size_t(a)].anchored || size_t(a) >= mass.size()) continue;
        for (int b = a + 1; b < n && size_t(b) < mass.size(); ++b) {
            if (model_.bodies[size_t(b)].anchored || !collision_.MayCollide(a, b)) continue;
            double lo = std::min(mass[size_t(a)], mass[size_t(b)]), hi = std::max(mass[size_t(a)], mass[size_t(b)]);
            if (lo > 0.0 && hi > 1e6 * lo) return {a, b};
        }
    }
    return {-1, -1};
}

// ---------------------------------------------------------------------------
// After the solves: forces and impulses reported
// ---------------------------------------------------------------------------

void ContactsStage::RecordForces(const std::vector<ContactPoint>& solved) {
    // Only the forces are zeroed; the entries stay because they also hold the impulses gathered so
    // far.
    for (auto& [pair, s] : sums_) s.normal = s.friction = Vec3{};
    for (const ContactPoint& p : solved) {
        if (p.normal == 0.0 && Norm(p.friction) == 0.0) continue;
        Sums& s = sums_[{p.a, p.b}];
        s.normal += p.normal * p.n;
        s.friction += p.friction;
    }
}

// Adds to what earlier impacts left, until ResetImpulses. Only the normal part is summed.
void ContactsStage::AddImpulses(const std::vector<ContactPoint>& solved) {
    for (const ContactPoint& p : solved)
        if (p.normal != 0.0) sums_[{p.a, p.b}].impulse += p.normal * p.n;
}

void ContactsStage::ResetImpulses() {
    for (auto& [pair, s] : sums_) s.impulse = Vec3{};
}

void ContactsStage::FillSlots(const Model& model, double* slots) const {
    const int nb = int(model.bodies.size());
    if (nb == 0) return;
    for (const SlotBinding& s : model.slots) {
        Vec3 v;
        int a = s.object / nb, b = s.object % nb;
        switch (s.source) {
        case SlotSource::NormalForce: v = NormalForce(a, b); break;
        case SlotSource::FrictionForce: v = FrictionForce(a, b); break;
        case SlotSource::NormalImpulse: v = NormalImpulse(a, b); break;
        // Continues the loop over slots, so a slot of another source is left unwritten.
        default: continue;
        }
        slots[s.first] = v.x;
        slots[s.first + 1] = v.y;
        slots[s.first + 2] = v.z;
    }
}

// Sums are looked up with the smaller index first and hold the push of b on a. Asking for the pair
// the other way round gives the opposite vector, and a pair without an entry gives zero.
Vec3 ContactsStage::Get(int a, int b, Vec3 Sums::*member) const {
    if (a == b) return {};
    auto it = sums_.find({std::min(a, b), std::max(a, b)});
    if (it == sums_.end()) return {};
    Vec3 v = it->second.*member;
    return a < b ? v : -v;
}

}  // namespace pdeng
