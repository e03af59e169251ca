/*
 * Builds the bars, coords and constraints that the example documents are assembled from, and aims
 * the camera at the result. The Add functions put each new object into the world before setting it
 * up, and return it so that a builder can pass bars to AddCoord and coords to AddConstraint.
 * FrameBodies measures the bodies present when it runs, so it belongs after the builder.
 */
#include "examples/generator/ExampleParts.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/CoordinateFrame.h"
#include "core/FourCC.h"
#include "core/Orientation.h"
#include "core/TBoundingBox.h"
#include "core/TFormulaField.h"
#include "document/C3DDoc.h"
#include "model/TBoxBody.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TMassBody.h"
#include "model/TWorld.h"
#include "render/camera/TCameraBase.h"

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
    // The length is measured in x and z alone; a y in p or q is ignored, and the centre below gets
    // y 0.
    const double size[3] = {std::hypot(dx, dz), width, width};
    bar->SetDimensions(size);
    bar->SetBoolAttr(kMassGivenAttribute, true);
    bar->SetMass(TFormulaField(mass));
    // A turn by a about y takes the bar's x axis to (cos a, 0, -sin a).
    const double centre[3] = {(p.x + q.x) / 2, 0.0, (p.z + q.z) / 2};
    // For a bar straight up, dx = 0 and dz = 1 give atan2(-1, 0) = -90 degrees, which takes the x
    // axis to (0, 0, 1), from p towards q.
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

void FrameBodies(C3DDoc& document, double aspect) {
    TWorld& world = document.GetWorld();
    TCameraBase* camera = nullptr;
    world.ForEachOfKind(FourCC("CAMR"), [&](TWorldObject* object) {
        if (!camera) camera = dynamic_cast<TCameraBase*>(object);
    });
    if (!camera) return;
    // The bodies' corners along the camera's axes (x right, y up, z towards
    // the eye).
    const Orientation& turn = camera->GetWorldFrame().GetOrientation();
    Vector3 axes[3] = {Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)};
    for (Vector3& axis : axes) turn.RotateVector(axis);
    double low[3], high[3];
    for (int i = 0; i < 3; ++i) {
        // Starting inside out lets the first corner set both ends; with no body the range stays
        // inverted, and the test after the loop leaves the camera alone.
        low[i] = std::numeric_limits<double>::infinity();
        high[i] = -low[i];
    }
    world.ForEachOfKind(FourCC("Mass"), [&](TWorldObject* object) {
        auto* body = dynamic_cast<TMassBody*>(object);
        if (!body) return;
        TBoundingBox box;
        body->GetBoundingBox(box);
        for (int corner = 0; corner < 8; ++corner) {
            // The three bits of corner pick max or min for x, y and z: corner 5 (binary 101) is
            // max x, min y, max z.
            const Vector3 p = body->GetWorldFrame().TransformPoint(
                Vector3(corner & 4 ? box.Max()[0] : box.Min()[0], corner & 2 ? box.Max()[1] : box.Min()[1],
                        corner & 1 ? box.Max()[2] : box.Min()[2]));
            for (int i = 0; i < 3; ++i) {
                const double along = p.x * axes[i].x + p.y * axes[i].y + p.z * axes[i].z;
                low[i] = std::min(low[i], along);
                high[i] = std::max(high[i], along);
            }
        }
    });
    if (!(high[0] >= low[0])) return;
    // The picture's height takes in the bodies, a tenth to spare, where they
    // come nearest the eye.
    constexpr double kRoom = 1.1;
    // Width is turned into the height that would show it: 1 wide and 0.6 high at aspect 0.5 needs
    // max(0.6, 2) * 1.1 = 2.2.
    const double height = kRoom * std::max(high[1] - low[1], (high[0] - low[0]) / aspect);
    // The eye stands back from the nearest corner's depth, high[2], by half the height over the
    // tangent of half the angle.
    const double eye[3] = {0.5 * (low[0] + high[0]), 0.5 * (low[1] + high[1]),
                           high[2] + 0.5 * height / std::tan(0.5 * camera->GetDepthAngle())};
    // The eye is in camera axes so far; summing along those axes gives its world position.
    const Vector3 at = axes[0] * eye[0] + axes[1] * eye[1] + axes[2] * eye[2];
    const double origin[3] = {at.x, at.y, at.z};
    camera->SetWorldFrame(CoordinateFrame(turn, origin));
    camera->SetHomeToCurrent();
}

}  // namespace examples
