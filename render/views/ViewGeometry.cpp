/*
 * Builds a frame's orientation from a direction's heading in the xy plane and its tilt away from
 * z.
 */
#include "render/views/ViewGeometry.h"

#include <algorithm>
#include <cmath>

#include "core/NumberFormat.h"

void MakeRotationFromDirection(const Vector3& direction, CoordinateFrame& frame) {
    const double squared = direction.Dot(direction);
    // The negated test also catches a NaN length, which gets the identity like the zero vector.
    if (!(squared > 0.0)) {
        frame.SetIdentity();
        return;
    }
    const double scale = 1.0 / std::sqrt(squared);
    const double planar[2] = {direction.x * scale, direction.y * scale};
    // Rounding may leave the normalised z a hair outside [-1, 1].
    const double z = std::clamp(direction.z * scale, -1.0, 1.0);
    Orientation rotation(0.0, 0.0, VectorAngle2D(planar) - kHalfPi);
    rotation.RotateAboutX(-std::acos(z));
    frame.SetOrientation(rotation);
}
