#pragma once
// Cuts a polygonal face into triangles for drawing: ear clipping in the
// coordinate plane the face is most nearly parallel to.
//
// The corners run counter-clockwise seen from the side `normal` points to.
// A corner equal to the one before it (the first compared with the last)
// adds nothing. A corner is cut off as an ear when it turns the right way
// and no other corner lies in its triangle; corners at the same place as
// the triangle's own (a face that touches itself) do not count. When a pass
// finds no ear left (a face that is not quite planar, or crosses itself),
// the remaining corners are fanned so that no part of the face goes missing.

#include <vector>

#include "core/Vector3.h"

struct FaceTriangle {
    // 0-based corner numbers, in the face's turning order.
    int a = 0;
    int b = 0;
    int c = 0;

    friend bool operator==(const FaceTriangle& x, const FaceTriangle& y) {
        return x.a == y.a && x.b == y.b && x.c == y.c;
    }
};

// Replaces `out` by the triangles of the face. A face of three corners is
// one triangle as it stands; fewer give none. Triangles without area are
// left out.
void ClipEars(const std::vector<Vector3>& corners, const Vector3& normal, std::vector<FaceTriangle>& out);
