#include "render/drawables/ViewGeometry.h"

#include <cmath>

#include "core/NumberFormat.h"

void MakeRotationFromDirection(const Vector3& direction, CoordinateFrame& frame) {
    const double squared = direction.Dot(direction);
    if (!(squared > 0.0)) {
        frame.SetIdentity();
        return;
    }
    const double scale = 1.0 / std::sqrt(squared);
    const double planar[2] = {direction.x * scale, direction.y * scale};
    // The angle from z, which acos of the normalised z would give, taken
    // from both components: near the poles acos loses what little the z
    // component still carries.
    const double fromZ = std::atan2(std::hypot(planar[0], planar[1]), direction.z * scale);
    Orientation rotation(0.0, 0.0, VectorAngle2D(planar) - kHalfPi);
    rotation.RotateAboutX(-fromZ);
    frame.SetOrientation(rotation);
}
