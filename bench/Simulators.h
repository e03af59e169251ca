// Our engine (through its C interface) and MuJoCo behind one small interface, so
// that timing and measuring treat both the same way.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Scenes.h"

namespace bench {

enum class Method { Euler, KuttaMerson };

// One body's motion: centre of mass, rotation (world from principal axes,
// row-major), centre-of-mass velocity and angular velocity, all in world axes.
struct BodySample {
    Vec3 com;
    double R[9];
    Vec3 vel, omega;
};

struct Sample {
    double time = 0.0;
    std::vector<BodySample> bodies;   // in the scene's body order
    double drift = 0.0;               // largest joint violation [m]; with contacts, deepest overlap
    double torque = 0.0;              // motor torque [N m], when the scene has one
};

class Simulator {
public:
    virtual ~Simulator() = default;
    // Back to the scene's initial state; false with a message when that fails.
    virtual bool Reset(std::string& error) = 0;
    // Advances by `steps` steps of the scene's h.
    virtual bool Advance(int steps, std::string& error) = 0;
    virtual void Measure(Sample& out) = 0;
    // From now on, Advance gives up with the error "time budget" once this many wall
    // seconds have passed (our engine is asked to stop through its progress callback).
    virtual void SetBudget(double seconds) = 0;
    // Simulated time reached since the last Reset.
    virtual double SimTime() const = 0;
    // Codes other than 0 that a run returned and went on after (ours only).
    virtual std::string Notes() const { return {}; }
};

// stepsPerCall: steps per engine call (our frames); the measuring runs use 1.
std::unique_ptr<Simulator> MakeOurs(const Scene& s, Method m, int stepsPerCall);
std::unique_ptr<Simulator> MakeMujoco(const Scene& s, Method m, const std::string& sceneDir);

// Largest joint violation of our bodies, from their poses and the scene's joints.
double JointViolation(const Scene& s, const std::vector<BodySample>& bodies);
// Deepest overlap of a sphere with a wall of the box [m].
double Penetration(const Scene& s, const std::vector<BodySample>& bodies);
// Kinetic plus gravitational energy.
double Energy(const Scene& s, const std::vector<BodySample>& bodies);

}  // namespace bench
