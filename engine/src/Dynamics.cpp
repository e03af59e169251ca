#include "Dynamics.h"

#include <algorithm>
#include <cmath>

#include "Articulated.h"
#include "ConstraintStage.h"
#include "ContactsStage.h"
#include "Tree.h"

namespace pdeng {

namespace {

constexpr double kLargeForce = 1e15;
// Two centres of mass closer than this fraction of the pair's size count as one point.
constexpr double kCoincidentCentres = 1e-9;

// Inverse of a symmetric positive definite matrix; false when it is not one.
bool InvertPositiveDefinite(const Mat3& a, Mat3& inv) {
    const auto& m = a.m;
    double d2 = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                 m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    // Leading minors all positive (Sylvester): positive definite.
    if (!(m[0][0] > 0.0) || !(d2 > 0.0) || !(det > 0.0)) return false;
    return Invert(a, inv);
}

}  // namespace

Dynamics::Dynamics(const Model& model, std::vector<double>& slots)
    : model_(model), slots_(&slots) {
    size_t nb = model.bodies.size();
    motions_.resize(nb);
    forces_.resize(nb);
    torques_.resize(nb);
    inverseInertia_.resize(nb);
    valid_.resize(nb);
    coordQuats_.resize(model.coords.size());
    for (size_t i = 0; i < model.coords.size(); ++i) coordQuats_[i] = QuatFromMat(model.coords[i].rotation);
    loadForces_.resize(model.constraints.size());
    loadTorques_.resize(model.constraints.size());
    stepMotions_ = motions_;
    stepLoadForces_ = loadForces_;
    stepLoadTorques_ = loadTorques_;
    conditions_.reserve(16);
    constraints_ = std::make_unique<ConstraintStage>(model, model.constraintSlots);
    if (model.collision && !model.settings.assemblyMode) {
        contacts_ = std::make_unique<ContactsStage>(model, *model.collision);
        if (!contacts_->Active()) contacts_.reset();
    }
    if (model.tree && model.tree->articulated) {
        art_ = std::make_unique<Articulation>(model, *model.tree);
        constraints_->SetArticulation(art_.get());
    }
    massFinite_.assign(nb, 1);
    constantMasses_ = true;
    for (const BodyModel& b : model.bodies) {
        constantMasses_ = constantMasses_ && b.mass.IsConstant();
        for (const Formula& f : b.inertia) constantMasses_ = constantMasses_ && f.IsConstant();
        constantMaterials_ = constantMaterials_ && b.friction.IsConstant() && b.restitution.IsConstant();
    }
    for (size_t c = 0; c < model.constraints.size(); ++c) {
        const ConstraintModel& cm = model.constraints[c];
        if (cm.cls == 1 && cm.usable && !cm.coords.empty()) appliedLoads_.push_back(c);
    }
}

int Dynamics::StateSize() const {
    return art_ ? art_->StateSize() : int(model_.bodies.size()) * kBodyStateSize;
}

void Dynamics::FromBodies(const std::vector<BodyState>& bodies, std::vector<double>& y) {
    std::vector<double> packed(bodies.size() * kBodyStateSize);
    PackBodies(bodies, packed.data());
    y.assign(size_t(StateSize()), 0.0);
    if (!art_) {
        y = packed;
        return;
    }
    art_->Extract(packed.data(), y.data(), false);
    art_->MatchSigns(packed.data(), y.data(), quatSigns_);
    initialPacked_ = std::move(packed);
}

void Dynamics::ToBodies(const double* y, std::vector<BodyState>& bodies) {
    if (!art_) {
        UnpackBodies(y, bodies);
        return;
    }
    art_->BodyStatesOf(y, quatSigns_, bodies);
}

void Dynamics::EulerAdvance(double* y, const double* dy, double h) {
    if (art_) {
        art_->EulerStep(y, dy, h);
        return;
    }
    const size_t n = model_.bodies.size() * kBodyStateSize;
    for (size_t b = 0; b + kBodyStateSize <= n; b += kBodyStateSize) {
        double* s = &y[b];
        const double* d = &dy[b];
        for (int k = 7; k < 13; ++k) s[k] += h * d[k];
        // A body that does not move (anchored) has a zero derivative throughout.
        bool still = true;
        for (int k = 0; k < 13; ++k) still = still && d[k] == 0.0;
        if (still) continue;
        s[0] += h * s[7]; s[1] += h * s[8]; s[2] += h * s[9];
        Vec3 w{s[10], s[11], s[12]};
        double angle = Norm(w) * h;
        Quat turn;
        if (angle > 0.0) {
            double half = 0.5 * angle, k = std::sin(half) / Norm(w);
            turn = {std::cos(half), w.x * k, w.y * k, w.z * k};
        }
        Quat q = Quat{s[3], s[4], s[5], s[6]} * turn;
        s[3] = q.w; s[4] = q.x; s[5] = q.y; s[6] = q.z;
    }
    Normalize(y);
}

void Dynamics::Normalize(double* y) const {
    if (art_) {
        art_->Normalize(y);
        return;
    }
    const size_t n = model_.bodies.size() * kBodyStateSize;
    for (size_t b = 0; b + kBodyStateSize <= n; b += kBodyStateSize) {
        Quat q = Normalized(Quat{y[b + 3], y[b + 4], y[b + 5], y[b + 6]});
        y[b + 3] = q.w; y[b + 4] = q.x; y[b + 5] = q.y; y[b + 6] = q.z;
    }
}

Dynamics::~Dynamics() = default;

FormulaEnv Dynamics::Env(double t, int32_t frame) const {
    FormulaEnv env;
    env.slots = slots_->data();
    env.time = t;
    env.frame = frame;
    return env;
}

void Dynamics::BeginFrame(std::vector<double>& slots) {
    slots_ = &slots;
    conditions_.clear();
    constraints_->ResetImpulses();
    if (contacts_) contacts_->ResetImpulses();
}

int32_t Dynamics::NonFiniteDrive() const { return constraints_ ? constraints_->NonFiniteDrive() : 0; }

void Dynamics::Note(int32_t code, int32_t id, double time, double value, int32_t id2) {
    for (const Condition& c : conditions_)
        if (c.code == code && c.id1 == id && c.id2 == id2) return;
    conditions_.push_back(Condition{code, id, id2, time, value});
}

// ---------------------------------------------------------------------------
// One evaluation: its passes in order
// ---------------------------------------------------------------------------

// The passes of one evaluation: where the bodies are and how they move, the formulas'
// view of them, gravity, masses, applied loads, the contacts acting, the loads and
// reactions of joints and lines, then the accelerations (on the tree, or Newton-Euler for
// every free body) and, at a step's start, the step's record of them.
bool Dynamics::Evaluate(double t, int32_t frame, const double* yIn, double* dy, double velocityStep) {
    // Body states: the state itself, or (y null) what the joint coordinates make of it.
    const double* y = BodyMotions(yIn);
    FillKinematicSlots(model_, motions_, coordQuats_, gravity_, slots_->data());
    const FormulaEnv env = Env(t, frame);
    bool finite = EvaluateGravity(env, t);
    finite = BodyMasses(env, t) && finite;
    if (model_.settings.mutualGravity && !model_.settings.assemblyMode) AddMutualGravity(t);
    finite = AppliedLoads(env, t) && finite;
    if (art_) {
        art_->SetVelocityLevel(velocityStep > 0.0);
        art_->SetBodyAccelerationsWanted(capture_ || velocityStep > 0.0);
        art_->Refactor();
    }
    std::vector<ContactPoint>* acting = contacts_ ? ActingContacts(env, y, t, frame) : nullptr;
    const bool contactsAct = acting && !acting->empty();
    // In joint coordinates the rows and contacts are solved on the tree, accelerations included.
    bool solved = false;
    if (!constraints_->Empty() || contactsAct) {
        std::vector<double>& mass = mass_;
        std::vector<Mat3>& inertia = inertia_;
        if (!art_) MassData(mass, inertia);
        if (capture_) constraints_->BeginStep(env, y, mass, inertia, valid_);
        constraints_->AddLoads(env, y, mass, inertia, valid_, forces_, torques_, capture_, slots_->data(), acting,
                                velocityStep);
        // A load of a joint or line that is no number acts as 0, as an applied one does.
        if (const int32_t id = constraints_->TakeNonFiniteLoad()) Note(PD_VALUE_NOT_FINITE, id, t, 0.0);
        solved = art_ != nullptr;
    }
    if (capture_ && contacts_) contacts_->RecordForces(*acting);
    if (capture_) contactsActing_ = contactsAct;

    if (art_)
        TreeAccelerations(yIn, dy, solved, velocityStep);
    else
        FreeBodyAccelerations(y, dy);
    if (capture_) {
        stepMotions_ = motions_;
        stepLoadForces_ = loadForces_;
        stepLoadTorques_ = loadTorques_;
        capture_ = false;
    }
    return finite;
}

// ---------------------------------------------------------------------------
// Kinematics, gravity, masses, applied loads
// ---------------------------------------------------------------------------
// The passes below run once per evaluation, several times a step: they are forced inline
// into Evaluate so that naming them costs the small scenes no calls (GCC left them out of
// line, which cost the double pendulum's step about 1 % more instructions).

// Each body's frame and velocity: from the tree's forward kinematics (the bodies' centres
// of mass moved back to their reference points), or read from the packed body states.
// Returns the body states, or null where the tree holds them.
[[gnu::always_inline]] inline const double* Dynamics::BodyMotions(const double* yIn) {
    const size_t nb = model_.bodies.size();
    const double* y = yIn;
    if (art_) {
        art_->Kinematics(yIn, true);
        y = nullptr;
        const std::vector<BodyMotion>& bodies = art_->Bodies();
        for (size_t i = 0; i < nb; ++i) {
            const BodyMotion& b = bodies[i];
            BodyKinematics& m = motions_[i];
            Vec3 arm = b.R * model_.centres[i];
            m.R = b.R;
            m.origin = b.x - arm;
            m.omegaWorld = b.w;
            m.velocity = b.v - Cross(b.w, arm);
        }
    } else {
        for (size_t i = 0; i < nb; ++i) {
            const double* yb = y + i * kBodyStateSize;
            BodyState s{{yb[0], yb[1], yb[2]}, {yb[3], yb[4], yb[5], yb[6]}, {yb[7], yb[8], yb[9]}, {yb[10], yb[11], yb[12]}};
            BodyKinematics m = KinematicsOf(model_.bodies[i], s);
            m.mass = motions_[i].mass;
            m.inertia = motions_[i].inertia;
            m.acceleration = motions_[i].acceleration;
            m.comAcceleration = motions_[i].comAcceleration;
            m.alpha = motions_[i].alpha;
            motions_[i] = m;
        }
    }
    return y;
}

// Uniform gravity from its formulas (none in assembly mode); a component that is not
// finite acts as 0 and is reported. Returns false then.
[[gnu::always_inline]] inline bool Dynamics::EvaluateGravity(const FormulaEnv& env, double t) {
    const Settings& set = model_.settings;
    if (!set.assemblyMode) {
        for (int k = 0; k < 3; ++k) gravity_[k] = set.gravity[k].Eval(env);
    } else {
        gravity_ = Vec3{};
    }
    if (IsFinite(gravity_)) return true;
    Note(PD_VALUE_NOT_FINITE, set.gravityOwner, t, 0.0);
    for (int k = 0; k < 3; ++k)
        if (!std::isfinite(gravity_[k])) gravity_[k] = 0.0;
    return false;
}

// Each body's mass and inertia from their formulas (worked out once when all are
// numbers), and its weight as the force the evaluation starts from. A free body whose
// mass or inertia is not positive definite is left out of the dynamics (valid_ 0).
// Returns false when a mass or inertia was not finite.
[[gnu::always_inline]] inline bool Dynamics::BodyMasses(const FormulaEnv& env, double t) {
    bool finite = true;
    const size_t nb = model_.bodies.size();
    const bool massesKnown = massesKnown_;
    for (size_t i = 0; i < nb; ++i) {
        const BodyModel& bm = model_.bodies[i];
        BodyKinematics& m = motions_[i];
        forces_[i] = Vec3{};
        torques_[i] = Vec3{};
        if (massesKnown) {
            if (!massFinite_[i]) finite = false;
            if (valid_[i]) forces_[i] = m.mass * gravity_;
            continue;
        }
        double mass = bm.mass.Eval(env);
        Mat3 I;
        const double e[6] = {bm.inertia[0].Eval(env), bm.inertia[1].Eval(env), bm.inertia[2].Eval(env),
                             bm.inertia[3].Eval(env), bm.inertia[4].Eval(env), bm.inertia[5].Eval(env)};
        I.m[0][0] = e[0]; I.m[0][1] = I.m[1][0] = e[1]; I.m[0][2] = I.m[2][0] = e[2];
        I.m[1][1] = e[3]; I.m[1][2] = I.m[2][1] = e[4]; I.m[2][2] = e[5];
        bool inertiaFinite = true;
        for (double v : e) inertiaFinite = inertiaFinite && std::isfinite(v);
        m.mass = mass;
        m.inertia = I;
        valid_[i] = 0;
        massFinite_[i] = 1;
        if (bm.anchored) continue;
        if (!std::isfinite(mass) || !inertiaFinite) {
            Note(PD_VALUE_NOT_FINITE, bm.id, t, mass);
            finite = false;
            massFinite_[i] = 0;
            continue;
        }
        if (!(mass > 0.0) || !InvertPositiveDefinite(I, inverseInertia_[i])) {
            Note(PD_MASS_INVALID, bm.id, t, mass);
            continue;
        }
        valid_[i] = 1;
        forces_[i] = mass * gravity_;
    }
    if (art_ && !massesKnown) {
        MassData(mass_, inertia_);
        art_->SetMasses(mass_, inertia_, valid_);
    }
    massesKnown_ = constantMasses_;
    return finite;
}

// The applied loads (class 1) that are active: force and torque at the first coord, in
// world axes or the axes of the body the load follows, added to that body's force and to
// its torque about its centre of mass. Returns false when a load was not finite (it then
// acts as 0).
[[gnu::always_inline]] inline bool Dynamics::AppliedLoads(const FormulaEnv& env, double t) {
    bool finite = true;
    std::fill(loadForces_.begin(), loadForces_.end(), Vec3{});
    std::fill(loadTorques_.begin(), loadTorques_.end(), Vec3{});
    for (size_t c : appliedLoads_) {
        const ConstraintModel& cm = model_.constraints[c];
        if (!(cm.activation.Eval(env) > 0.0)) continue;
        Vec3 f, tq;
        for (const TermModel& term : cm.terms) {
            if (term.group != 0) continue;
            double v = term.value.Eval(env);
            if (term.index < 3)
                f[term.index] += v;
            else
                tq[term.index - 3] += v;
        }
        if (cm.followBody >= 0) {
            const Mat3& R = motions_[size_t(cm.followBody)].R;
            f = R * f;
            tq = R * tq;
        }
        if (!IsFinite(f) || !IsFinite(tq)) {
            Note(PD_VALUE_NOT_FINITE, cm.id, t, 0.0);
            finite = false;
            continue;
        }
        if (Norm(f) > kLargeForce || Norm(tq) > kLargeForce) Note(PD_VALUE_NOT_FINITE, cm.id, t, Norm(f));
        loadForces_[c] = f;
        loadTorques_[c] = tq;
        const CoordModel& coord = model_.coords[size_t(cm.coords[0])];
        if (coord.body < 0 || !valid_[size_t(coord.body)]) continue;
        size_t b = size_t(coord.body);
        const BodyKinematics& m = motions_[b];
        Vec3 point = m.origin + m.R * coord.origin;
        Vec3 com = m.origin + m.R * model_.bodies[b].com;
        forces_[b] += f;
        torques_[b] += Cross(point - com, f) + tq;
    }
    return finite;
}

// ---------------------------------------------------------------------------
// Contacts
// ---------------------------------------------------------------------------

// The contact points acting at this instant (materials handed over first). At a step's
// start the contact stage also keeps the bodies' motions for the step and reports overlaps.
[[gnu::always_inline]] inline std::vector<ContactPoint>* Dynamics::ActingContacts(const FormulaEnv& env, const double* y, double t,
                                                     int32_t frame) {
    const size_t nb = model_.bodies.size();
    // Materials written as numbers are handed over once.
    if (!materialsKnown_) {
        friction_.resize(nb);
        restitution_.resize(nb);
        for (size_t i = 0; i < nb; ++i) {
            friction_[i] = model_.bodies[i].friction.Eval(env);
            restitution_[i] = model_.bodies[i].restitution.Eval(env);
        }
        contacts_->SetMaterials(friction_, restitution_);
        materialsKnown_ = constantMaterials_;
    }
    contacts_->SetGravity(Norm(gravity_));
    if (!art_) ContactsStage::Motions(y, nb, contactMotions_);
    const std::vector<BodyMotion>& bm = art_ ? art_->Bodies() : contactMotions_;
    if (capture_) {
        stepStart_ = t;
        contacts_->BeginStep(bm);
    }
    std::vector<ContactPoint>* acting = &contacts_->Acting(bm);
    if (capture_)
        for (const Condition& c : contacts_->OverlapConditions(frame == 0, t))
            Note(c.code, c.id1, t, c.value, c.id2);
    return acting;
}

// ---------------------------------------------------------------------------
// Accelerations
// ---------------------------------------------------------------------------

// On the tree: the joint accelerations of the articulated solve (already made when rows
// or contacts were solved on the tree), and at a step's start each body's accelerations
// for the record, the reference point's from its centre of mass's by the rigid-body
// relation a_o = a_c + alpha x r + omega x (omega x r), r from the centre to the origin.
[[gnu::always_inline]] inline void Dynamics::TreeAccelerations(const double* yIn, double* dy, bool solved, double velocityStep) {
    const size_t nb = model_.bodies.size();
    // Body accelerations serve the records and the formulas of later steps (read from
    // the evaluation that starts a step) and the Euler step.
    const bool bodies = capture_ || velocityStep > 0.0;
    if (!solved) art_->Solve(forces_, torques_, bodies);
    art_->Derivative(yIn, dy);
    const std::vector<BodyAccel>& acc = art_->BodyAccelerations();
    for (size_t i = 0; i < nb && capture_; ++i) {
        BodyKinematics& m = motions_[i];
        Vec3 a, alpha;
        if (!model_.bodies[i].anchored) {
            a = acc[i].a;
            alpha = TransposeTimes(m.R, acc[i].alf);
        }
        m.comAcceleration = a;
        m.alpha = alpha;
        Vec3 r = -(m.R * model_.bodies[i].com);
        Vec3 alphaWorld = m.R * alpha;
        m.acceleration = a + Cross(alphaWorld, r) + Cross(m.omegaWorld, Cross(m.omegaWorld, r));
    }
}

// Every body free: Newton-Euler about the centre of mass, a = F / m and, in body axes,
// alpha = I^-1 (tau - omega x I omega); the state's rates are the velocity, the
// quaternion's rate q' = q (0, omega) / 2 and these accelerations.
[[gnu::always_inline]] inline void Dynamics::FreeBodyAccelerations(const double* y, double* dy) {
    const size_t nb = model_.bodies.size();
    for (size_t i = 0; i < nb; ++i) {
        const double* yb = y + i * kBodyStateSize;
        double* d = dy + i * kBodyStateSize;
        BodyKinematics& m = motions_[i];
        Vec3 omega{yb[10], yb[11], yb[12]};
        Quat q{yb[3], yb[4], yb[5], yb[6]};
        Vec3 a, alpha;
        if (valid_[i]) {
            a = (1.0 / m.mass) * forces_[i];
            Vec3 tauBody = TransposeTimes(m.R, torques_[i]);
            alpha = inverseInertia_[i] * (tauBody - Cross(omega, m.inertia * omega));
        }
        if (model_.bodies[i].anchored) {
            for (int k = 0; k < kBodyStateSize; ++k) d[k] = 0.0;
        } else {
            Quat dq = q * Quat{0.0, omega.x, omega.y, omega.z};
            d[0] = yb[7]; d[1] = yb[8]; d[2] = yb[9];
            d[3] = 0.5 * dq.w; d[4] = 0.5 * dq.x; d[5] = 0.5 * dq.y; d[6] = 0.5 * dq.z;
            d[7] = a.x; d[8] = a.y; d[9] = a.z;
            d[10] = alpha.x; d[11] = alpha.y; d[12] = alpha.z;
        }
        m.comAcceleration = a;
        m.alpha = alpha;
        Vec3 arm = m.R * model_.bodies[i].com;
        Vec3 r = -arm;
        Vec3 alphaWorld = m.R * alpha;
        m.acceleration = a + Cross(alphaWorld, r) + Cross(m.omegaWorld, Cross(m.omegaWorld, r));
    }
}

void Dynamics::AddMutualGravity(double t) {
    const double G = model_.settings.gravitationalConstant;
    const size_t nb = model_.bodies.size();
    // Anchored bodies attract the others without moving; bodies whose mass cannot be
    // used take no part.
    gravityCentres_.resize(nb);
    for (size_t i = 0; i < nb; ++i) {
        const BodyKinematics& m = motions_[i];
        gravityCentres_[i] = m.origin + m.R * model_.bodies[i].com;
    }
    auto attracts = [&](size_t i) {
        return valid_[i] || (model_.bodies[i].anchored && std::isfinite(motions_[i].mass) && motions_[i].mass > 0.0);
    };
    for (size_t i = 0; i < nb; ++i) {
        if (!attracts(i)) continue;
        const double mi = motions_[i].mass;
        for (size_t j = i + 1; j < nb; ++j) {
            if (!attracts(j) || !(valid_[i] || valid_[j])) continue;
            Vec3 d = gravityCentres_[j] - gravityCentres_[i];
            double r2 = Dot(d, d);
            double r = std::sqrt(r2);
            // Centres that coincide would pull with an infinite force in no direction.
            double tiny = kCoincidentCentres * (model_.bodies[i].charDim + model_.bodies[j].charDim);
            if (!(r > tiny)) {
                Note(PD_VALUE_NOT_FINITE, model_.bodies[i].id, t, r, model_.bodies[j].id);
                continue;
            }
            Vec3 f = (G * mi * motions_[j].mass / (r2 * r)) * d;   // on i, towards j
            if (valid_[i]) forces_[i] += f;
            if (valid_[j]) forces_[j] -= f;
        }
    }
}

void Dynamics::SetWithinSteps(bool on) { constraints_->SetWithinSteps(on); }

bool Dynamics::ProjectionHint() const { return art_ && art_->PresentJacobians(); }

void Dynamics::SetProjectionHint(bool on) {
    if (art_) art_->SetPresentJacobians(on);
}

void Dynamics::CommitStep() {
    FillLateSlots(model_, stepMotions_, coordQuats_, stepLoadForces_, stepLoadTorques_, slots_->data());
    constraints_->FillLateSlots(slots_->data());
    if (contacts_) contacts_->FillSlots(model_, slots_->data());
}

void Dynamics::MassData(std::vector<double>& mass, std::vector<Mat3>& inertia) const {
    mass.resize(motions_.size());
    inertia.resize(motions_.size());
    for (size_t i = 0; i < motions_.size(); ++i) {
        mass[i] = motions_[i].mass;
        inertia[i] = motions_[i].inertia;
    }
}

void Dynamics::AssembleFrameZero(double t, int32_t frame, double* y) {
    if (constraints_->Empty() && !contacts_) return;
    std::vector<double> dy(static_cast<size_t>(StateSize()));
    Evaluate(t, frame, y, dy.data());   // masses, inertias and which bodies can move
    std::vector<double> mass;
    std::vector<Mat3> inertia;
    MassData(mass, inertia);
    if (contacts_) {
        std::vector<double> moving(mass);
        for (size_t i = 0; i < moving.size(); ++i)
            if (!valid_[i]) moving[i] = 0.0;
        auto [a, b] = contacts_->MassRatioPair(moving);
        if (a >= 0) {
            if (mass[size_t(a)] > mass[size_t(b)]) std::swap(a, b);
            Note(PD_MASS_RATIO_LARGE, model_.bodies[size_t(a)].id, t, mass[size_t(b)] / mass[size_t(a)], model_.bodies[size_t(b)].id);
        }
    }
    if (constraints_->Empty()) return;
    // The bodies are assembled as they were given, every joint a set of rows; joint
    // coordinates are taken from the assembled poses.
    double* yb = y;
    if (art_) {
        if (initialPacked_.size() != model_.bodies.size() * kBodyStateSize)
            initialPacked_.assign(art_->BodyStates(), art_->BodyStates() + model_.bodies.size() * kBodyStateSize);
        yb = initialPacked_.data();
    }
    const Settings& set = model_.settings;
    InitialAssembly a = constraints_->AssembleFrameZero(Env(t, frame), yb, mass, inertia, valid_, set.assemblyError);
    if (art_) {
        art_->Extract(yb, y, false);
        art_->MatchSigns(yb, y, quatSigns_);
        art_->Kinematics(y, true);
        art_->Factor(mass, inertia, valid_);
        constraints_->CheckOpenRows(y);
        art_->Factor(mass, inertia, valid_);
    }
    positionViolation_ = a.positions.positionError;
    angleViolation_ = a.positions.angleError;
    if (!a.ok) {
        int c = a.positions.positionError >= a.positions.angleError ? a.positions.positionConstraint
                                                                    : a.positions.angleConstraint;
        int32_t id = c >= 0 ? model_.constraints[size_t(constraints_->ModelIndex(c))].id : 0;
        Note(PD_INCONSISTENT, id, t, std::max(a.positions.positionError, a.positions.angleError));
    }
    if (constraints_->SquareLine() >= 0)
        Note(PD_INCONSISTENT, model_.constraints[size_t(constraints_->SquareLine())].id, t, 0.0);
    if (constraints_->RedundantConstraint() >= 0)
        Note(PD_REDUNDANT, model_.constraints[size_t(constraints_->RedundantConstraint())].id, t, 0.0);
    std::vector<double> movingMass(mass);
    for (size_t i = 0; i < movingMass.size(); ++i)
        if (!valid_[i]) movingMass[i] = 0.0;
    BodyPair p = constraints_->MassRatioPair(movingMass);
    if (p.a >= 0) Note(PD_MASS_RATIO_LARGE, model_.bodies[size_t(p.a)].id, t, mass[size_t(p.b)] / mass[size_t(p.a)],
                       model_.bodies[size_t(p.b)].id);
    int line = constraints_->CoincidentLine(yb);
    if (line >= 0) Note(PD_COINCIDENT_COORDS, model_.constraints[size_t(line)].id, t, 0.0);
    initialPacked_.clear();
}

void Dynamics::ProjectStep(double t, int32_t frame, double* y) {
    if (constraints_->Empty() && !contacts_) return;
    std::vector<double>& mass = mass_;
    std::vector<Mat3>& inertia = inertia_;
    // On a tree only the contacts' impulses read the masses.
    if (!art_ || contacts_) MassData(mass, inertia);
    ProjectionResult r;
    if (art_) {
        r = constraints_->EndStepReduced(Env(t, frame), y, contacts_.get(), &mass, &inertia, &valid_);
    } else {
        r = constraints_->EndStep(Env(t, frame), y, mass, inertia, valid_, contacts_.get());
    }
    positionViolation_ = r.positionError;
    angleViolation_ = r.angleError;
    const Settings& set = model_.settings;
    if (r.positionError > set.positionError && r.positionConstraint >= 0)
        Note(PD_INCONSISTENT, model_.constraints[size_t(constraints_->ModelIndex(r.positionConstraint))].id, t, r.positionError);
    else if (r.angleError > set.orientationError && r.angleConstraint >= 0)
        Note(PD_INCONSISTENT, model_.constraints[size_t(constraints_->ModelIndex(r.angleConstraint))].id, t, r.angleError);
}

double Dynamics::EventFraction(double t, int32_t frame, const double* yIn) {
    if (!contacts_ && !constraints_->WatchesLimits()) return 1.0;
    const double* y = yIn;
    if (art_) {
        art_->Kinematics(yIn, true);
        // The projection after the step starts from this very state when no event cuts it.
        art_->RememberVelocities(yIn);
        y = art_->BodyStates();
    }
    double frac = constraints_->Empty() ? 1.0 : constraints_->EventFraction(Env(t, frame), y);
    if (contacts_) {
        std::vector<BodyMotion>& bm = contactMotions_;
        ContactsStage::Motions(y, model_.bodies.size(), bm);
        frac = std::min(frac, contacts_->EventFraction(bm, t - stepStart_));
    }
    return frac;
}

AssemblyReport Dynamics::AssemblyCall(double t, int32_t frame, double* y, int iterations) {
    std::vector<uint8_t> movable(model_.bodies.size());
    for (size_t i = 0; i < movable.size(); ++i) movable[i] = !model_.bodies[i].anchored;
    AssemblyReport rep;
    if (constraints_->Empty()) {
        rep.done = true;
        return rep;
    }
    return constraints_->AssemblyCall(Env(t, frame), y, movable, model_.settings.assemblyError, iterations);
}

const std::vector<ConstraintMemory>& Dynamics::ConstraintMemoryState() const { return constraints_->Memory(); }

void Dynamics::SetConstraintMemory(const std::vector<ConstraintMemory>& m) { constraints_->SetMemory(m); }

}  // namespace pdeng
