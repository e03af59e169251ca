/*
 * Runs a scene of rigid bodies through the engine behind pdeng3d.h or through MuJoCo, and fills
 * the same Sample from either, with poses and velocities in world axes. Reset comes first, then
 * SetBudget if wanted, since Reset clears the deadline, then Advance and Measure in turn. One side
 * keeps its state in an engine world and a byte buffer of frames, the other in mjModel and mjData.
 * JointViolation, Penetration and Energy work from the scene and the sampled bodies alone, so they
 * apply to both.
 */
#include "Simulators.h"

#include <mujoco/mujoco.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "pdeng3d.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// The engine's progress callback carries no user pointer: the deadline of the run
// on this thread is kept here.
thread_local Clock::time_point tDeadline = Clock::time_point::max();

// Serves as both callbacks of run_world. It only ever raises the stop flag, so a stop requested
// elsewhere is left standing.
void StopAtDeadline(pd_long* stop, double*, double*, double*) {
    if (Clock::now() > tDeadline) *stop = 1;
}

Vec3 Rotate(const double R[9], Vec3 v) {
    return {R[0] * v.x + R[1] * v.y + R[2] * v.z, R[3] * v.x + R[4] * v.y + R[5] * v.z,
            R[6] * v.x + R[7] * v.y + R[8] * v.z};
}
// Multiplies by the transpose, which undoes Rotate as long as R is a pure rotation.
Vec3 RotateBack(const double R[9], Vec3 v) {
    return {R[0] * v.x + R[3] * v.y + R[6] * v.z, R[1] * v.x + R[4] * v.y + R[7] * v.z,
            R[2] * v.x + R[5] * v.y + R[8] * v.z};
}
double Norm(Vec3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// Takes the scalar part first and expects unit length, since nothing is normalized here. For q =
// (0.7071, 0, 0, 0.7071), R[0] is 0, R[1] is -1 and R[3] is 1: a quarter turn that takes x to y.
void MatFromQuat(const double q[4], double R[9]) {
    double w = q[0], x = q[1], y = q[2], z = q[3];
    R[0] = 1 - 2 * (y * y + z * z); R[1] = 2 * (x * y - w * z);     R[2] = 2 * (x * z + w * y);
    R[3] = 2 * (x * y + w * z);     R[4] = 1 - 2 * (x * x + z * z); R[5] = 2 * (y * z - w * x);
    R[6] = 2 * (x * z - w * y);     R[7] = 2 * (y * z + w * x);     R[8] = 1 - 2 * (x * x + y * y);
}

// A joint point in body coordinates, from the scene's initial poses.
Vec3 LocalPoint(const BodyDef& b, Vec3 world) {
    // Only the turn about z is undone. With pos (1, 0, 0), angle 90 degrees and the world point
    // (1, 2, 0), d is (0, 2, 0) and the result (2, 0, 0).
    Vec3 d = Sub(world, b.pos);
    double c = std::cos(b.angle), s = std::sin(b.angle);
    return {c * d.x + s * d.y, -s * d.x + c * d.y, d.z};
}

class Ours final : public Simulator {
public:
    // The scene is kept by reference and must outlive the simulator. One engine call computes one
    // frame of stepsPerCall steps, so that number must be positive.
    Ours(const Scene& s, Method m, int stepsPerCall) : scene_(s) {
        RunSettings r;
        r.integrator = m == Method::Euler ? 0 : 3;
        r.variable = m == Method::Euler ? 0 : 1;
        r.stepsPerFrame = stepsPerCall;
        described_ = Describe(s, r);
        stepsPerCall_ = stepsPerCall;
    }
    ~Ours() override { free_world(world_); }

    // Builds a new world from the stored description, then computes the first frame, which holds
    // the initial state.
    bool Reset(std::string& error) override {
        free_world(world_);
        world_ = new_world();
        // read_world gets a copy, so the description stays intact for the next Reset.
        std::vector<char> copy(described_.bytes.begin(), described_.bytes.end());
        int32_t code = read_world(world_, copy.data(), pd_long(copy.size()));
        if (code != 0) return Fail(error, "read_world", code);
        // A header of 48 bytes, then room for two frames; Record relies on this layout.
        buffer_.assign(48 + 2 * described_.frameSize, 0);
        const int32_t format = 3, ring = 1;
        std::memcpy(&buffer_[4], &format, 4);
        std::memcpy(&buffer_[32], &ring, 4);
        count_ = 0;
        // Cleared before the first call, so an old budget cannot stop the new run.
        deadline_ = Clock::time_point::max();
        return Call(error);
    }

    // Rounds up to whole calls: 10 steps at 4 per call make three calls and 12 steps.
    bool Advance(int steps, std::string& error) override {
        for (int k = 0; k < steps; k += stepsPerCall_)
            if (!Call(error)) return false;
        return true;
    }

    void Measure(Sample& out) override {
        const double* rec = Record();
        // The count includes the frame from Reset, hence the minus one: 11 frames of 5 steps at h
        // = 0.001 give 0.05 s.
        out.time = double(count_ - 1) * scene_.h * stepsPerCall_;
        out.bodies.resize(scene_.bodies.size());
        for (size_t i = 0; i < scene_.bodies.size(); ++i) {
            // A body takes 13 doubles: centre of mass, quaternion, velocity, angular velocity.
            const double* v = rec + 13 * i;
            BodySample& b = out.bodies[i];
            b.com = {v[0], v[1], v[2]};
            MatFromQuat(v + 3, b.R);
            b.vel = {v[7], v[8], v[9]};
            // The record has the angular velocity in body axes, so b.R must be filled before this
            // line.
            b.omega = Rotate(b.R, {v[10], v[11], v[12]});
        }
        out.drift = scene_.penetrationDrift ? Penetration(scene_, out.bodies) : JointViolation(scene_, out.bodies);
        out.torque = described_.torqueIndex >= 0 ? rec[described_.torqueIndex] : 0.0;
    }

    void SetBudget(double seconds) override {
        deadline_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    }
    double SimTime() const override { return double(count_ - 1) * scene_.h * stepsPerCall_; }

    // Lists each code once, in ascending order. The codes gather over the object's whole life,
    // because Reset leaves asks_ alone.
    std::string Notes() const override {
        std::string s;
        for (const auto& [code, n] : asks_) s += (s.empty() ? "" : ", ") + std::to_string(code);
        return s;
    }

private:
    bool Fail(std::string& error, const char* what, int32_t code) {
        error = std::string(what) + " returned " + std::to_string(code);
        return false;
    }
    // Computes one more frame. The deadline is lent to the thread's variable just for the call, so
    // that another simulator on this thread does not inherit it.
    bool Call(std::string& error) {
        pd_terrors e{};
        tDeadline = deadline_;
        int32_t code =
            run_world(world_, nullptr, buffer_.data(), pd_long(buffer_.size()), StopAtDeadline, StopAtDeadline, &e);
        tDeadline = Clock::time_point::max();
        // A stop code counts as a spent budget only if the deadline has really passed; otherwise
        // it falls through to Fail below.
        if (code == 2101 && Clock::now() > deadline_) {
            error = "time budget";
            return false;
        }
        int32_t count;
        std::memcpy(&count, &buffer_[36], 4);
        // Ask codes (2001-2399 but 2101) come with a complete frame; everything else stops.
        bool ask = code > 2000 && code < 2400 && code != 2101 && code != 2135 && code != 2136;
        if (code != 0 && !ask) return Fail(error, "run_world", code);
        if (code != 0) ++asks_[code];
        // Stored only after the checks, so a failed call leaves the count, and with it SimTime, at
        // the last good frame.
        count_ = count;
        return true;
    }
    // The first frame lies in slot 0, later ones are read from slot 1. The pointer leads into
    // buffer_, so the next call may change what it shows.
    const double* Record() const {
        size_t index = count_ - 1 == 0 ? 0 : 1;
        return reinterpret_cast<const double*>(&buffer_[48 + index * described_.frameSize]);
    }

    const Scene& scene_;
    Described described_;
    int stepsPerCall_ = 1;
    void* world_ = nullptr;
    std::vector<uint8_t> buffer_;
    int32_t count_ = 0;
    std::map<int32_t, int> asks_;
    Clock::time_point deadline_ = Clock::time_point::max();
};

class Mujoco final : public Simulator {
public:
    // A failed load does not throw: the message is kept, data_ stays null, and Reset reports it.
    Mujoco(const Scene& s, Method m, const std::string& dir) : scene_(s) {
        char message[1000] = "";
        model_ = mj_loadXML((dir + "/" + s.mjcf).c_str(), nullptr, message, sizeof message);
        if (!model_) {
            loadError_ = "MuJoCo could not load " + s.mjcf + ": " + message;
            return;
        }
        // Step and integrator from the scene and method replace those of the model file.
        // KuttaMerson is matched with MuJoCo's RK4.
        model_->opt.timestep = s.h;
        model_->opt.integrator = m == Method::Euler ? mjINT_EULER : mjINT_RK4;
        controlLead_ = m == Method::Euler ? 0.0 : s.h / 2;
        data_ = mj_makeData(model_);
        // Anchored bodies are geoms of MuJoCo's world body.
        for (const BodyDef& b : s.bodies)
            ids_.push_back(b.anchored ? 0 : mj_name2id(model_, mjOBJ_BODY, b.mjName.c_str()));
    }
    ~Mujoco() override {
        if (data_) mj_deleteData(data_);
        if (model_) mj_deleteModel(model_);
    }

    bool Reset(std::string& error) override {
        if (!model_) {
            error = loadError_;
            return false;
        }
        // mj_name2id gives -1 for an unknown name, while 0 is the world body, which anchored
        // bodies use on purpose.
        for (int id : ids_)
            if (id < 0) {
                error = "a body of " + scene_.mjcf + " is missing";
                return false;
            }
        // The reset must come before the scene's own values, which it would otherwise wipe out.
        // Coordinates the scene does not list keep the model's defaults.
        mj_resetData(model_, data_);
        for (size_t i = 0; i < scene_.mjQpos.size() && int(i) < model_->nq; ++i) data_->qpos[i] = scene_.mjQpos[i];
        for (size_t i = 0; i < scene_.mjQvel.size() && int(i) < model_->nv; ++i) data_->qvel[i] = scene_.mjQvel[i];
        if (scene_.generatedMjcf) GeneratedVelocities();
        // Derives poses and velocities of the bodies from qpos and qvel, so that they fit the
        // initial state before any step.
        mj_forward(model_, data_);
        deadline_ = Clock::time_point::max();
        return true;
    }

    void SetBudget(double seconds) override {
        deadline_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    }
    double SimTime() const override { return data_ ? data_->time : 0.0; }

    bool Advance(int steps, std::string& error) override {
        for (int k = 0; k < steps; ++k) {
            // The clock is read every 16 steps to keep its cost out of the timing. As k = 0 is
            // included, a budget already spent fails before the first step.
            if (k % 16 == 0 && Clock::now() > deadline_) {
                error = "time budget";
                return false;
            }
            // RK4 holds the controls over the whole step: the servo's target is taken
            // at the step's middle, or the crank lags behind the drive.
            if (scene_.mjControl) scene_.mjControl(data_->time + controlLead_, data_->ctrl);
            mj_step(model_, data_);
        }
        for (int i = 0; i < model_->nq; ++i)
            if (!std::isfinite(data_->qpos[i])) {
                error = "MuJoCo diverged";
                return false;
            }
        return true;
    }

    void Measure(Sample& out) override {
        // Everything at the current state, as a step would start from it.
        if (scene_.mjControl) scene_.mjControl(data_->time, data_->ctrl);
        mj_forward(model_, data_);
        out.time = data_->time;
        out.bodies.resize(ids_.size());
        for (size_t i = 0; i < ids_.size(); ++i) {
            const int id = ids_[i];
            BodySample& b = out.bodies[i];
            // xipos and ximat are the centre of mass and the principal axes, as BodySample wants,
            // not the body's own frame.
            const mjtNum* p = data_->xipos + 3 * id;
            b.com = {p[0], p[1], p[2]};
            std::copy(data_->ximat + 9 * id, data_->ximat + 9 * id + 9, b.R);
            mjtNum v[6];
            // The last argument 0 asks for world axes; the angular part comes first in v.
            mj_objectVelocity(model_, data_, mjOBJ_BODY, id, v, 0);
            b.omega = {v[0], v[1], v[2]};
            b.vel = {v[3], v[4], v[5]};
        }
        // Equality rows come first; each connect is three rows of one point's gap.
        double drift = 0.0;
        for (int r = 0; r + 2 < data_->ne; r += 3) {
            const mjtNum* g = data_->efc_pos + r;
            drift = std::max(drift, std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]));
        }
        // Contact scenes report overlap. Scenes without joints and the two named models use the
        // constraint gaps from above; the others are measured from poses, as for the engine.
        out.drift = scene_.penetrationDrift ? Penetration(scene_, out.bodies)
                    : scene_.joints.empty() || scene_.mjcf == "fourbar.xml" || scene_.mjcf == "slidercrank.xml"
                        ? drift
                        : JointViolation(scene_, out.bodies);
        // Reads degree of freedom 0, so the driven joint has to be the first in the model.
        out.torque = model_->nu > 0 ? data_->qfrc_actuator[0] : 0.0;
    }

private:
    // The scene's initial velocities in the joint coordinates of a model MjcfOf wrote:
    // free bodies move as given (angular velocity in body axes, which are world axes at
    // t = 0), each joint at the rate between its bodies along its axis.
    void GeneratedVelocities() {
        // A negative index stands for the fixed world, which has no motion.
        auto spin = [&](int i) {
            if (i < 0) return Vec3{};
            const BodyDef& b = scene_.bodies[size_t(i)];
            return Vec3{b.spin.x, b.spin.y, b.spin.z + b.omega};
        };
        auto vel = [&](int i) { return i < 0 ? Vec3{} : scene_.bodies[size_t(i)].vel; };
        for (size_t i = 0; i < scene_.bodies.size(); ++i) {
            const BodyDef& b = scene_.bodies[i];
            if (b.anchored) continue;
            int id = ids_[i];
            int jnt = model_->body_jntadr[id];
            if (jnt < 0 || model_->jnt_type[jnt] != mjJNT_FREE) continue;
            // A free joint has six velocities, linear before angular.
            mjtNum* q = data_->qvel + model_->jnt_dofadr[jnt];
            Vec3 w = spin(int(i));
            const double v[6] = {b.vel.x, b.vel.y, b.vel.z, w.x, w.y, w.z};
            for (int k = 0; k < 6; ++k) q[k] = v[k];
        }
        for (size_t k = 0; k < scene_.joints.size(); ++k) {
            const JointDef& j = scene_.joints[k];
            char name[32];
            std::snprintf(name, sizeof name, "j%zu", k);
            const int id = mj_name2id(model_, mjOBJ_JOINT, name);
            if (id < 0) continue;
            Vec3 axis{j.axis == 0 ? 1.0 : 0.0, j.axis == 1 ? 1.0 : 0.0, j.axis == 2 ? 1.0 : 0.0};
            if (j.kind == JointKind::Motor) axis = {0, 0, 1};
            // The rate is that of b relative to a: spins of 3 and 1 about the joint's axis give 2.
            Vec3 d = j.kind == JointKind::Slider ? Sub(vel(j.b), vel(j.a)) : Sub(spin(j.b), spin(j.a));
            data_->qvel[model_->jnt_dofadr[id]] = d.x * axis.x + d.y * axis.y + d.z * axis.z;
        }
    }

    const Scene& scene_;
    mjModel* model_ = nullptr;
    mjData* data_ = nullptr;
    std::vector<int> ids_;
    std::string loadError_;
    double controlLead_ = 0.0;
    Clock::time_point deadline_ = Clock::time_point::max();
};

}  // namespace

// Carries each joint's point along with both of its bodies and takes the distance between the two
// places. A negative index is the world, where the point stays put.
double JointViolation(const Scene& s, const std::vector<BodySample>& bodies) {
    auto point = [&](int index, Vec3 at) {
        if (index < 0) return at;
        const BodyDef& def = s.bodies[size_t(index)];
        const BodySample& b = bodies[size_t(index)];
        return Add(b.com, Rotate(b.R, LocalPoint(def, at)));
    };
    double worst = 0.0;
    for (const JointDef& j : s.joints) {
        Vec3 gap = Sub(point(j.b, j.at), point(j.a, j.at));
        // A slider may move freely along its axis (turned with the body it runs on).
        if (j.kind == JointKind::Slider) {
            Vec3 axis{j.axis == 0 ? 1.0 : 0.0, j.axis == 1 ? 1.0 : 0.0, j.axis == 2 ? 1.0 : 0.0};
            // Adding pos cancels the subtraction in LocalPoint, which leaves the axis itself in
            // body coordinates; Rotate then turns it to the current pose.
            if (j.a >= 0) axis = Rotate(bodies[size_t(j.a)].R, LocalPoint(s.bodies[size_t(j.a)], Add(s.bodies[size_t(j.a)].pos, axis)));
            const double along = gap.x * axis.x + gap.y * axis.y + gap.z * axis.z;
            // Only the part across the axis counts: a gap of (0.3, 0.004, 0) along x leaves 0.004.
            gap = Sub(gap, Vec3{along * axis.x, along * axis.y, along * axis.z});
        }
        worst = std::max(worst, Norm(gap));
    }
    return worst;
}

double Penetration(const Scene& s, const std::vector<BodySample>& bodies) {
    // Measured against the box's inner faces, so that a sphere that went through a
    // wall counts with all the depth it went.
    double worst = 0.0;
    for (size_t i = 0; i < bodies.size(); ++i) {
        const BodyDef& sphere = s.bodies[i];
        if (sphere.shape != Shape::Sphere) continue;
        const Vec3 c = bodies[i].com;
        // Distance from the centre to the nearest of the floor and four walls, the walls lying
        // symmetrically about the origin. Radius 0.1 at 0.08 above the floor gives an overlap of
        // 0.02.
        const double clearance = std::min({c.z - s.boxFloor, s.boxInner - std::abs(c.x), s.boxInner - std::abs(c.y)});
        worst = std::max(worst, sphere.radius - clearance);
    }
    return worst;
}

double Energy(const Scene& s, const std::vector<BodySample>& bodies) {
    double e = 0.0;
    for (size_t i = 0; i < bodies.size(); ++i) {
        const BodyDef& d = s.bodies[i];
        if (d.anchored) continue;
        const BodySample& b = bodies[i];
        // The inertia is given about the principal axes, so the angular velocity is turned into
        // them first.
        Vec3 w = RotateBack(b.R, b.omega);
        e += 0.5 * d.mass * (b.vel.x * b.vel.x + b.vel.y * b.vel.y + b.vel.z * b.vel.z);
        e += 0.5 * (d.inertia.x * w.x * w.x + d.inertia.y * w.y * w.y + d.inertia.z * w.z * w.z);
        // Minus m g·r: mass 2 at height 1 under gravity -9.81 along z adds 19.62.
        e -= d.mass * (s.gravity.x * b.com.x + s.gravity.y * b.com.y + s.gravity.z * b.com.z);
        if (s.mutualG > 0.0)
            for (size_t j = 0; j < i; ++j)
                e -= s.mutualG * d.mass * s.bodies[j].mass / Norm(Sub(b.com, bodies[j].com));
    }
    return e;
}

std::unique_ptr<Simulator> MakeOurs(const Scene& s, Method m, int stepsPerCall) {
    return std::make_unique<Ours>(s, m, stepsPerCall);
}
// The file is sceneDir joined with the scene's mjcf name; the scene must outlive the result.
std::unique_ptr<Simulator> MakeMujoco(const Scene& s, Method m, const std::string& sceneDir) {
    return std::make_unique<Mujoco>(s, m, sceneDir);
}

}  // namespace bench
