#include <cmath>

#include "document/C3DDoc.h"
#include "examples/generator/ExampleParts.h"
#include "examples/generator/Examples.h"
#include "model/ConstraintTypeTable.h"
#include "model/TBoxBody.h"

namespace examples {

void BuildFourBar(C3DDoc& document) {
    // Ground 0.48, crank 0.16, coupler 0.56, rocker 0.4: the crank is the
    // shortest link and 0.16 + 0.56 < 0.48 + 0.4, so it turns all the way
    // round while the rocker swings. The ground link lies a little below the
    // origin, so that the whole linkage sits in the middle of a new window.
    constexpr double kCrank = 0.16, kCoupler = 0.56, kRocker = 0.4, kWidth = 0.03, kMass = 0.5;
    constexpr long kRevoluteAboutY = 2002;  // free to turn about y only
    TWorld& world = document.GetWorld();

    const Vector3 a(-0.24, 0, -0.15), d(0.24, 0, -0.15);
    const Vector3 b(a.x, 0, a.z + kCrank);  // crank straight up
    // The coupler and the rocker meet above the ground link.
    const double dx = d.x - b.x, dz = d.z - b.z, span = std::hypot(dx, dz);
    const double along = (kCoupler * kCoupler - kRocker * kRocker + span * span) / (2 * span);
    const double across = std::sqrt(kCoupler * kCoupler - along * along);
    const Vector3 c(b.x + (along * dx - across * dz) / span, 0, b.z + (along * dz + across * dx) / span);

    TBoxBody* crank = AddBar(world, "crank", a, b, kWidth, kMass);
    TBoxBody* coupler = AddBar(world, "coupler", b, c, kWidth, kMass);
    TBoxBody* rocker = AddBar(world, "rocker", d, c, kWidth, kMass);
    AddConstraint(world, "motor", constraint_codes::kMotorY, AddCoord(world, nullptr, a), AddCoord(world, crank, a));
    AddConstraint(world, "crank pin", kRevoluteAboutY, AddCoord(world, crank, b), AddCoord(world, coupler, b));
    AddConstraint(world, "rocker pin", kRevoluteAboutY, AddCoord(world, coupler, c), AddCoord(world, rocker, c));
    AddConstraint(world, "rocker pivot", kRevoluteAboutY, AddCoord(world, nullptr, d), AddCoord(world, rocker, d));
}

}  // namespace examples
