#pragma once
// Geometric questions tools ask of a body's surface, in body coordinates:
// which face of its bounding box a point is nearest to, frames lying on those
// faces, the unit normal and frame of a face of its shape, the frame on a
// face nearest a point, and the frame where a ray meets a face.
//
// Box faces are numbered like the direction codes: 0 the +x face (max x), 1
// -x (min x), 2 -y (min y), 3 +y (max y), 4 +z (max z), 5 -z (min z). Shape
// faces are numbered from 1 as the body's shape geometry numbers them.
// TMassBody offers these as its own surface operations.

#include "model/TMassBody.h"

class CoordinateFrame;
class TBoundingBox;

// Face number for "no face": a point with no finite distance to any face.
inline constexpr int kNoBoxFace = 7;

// Mode 0: the face the point lies toward, seen from the centre with each
// axis scaled by the box's extent (an axis of zero extent wins: a flat box
// answers its top face); below is not written. Any other mode: the face
// whose plane is nearest (ties keep the first of +z, -z, +x, -x, +y, -y),
// with below set when the point lies on the lower side of that plane.
int FindBoxFace(const TBoundingBox& box, const double p[3], int mode, bool* below);
// A frame on the face FindBoxFace picks, its z axis along the face's outward
// direction: at the point (or on the axis through the centre with atAxis)
// moved onto the face plane. The frame stays the identity for kNoBoxFace.
int FrameOnBoxFace(const TBoundingBox& box, const double p[3], int mode, bool atAxis, CoordinateFrame& out);
// A frame on a face whose axes point into the box: at the face centre line
// (the plane's value on the face axis, 0 on the others) or at a corner of
// the face. Faces outside 0..5 leave out unchanged.
void GetBoxFaceFrame(const TBoundingBox& box, int face, CoordinateFrame& out, bool atCorner);

// The unit normal of a shape face (from its first non-collinear edges) and
// a frame at the origin whose z axis lies along it. A face of fewer than
// three corners or with all corners on one line has a zero normal.
void GetShapeFaceFrame(TMassBody& body, int face, double normal[3], CoordinateFrame& out);
// Snaps the coordinates of a point that lie in the face plane (normal
// component exactly 0) to the grid of the world's space manager, when there
// is one and its snapping is on.
void SnapPointOnFace(const TWorldObject& body, double p[3], const double normal[3]);
// The face frame moved to the point's projection onto the face plane.
void GetShapeSurfaceFrame(TMassBody& body, CoordinateFrame& out, int face, const double p[3]);
// The face frame moved to where the ray from p1 through p2 (world
// coordinates) meets the face plane; a ray parallel to the plane gives the
// foot of p1.
void PickShapeSurface(TMassBody& body, CoordinateFrame& out, int face, const double p1[3], const double p2[3]);
