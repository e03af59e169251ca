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

// The caller's progress callback, given our own variables so that it can never
// write into the engine's state.
class Progress {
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

int32_t World::RunFrame(const void* params, uint8_t* buffer, int32_t size, pd_progress_fn progress,
                        pd_terrors& errors) {
    if (!hasDescription_) return PD_NO_DESCRIPTION;
    if (!model_) {
        model_ = CompileModel(description_);
        for (const Condition& c : model_->askConditions) Queue(c);
    }
    const Model& model = *model_;
    const Settings& set = model.settings;

    if (!buffer || size < int32_t(kHeaderSize)) return PD_BUFFER_UNUSABLE;
    int32_t format = ReadI32(buffer + 4);
    int32_t ring = ReadI32(buffer + 32);
    int32_t count = ReadI32(buffer + 36);
    if (format != 3 || ring < 1 || count < 0) return PD_BUFFER_UNUSABLE;
    const uint64_t recordSize = (uint64_t(size) - kHeaderSize) / (uint64_t(ring) + 1);
    if (recordSize < model.frameSize) return PD_BUFFER_UNUSABLE;
    auto recordOf = [&](int32_t frame) {
        uint64_t index = frame == 0 ? 0 : uint64_t((frame - 1) % ring) + 1;
        return buffer + kHeaderSize + index * recordSize;
    };

    if (!model.stopConditions.empty()) {
        FillErrors(errors, model.stopConditions.front());
        return model.stopConditions.front().code;
    }

    const double T = set.frameTime;
    const double tEnd = double(count) * T;
    const double tStart = count == 0 ? 0.0 : double(count - 1) * T;

    State work;
    if (count == 0) {
        InitialBodies(model, work.bodies);
        work.slots.assign(size_t(model.slotCount), 0.0);
    } else if (hasState_ && count == expectedCount_) {
        work = state_;
    } else {
        if (!SeedBodies(model, recordOf(count - 1), work.bodies)) return PD_BUFFER_UNUSABLE;
        work.slots.assign(size_t(model.slotCount), 0.0);
    }
    work.time = tStart;

    std::vector<Condition> found;
    ApplyInputs(model, TakeInputSnapshot(params), work.slots, found);

    // A frame that does not reach its end leaves no dynamics behind.
    std::unique_ptr<Dynamics> dynamics = std::move(dynamics_);
    if (dynamics && hasState_ && count > 0 && count == expectedCount_)
        dynamics->BeginFrame(work.slots);
    else
        dynamics = std::make_unique<Dynamics>(model, work.slots);
    Dynamics& dyn = *dynamics;
    const int n = dyn.StateSize();
    // The integrator's stages and the states of the frame keep their storage from frame to frame.
    Integrator& integrator = integrator_;
    integrator.Reset(n);
    std::vector<double>& y = y_;
    std::vector<double>& trial = trial_;
    trial.assign(static_cast<size_t>(n), 0.0);
    const bool continuing = count > 0 && hasState_ && count == expectedCount_;
    if (continuing && work.y.size() == size_t(n)) {
        y = work.y;
        dyn.SetQuatSigns(work.quatSigns);
    } else {
        dyn.FromBodies(work.bodies, y);
    }

    if (continuing) {
        dyn.SetConstraintMemory(work.constraintMemory);
        dyn.SetProjectionHint(work.presentJacobians);
    }

    // Assembly mode: a bounded amount of work towards closing the joints; the state
    // reached is written as a frame even when the callback asks to stop.
    AssemblyReport assembly;
    if (set.assemblyMode) {
        Progress assemblyProgress(progress, 0.0, 1.0);
        bool stop = assemblyProgress.Call(0.0);
        bool measured = false;
        for (int pass = 0; pass < 3 && !stop; ++pass) {
            assembly = dyn.AssemblyCall(tEnd, count, y.data(), 1);
            measured = true;
            if (assembly.done) break;
            stop = assemblyProgress.Call(0.0);
        }
        if (!measured) assembly = dyn.AssemblyCall(tEnd, count, y.data(), 0);
        if (stop) errors.stopped = 1;
    }

    Progress prog(progress, count == 0 ? 0.0 : tStart, count == 0 ? T : tEnd);
    auto stopped = [&]() {
        errors.stopped = 1;
        return PD_STOPPED;
    };
    if (!set.assemblyMode && prog.Call(tStart)) return stopped();

    if (count == 0 && !set.assemblyMode) dyn.AssembleFrameZero(0.0, 0, y.data());

    // One integration step; the joints' drift is projected away after it.
    auto integrate = [&](double t, double step, std::vector<double>& state) {
        if (set.kuttaMerson)
            return integrator.KuttaMersonStep(dyn, t, count, step, set.tolerance, state);
        integrator.EulerStep(dyn, t, count, step, state);
        return 0.0;
    };
    // A fixed step of length h from t, cut where a slack rope or limit is reached, so that
    // its impulse acts at that moment; the rest of the step follows.
    auto fixedStep = [&](double t, double h) {
        double done = 0.0;
        int pieces = 0;
        while (done < h * (1.0 - 1e-12)) {
            double step = h - done;
            trial = y;
            integrate(t + done, step, trial);
            double frac = dyn.EventFraction(t + done + step, count, trial.data());
            for (int k = 0; k < 6 && frac < 1.0 - 1e-9 && pieces < 16 && step * frac > kMinStepFraction * T; ++k) {
                step *= frac;
                trial = y;
                integrate(t + done, step, trial);
                frac = dyn.EventFraction(t + done + step, count, trial.data());
            }
            y.swap(trial);
            ++pieces;
            done = pieces >= 16 || h - (done + step) <= h * 1e-12 ? h : done + step;
            dyn.ProjectStep(t + done, count, y.data());
            dyn.CommitStep();
        }
    };

    if (count > 0 && !set.assemblyMode) {
        dyn.SetWithinSteps(true);
        const double h = set.step;
        if (!set.kuttaMerson || !set.variableStep) {
            for (int k = 0; k < set.stepsPerFrame; ++k) {
                double t = tStart + k * h;
                fixedStep(t, h);
                if (prog.Call(k + 1 == set.stepsPerFrame ? tEnd : t + h)) return stopped();
            }
        } else {
            double t = tStart;
            double next = work.nextStep > 0.0 ? std::min(work.nextStep, h) : h;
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
                    FillErrors(errors, c);
                    return PD_STEP_TOO_SMALL;
                }
                trial = y;
                double err = integrator.KuttaMersonStep(dyn, t, count, step, set.tolerance, trial);
                const double floor = dyn.ContactsActing() ? kContactStepFloor * h : 0.0;
                bool accept = err <= 1.0 || step <= floor * (1.0 + 1e-9);
                if (accept) {
                    // Land on the moment a slack limit is reached rather than beyond it.
                    double frac = cuts < kEventCutsPerStep ? dyn.EventFraction(t + step, count, trial.data()) : 1.0;
                    if (frac < 1.0 - 1e-9 && step * frac > kMinStepFraction * T) {
                        resume = std::max(resume, std::min(next, h));
                        next = step * frac;
                        ++cuts;
                        if (prog.Call(t)) return stopped();
                        continue;
                    }
                }
                if (accept) {
                    y.swap(trial);
                    t = last ? tEnd : t + step;
                    dyn.ProjectStep(t, count, y.data());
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
                if (prog.Call(t)) return stopped();
            }
            work.nextStep = next;
        }
    }

    // The state at the frame's time, its accelerations and loads, then the outputs.
    std::vector<double>& dy = rates_;
    dy.assign(static_cast<size_t>(n), 0.0);
    dyn.SetWithinSteps(false);
    dyn.MarkStepStart();
    dyn.Evaluate(tEnd, count, y.data(), dy.data());
    dyn.CommitStep();
    dyn.ToBodies(y.data(), work.bodies);
    work.y = y;
    work.quatSigns = dyn.QuatSigns();
    work.time = tEnd;

    FormulaEnv env;
    env.slots = work.slots.data();
    env.time = tEnd;
    env.frame = count;
    WriteFrameRecord(model, dyn, work.bodies, env, recordOf(count));
    std::memcpy(buffer + 36, &(++count), 4);

    work.constraintMemory = dyn.ConstraintMemoryState();
    work.presentJacobians = dyn.ProjectionHint();
    errors.position_error = dyn.PositionViolation();
    errors.angle_error = dyn.AngleViolation();
    hasState_ = true;
    state_ = std::move(work);
    expectedCount_ = count;
    dynamics_ = std::move(dynamics);

    if (set.assemblyMode) {
        errors.object1 = assembly.positionId;
        errors.object2 = assembly.angleId;
        errors.position_error = assembly.positionError;
        errors.angle_error = assembly.angleError;
        return 0;
    }

    for (const Condition& c : dyn.Conditions()) Queue(c);
    for (const Condition& c : found) Queue(c);
    const double h = set.step;
    for (size_t i = 0; i < model.bodies.size(); ++i) {
        const BodyModel& b = model.bodies[i];
        if (b.anchored) continue;
        const BodyKinematics& m = dyn.Motions()[i];
        const BodyState& s = state_.bodies[i];
        double alpha = Norm(m.alpha), acc = Norm(m.comAcceleration), vel = Norm(s.comVelocity), w = Norm(s.omega);
        if (alpha * h * h > 1.0) Queue(Condition{PD_ANGULAR_ACCELERATION_LARGE, b.id, 0, tEnd, alpha});
        if (acc * h * h > b.charDim) Queue(Condition{PD_ACCELERATION_LARGE, b.id, 0, tEnd, acc});
        if (vel * h > 10.0 * b.charDim) Queue(Condition{PD_VELOCITY_LARGE, b.id, 0, tEnd, vel});
        if (w * h > std::numbers::pi / 2) Queue(Condition{PD_ANGULAR_VELOCITY_LARGE, b.id, 0, tEnd, w});
    }

    if (pending_.empty()) return 0;
    Condition c = pending_.front();
    pending_.pop_front();
    reported_.insert({c.code, c.id1, c.id2});
    FillErrors(errors, c);
    return c.code;
}

}  // namespace pdeng
