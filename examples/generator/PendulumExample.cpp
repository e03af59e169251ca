/*
 * Builds one bar whose upper end is pinned to the ground, starting at a tilt so that it swings.
 */
#include <cmath>
#include <numbers>

#include "document/C3DDoc.h"
#include "examples/generator/ExampleParts.h"
#include "examples/generator/Examples.h"
#include "model/TBoxBody.h"

namespace examples {

void BuildPendulum(C3DDoc& document) {
    constexpr double kLength = 0.6, kWidth = 0.04, kMass = 1.0;
    constexpr double kRelease = 10.0 * std::numbers::pi / 180.0;
    constexpr long kRevoluteAboutY = 2002;  // free to turn about y only
    TWorld& world = document.GetWorld();

    const Vector3 pivot(0, 0, 0.3);
    // The sine and cosine swap places because the angle is from the vertical: the end is near
    // (0.104, 0, -0.291).
    const Vector3 end(pivot.x + kLength * std::sin(kRelease), 0, pivot.z - kLength * std::cos(kRelease));
    TBoxBody* bar = AddBar(world, "pendulum", pivot, end, kWidth, kMass);
    AddConstraint(world, "pivot", kRevoluteAboutY, AddCoord(world, nullptr, pivot), AddCoord(world, bar, pivot));
}

}  // namespace examples
