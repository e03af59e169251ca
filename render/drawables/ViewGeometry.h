#pragma once
// Geometry of drawing along a direction (vectors, symbols).

#include "core/CoordinateFrame.h"
#include "core/Vector3.h"

// Turns the frame so that its z axis points along the direction: first about
// z by the direction's plane angle less a quarter turn, then about the new x
// axis by minus the direction's angle from z. The origin is kept. A direction
// of no length makes the whole frame the identity.
void MakeRotationFromDirection(const Vector3& direction, CoordinateFrame& frame);
