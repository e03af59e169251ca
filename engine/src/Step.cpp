// The frame pipeline: where the frame starts from, the integration to its end,
// the checks, the record and the one result code of the call.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>
#include <vector>

#include "Assembly.h"
#include "Dynamics.h"
#include "Integrator.h"
#include "Outputs.h"
#include "World.h"

namespace pdeng {

namespace {

constexpr size_t kHeaderSize = 48;
constexpr double kMinStepFraction = 1e-9;
// Steps cut short to land on an event (a contact, a slack limit, a slip coming to rest)
// within one step length h of time. A heap of bodies has some pair touching or some
// slip reversing all the time; past this many cuts the steps run on, and the
// projection and impulses after each step take the events as they come.
constexpr int kEventCutsPerStep = 8;
// While contacts act, the forces change abruptly from one stage of a step to the next
// (points entering and leaving, sticking turning to sliding): the error estimate
// then stays large however short the step, and steps below this fraction of h are
// taken as they are rather than halved towards nothing.
constexpr double kContactStepFloor = 0.05;

int32_t ReadI32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}


void InitialBodies(const Model& model, std::vector<BodyState>& bodies) {
    bodies.resize(model.bodies.size());
    for (size_t i = 0; i < model.bodies.size(); ++i) {
        const BodyModel& b = model.bodies[i];
        BodyState& s = bodies[i];
        Vec3 arm = b.rotation * b.com;
        s.com = b.origin + arm;
        s.q = QuatFromMat(b.rotation);
        s.omega = b.anchored ? Vec3{} : b.angularVelocity;
        Vec3 omegaWorld = b.rotation * s.omega;
        s.comVelocity = b.anchored ? Vec3{} : b.velocity + Cross(omegaWorld, arm);
    }
}

// Body states from a record the program seeded; false when a value is not finite.
bool SeedBodies(const Model& model, const uint8_t* record, std::vector<BodyState>& bodies) {
    bodies.resize(model.bodies.size());
    for (size_t i = 0; i < model.bodies.size(); ++i) {
        double v[13];
        std::memcpy(v, record + 104 * i, sizeof v);
        for (double x : v)
            if (!std::isfinite(x)) return false;
        const BodyModel& b = model.bodies[i];
        BodyState& s = bodies[i];
        s.q = Normalized(Quat{v[3], v[4], v[5], v[6]});
        Mat3 R = MatFromQuat(s.q);
        Vec3 arm = R * b.com;
        s.com = Vec3{v[0], v[1], v[2]} + arm;
        s.omega = b.anchored ? Vec3{} : Vec3{v[10], v[11], v[12]};
        s.comVelocity = b.anchored ? Vec3{} : Vec3{v[7], v[8], v[9]} + Cross(R * s.omega, arm);
    }
    return true;
}

void FillErrors(pd_terrors& e, const Condition& c) {
    e.object1 = c.id1;
    e.object2 = c.id2;
    e.event_time = c.time;
    e.event_value = c.value;
}

// The callback asked to stop: the frame ends without a record.
int32_t Stopped(pd_terrors& e) {
    e.stopped = 1;
    return PD_STOPPED;
}

}  // namespace

int32_t World::Clear() {
    hasDescription_ = false;
    description_ = Description{};
    dynamics_.reset();
    model_.reset();
    hasState_ = false;
    state_ = State{};
    expectedCount_ = -1;
    reported_.clear();
    pending_.clear();
    return 0;
}

int32_t World::Read(const uint8_t* data, int32_t length) {
    Clear();
    if (length < 0) return kReadMalformed;
    int32_t code = ReadDescription(data, size_t(length), description_);
    hasDescription_ = code == kReadOk;
    return code;
}

bool World::Gated(int32_t code) const {
    const Settings& s = model_->settings;
    switch (code) {
    case PD_ANGULAR_ACCELERATION_LARGE: case PD_ACCELERATION_LARGE: case PD_VELOCITY_LARGE: case PD_VALUE_NOT_FINITE: case PD_ANGULAR_VELOCITY_LARGE: case PD_OVERLAP: return !s.warnInaccurate;
    case PD_INITIAL_OVERLAP: return !s.warnOverlap;
    case PD_REDUNDANT: return !s.warnRedundant;
    case PD_INCONSISTENT: return !s.warnInconsistent;
    default: return false;
    }
}

void World::Queue(const Condition& c) {
    if (Gated(c.code)) return;
    if (reported_.count({c.code, c.id1, c.id2})) return;
    for (const Condition& p : pending_)
        if (p.code == c.code && p.id1 == c.id1 && p.id2 == c.id2) return;
    pending_.push_back(c);
}

int32_t World::Run(const void* params, void* buffer, int32_t size, pd_progress_fn progress, pd_terrors* errors) {
    pd_terrors local{};
    pd_terrors& e = errors ? *errors : local;
    e.reserved0 = 0;
    e.object1 = e.object2 = 0;
    e.stopped = 0;
    e.detail = 0;
    e.position_error = e.angle_error = 0.0;
    e.event_time = e.event_value = 0.0;
    int32_t code;
    try {
        code = RunFrame(params, static_cast<uint8_t*>(buffer), size, progress, e);
    } catch (const std::bad_alloc&) {
        code = PD_NO_MEMORY;
    }
    e.result = code;
    return code;
}

// ---------------------------------------------------------------------------
// One frame, stage by stage
// ---------------------------------------------------------------------------

// What the stages of one frame share: where its records go, its times, the state it
// starts from and carries to its end, and the dynamics that compute it.
struct World::Frame {
    Frame(const Model& m, uint8_t* b, pd_terrors& e) : model(m), set(m.settings), buffer(b), errors(e) {}

    // Frame 0 keeps a record of its own; the later frames go round a ring of `ring` records.
    uint8_t* RecordOf(int32_t frame) const {
        uint64_t index = frame == 0 ? 0 : uint64_t((frame - 1) % ring) + 1;
        return buffer + kHeaderSize + index * recordSize;
    }

    const Model& model;
    const Settings& set;
    uint8_t* buffer;
    pd_terrors& errors;
    uint64_t recordSize = 0;
    int32_t ring = 1, count = 0;
    double T = 0.0, tStart = 0.0, tEnd = 0.0;
    // The frame right after the last one this world computed: its state carries on.
    bool continuing = false;
    State work;
    std::vector<Condition> found;   // conditions the inputs raised
    std::unique_ptr<Dynamics> dynamics;
    AssemblyReport assembly;
};

// The caller's progress callback, given our own variables so that it can never
// write into the engine's state.
class World::Progress {
public:
    Progress(pd_progress_fn fn, double start, double end) : fn_(fn), start_(start), end_(end), last_(start) {}

    // Returns true when the callback asked to stop.
    bool Call(double now) {
        if (!fn_) return false;
        last_ = std::max(last_, now);
        pd_long stop = 0;
        double start = start_, current = last_, end = end_;
        fn_(&stop, &start, &current, &end);
        return stop != 0;
    }

private:
    pd_progress_fn fn_;
    double start_, end_, last_;
};

// The frame's stages in the order they run. Each returns early with the call's result when
// the frame cannot go on; a frame that stops before its record leaves the world's state
// as the last complete frame left it.
int32_t World::RunFrame(const void* params, uint8_t* buffer, int32_t size, pd_progress_fn progress,
                        pd_terrors& errors) {
    if (!hasDescription_) return PD_NO_DESCRIPTION;
    Frame f(CompiledModel(), buffer, errors);
    if (!OpenBuffer(f, size)) return PD_BUFFER_UNUSABLE;
    if (!f.model.stopConditions.empty()) {
        FillErrors(errors, f.model.stopConditions.front());
        return f.model.stopConditions.front().code;
    }
    if (!StartState(f)) return PD_BUFFER_UNUSABLE;
    ApplyInputs(f.model, TakeInputSnapshot(params), f.work.slots, f.found);
    StartDynamics(f);
    if (f.set.assemblyMode) {
        AssembleSome(f, progress);
    } else {
        Progress prog(progress, f.count == 0 ? 0.0 : f.tStart, f.count == 0 ? f.T : f.tEnd);
        if (prog.Call(f.tStart)) return Stopped(errors);
        if (f.count == 0) {
            f.dynamics->AssembleFrameZero(0.0, 0, y_.data());
        } else if (int32_t code = IntegrateToFrameEnd(f, prog)) {
            // A step that cannot be made small enough may be one whose state is no number.
            if (code == PD_STEP_TOO_SMALL) {
                std::vector<BodyState> tried;
                f.dynamics->ToBodies(trial_.data(), tried);
                if (int32_t notFinite = NotFinite(f, tried)) return notFinite;
            }
            return code;
        }
    }
    EvaluateAtFrameEnd(f);
    // A frame whose drive or motion is no number is not a frame: nothing of it is kept.
    if (!f.set.assemblyMode)
        if (int32_t code = NotFinite(f, f.work.bodies)) return code;
    RecordFrame(f);
    if (f.set.assemblyMode) return AssemblyResult(f);
    QueueChecks(f);
    return NextResult(errors);
}

const Model& World::CompiledModel() {
    // Compiled on the first run after a read; its ask conditions are reported once.
    if (!model_) {
        model_ = CompileModel(description_);
        for (const Condition& c : model_->askConditions) Queue(c);
    }
    return *model_;
}

// ---------------------------------------------------------------------------
// The buffer and the state the frame starts from
// ---------------------------------------------------------------------------

bool World::OpenBuffer(Frame& f, int32_t size) {
    if (!f.buffer || size < int32_t(kHeaderSize)) return false;
    int32_t format = ReadI32(f.buffer + 4);
    f.ring = ReadI32(f.buffer + 32);
    f.count = ReadI32(f.buffer + 36);
    if (format != 3 || f.ring < 1 || f.count < 0) return false;
    f.recordSize = (uint64_t(size) - kHeaderSize) / (uint64_t(f.ring) + 1);
    if (f.recordSize < f.model.frameSize) return false;
    f.T = f.set.frameTime;
    f.tEnd = double(f.count) * f.T;
    f.tStart = f.count == 0 ? 0.0 : double(f.count - 1) * f.T;
    f.continuing = f.count > 0 && hasState_ && f.count == expectedCount_;
    return true;
}

// Frame 0 starts from the description; the frame after the last one computed from the
// state that frame left; any other frame from the record before it, which the program
// may have seeded (false when that record holds a value that is not finite).
bool World::StartState(Frame& f) {
    State& work = f.work;
    if (f.count == 0) {
        InitialBodies(f.model, work.bodies);
        work.slots.assign(size_t(f.model.slotCount), 0.0);
    } else if (f.continuing) {
        work = state_;
    } else {
        if (!SeedBodies(f.model, f.RecordOf(f.count - 1), work.bodies)) return false;
        work.slots.assign(size_t(f.model.slotCount), 0.0);
    }
    work.time = f.tStart;
    return true;
}

// The dynamics of the last frame carry on into the next one of the same run (its collision
// world and buffers are costly to build); a frame that does not reach its end leaves none
// behind. The integrated state is the one the last frame ended with, or the bodies' states
// converted.
void World::StartDynamics(Frame& f) {
    std::unique_ptr<Dynamics> dynamics = std::move(dynamics_);
    if (dynamics && f.continuing)
        dynamics->BeginFrame(f.work.slots);
    else
        dynamics = std::make_unique<Dynamics>(f.model, f.work.slots);
    f.dynamics = std::move(dynamics);
    Dynamics& dyn = *f.dynamics;
    const int n = dyn.StateSize();
    // The integrator's stages and the states of the frame keep their storage from frame to frame.
    integrator_.Reset(n);
    trial_.assign(static_cast<size_t>(n), 0.0);
    if (f.continuing && f.work.y.size() == size_t(n)) {
        y_ = f.work.y;
        dyn.SetQuatSigns(f.work.quatSigns);
    } else {
        dyn.FromBodies(f.work.bodies, y_);
    }
    if (f.continuing) {
        dyn.SetConstraintMemory(f.work.constraintMemory);
        dyn.SetProjectionHint(f.work.presentJacobians);
    }
}

// Assembly mode: a bounded amount of work towards closing the joints (at most three
// calls, the callback asked between them); the state reached is written as a frame even
// when the callback asks to stop.
void World::AssembleSome(Frame& f, pd_progress_fn progress) {
    Dynamics& dyn = *f.dynamics;
    Progress assemblyProgress(progress, 0.0, 1.0);
    bool stop = assemblyProgress.Call(0.0);
    bool measured = false;
    for (int pass = 0; pass < 3 && !stop; ++pass) {
        f.assembly = dyn.AssemblyCall(f.tEnd, f.count, y_.data(), 1);
        measured = true;
        if (f.assembly.done) break;
        stop = assemblyProgress.Call(0.0);
    }
    if (!measured) f.assembly = dyn.AssemblyCall(f.tEnd, f.count, y_.data(), 0);
    if (stop) f.errors.stopped = 1;
}

// ---------------------------------------------------------------------------
// Integration to the frame's end
// ---------------------------------------------------------------------------

int32_t World::IntegrateToFrameEnd(Frame& f, Progress& prog) {
    f.dynamics->SetWithinSteps(true);
    if (!f.set.kuttaMerson || !f.set.variableStep) return FixedSteps(f, prog);
    return VariableSteps(f, prog);
}

// One integration step from t; the joints' drift is projected away after it.
void World::Integrate(Frame& f, double t, double step, std::vector<double>& state) {
    if (f.set.kuttaMerson)
        integrator_.KuttaMersonStep(*f.dynamics, t, f.count, step, f.set.tolerance, state);
    else
        integrator_.EulerStep(*f.dynamics, t, f.count, step, state);
}

int32_t World::FixedSteps(Frame& f, Progress& prog) {
    const double h = f.set.step;
    for (int k = 0; k < f.set.stepsPerFrame; ++k) {
        double t = f.tStart + k * h;
        FixedStep(f, t, h);
        if (prog.Call(k + 1 == f.set.stepsPerFrame ? f.tEnd : t + h)) return Stopped(f.errors);
    }
    return PD_OK;
}

// A fixed step of length h from t, cut where a slack rope or limit is reached, so that
// its impulse acts at that moment; the rest of the step follows.
void World::FixedStep(Frame& f, double t, double h) {
    Dynamics& dyn = *f.dynamics;
    std::vector<double>& y = y_;
    std::vector<double>& trial = trial_;
    double done = 0.0;
    int pieces = 0;
    while (done < h * (1.0 - 1e-12)) {
        double step = h - done;
        trial = y;
        Integrate(f, t + done, step, trial);
        double frac = dyn.EventFraction(t + done + step, f.count, trial.data());
        for (int k = 0; k < 6 && frac < 1.0 - 1e-9 && pieces < 16 && step * frac > kMinStepFraction * f.T; ++k) {
            step *= frac;
            trial = y;
            Integrate(f, t + done, step, trial);
            frac = dyn.EventFraction(t + done + step, f.count, trial.data());
        }
        y.swap(trial);
        ++pieces;
        done = pieces >= 16 || h - (done + step) <= h * 1e-12 ? h : done + step;
        dyn.ProjectStep(t + done, f.count, y.data());
        dyn.CommitStep();
    }
}

// Kutta-Merson with its error estimate choosing the step: a step is accepted when its
// error is within the tolerance, the next one grows or shrinks by the fifth root of the
// error's ratio (between 0.2 and 2 times), and a step that overshoots the moment a slack
// limit is reached is taken again up to that moment. The step length reached is carried
// to the next frame.
int32_t World::VariableSteps(Frame& f, Progress& prog) {
    Dynamics& dyn = *f.dynamics;
    std::vector<double>& y = y_;
    std::vector<double>& trial = trial_;
    const double h = f.set.step;
    const double T = f.T, tEnd = f.tEnd;
    double t = f.tStart;
    double next = f.work.nextStep > 0.0 ? std::min(f.work.nextStep, h) : h;
    // The step length an event cut interrupted, taken up again once the event is met:
    // the cut was for the event, not for accuracy.
    double resume = 0.0;
    double window = t;
    int cuts = 0;
    while (t < tEnd) {
        if (t >= window + h) {
            window = t;
            cuts = 0;
        }
        // Within the shortest allowed step of the end, the step goes all the way: a
        // relative margin would leave a sliver of rounding error once t is large.
        bool last = next >= (tEnd - t) - kMinStepFraction * T;
        double step = last ? tEnd - t : next;
        if (step < kMinStepFraction * T) {
            Condition c{PD_STEP_TOO_SMALL, 0, 0, t, step};
            FillErrors(f.errors, c);
            return PD_STEP_TOO_SMALL;
        }
        trial = y;
        double err = integrator_.KuttaMersonStep(dyn, t, f.count, step, f.set.tolerance, trial);
        const double floor = dyn.ContactsActing() ? kContactStepFloor * h : 0.0;
        bool accept = err <= 1.0 || step <= floor * (1.0 + 1e-9);
        if (accept) {
            // Land on the moment a slack limit is reached rather than beyond it.
            double frac = cuts < kEventCutsPerStep ? dyn.EventFraction(t + step, f.count, trial.data()) : 1.0;
            if (frac < 1.0 - 1e-9 && step * frac > kMinStepFraction * T) {
                resume = std::max(resume, std::min(next, h));
                next = step * frac;
                ++cuts;
                if (prog.Call(t)) return Stopped(f.errors);
                continue;
            }
        }
        if (accept) {
            y.swap(trial);
            t = last ? tEnd : t + step;
            dyn.ProjectStep(t, f.count, y.data());
            dyn.CommitStep();
        }
        double factor = err > 0.0 ? 0.9 * std::pow(err, -0.2) : 2.0;
        factor = std::min(2.0, std::max(0.2, std::isfinite(factor) ? factor : 0.2));
        // A step cut short to land on the frame's end says nothing about the next one.
        if (!(accept && last && step < next)) next = std::min(h, step * factor);
        next = std::max(next, std::min(floor, h));
        if (accept && resume > 0.0) {
            next = std::max(next, resume);
            resume = 0.0;
        }
        if (prog.Call(t)) return Stopped(f.errors);
    }
    f.work.nextStep = next;
    return PD_OK;
}

// ---------------------------------------------------------------------------
// The frame's end: its accelerations and loads, the record, the checks
// ---------------------------------------------------------------------------

// The state at the frame's time evaluated once more, as the start of a step, so that the
// record and the formulas of the next frame read its accelerations and loads.
void World::EvaluateAtFrameEnd(Frame& f) {
    Dynamics& dyn = *f.dynamics;
    std::vector<double>& dy = rates_;
    dy.assign(static_cast<size_t>(dyn.StateSize()), 0.0);
    dyn.SetWithinSteps(false);
    dyn.MarkStepStart();
    dyn.Evaluate(f.tEnd, f.count, y_.data(), dy.data());
    dyn.CommitStep();
    dyn.ToBodies(y_.data(), f.work.bodies);
    f.work.y = y_;
    f.work.quatSigns = dyn.QuatSigns();
    f.work.time = f.tEnd;
}

int32_t World::NotFinite(Frame& f, const std::vector<BodyState>& bodies) {
    Condition c{PD_NOT_FINITE, f.dynamics->NonFiniteDrive(), 0, f.tEnd, 0.0};
    for (size_t i = 0; c.id1 == 0 && i < bodies.size() && i < f.model.bodies.size(); ++i) {
        const BodyState& s = bodies[i];
        const bool finite = IsFinite(s.com) && IsFinite(s.comVelocity) && IsFinite(s.omega) &&
                            std::isfinite(s.q.w) && std::isfinite(s.q.x) && std::isfinite(s.q.y) &&
                            std::isfinite(s.q.z);
        if (!finite) c.id1 = f.model.bodies[i].id;
    }
    if (c.id1 == 0) return PD_OK;
    FillErrors(f.errors, c);
    return PD_NOT_FINITE;
}

// Writes the frame's record, advances the buffer's count and keeps the state and the
// dynamics for the next frame of the run.
void World::RecordFrame(Frame& f) {
    Dynamics& dyn = *f.dynamics;
    FormulaEnv env;
    env.slots = f.work.slots.data();
    env.time = f.tEnd;
    env.frame = f.count;
    WriteFrameRecord(f.model, dyn, f.work.bodies, env, f.RecordOf(f.count));
    std::memcpy(f.buffer + 36, &(++f.count), 4);

    f.work.constraintMemory = dyn.ConstraintMemoryState();
    f.work.presentJacobians = dyn.ProjectionHint();
    f.errors.position_error = dyn.PositionViolation();
    f.errors.angle_error = dyn.AngleViolation();
    hasState_ = true;
    state_ = std::move(f.work);
    expectedCount_ = f.count;
    dynamics_ = std::move(f.dynamics);
}

// Assembly mode reports where the joints stand rather than conditions.
int32_t World::AssemblyResult(Frame& f) {
    f.errors.object1 = f.assembly.positionId;
    f.errors.object2 = f.assembly.angleId;
    f.errors.position_error = f.assembly.positionError;
    f.errors.angle_error = f.assembly.angleError;
    return PD_OK;
}

// The conditions the dynamics and the inputs noted, then the accuracy checks of every
// free body at the frame's end: a step of h must not turn a body by more than a radian
// through its angular acceleration, nor move it by more than its size through its
// acceleration, by ten sizes through its velocity or by a quarter turn through its spin.
void World::QueueChecks(Frame& f) {
    const Dynamics& dyn = *dynamics_;
    for (const Condition& c : dyn.Conditions()) Queue(c);
    for (const Condition& c : f.found) Queue(c);
    const double h = f.set.step;
    for (size_t i = 0; i < f.model.bodies.size(); ++i) {
        const BodyModel& b = f.model.bodies[i];
        if (b.anchored) continue;
        const BodyKinematics& m = dyn.Motions()[i];
        const BodyState& s = state_.bodies[i];
        double alpha = Norm(m.alpha), acc = Norm(m.comAcceleration), vel = Norm(s.comVelocity), w = Norm(s.omega);
        if (alpha * h * h > 1.0) Queue(Condition{PD_ANGULAR_ACCELERATION_LARGE, b.id, 0, f.tEnd, alpha});
        if (acc * h * h > b.charDim) Queue(Condition{PD_ACCELERATION_LARGE, b.id, 0, f.tEnd, acc});
        if (vel * h > 10.0 * b.charDim) Queue(Condition{PD_VELOCITY_LARGE, b.id, 0, f.tEnd, vel});
        if (w * h > std::numbers::pi / 2) Queue(Condition{PD_ANGULAR_VELOCITY_LARGE, b.id, 0, f.tEnd, w});
    }
}

// One queued condition per call, oldest first; each (code, object, object) is reported once.
int32_t World::NextResult(pd_terrors& errors) {
    if (pending_.empty()) return PD_OK;
    Condition c = pending_.front();
    pending_.pop_front();
    reported_.insert({c.code, c.id1, c.id2});
    FillErrors(errors, c);
    return c.code;
}

}  // namespace pdeng
