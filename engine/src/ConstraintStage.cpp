#include "ConstraintStage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Articulated.h"
#include "State.h"

namespace pdeng {

namespace {

// Rows at their bound within these count as touching at a step's start.
constexpr double kTouchPosition = 1e-8;
constexpr double kTouchVelocity = 1e-8;
// Drift is projected away far below any user tolerance, so that energy and
// closure errors stay at the integrator's level.
constexpr double kProjectionTol = 1e-11;
constexpr int kProjectionIterations = 12;
// Time offset for differencing a drive formula.
constexpr double kDriveDelta = 1e-4;

void Put(double* out, int first, const Vec3& v) {
    out[first] = v.x;
    out[first + 1] = v.y;
    out[first + 2] = v.z;
}

Formula CompileField(const FieldValue& f) {
    if (!f.isText) return Formula::Constant(f.number);
    Formula g;
    g.Compile(f.text, nullptr);
    return g;
}

// Contacts on bodies that move in joint coordinates: their rows act through the tree.
void AddContactForces(const std::vector<ContactPoint>& contacts, std::vector<Vec3>& forces,
                      std::vector<Vec3>& torques) {
    for (const ContactPoint& c : contacts) {
        Vec3 fn = c.normal * c.n, ft = c.friction;
        if (c.a >= 0) {
            forces[size_t(c.a)] += fn + ft;
            torques[size_t(c.a)] += Cross(c.ra, fn) + Cross(c.fa, ft) + c.torsion;
        }
        if (c.b >= 0) {
            forces[size_t(c.b)] -= fn + ft;
            torques[size_t(c.b)] -= Cross(c.rb, fn) + Cross(c.fb, ft) + c.torsion;
        }
    }
}

class TreeRows final : public RowSystem {
public:
    // f and t: the loads as two lists, storage kept by the stage from call to call.
    TreeRows(Articulation& tree, std::vector<Vec3>& f, std::vector<Vec3>& t) : tree_(tree), f_(f), t_(t) {}
    bool Accelerations(const std::vector<ConstraintRow>& rows, const std::vector<int>& sel,
                       const std::vector<BodyLoad>& loads, std::vector<BodyAccel>& accels,
                       std::vector<double>& x) override {
        f_.resize(loads.size());
        t_.resize(loads.size());
        for (size_t k = 0; k < loads.size(); ++k) {
            f_[k] = loads[k].force;
            t_[k] = loads[k].torque;
        }
        const bool ok = tree_.SolveSelected(rows, sel, f_, t_, kContactCompliance, x).converged;
        accels = tree_.BodyAccelerations();
        return ok;
    }
    bool Velocities(const std::vector<ConstraintRow>& rows, const std::vector<int>& sel,
                    std::vector<BodyMotion>& bodies, std::vector<double>& x) override {
        return tree_.VelocityChange(rows, sel, kContactCompliance, bodies, x).converged;
    }
    void ApplyImpulses(const std::vector<Vec3>& force, const std::vector<Vec3>& moment,
                       std::vector<BodyMotion>& bodies) override {
        tree_.ApplyBodyImpulses(force, moment, bodies);
    }

private:
    Articulation& tree_;
    std::vector<Vec3>& f_;
    std::vector<Vec3>& t_;
};

}  // namespace

bool LookupConstraintMember(const std::string& name, ConstraintMember& member, int& width) {
    static const struct { const char* name; ConstraintMember member; int width; } table[] = {
        {"p", ConstraintMember::P, 3},           {"v", ConstraintMember::V, 3},
        {"a", ConstraintMember::A, 3},           {"r", ConstraintMember::R, 3},
        {"w", ConstraintMember::W, 3},           {"alf", ConstraintMember::Alf, 3},
        {"thetax", ConstraintMember::ThetaX, 1}, {"thetay", ConstraintMember::ThetaY, 1},
        {"thetaz", ConstraintMember::ThetaZ, 1}, {"length", ConstraintMember::Length, 1},
        {"dv", ConstraintMember::Dv, 3},         {"force", ConstraintMember::Force, 3},
        {"torque", ConstraintMember::Torque, 3}, {"impulse", ConstraintMember::Impulse, 3},
        {"momentimpulse", ConstraintMember::MomentImpulse, 3},
        {"tension", ConstraintMember::Tension, 1},
        {"tensionimpulse", ConstraintMember::TensionImpulse, 1},
    };
    for (const auto& e : table) {
        if (name == e.name) {
            member = e.member;
            width = e.width;
            return true;
        }
    }
    return false;
}

unsigned KinematicsPartOf(ConstraintMember m) {
    switch (m) {
        case ConstraintMember::P: return kKinP;
        case ConstraintMember::V: return kKinV;
        case ConstraintMember::A: return kKinA;
        case ConstraintMember::W: return kKinW;
        case ConstraintMember::Alf: return kKinAlf;
        case ConstraintMember::R: return kKinR;
        case ConstraintMember::ThetaX: return kKinThetaX;
        case ConstraintMember::ThetaY: return kKinThetaY;
        case ConstraintMember::ThetaZ: return kKinThetaZ;
        case ConstraintMember::Length: case ConstraintMember::Dv: return kKinLength;
        default: return 0;
    }
}

bool IsLateConstraintMember(ConstraintMember m) {
    switch (m) {
        case ConstraintMember::A: case ConstraintMember::Alf: case ConstraintMember::Force:
        case ConstraintMember::Torque: case ConstraintMember::Impulse: case ConstraintMember::MomentImpulse:
        case ConstraintMember::Tension: case ConstraintMember::TensionImpulse:
            return true;
        default:
            return false;
    }
}

// ---------------------------------------------------------------------------
// Set-up and the state carried between steps
// ---------------------------------------------------------------------------

ConstraintStage::ConstraintStage(const Model& model, const std::vector<ConstraintSlot>& slots)
    : model_(model), slots_(slots) {
    MakeSet();
    FindReadMembers();
    PrepareValues();
}

// The constraint set of the model's usable constraints of two coords or more: the coords'
// mounts on their bodies (from the centre of mass), and per constraint its terms and their
// formulas (assembly mode compiles the assembly terms of a constraint that has none).
void ConstraintStage::MakeSet() {
    const Model& model = model_;
    std::vector<CoordMount> mounts(model.coords.size());
    for (size_t i = 0; i < model.coords.size(); ++i) {
        const CoordModel& cm = model.coords[i];
        if (cm.body < 0) {
            mounts[i] = {-1, cm.origin, cm.rotation};
        } else {
            const BodyModel& b = model.bodies[size_t(cm.body)];
            mounts[i] = {cm.body, cm.origin - b.com, cm.rotation};
        }
    }
    std::vector<ConstraintDef> defs;
    defOf_.assign(model.constraints.size(), -1);
    reports_.resize(model.constraints.size());
    ownFormulas_.resize(model.constraints.size());
    for (size_t c = 0; c < model.constraints.size(); ++c) {
        const ConstraintModel& cm = model.constraints[c];
        if (!cm.usable || (cm.cls != 2 && cm.cls != 3) || cm.coords.size() < 2) continue;
        bool coordsOk = true;
        for (int k : cm.coords) coordsOk = coordsOk && k >= 0 && size_t(k) < model.coords.size();
        if (!coordsOk) continue;
        ConstraintDef d;
        d.id = cm.id;
        d.cls = cm.cls;
        d.coords = cm.coords;
        std::vector<const Formula*> fs;
        if (!cm.terms.empty()) {
            for (const TermModel& t : cm.terms) {
                d.terms.push_back({t.group, t.index, t.kind, t.value.IsConstant()});
                fs.push_back(&t.value);
            }
        } else if (model.settings.assemblyMode) {
            auto& own = ownFormulas_[c];
            for (const TermDesc& t : cm.assemblyTerms) own.push_back(CompileField(t.value));
            for (size_t t = 0; t < cm.assemblyTerms.size(); ++t) {
                const TermDesc& td = cm.assemblyTerms[t];
                d.terms.push_back({td.group, td.index, td.kind, own[t].IsConstant()});
                fs.push_back(&own[t]);
            }
        }
        if (d.terms.empty()) continue;
        defOf_[c] = int(defs.size());
        modelIndex_.push_back(int(c));
        termFormulas_.push_back(std::move(fs));
        activation_.push_back(&cm.activation);
        activationsConstant_ = activationsConstant_ && cm.activation.IsConstant();
        defs.push_back(std::move(d));
    }
    set_ = std::make_unique<ConstraintSet>(std::move(mounts), std::move(defs));
}

// Which constraints' members the formulas read, and so what the stage works out for them:
// loads and impulses come from the solve, the relative motion is measured only where read.
void ConstraintStage::FindReadMembers() {
    for (const ConstraintSlot& s : slots_) earlySlots_ = earlySlots_ || !IsLateConstraintMember(s.member);
    read_.assign(set_->defs().size(), 0);
    for (const ConstraintSlot& s : slots_)
        if (s.constraint >= 0 && size_t(s.constraint) < defOf_.size() && defOf_[size_t(s.constraint)] >= 0)
            read_[size_t(defOf_[size_t(s.constraint)])] = 1;
    reportsRead_ = std::find(read_.begin(), read_.end(), 1) != read_.end();
    stepRead_.assign(set_->defs().size(), 0);
    for (const ConstraintSlot& s : slots_)
        if (s.duringSteps && s.constraint >= 0 && size_t(s.constraint) < defOf_.size() && defOf_[size_t(s.constraint)] >= 0)
            stepRead_[size_t(defOf_[size_t(s.constraint)])] = 1;
    measured_.assign(set_->defs().size(), 0);
    impulseRead_.assign(set_->defs().size(), 0);
    for (const ConstraintSlot& s : slots_) {
        if (s.constraint < 0 || size_t(s.constraint) >= defOf_.size() || defOf_[size_t(s.constraint)] < 0) continue;
        switch (s.member) {
            case ConstraintMember::Impulse: case ConstraintMember::MomentImpulse:
            case ConstraintMember::TensionImpulse:
                impulseRead_[size_t(defOf_[size_t(s.constraint)])] = 1;
                impulsesRead_ = true;
                break;
            case ConstraintMember::Force: case ConstraintMember::Torque: case ConstraintMember::Tension:
                break;
            default:
                measured_[size_t(defOf_[size_t(s.constraint)])] |= KinematicsPartOf(s.member);
        }
    }
}

// The terms' values and what they depend on: whether a row set can be kept from one
// evaluation to the next at the same pose (no limits, no acceleration terms), and at any
// time (no varying term of a row) or at the same time and frame (terms of time alone).
void ConstraintStage::PrepareValues() {
    for (const ConstraintDef& d : set_->defs())
        for (const ConstraintTermDef& t : d.terms) hasLimits_ = hasLimits_ || t.kind == 1 || t.kind == 2;
    for (size_t c = 0; c < set_->defs().size(); ++c)
        for (size_t t = 0; t < set_->defs()[c].terms.size(); ++t)
            if (!set_->defs()[c].terms[t].constantValue) varying_.emplace_back(int(c), int(t));
    memory_.resize(set_->defs().size());
    timeOnly_.resize(set_->defs().size());
    timeValues_.resize(set_->defs().size());
    for (size_t c = 0; c < termFormulas_.size(); ++c) {
        timeOnly_[c].resize(termFormulas_[c].size());
        timeValues_[c].resize(termFormulas_[c].size());
        for (size_t t = 0; t < termFormulas_[c].size(); ++t) {
            timeOnly_[c][t] = !set_->defs()[c].terms[t].constantValue && termFormulas_[c][t]->references().empty();
            timeValues_[c][t].frameRead = termFormulas_[c][t]->UsesFrame();
        }
    }
    values_.resize(set_->defs().size());
    for (size_t c = 0; c < values_.size(); ++c) values_[c].resize(set_->defs()[c].terms.size());
    rowsOfPoseAndTime_ = !hasLimits_;
    rowsAnyTime_ = true;
    rowsFrameRead_ = false;
    for (const ConstraintDef& d : set_->defs())
        for (const ConstraintTermDef& t : d.terms) rowsOfPoseAndTime_ = rowsOfPoseAndTime_ && t.group != 3;
    for (const auto& [c, t] : varying_) {
        const int group = set_->defs()[size_t(c)].terms[size_t(t)].group;
        if (group < 1) continue;
        rowsAnyTime_ = false;
        rowsOfPoseAndTime_ = rowsOfPoseAndTime_ && timeOnly_[size_t(c)][size_t(t)];
        rowsFrameRead_ = rowsFrameRead_ || termFormulas_[size_t(c)][size_t(t)]->UsesFrame();
    }
}

void ConstraintStage::SetMemory(const std::vector<ConstraintMemory>& m) {
    if (m.size() == memory_.size()) memory_ = m;
}

void ConstraintStage::SetArticulation(Articulation* tree) {
    tree_ = tree;
    if (!tree) return;
    std::vector<Realised> realised(set_->defs().size(), Realised::None);
    for (size_t c = 0; c < realised.size(); ++c) realised[c] = tree->tree().realised[size_t(modelIndex_[c])];
    set_->SetRealised(std::move(realised));
    // What passed through a tree joint is worked out only for formulas that read its impulses.
    readsTreeImpulses_ = false;
    for (size_t c = 0; c < set_->defs().size(); ++c)
        readsTreeImpulses_ = readsTreeImpulses_ || (impulseRead_[c] && set_->realised(int(c)) != Realised::None);
    // A tree joint of one freedom whose formulas read its own angle or offset and their rate
    // (a spring or damper on it) has them as its coordinate and the coordinate's rate.
    fromJoint_.assign(set_->defs().size(), 0);
    for (size_t c = 0; c < set_->defs().size(); ++c) {
        if (!measured_[c] || set_->realised(int(c)) == Realised::None) continue;
        const Articulation::SimpleJoint* sj = tree->SimpleJointOf(modelIndex_[c]);
        if (!sj) continue;
        const RotationPlan& plan = set_->plan(int(c));
        if (sj->hinge && (plan.mode != RotationMode::FreeAxis || plan.freeAxis != sj->axis)) continue;
        const unsigned own = sj->hinge ? (unsigned(kKinThetaX) << sj->axis) | kKinW : unsigned(kKinP | kKinV);
        fromJoint_[c] = (measured_[c] & ~own) == 0;
    }
    // A tree hinge's rows that drive or limit its free axis read its coordinate (with the
    // tree's state at hand) rather than measure the angle from the coords' axes.
    for (size_t c = 0; c < set_->defs().size(); ++c) {
        if (set_->realised(int(c)) == Realised::None) continue;
        const Articulation::SimpleJoint* sj = tree->SimpleJointOf(modelIndex_[c]);
        const RotationPlan& plan = set_->plan(int(c));
        if (sj && sj->hinge && plan.mode == RotationMode::FreeAxis && plan.freeAxis == sj->axis)
            set_->SetAngleCoordinate(int(c), sj->q);
    }
    // Unwrapped angles serve the rows that drive or limit a free axis and the relative motion
    // formulas read: a hinge with neither (a plain loop hinge, a tree hinge whose loads alone
    // are read, or whose angle is its coordinate) needs none.
    memoryDefs_.clear();
    for (size_t c = 0; c < set_->defs().size(); ++c) {
        if (set_->plan(int(c)).mode != RotationMode::FreeAxis) continue;
        if ((set_->HasOpenRows(int(c)) && set_->RowsReadFreeAngle(int(c))) || (measured_[c] && !fromJoint_[c]))
            memoryDefs_.push_back(int(c));
    }
}

bool ConstraintStage::HasOpenRows() const {
    const auto& defs = set_->defs();
    for (size_t c = 0; c < defs.size(); ++c)
        if ((active_.size() != defs.size() || active_[c]) && set_->HasOpenRows(int(c))) return true;
    return false;
}

// ---------------------------------------------------------------------------
// Body motions, drive values and mass inverses the passes below read
// ---------------------------------------------------------------------------

void ConstraintStage::Motions(const double* y, std::vector<BodyMotion>& out) const {
    const size_t nb = model_.bodies.size();
    out.resize(nb);
    for (size_t i = 0; i < nb; ++i) {
        const double* s = y + i * kBodyStateSize;
        BodyMotion& m = out[i];
        m.x = {s[0], s[1], s[2]};
        m.R = MatFromQuat(Normalized(Quat{s[3], s[4], s[5], s[6]}));
        m.v = {s[7], s[8], s[9]};
        m.w = m.R * Vec3{s[10], s[11], s[12]};
    }
}

const std::vector<BodyMotion>& ConstraintStage::BodiesAt(const double* y) {
    if (tree_ && !y) return tree_->Bodies();
    Motions(y, motions_);
    return motions_;
}

void ConstraintStage::WriteBack(const std::vector<BodyMotion>& m, double* y, bool poses) const {
    for (size_t i = 0; i < m.size(); ++i) {
        if (model_.bodies[i].anchored || minv_[i].invMass == 0.0) continue;
        double* s = y + i * kBodyStateSize;
        if (!poses) {
            Vec3 wb = TransposeTimes(m[i].R, m[i].w);
            const double v[6] = {m[i].v.x, m[i].v.y, m[i].v.z, wb.x, wb.y, wb.z};
            for (int k = 0; k < 6; ++k) s[7 + k] = v[k];
            continue;
        }
        Quat q0 = Normalized(Quat{s[3], s[4], s[5], s[6]});
        // Turn the stored quaternion by the change, so that its sign stays continuous.
        Mat3 dR = m[i].R * Transpose(MatFromQuat(q0));
        Quat q = Normalized(QuatFromMat(dR) * q0);
        Vec3 wb = TransposeTimes(m[i].R, m[i].w);
        const double v[13] = {m[i].x.x, m[i].x.y, m[i].x.z, q.w, q.x, q.y, q.z,
                              m[i].v.x, m[i].v.y, m[i].v.z, wb.x, wb.y, wb.z};
        for (int k = 0; k < 13; ++k) s[k] = v[k];
    }
}

void ConstraintStage::Values(const FormulaEnv& env, bool derivatives, int which) {
    const auto& defs = set_->defs();
    auto evaluate = [&](size_t c, size_t t) {
        const Formula& f = *termFormulas_[c][t];
        const ConstraintTermDef& td = defs[c].terms[t];
        if ((which == kDrives && td.group == 0) || (which == kLoads && td.group != 0)) return;
        // A constant keeps the value it was given the first time.
        if (td.constantValue && (td.group == 0 ? constantLoadsSet_ : constantDrivesSet_)) return;
        DriveValue& dv = values_[c][t];
        // A formula of time alone (no reference to the world) has the value it had when
        // last asked at the same time (and frame, where it reads that): stages and step
        // ends share instants, and a frame's first step starts where the last one ended.
        TimeValue* tv = timeOnly_[c][t] ? &timeValues_[c][t] : nullptr;
        if (tv && tv->set && tv->time == env.time && (!tv->frameRead || tv->frame == env.frame) &&
            (tv->derivatives || !derivatives)) {
            if (!derivatives) {
                dv.dv = dv.ddv = 0.0;
                tv->derivatives = false;
            }
            return;
        }
        if (tv) *tv = {env.time, env.frame, true, derivatives, tv->frameRead};
        const bool rates = derivatives && !td.constantValue && td.group >= 1 && td.group <= 2;
        // A value that is no number acts as 0, and the run is told whose it was; a
        // constraint switched off by its activation drives and loads nothing.
        const auto notFinite = [&] {
            if (active_.size() == defs.size() && !active_[c]) return;
            int32_t& first = td.group != 0 ? nonFiniteDrive_ : nonFiniteLoad_;
            if (first == 0) first = model_.constraints[size_t(modelIndex_[c])].id;
        };
        // Rheonomic drives: time derivatives with the state held, exact where the text is
        // smooth throughout.
        double jet[3];
        if (rates && f.EvalTimeRates(env, jet)) {
            if (!std::isfinite(jet[0])) {
                notFinite();
                dv = {0.0, 0.0, 0.0};
                return;
            }
            const bool finite = std::isfinite(jet[1]) && std::isfinite(jet[2]);
            dv = {jet[0], finite ? jet[1] : 0.0, finite && td.group == 1 ? jet[2] : 0.0};
            return;
        }
        dv = {f.Eval(env), 0.0, 0.0};
        if (!std::isfinite(dv.v)) {
            notFinite();
            dv.v = 0.0;
        }
        if (!rates) return;
        // Elsewhere by central differences.
        FormulaEnv e = env;
        const double d = kDriveDelta * std::max(1.0, std::fabs(env.time));
        e.time = env.time + d;
        double up = f.Eval(e);
        e.time = env.time - d;
        double down = f.Eval(e);
        if (!std::isfinite(up) || !std::isfinite(down)) return;
        dv.dv = (up - down) / (2.0 * d);
        if (td.group == 1) dv.ddv = (up - 2.0 * dv.v + down) / (d * d);
    };
    const bool constantsDone = (which == kLoads || constantDrivesSet_) && (which == kDrives || constantLoadsSet_);
    if (constantsDone) {
        for (const auto& [c, t] : varying_) evaluate(size_t(c), size_t(t));
    } else {
        for (size_t c = 0; c < defs.size(); ++c)
            for (size_t t = 0; t < defs[c].terms.size(); ++t) evaluate(c, t);
    }
    if (which != kLoads) constantDrivesSet_ = true;
    if (which != kDrives) constantLoadsSet_ = true;
}

void ConstraintStage::MassInverses(const std::vector<BodyMotion>& m, const std::vector<double>& mass,
                                   const std::vector<Mat3>& inertia, const std::vector<uint8_t>& valid) {
    minv_.resize(m.size());
    inertiaSeen_.resize(m.size(), Mat3::Zero());
    inertiaInverse_.resize(m.size());
    inverseOk_.resize(m.size(), 0);
    for (size_t i = 0; i < m.size(); ++i) {
        minv_[i] = MassInverse{};
        if (model_.bodies[i].anchored || !valid[i]) continue;
        // Inertias rarely change: their inverse is kept until they do.
        if (std::memcmp(&inertiaSeen_[i], &inertia[i], sizeof(Mat3)) != 0) {
            inertiaSeen_[i] = inertia[i];
            inverseOk_[i] = Invert(inertia[i], inertiaInverse_[i]);
        }
        if (!(mass[i] > 0.0) || !inverseOk_[i]) continue;
        minv_[i].invMass = 1.0 / mass[i];
        minv_[i].invInertia = RotateSymmetric(m[i].R, inertiaInverse_[i]);
    }
}

// ---------------------------------------------------------------------------
// A step's start, its events, and the loads of each evaluation
// ---------------------------------------------------------------------------

void ConstraintStage::BeginStep(const FormulaEnv& env, const double* y, const std::vector<double>& mass,
                                const std::vector<Mat3>& inertia, const std::vector<uint8_t>& valid) {
    const auto& defs = set_->defs();
    // Activations written as numbers keep the answer they first gave.
    if (!activationsConstant_ || active_.size() != defs.size()) {
        active_.assign(defs.size(), 0);
        for (size_t c = 0; c < defs.size(); ++c) active_[c] = activation_[c]->Eval(env) > 0.0;
    }
    touching_.clear();
    clear_.clear();
    // Only limits need to know where they stand at the step's start.
    if (!hasLimits_) return;
    (void)mass;
    (void)inertia;
    (void)valid;
    const std::vector<BodyMotion>& m = BodiesAt(y);
    Values(env, true, kDrives);
    std::vector<ConstraintRow>& rows = rows_;
    rows.clear();
    set_->BuildRows(m, active_, values_, memory_, 2, rows, false, tree_ != nullptr);
    for (const ConstraintRow& r : rows) {
        if (!r.unilateral) continue;
        if (r.level == 1 && r.err > kTouchPosition) clear_.push_back({r.constraint, r.term, r.err});
        double rate = RowRate(r, m) - r.velTarget;
        bool touch = r.level == 1 ? (r.err <= kTouchPosition && rate <= kTouchVelocity) : rate <= kTouchVelocity;
        if (touch) touching_.emplace_back(r.constraint, r.term);
    }
}

double ConstraintStage::EventFraction(const FormulaEnv& env, const double* y) {
    if (clear_.empty()) return 1.0;
    const std::vector<BodyMotion>& m = BodiesAt(y);
    Values(env, false, kDrives);
    std::vector<ConstraintRow> rows;
    set_->BuildRows(m, active_, values_, memory_, 1, rows, false, tree_ != nullptr);
    double frac = 1.0;
    for (const ConstraintRow& r : rows) {
        if (!r.unilateral || r.err >= -kTouchPosition) continue;
        for (const Clear& c : clear_) {
            if (c.def != r.constraint || c.term != r.term) continue;
            frac = std::min(frac, c.err / (c.err - r.err));
        }
    }
    return std::max(frac, 0.0);
}

void ConstraintStage::FindStillRows(const std::vector<BodyMotion>& m) {
    stillChecked_ = true;
    if (!tree_->Planar()) return;
    // Far below the projection's tolerance: leaving them out changes no measure of it.
    constexpr double kStillError = 1e-3 * kProjectionTol;
    const auto& defs = set_->defs();
    std::vector<ConstraintRow> rows;
    set_->BuildRows(m, active_, values_, memory_, 1, rows, false, true);
    // A term makes a row for each coord beyond the first: it is still when all of them are.
    std::vector<std::pair<int, int>> still, moving;
    for (const ConstraintRow& r : rows) {
        const ConstraintTermDef& tm = defs[size_t(r.constraint)].terms[size_t(r.term)];
        const bool lock = tm.group == 1 && tm.kind == 0 && tm.constantValue && !r.unilateral;
        const bool held = lock && std::fabs(r.err) <= kStillError && !tree_->Moves(r);
        (held ? still : moving).emplace_back(r.constraint, r.term);
    }
    for (const auto& [c, t] : still)
        if (std::find(moving.begin(), moving.end(), std::make_pair(c, t)) == moving.end()) set_->SetStill(c, t);
}

void ConstraintStage::Measure(const std::vector<BodyMotion>& m, const std::vector<BodyAccel>& acc,
                              bool accelerationsOnly) {
    const auto& defs = set_->defs();
    for (size_t c = 0; c < defs.size(); ++c) {
        if (!measured_[c] || !Wanted(c)) continue;
        if (accelerationsOnly && !(measured_[c] & (kKinA | kKinAlf))) continue;
        ConstraintKinematics& kin = reports_[size_t(modelIndex_[c])].kin;
        if (!fromJoint_.empty() && fromJoint_[c]) {
            // The state the bodies were made from holds the joint's coordinate and rate.
            const Articulation::SimpleJoint& sj = *tree_->SimpleJointOf(modelIndex_[c]);
            const double* y = tree_->State();
            kin = ConstraintKinematics{};
            if (sj.hinge) {
                kin.r[sj.axis] = y[sj.q];
                kin.w[sj.axis] = y[sj.q + sj.nq];
            } else {
                kin.p = sj.locked;
                kin.p[sj.axis] = y[sj.q];
                kin.v[sj.axis] = y[sj.q + sj.nq];
            }
            continue;
        }
        kin = MeasureConstraint(*set_, int(c), m, acc, values_[c], memory_[c], measured_[c]);
    }
}

// The parts of AddLoads below are forced inline into it (all but the reports, which few
// models read): it runs at every evaluation, and naming its parts should add no calls to
// a small mechanism's step.

// The rows of this evaluation: those of the last build while nothing they read has changed
// (a fixed step's evaluations at one pose and time), else built anew; the limits that did
// not touch at the step's start left out; and for a velocity-level step, targets turned
// into the velocity each row should reach at the step's end.
[[gnu::always_inline]] inline void ConstraintStage::RowsOfEvaluation(const FormulaEnv& env,
                                                                     const std::vector<BodyMotion>& m,
                                                                     bool reduced, bool withContacts,
                                                                     double velocityStep) {
    std::vector<ConstraintRow>& rows = rows_;
    const bool kept = rowsKept_ && reduced && velocityStep > 0.0 && !withContacts && stillChecked_ &&
                      tree_->PoseVersion() == rowsPose_ && (rowsAnyTime_ || (env.time == rowsTime_ && (!rowsFrameRead_ || env.frame == rowsFrame_))) &&
                      active_ == rowsActive_;
    rowsKept_ = false;
    if (kept) {
        if (!rows.empty()) tree_->RowsArePrepared();
    } else if (reduced && set_->NoOpenRows()) {
        rows.clear();
    } else {
        rows.clear();
        // A velocity-level step adds the rows' velocity products back to their targets (below):
        // the joint rows leave them out from the start.
        set_->BuildRows(m, active_, values_, memory_, 3, rows, false, reduced, !(velocityStep > 0.0),
                        reduced ? tree_->State() : nullptr);
    }
    // Limits take part only where they touched at the step's start.
    if (hasLimits_)
        rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&](const ConstraintRow& r) {
                                  if (!r.unilateral || r.level == 3) return false;
                                  return std::find(touching_.begin(), touching_.end(),
                                                   std::make_pair(r.constraint, r.term)) == touching_.end();
                              }),
               rows.end());
    if (velocityStep > 0.0) {
        // A first-order step v += h a, x += h v: solving the rows at the acceleration level
        // leaves the end velocity off the constraint by h times the velocity products, and
        // the projection after the step turns that into a steady gain of energy. Aiming at
        // the velocity target at the step's end instead (the velocity products left out)
        // makes each step's constraint impulse remove energy rather than add it.
        for (ConstraintRow& r : rows) {
            if (r.level == 3 || r.realised) continue;
            r.accTarget += r.bias + (r.velTarget - RowRate(r, m)) / velocityStep;
        }
    }
}

// The rows' multipliers and the bodies' accelerations (acc_, accResult_) under the applied
// loads: Newton-Euler on free bodies (their gyroscopic torque w x I w taken off), or the
// articulated passes in joint coordinates, which take the velocity products themselves;
// contacts, where they act, solved together with the rows and their forces added.
[[gnu::always_inline]] inline void ConstraintStage::SolveEvaluationRows(const std::vector<BodyMotion>& m,
                                                                        const std::vector<Mat3>& inertia,
                                                                        std::vector<Vec3>& forces,
                                                                        std::vector<Vec3>& torques,
                                                                        std::vector<ContactPoint>* contacts,
                                                                        bool reduced) {
    const size_t nb = m.size();
    const std::vector<BodyLoad>& loads = loads_;
    std::vector<ConstraintRow>& rows = rows_;
    std::vector<BodyLoad>& total = total_;
    total.resize(nb);
    if (!reduced)
        for (size_t i = 0; i < nb; ++i) {
            total[i].force = forces[i] + loads[i].force;
            Vec3 wb = TransposeTimes(m[i].R, m[i].w);
            Vec3 gyro = m[i].R * Cross(wb, inertia[i] * wb);
            total[i].torque = torques[i] + loads[i].torque - gyro;
        }
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<BodyAccel>& acc = acc_;
    // Kept from call to call so that its list of multipliers is not allocated anew.
    AccelerationResult& res = accResult_;
    static_cast<BoundedResult&>(res) = BoundedResult{};
    res.lambda.clear();
    if (reduced && contacts) {
        // The articulated passes take the applied loads; velocity products are theirs.
        total.resize(nb);
        for (size_t i = 0; i < nb; ++i) total[i] = {forces[i] + loads[i].force, torques[i] + loads[i].torque};
        TreeRows system(*tree_, treeForces_, treeTorques_);
        ContactSolution cs = SolveContactForces(rows, *contacts, minv_, m, total, ContactTolerance{inf, inf},
                                                ContactTolerances{}, acc, &system);
        res.lambda = cs.rowValues;
        res.converged = cs.converged;
        res.rankDeficient = false;
        AddContactForces(*contacts, forces, torques);
    } else if (reduced) {
        // The articulated passes take the applied loads; velocity products are theirs.
        tforce_.resize(nb);
        ttorque_.resize(nb);
        for (size_t i = 0; i < nb; ++i) {
            tforce_[i] = forces[i] + loads[i].force;
            ttorque_[i] = torques[i] + loads[i].torque;
        }
        res = tree_->SolveRows(rows, tforce_, ttorque_, 0.0);
        acc = tree_->BodyAccelerations();
    } else if (contacts) {
        ContactSolution cs = SolveContactForces(rows, *contacts, minv_, m, total, ContactTolerance{inf, inf},
                                                ContactTolerances{}, acc);
        res.lambda = cs.rowValues;
        res.converged = cs.converged;
        // Several points on one face always make a dependent set; that says nothing of the joints.
        res.rankDeficient = false;
        AddContactForces(*contacts, forces, torques);
    } else {
        res = SolveAccelerations(rows, minv_, m, total, ContactTolerance{inf, inf}, acc, &scratch_);
    }
}

// The applied loads and the rows' reactions (J^T lambda) onto the bodies' forces and
// torques. Rows a tree joint holds are the tree's own: their multipliers load no body.
[[gnu::always_inline]] inline void ConstraintStage::AddRowLoads(size_t nb, std::vector<Vec3>& forces,
                                                                std::vector<Vec3>& torques) {
    const std::vector<BodyLoad>& loads = loads_;
    const std::vector<ConstraintRow>& rows = rows_;
    const AccelerationResult& res = accResult_;
    for (size_t i = 0; i < nb; ++i) {
        forces[i] += loads[i].force;
        torques[i] += loads[i].torque;
    }
    for (size_t r = 0; r < rows.size(); ++r) {
        double l = res.lambda[r];
        if (l == 0.0 || (tree_ && rows[r].realised)) continue;
        auto add = [&](const RowBody& e) {
            if (e.body < 0) return;
            forces[size_t(e.body)] += l * e.jv;
            torques[size_t(e.body)] += l * e.jw;
        };
        for (const auto& e : rows[r].e) add(e);
        for (const auto& e : rows[r].extra) add(e);
    }
}

// The load each read constraint carries, on its second coord in coord 1's axes: its
// group-0 terms, what a tree joint passes on, and its rows' multipliers times their loads
// per unit. Serves the formulas that read constraint members only.
void ConstraintStage::ReportLoads(const std::vector<BodyMotion>& m, bool reduced, std::vector<Vec3>& forces,
                                  std::vector<Vec3>& torques) {
    const auto& defs = set_->defs();
    const std::vector<ConstraintLoad>& cl = constraintLoads_;
    const std::vector<ConstraintRow>& rows = rows_;
    const AccelerationResult& res = accResult_;
    // The measure before the solve stands for what reads no accelerations (a spring's angle
    // and rate): the poses, velocities and drive values are the same.
    Measure(m, acc_, earlySlots_);
    // Each constraint's rows, in row order, linked once rather than found by a
    // walk over all the rows for every constraint.
    rowHead_.assign(defs.size(), -1);
    rowNext_.assign(rows.size(), -1);
    for (size_t r = rows.size(); r-- > 0;) {
        const int owner = rows[r].constraint;
        if (owner < 0 || size_t(owner) >= defs.size()) continue;
        rowNext_[r] = rowHead_[size_t(owner)];
        rowHead_[size_t(owner)] = int(r);
    }
    bool jointLoads = false;
    for (size_t c = 0; c < defs.size(); ++c) {
        if (!read_[c] || !Wanted(c)) continue;
        ConstraintReport& rep = reports_[size_t(modelIndex_[c])];
        rep.force = rep.torque = Vec3{};
        rep.tension = 0.0;
        if (!active_[c] || model_.constraints[size_t(modelIndex_[c])].optimized) continue;
        Vec3 f = cl[c].force, tq = cl[c].torque;
        double line = cl[c].lineForce;
        if (reduced && set_->realised(int(c)) != Realised::None) {
            // A tree joint: what the articulated passes find it carries.
            if (!jointLoads) {
                tree_->ComputeJointLoads(forces, torques);
                jointLoads = true;
            }
            Wrench w = tree_->JointLoad(modelIndex_[c]);
            f += w.f;
            tq += w.n;
        }
        for (int at = rowHead_[c]; at >= 0; at = rowNext_[size_t(at)]) {
            const size_t r = size_t(at);
            f += res.lambda[r] * rows[r].f2;
            tq += res.lambda[r] * rows[r].tau2;
            line += res.lambda[r] * rows[r].tensionPerUnit;
        }
        Mat3 C1 = set_->Coord(defs[c].coords[0], m).C;
        rep.force = TransposeTimes(C1, f);
        if (defs[c].cls == 3) rep.torque = TransposeTimes(C1, tq);
        else rep.tension = -line;
    }
}

void ConstraintStage::AddLoads(const FormulaEnv& env, const double* y, const std::vector<double>& mass,
                               const std::vector<Mat3>& inertia, const std::vector<uint8_t>& valid,
                               std::vector<Vec3>& forces, std::vector<Vec3>& torques, bool capture, double* slots,
                               std::vector<ContactPoint>* contacts, double velocityStep) {
    const auto& defs = set_->defs();
    if (contacts && contacts->empty()) contacts = nullptr;
    if (defs.empty() && !contacts) return;
    if (active_.size() != defs.size()) {
        active_.assign(defs.size(), 0);
        for (size_t c = 0; c < defs.size(); ++c) active_[c] = activation_[c]->Eval(env) > 0.0;
    }
    // In joint coordinates the tree holds its joints; contacts act on it as rows.
    const bool reduced = tree_ != nullptr;
    const std::vector<BodyMotion>& m = BodiesAt(y);
    if (!reduced) MassInverses(m, mass, inertia, valid);
    // Drives first (they read time), then the relative motion element formulas read.
    Values(env, true, kDrives);
    if (earlySlots_) {
        Measure(m, accels_);
        FillSlots(false, slots);
    }
    Values(env, false, kLoads);
    // Once the set-up checks are done (they read every row), a planar loop's locks across its
    // plane are left out of the rows each step builds.
    if (reduced && capture && !stillChecked_) FindStillRows(m);

    const size_t nb = m.size();
    loads_.assign(nb, BodyLoad{});
    constraintLoads_.assign(defs.size(), ConstraintLoad{});
    set_->ApplyLoads(m, active_, values_, loads_, constraintLoads_);
    RowsOfEvaluation(env, m, reduced, contacts != nullptr, velocityStep);
    SolveEvaluationRows(m, inertia, forces, torques, contacts, reduced);
    AddRowLoads(nb, forces, torques);
    if (!capture) return;
    accels_ = acc_;
    if (accResult_.rankDeficient && redundant_ < 0) {
        // Name a constraint of the dependent set.
        for (const ConstraintRow& r : rows_)
            if (!r.unilateral) { redundant_ = modelIndex_[size_t(r.constraint)]; break; }
    }
    if (reportsRead_) ReportLoads(m, reduced, forces, torques);
}

// ---------------------------------------------------------------------------
// After an accepted step: positions and velocities projected onto the rows
// ---------------------------------------------------------------------------

ProjectionResult ConstraintStage::EndStep(const FormulaEnv& env, double* y, const std::vector<double>& mass,
                                          const std::vector<Mat3>& inertia, const std::vector<uint8_t>& valid,
                                          ContactsStage* contacts) {
    ProjectionResult out;
    rowsKept_ = false;
    const auto& defs = set_->defs();
    if (defs.empty() && !contacts) return out;
    if (active_.size() != defs.size()) {
        active_.assign(defs.size(), 0);
        for (size_t c = 0; c < defs.size(); ++c) active_[c] = activation_[c]->Eval(env) > 0.0;
    }
    std::vector<BodyMotion>& m = motions_;
    Motions(y, m);
    MassInverses(m, mass, inertia, valid);
    Values(env, true, kDrives);
    // Velocity rows too: without contacts and limits, the rows of the projection's last
    // build serve the velocity projection as they are.
    const bool keepRows = !contacts && !hasLimits_;
    RowBuilder build = [&](const std::vector<BodyMotion>& b, bool errorsOnly, std::vector<ConstraintRow>& rows) {
        set_->BuildRows(b, active_, values_, memory_, keepRows ? 2 : 1, rows, errorsOnly);
        if (contacts) contacts->AppendPositionRows(b, rows);
    };
    out = ProjectPositions(build, minv_, kProjectionTol, kProjectionTol, kProjectionIterations, m, 0.0, &scratch_);
    set_->UpdateMemory(m, values_, memory_, false);
    std::vector<ConstraintRow>& rows = rows_;
    if (out.iterations > 0) {
        // Velocities are projected at the poses as the state keeps them, which are the
        // ones the next evaluation starts from: the factorisation made for the velocities
        // then serves that evaluation as it is.
        WriteBack(m, y);
        Motions(y, m);
        MassInverses(m, mass, inertia, valid);
    }
    if (out.iterations == 0 && keepRows) {
        rows.swap(scratch_.rows);
    } else {
        rows.clear();
        set_->BuildRows(m, active_, values_, memory_, 2, rows);
    }
    std::vector<ContactPoint>* touching = contacts ? &contacts->Touching(m) : nullptr;
    ImpulseResult imp;
    if (touching && !touching->empty()) {
        ContactSolution cs = SolveContactImpulses(rows, *touching, minv_,
                                                  ContactTolerance{kTouchPosition, kTouchVelocity},
                                                  ContactTolerances{}, m);
        imp.impulse = cs.rowValues;
        imp.converged = cs.converged;
        contacts->AddImpulses(*touching);

    } else {
        imp = ProjectVelocities(rows, minv_, ContactTolerance{kTouchPosition, kTouchVelocity}, m, &scratch_);
    }
    if (impulsesRead_) ReportRowImpulses(rows, imp.impulse, m);
    WriteBack(m, y, false);
    return out;
}

ProjectionResult ConstraintStage::EndStepReduced(const FormulaEnv& env, double* yq, ContactsStage* contacts,
                                                 const std::vector<double>* mass, const std::vector<Mat3>* inertia,
                                                 const std::vector<uint8_t>* valid) {
    ProjectionResult out;
    rowsKept_ = false;
    const auto& defs = set_->defs();
    if (active_.size() != defs.size()) {
        active_.assign(defs.size(), 0);
        for (size_t c = 0; c < defs.size(); ++c) active_[c] = activation_[c]->Eval(env) > 0.0;
    }
    if (contacts) return EndStepReducedContacts(env, yq, *contacts, *mass, *inertia, *valid);
    if (!HasOpenRows()) {
        // The tree holds every joint exactly: nothing drifts, nothing to project.
        tree_->TransferVelocities(yq);
        if (!memoryDefs_.empty()) {
            tree_->Kinematics(yq, true);
            set_->UpdateMemory(tree_->Bodies(), values_, memory_, false, &memoryDefs_, tree_->State());
        }
        return out;
    }
    // An Euler step's velocities are set anew once the pose is final: none are needed before.
    tree_->Kinematics(yq, !tree_->TransferPending());
    Values(env, true, kDrives);
    // Velocity rows too: the rows of the projection's last measure, at the final pose,
    // serve the velocity projection as they are.
    RowBuilder build = [&](const std::vector<BodyMotion>& b, bool errorsOnly, std::vector<ConstraintRow>& rows) {
        set_->BuildRows(b, active_, values_, memory_, 2, rows, errorsOnly, true, false, tree_->State());
    };
    // The velocity projection works from the joint rates and sets the bodies' velocities
    // after it: neither the correction nor the carrying of an Euler step's velocities
    // needs them worked out before.
    out = tree_->ProjectPositions(build, yq, kProjectionTol, kProjectionIterations, false);
    tree_->TransferVelocities(yq);
    set_->UpdateMemory(tree_->Bodies(), values_, memory_, false, &memoryDefs_, tree_->State());
    std::vector<ConstraintRow>& rows = rows_;
    rows.swap(tree_->ProjectionRows());
    const ImpulseResult& imp =
        tree_->ProjectVelocities(rows, yq, ContactTolerance{kTouchPosition, kTouchVelocity}, readsTreeImpulses_);
    // The velocities changed, the pose did not: the rows stand for the next step at it.
    rowsKept_ = rowsOfPoseAndTime_;
    rowsPose_ = tree_->PoseVersion();
    rowsTime_ = env.time;
    rowsFrame_ = env.frame;
    rowsActive_ = active_;
    if (!impulsesRead_) return out;
    ReportRowImpulses(rows, imp.impulse, tree_->Bodies());
    ReportTreeImpulses(tree_->Bodies());
    return out;
}

ProjectionResult ConstraintStage::EndStepReducedContacts(const FormulaEnv& env, double* yq, ContactsStage& contacts,
                                                         const std::vector<double>& mass,
                                                         const std::vector<Mat3>& inertia,
                                                         const std::vector<uint8_t>& valid) {
    tree_->Kinematics(yq, true);
    Values(env, true, kDrives);
    // Depth beyond the overlap tolerance is projected away with the rows.
    RowBuilder build = [&](const std::vector<BodyMotion>& b, bool errorsOnly, std::vector<ConstraintRow>& rows) {
        set_->BuildRows(b, active_, values_, memory_, 1, rows, errorsOnly, true, false, tree_->State());
        contacts.AppendPositionRows(b, rows);
    };
    ProjectionResult out = tree_->ProjectPositions(build, yq, kProjectionTol, kProjectionIterations);
    if (tree_->TransferVelocities(yq)) tree_->Kinematics(yq, true);
    set_->UpdateMemory(tree_->Bodies(), values_, memory_, false, &memoryDefs_, tree_->State());
    std::vector<ConstraintRow>& rows = rows_;
    rows.clear();
    set_->BuildRows(tree_->Bodies(), active_, values_, memory_, 2, rows, false, true, false, tree_->State());
    std::vector<BodyMotion>& m = motions_;
    m = tree_->Bodies();
    std::vector<ContactPoint>& touching = contacts.Touching(m);
    const ContactTolerance tol{kTouchPosition, kTouchVelocity};
    ImpulseResult& imp = impResult_;
    static_cast<BoundedResult&>(imp) = BoundedResult{};
    imp.impulse.clear();
    if (touching.empty()) {
        imp = tree_->ProjectVelocities(rows, yq, tol, readsTreeImpulses_);
    } else {
        MassInverses(m, mass, inertia, valid);
        std::vector<BodyMotion>& before = before_;
        before = m;
        TreeRows system(*tree_, treeForces_, treeTorques_);
        ContactSolution cs = SolveContactImpulses(rows, touching, minv_, tol, ContactTolerances{}, m, &system);
        imp.impulse = cs.rowValues;
        imp.converged = cs.converged;
        contacts.AddImpulses(touching);
        // The tree takes the velocities the bodies reached (bodies without a usable mass
        // keep the tree's own).
        const size_t nb = m.size();
        const std::vector<BodyMotion>& own = tree_->Bodies();
        for (size_t i = 0; i < nb; ++i)
            if (model_.bodies[i].anchored || minv_[i].invMass == 0.0) {
                m[i].v = own[i].v;
                m[i].w = own[i].w;
            }
        tree_->TakeVelocities(m, yq);
        tree_->Kinematics(yq, true);
        // The next step's first evaluation starts from this very state.
        tree_->RememberVelocities(yq);
        if (readsTreeImpulses_) {
            // What passed through the tree joints: the impulses on each body from the rows
            // and the contacts.
            extF_.assign(nb, Vec3{});
            extT_.assign(nb, Vec3{});
            AddContactForces(touching, extF_, extT_);
            for (size_t r = 0; r < rows.size(); ++r) {
                const double mu = imp.impulse[r];
                if (mu == 0.0) continue;
                auto add = [&](const RowBody& e) {
                    if (e.body < 0) return;
                    extF_[size_t(e.body)] += mu * e.jv;
                    extT_[size_t(e.body)] += mu * e.jw;
                };
                for (const RowBody& e : rows[r].e) add(e);
                for (const RowBody& e : rows[r].extra) add(e);
            }
            ext_.resize(nb);
            for (size_t i = 0; i < nb; ++i) ext_[i] = Wrench{extT_[i], extF_[i]};
            tree_->RecordJointImpulses(before, ext_);
        }
    }
    if (!impulsesRead_) return out;
    ReportRowImpulses(rows, imp.impulse, tree_->Bodies());
    ReportTreeImpulses(tree_->Bodies());
    return out;
}

// ---------------------------------------------------------------------------
// Impulse reports
// ---------------------------------------------------------------------------

// Adds each row's impulse to the report of the constraint it belongs to, in the axes of the
// constraint's first coord (as its loads are reported): the force and, for a class-3
// constraint, the moment on coord 2's body, and the tension of a line.
void ConstraintStage::ReportRowImpulses(const std::vector<ConstraintRow>& rows, const std::vector<double>& impulse,
                                        const std::vector<BodyMotion>& m) {
    const auto& defs = set_->defs();
    int frameOf = -1;
    Mat3 C1;
    for (size_t r = 0; r < rows.size(); ++r) {
        double mu = impulse[r];
        if (mu == 0.0) continue;
        int c = rows[r].constraint;
        if (c < 0 || !impulseRead_[size_t(c)]) continue;
        int mc = modelIndex_[size_t(c)];
        if (model_.constraints[size_t(mc)].optimized) continue;
        ConstraintReport& rep = reports_[size_t(mc)];
        // Rows of one constraint are adjacent: its first coord's axes once per run of them.
        if (frameOf != c) {
            C1 = set_->Coord(defs[size_t(c)].coords[0], m).C;
            frameOf = c;
        }
        rep.impulse += TransposeTimes(C1, mu * rows[r].f2);
        if (defs[size_t(c)].cls == 3) rep.momentImpulse += TransposeTimes(C1, mu * rows[r].tau2);
        rep.tensionImpulse -= mu * rows[r].tensionPerUnit;
    }
}

// Adds what the last velocity projection passed through each active tree joint to its
// constraint's report, in the axes of its first coord.
void ConstraintStage::ReportTreeImpulses(const std::vector<BodyMotion>& m) {
    const auto& defs = set_->defs();
    for (size_t c = 0; c < defs.size(); ++c) {
        if (!impulseRead_[c] || set_->realised(int(c)) == Realised::None || !active_[c]) continue;
        int mc = modelIndex_[c];
        if (model_.constraints[size_t(mc)].optimized) continue;
        Wrench w = tree_->JointImpulse(mc);
        Mat3 C1 = set_->Coord(defs[c].coords[0], m).C;
        reports_[size_t(mc)].impulse += TransposeTimes(C1, w.f);
        reports_[size_t(mc)].momentImpulse += TransposeTimes(C1, w.n);
    }
}

// ---------------------------------------------------------------------------
// Frame 0 and assembly mode
// ---------------------------------------------------------------------------

InitialAssembly ConstraintStage::AssembleFrameZero(const FormulaEnv& env, double* y, const std::vector<double>& mass,
                                                   const std::vector<Mat3>& inertia,
                                                   const std::vector<uint8_t>& valid, double assemblyError) {
    InitialAssembly out;
    const auto& defs = set_->defs();
    if (defs.empty()) return out;
    active_.assign(defs.size(), 0);
    for (size_t c = 0; c < defs.size(); ++c) active_[c] = activation_[c]->Eval(env) > 0.0;
    std::vector<BodyMotion> m;
    Motions(y, m);
    MassInverses(m, mass, inertia, valid);
    Values(env, true, kAll);
    out = AssembleInitialState(*set_, active_, values_, minv_, assemblyError, memory_, m);
    WriteBack(m, y);
    ResetImpulses();
    if (tree_) return out;   // the reduced rows are checked once the tree has its coordinates
    // A dependent set of equalities (checked on the velocity-level rows, the ones a step solves).
    std::vector<ConstraintRow> rows;
    set_->BuildRows(m, active_, values_, memory_, 3, rows);
    std::vector<int> sel;
    for (size_t r = 0; r < rows.size(); ++r)
        if (!rows[r].unilateral) sel.push_back(int(r));
    RowOperator op(rows, sel, minv_);
    int dep = FindRedundantRow(op.Matrix());
    if (dep >= 0) redundant_ = modelIndex_[size_t(rows[size_t(sel[size_t(dep)])].constraint)];
    return out;
}

AssemblyReport ConstraintStage::AssemblyCall(const FormulaEnv& env, double* y, const std::vector<uint8_t>& movable,
                                             double assemblyError, int iterations) {
    const auto& defs = set_->defs();
    std::vector<BodyMotion> m;
    Motions(y, m);
    // Unit weights: metres and radians count alike, as the assembly error adds them.
    minv_.assign(m.size(), MassInverse{});
    for (size_t i = 0; i < m.size(); ++i)
        if (movable[i] && !model_.bodies[i].anchored) minv_[i] = {1.0, Mat3{}};
    active_.assign(defs.size(), 1);
    Values(env, false, kAll);
    AssemblyReport rep = AssemblyIterate(*set_, active_, values_, minv_, assemblyError, iterations, 0.5, memory_, m);
    WriteBack(m, y);
    return rep;
}

void ConstraintStage::ResetImpulses() {
    for (ConstraintReport& r : reports_) {
        r.impulse = r.momentImpulse = Vec3{};
        r.tensionImpulse = 0.0;
    }
}

// ---------------------------------------------------------------------------
// Checks at set-up
// ---------------------------------------------------------------------------

void ConstraintStage::CheckOpenRows(const double* yq) {
    std::vector<ConstraintRow> rows;
    set_->BuildRows(tree_->Bodies(), active_, values_, memory_, 3, rows, false, true);
    int dep = tree_->RedundantRow(rows);
    if (dep >= 0) redundant_ = modelIndex_[size_t(rows[size_t(dep)].constraint)];
    if (dep < 0) return;
    // A line no motion of its ends can lengthen or shorten at first order, yet whose length
    // moving them changes (a rod square to the planes its ends move in, as long as their
    // distance): no finite tension holds it, and the tree would tear at the first step.
    RowBuilder positions = [&](const std::vector<BodyMotion>& b, bool errorsOnly, std::vector<ConstraintRow>& out) {
        set_->BuildRows(b, active_, values_, memory_, 1, out, errorsOnly, true);
    };
    const auto& defs = set_->defs();
    for (const auto& [c, term] : tree_->RowsHeldAtSecondOrder(positions, yq)) {
        if (c < 0 || defs[size_t(c)].cls != 2) continue;
        squareLine_ = modelIndex_[size_t(c)];
        break;
    }
}

BodyPair ConstraintStage::MassRatioPair(const std::vector<double>& mass) const {
    std::vector<double> free(mass);
    for (size_t i = 0; i < free.size(); ++i)
        if (model_.bodies[i].anchored) free[i] = 0.0;
    return FindMassRatio(*set_, free);
}

int ConstraintStage::CoincidentLine(const double* y) const {
    std::vector<BodyMotion> m;
    Motions(y, m);
    int c = FindCoincidentLine(*set_, m, values_);
    return c < 0 ? -1 : modelIndex_[size_t(c)];
}

// ---------------------------------------------------------------------------
// Outputs: the constraints' loads and impulses
// ---------------------------------------------------------------------------

const ConstraintReport& ConstraintStage::Report(int modelConstraint) const {
    return reports_[size_t(modelConstraint)];
}

void ConstraintStage::FillLateSlots(double* out) const { FillSlots(true, out); }

void ConstraintStage::FillSlots(bool late, double* out) const {
    for (const ConstraintSlot& s : slots_) {
        if (IsLateConstraintMember(s.member) != late) continue;
        if (s.constraint < 0 || size_t(s.constraint) >= reports_.size()) continue;
        const ConstraintReport& r = reports_[size_t(s.constraint)];
        const bool twoCoords = defOf_[size_t(s.constraint)] >= 0;
        switch (s.member) {
            case ConstraintMember::P: Put(out, s.first, twoCoords ? r.kin.p : Vec3{}); break;
            case ConstraintMember::V: Put(out, s.first, twoCoords ? r.kin.v : Vec3{}); break;
            case ConstraintMember::A: Put(out, s.first, twoCoords ? r.kin.a : Vec3{}); break;
            case ConstraintMember::R: Put(out, s.first, twoCoords ? r.kin.r : Vec3{}); break;
            case ConstraintMember::W: Put(out, s.first, twoCoords ? r.kin.w : Vec3{}); break;
            case ConstraintMember::Alf: Put(out, s.first, twoCoords ? r.kin.alf : Vec3{}); break;
            case ConstraintMember::ThetaX: out[s.first] = twoCoords ? r.kin.r.x : 0.0; break;
            case ConstraintMember::ThetaY: out[s.first] = twoCoords ? r.kin.r.y : 0.0; break;
            case ConstraintMember::ThetaZ: out[s.first] = twoCoords ? r.kin.r.z : 0.0; break;
            case ConstraintMember::Length: out[s.first] = twoCoords ? r.kin.length : 0.0; break;
            case ConstraintMember::Dv: Put(out, s.first, Vec3{twoCoords ? r.kin.lengthRate : 0.0, 0.0, 0.0}); break;
            case ConstraintMember::Force: Put(out, s.first, r.force); break;
            case ConstraintMember::Torque: Put(out, s.first, r.torque); break;
            case ConstraintMember::Impulse: Put(out, s.first, r.impulse); break;
            case ConstraintMember::MomentImpulse: Put(out, s.first, r.momentImpulse); break;
            case ConstraintMember::Tension: out[s.first] = r.tension; break;
            case ConstraintMember::TensionImpulse: out[s.first] = r.tensionImpulse; break;
        }
    }
}

}  // namespace pdeng
