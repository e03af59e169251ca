#pragma once
// What the dimension manager's tests share: a world with engine settings,
// bodies, coords and joints; frames from angles; the analytic four-bar
// linkage (ground pivots A (0, 0, 0) and D (0.4, 0, 0), crank 0.1, coupler
// 0.35, rocker 0.3, revolutes about z) with its bodies built in a world.

#include <memory>
#include <vector>

#include "core/CoordinateFrame.h"
#include "core/Vector3.h"
#include "model/TWorld.h"

class TConstraint;
class TCoord;
class TDimensionMgr;
class TEngineSettings;
class TSphereBody;

namespace dimension_test {

// Registers the classes of the interaction library and those below it.
void RegisterDimensionTestClasses();

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kDegree = kPi / 180.0;

CoordinateFrame Placed(double x, double y, double z, double a1 = 0, double a2 = 0, double a3 = 0);

class DimensionWorld {
public:
    // A world of its own, with engine settings at their defaults.
    DimensionWorld();
    // Adds to another world (a document's), with the engine settings it has
    // or makes.
    explicit DimensionWorld(TWorld& other);
    DimensionWorld(const DimensionWorld&) = delete;
    DimensionWorld& operator=(const DimensionWorld&) = delete;

    // A small sphere with its frame at `frame`.
    TSphereBody* AddBody(const CoordinateFrame& frame);
    // A coord at the world frame, on the body (null: the ground).
    TCoord* AddCoord(TSphereBody* body, const CoordinateFrame& frame);
    // A joint of the code from a to b, joined.
    TConstraint* AddJoint(long code, TCoord* a, TCoord* b);
    TDimensionMgr& Manager();

private:
    std::unique_ptr<TWorld> own_;

public:
    TWorld& world;
    TEngineSettings* settings = nullptr;
};

// The four-bar's closed positions for a crank angle (radians), on the branch
// where the coupler-rocker pin C lies to the left of the line from B to D
// (above the ground line).
struct FourBarPose {
    explicit FourBarPose(double crankAngle);
    Vector3 b;  // crank-coupler pin
    Vector3 c;  // coupler-rocker pin
    double crank;
    double coupler;  // direction of B to C
    double rocker;   // direction of D to C
};

inline const Vector3 kPivotA(0, 0, 0);
inline const Vector3 kPivotD(0.4, 0, 0);
inline constexpr double kCrank = 0.1;
inline constexpr double kCoupler = 0.35;
inline constexpr double kRocker = 0.3;

// The four-bar in a world: each link a body with its frame at the link's
// middle, x along the link, and a coord at each end; revolutes (2004) ground
// A to crank, crank to coupler, coupler to rocker, rocker to ground D.
class FourBar {
public:
    FourBar(DimensionWorld& world, double crankAngle, double couplerLength = kCoupler);

    // Turns the rocker about D by `angle`, opening the coupler-rocker pin.
    void TurnRocker(double angle);
    std::vector<TConstraint*> Joints() const { return {groundA, crankCoupler, couplerRocker, groundD}; }
    std::vector<TSphereBody*> Bodies() const { return {crank, coupler, rocker}; }
    // Builds the dimension manager's model of the linkage.
    void Build(TDimensionMgr& manager) const;

    // Where the world has them now.
    Vector3 PinC() const;  // the rocker's end at C
    double RockerAngle() const;
    double CrankAngle() const;

    TSphereBody* crank;
    TSphereBody* coupler;
    TSphereBody* rocker;
    TCoord* groundACoord;
    TCoord* crankA;
    TCoord* crankB;
    TCoord* couplerB;
    TCoord* couplerC;
    TCoord* rockerC;
    TCoord* rockerD;
    TCoord* groundDCoord;
    TConstraint* groundA;
    TConstraint* crankCoupler;
    TConstraint* couplerRocker;
    TConstraint* groundD;
};

// The residuals of the joint's relation between its coords, as the world has
// them now.
std::vector<double> JointResiduals(TConstraint* joint);
double LargestMagnitude(const std::vector<double>& values);

}  // namespace dimension_test
