#include "examples/generator/ExampleParts.h"

#include <cmath>

#include "core/CoordinateFrame.h"
#include "core/FourCC.h"
#include "core/Orientation.h"
#include "core/TFormulaField.h"
#include "model/TBoxBody.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TWorld.h"

namespace examples {

namespace {
const FourCC kMassGivenAttribute(1018u);
}  // namespace

TBoxBody* AddBar(TWorld& world, const std::string& name, const Vector3& p, const Vector3& q, double width,
                 double mass) {
    auto* bar = new TBoxBody();
    world.AddChild(bar);
    bar->SetName(name);
    const double dx = q.x - p.x, dz = q.z - p.z;
    const double size[3] = {std::hypot(dx, dz), width, width};
    bar->SetDimensions(size);
    bar->SetBoolAttr(kMassGivenAttribute, true);
    bar->SetMass(TFormulaField(mass));
    // A turn by a about y takes the bar's x axis to (cos a, 0, -sin a).
    const double centre[3] = {(p.x + q.x) / 2, 0.0, (p.z + q.z) / 2};
    bar->SetWorldFrame(CoordinateFrame(Orientation(0, std::atan2(-dz, dx), 0), centre));
    return bar;
}

TCoord* AddCoord(TWorld& world, TBodyBase* body, const Vector3& at) {
    auto* coord = new TCoord();
    world.AddChild(coord);
    coord->SetBody(body, false);
    const double origin[3] = {at.x, at.y, at.z};
    coord->SetWorldFrame(CoordinateFrame(origin));
    return coord;
}

TConstraint* AddConstraint(TWorld& world, const std::string& name, long typeCode, TCoord* first, TCoord* second) {
    auto* constraint = new TConstraint(typeCode);
    world.AddChild(constraint);
    constraint->SetName(name);
    constraint->AddAttachment(first);
    constraint->AddAttachment(second);
    return constraint;
}

}  // namespace examples
