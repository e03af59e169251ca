// The bench scenes, described once in plain terms and turned into our world
// description here; the equivalent MuJoCo models are the MJCF files in scenes/.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

enum class Shape { Link, Sphere, Wall };

struct BodyDef {
    Shape shape = Shape::Link;
    std::string mjName;        // the same body in the MJCF file
    double mass = 1.0;
    Vec3 inertia;              // principal moments about the centre of mass, body axes
    Vec3 pos;                  // centre of mass = reference point, world
    double angle = 0.0;        // rotation about world z
    Vec3 vel;                  // centre-of-mass velocity, world
    double omega = 0.0;        // rotation rate about z
    Vec3 spin;                 // angular velocity besides, body axes (= world at t = 0)
    double radius = 0.0;       // spheres
    Vec3 half;                 // walls: half extents
    bool anchored = false;
    double charDim = 0.1;
};

enum class JointKind { Revolute, Slider, Motor, Weld };

// A revolute joint turns about a world axis, a slider travels along one (as the bodies
// stand at t = 0; a motor turns about z).
struct JointDef {
    JointKind kind = JointKind::Revolute;
    int a = -1, b = 0;         // body indices, -1 = ground
    Vec3 at;                   // joint point in the world at t = 0
    std::string drive;         // motor: angle of b as a formula of time
    int axis = 2;              // 0 x, 1 y, 2 z
    double stiffness = 0.0;    // a spring-damper on the joint's freedom, at rest at t = 0
    double damping = 0.0;
};

enum class Analytic { None, Period, CrankTorque };

struct Scene {
    std::string key, title;
    std::string mjcf;                   // file under scenes/; empty: ours only
    bool generatedMjcf = false;         // the bench writes the file (MjcfOf) into its output folder
    std::vector<BodyDef> bodies;
    std::vector<JointDef> joints;
    Vec3 gravity;
    double mutualG = 0.0;               // > 0: the bodies attract one another instead
    double h = 1e-3;
    bool conservative = false;          // no drives, no friction: energy must stay
    double restPotential = 0.0;         // energy datum: E - restPotential is what the motion has
    bool contacts = false;
    bool penetrationDrift = false;      // the drift columns measure sphere-wall overlap
    double boxFloor = 0.0, boxInner = 0.0;   // the box's floor height and inner half width
    double friction = 0.0, restitution = 0.5;
    // MuJoCo initial state; empty: the model's own qpos0 / zero velocities.
    std::vector<double> mjQpos, mjQvel;
    // MuJoCo controls at time t (a servo standing in for our kinematic motor).
    std::function<void(double t, double* ctrl)> mjControl;
    Analytic analytic = Analytic::None;
    double period = 0.0;                // analytic small-swing period [s]
    std::function<double(double t)> crankTorque;   // analytic motor torque [N m]
    int periodBody = 0;                 // whose swing angle is timed
};

// Settings of our engine for one run.
struct RunSettings {
    int32_t integrator = 3;     // 0 Euler, 3 Kutta-Merson
    int32_t variable = 0;
    int32_t stepsPerFrame = 1;
    double tolerance = 1e-5;
};

// Our world description of a scene and where its values sit in a frame record.
struct Described {
    std::vector<uint8_t> bytes;
    size_t frameSize = 0;       // bytes
    int torqueIndex = -1;       // double index of the motor's torque output, -1 = none
};
Described Describe(const Scene& s, const RunSettings& r);

// The timed scenes, and the small-swing variants whose period is known.
std::vector<Scene> TimedScenes();
std::vector<Scene> PeriodScenes();
// Scenes run for their memory only: the n-link chain.
Scene LongChain(int n);

// The MJCF model of a scene whose bodies hang from the world as a tree of its joints
// (a body with no joint above it is free), posed as the scene starts: the file s.mjcf and
// the files it includes (MuJoCo's XML reader refuses bodies nested a hundred deep, so long
// chains continue in included files), as (name, text) pairs.
std::vector<std::pair<std::string, std::string>> MjcfOf(const Scene& s);

}  // namespace bench
