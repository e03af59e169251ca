#pragma once
// The largest mechanism a constraint-keeping drag is meant for: seventeen
// four-bar loops in a chain (crank 0.1, coupler 0.35, rocker 0.3, ground
// pivots 0.4 apart on the x axis, revolutes about z, joined), each loop's
// rocker serving as the next loop's crank through a pin 0.1 from its pivot:
// 52 revolutes and 35 moving bodies (small spheres with their frames at the
// links' middles), the first crank standing at 90 degrees.

#include <vector>

class TBodyBase;
class TConstraint;
class TSphereBody;
class TWorld;

namespace four_bar_chain {

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kDegree = kPi / 180.0;
inline constexpr int kLoops = 17;
inline constexpr double kSpacing = 0.4, kCrank = 0.1, kCoupler = 0.35, kRocker = 0.3;

// The rocker's angle of a loop whose crank (about the pivot at `x`) stands at
// `crank`, on the branch with the coupler-rocker pin left of B to D.
double RockerAngle(double crank);

class FourBarChain {
public:
    // Built into the world (its classes registered).
    explicit FourBarChain(TWorld& world);

    // How far the last rocker is from the angle the chain's closed position
    // gives for the first crank's angle (radians).
    double LastRockerError() const;

    std::vector<TConstraint*> joints;
    std::vector<TBodyBase*> bodies;
    TSphereBody* first = nullptr;
    TSphereBody* last = nullptr;
};

}  // namespace four_bar_chain
