#pragma once
// Pieces the example builders share: bars, coords and constraints placed in
// a world, in the x-z plane (z up, gravity down), turning about y.

#include <string>

#include "core/Vector3.h"

class TBoxBody;
class TBodyBase;
class C3DDoc;
class TConstraint;
class TCoord;
class TWorld;

namespace examples {

// A bar of square cross-section `width` from p to q (both in the x-z plane),
// its length along its own x axis, with the mass given.
TBoxBody* AddBar(TWorld& world, const std::string& name, const Vector3& p, const Vector3& q, double width,
                 double mass);
// A coord at the point with the world's axes, on the body (null: ground).
TCoord* AddCoord(TWorld& world, TBodyBase* body, const Vector3& at);
// A constraint of the type code between two coords.
TConstraint* AddConstraint(TWorld& world, const std::string& name, long typeCode, TCoord* first, TCoord* second);

// The width-to-height ratio of the 3D view in a document window of the size
// the program gives a new one (the narrowest picture a window opens with).
inline constexpr double kNewWindowViewAspect = 0.5;
// Moves the document's first camera, keeping its direction, so that its
// picture (of the aspect given) shows every body with a little room around,
// and makes that the camera's home view.
void FrameBodies(C3DDoc& document, double aspect);

}  // namespace examples
