/*
 * Finds where a point or a line meets a body's surface and builds a coordinate frame there. One
 * group of functions works on the six faces of a bounding box, the other on a shape's own faces,
 * given by their vertices. For a shape face, GetShapeFaceFrame supplies the normal and the
 * orientation with the origin left at zero; the surface and pick functions then place the origin
 * on the face and snap it. A zero normal marks a face without a plane, and both test for it before
 * projecting. The TMassBody methods at the end forward to these functions.
 */
#include "model/BodyFaces.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/CoordinateFrame.h"
#include "core/NumberFormat.h"
#include "core/Observable.h"
#include "core/TBoundingBox.h"
#include "core/Tags.h"
#include "model/InteractionServices.h"
#include "model/TWorld.h"

namespace {


// Faces 0, 3 and 4 lie on the box's maximum, 1, 2 and 5 on its minimum.
bool FaceOnMaximum(int face) { return face == 0 || face == 3 || face == 4; }

double FacePlane(const TBoundingBox& box, int face) {
    const int axis = AxisOfDirection(face);
    return FaceOnMaximum(face) ? box.Max()[axis] : box.Min()[axis];
}

bool IsBoxFace(int face) { return face >= 0 && face <= 5; }

// Scaled by its largest component first, so that neither tiny nor huge
// components lose the direction; a zero vector stays zero.
Vector3 Normalized(Vector3 v) {
    const double largest = std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
    if (!(largest > 0.0) || !std::isfinite(largest)) return Vector3();
    // The squares in Length could overflow or vanish without this: (0, 3e200, 4e200) becomes (0,
    // 0.75, 1) of length 1.25, and then (0, 0.6, 0.8). A vector with an infinite component has
    // already come out as zero.
    v *= 1.0 / largest;
    return v * (1.0 / v.Length());
}

// A frame at the origin whose z axis points along the unit vector n: a turn
// about z that brings the axis into the plane of n and z, then a tilt about
// the new x axis.
Orientation OrientationAlong(const Vector3& n) {
    const double xy[2] = {n.x, n.y};
    Orientation r(0.0, 0.0, VectorAngle2D(xy) - kHalfPi);
    // Rounding can leave n.z a little above 1, where acos would give NaN; hence the clamp.
    r.RotateAboutX(-std::acos(std::clamp(n.z, -1.0, 1.0)));
    return r;
}

// Vertices are numbered from 1 up to the face's vertex count.
Vector3 FaceVertex(TMassBody& body, int face, int vertex) {
    double v[3];
    body.GetFaceVertex(v, face, vertex);
    return Vector3(v);
}

}  // namespace

int FindBoxFace(const TBoundingBox& box, const double p[3], int mode, bool* below) {
    const double* lo = box.Min();
    const double* hi = box.Max();
    // Mode 0 picks the face by the point's offset from the box's centre as a share of each extent,
    // and leaves below unwritten. In a box from 0 to (2, 4, 10), the point (1.8, 3, 5) has the
    // shares 0.4, 0.25 and 0, so x wins and its positive side gives face 0.
    if (mode == 0) {
        double o[3], a[3];
        for (int k = 0; k < 3; ++k) {
            const double extent = hi[k] - lo[k];
            // A flat axis would divide by zero; its infinite share makes it win over axes with an
            // extent, on the positive side.
            o[k] = extent == 0.0 ? std::numeric_limits<double>::infinity() : (p[k] - (lo[k] + hi[k]) / 2) / extent;
            a[k] = std::fabs(o[k]);
        }
        int axis;
        // The largest share wins; on a tie z goes before y, and y before x.
        if (a[1] < a[0])
            axis = a[0] <= a[2] ? 2 : 0;
        else
            axis = a[2] < a[1] ? 1 : 2;
        const bool positive = o[axis] >= 0.0;
        switch (axis) {
            case 0:
                return positive ? 0 : 1;
            case 1:
                return positive ? 3 : 2;
            default:
                return positive ? 4 : 5;
        }
    }
    int best = kNoBoxFace;
    double bestDistance = std::numeric_limits<double>::infinity();
    // Other modes take the nearest face plane, measured along its axis even when the point lies
    // beside the face. The strict comparison lets the earlier face in this order win a tie, and a
    // point with no finite distance gets kNoBoxFace.
    for (int face : {4, 5, 0, 1, 3, 2}) {
        const int axis = AxisOfDirection(face);
        const double plane = FacePlane(box, face);
        const double distance = std::fabs(p[axis] - plane);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = face;
            if (below) *below = p[axis] < plane;
        }
    }
    return best;
}

int FrameOnBoxFace(const TBoundingBox& box, const double p[3], int mode, bool atAxis, CoordinateFrame& out) {
    out.SetIdentity();
    bool below = false;
    const int face = FindBoxFace(box, p, mode, &below);
    // Without a face the caller gets the identity frame.
    if (!IsBoxFace(face)) return face;
    double origin[3] = {0.0, 0.0, 0.0};
    if (!atAxis) std::copy(p, p + 3, origin);
    // Just the coordinate across the face is replaced. With the maximum x at 5, the point (4.2, 1,
    // 2) on face 0 gives (5, 1, 2), or (5, 0, 0) with atAxis.
    origin[AxisOfDirection(face)] = FacePlane(box, face);
    out.SetOrigin(origin);
    out.SetStandardOrientation(face);
    return face;
}

void GetBoxFaceFrame(const TBoundingBox& box, int face, CoordinateFrame& out, bool atCorner) {
    // Unlike FrameOnBoxFace, an invalid face leaves out untouched.
    if (!IsBoxFace(face)) return;
    const double* lo = box.Min();
    const double* hi = box.Max();
    // Corners chosen so that the face lies in the frame's positive quadrant.
    const double corners[6][3] = {
        {hi[0], hi[1], lo[2]}, {lo[0], lo[1], lo[2]}, {hi[0], lo[1], lo[2]},
        {lo[0], hi[1], lo[2]}, {hi[0], lo[1], hi[2]}, {lo[0], lo[1], lo[2]},
    };
    if (atCorner) {
        out.SetOrigin(corners[face]);
    } else {
        double origin[3] = {0.0, 0.0, 0.0};
        origin[AxisOfDirection(face)] = FacePlane(box, face);
        out.SetOrigin(origin);
    }
    // The opposite direction: the frame's z axis points into the box.
    out.SetStandardOrientation(face ^ 1);
}

void GetShapeFaceFrame(TMassBody& body, int face, double normal[3], CoordinateFrame& out) {
    Vector3 n;
    const int count = body.GetFaceVertexCount(face);
    if (count > 2) {
        Vector3 reference;
        bool haveReference = false;
        Vector3 previous = FaceVertex(body, face, 1);
        for (int i = 1; i < count; ++i) {
            const Vector3 next = FaceVertex(body, face, i + 1);
            const Vector3 edge = next - previous;
            previous = next;
            // The first edge with a length is the reference, and later edges are crossed with it
            // until one is not parallel, so repeated corners and corners along a straight side do
            // no harm. For (0,0,0), (1,0,0), (2,0,0), (2,1,0) the second edge gives zero and the
            // third gives (0, 0, 1).
            if (!haveReference) {
                haveReference = !edge.IsZero();
                reference = edge;
                continue;
            }
            n = reference.Cross(edge);
            if (!n.IsZero()) break;
        }
        // A face whose corners all lie on one line keeps the zero normal.
        n = Normalized(n);
    }
    n.Get(normal);
    out.SetIdentity();
    out.SetOrientation(OrientationAlong(n));
}

void SnapPointOnFace(const TWorldObject& body, double p[3], const double normal[3]) {
    SpaceManagerServices* space = FindSpaceManager(GetWorldOf(&body));
    if (!space) return;
    // Moving along an axis square to the normal keeps the point on the face. A normal of (0, 0, 1)
    // lets x and y snap; (0.6, 0.8, 0) lets z alone snap, since a change in x or y would leave the
    // plane.
    for (int k = 0; k < 3; ++k)
        if (normal[k] == 0.0) space->SnapValue(&p[k], true);
}

void GetShapeSurfaceFrame(TMassBody& body, CoordinateFrame& out, int face, const double p[3]) {
    double normal[3];
    CoordinateFrame frame;
    GetShapeFaceFrame(body, face, normal, frame);
    Vector3 q(p);
    const Vector3 n(normal);
    if (!n.IsZero()) {
        // Takes off the point's height above the plane through vertex 1. On a face without a
        // normal the point is used as given, without snapping.
        q -= (q - FaceVertex(body, face, 1)).Dot(n) * n;
        double snapped[3];
        q.Get(snapped);
        SnapPointOnFace(body, snapped, normal);
        q = Vector3(snapped);
    }
    out = frame;
    out.SetOrigin(q);
}

void PickShapeSurface(TMassBody& body, CoordinateFrame& out, int face, const double p1[3], const double p2[3]) {
    const CoordinateFrame& toBody = body.GetInverseWorldFrame();
    Vector3 a = toBody.TransformPoint(Vector3(p1));
    Vector3 b = toBody.TransformPoint(Vector3(p2));
    double normal[3];
    CoordinateFrame frame;
    GetShapeFaceFrame(body, face, normal, frame);
    Vector3 hit;
    if (!Vector3(normal).IsZero()) {
        // In the face's own frame the face plane is z = 0.
        CoordinateFrame onFace = frame;
        onFace.SetOrigin(FaceVertex(body, face, 1));
        const CoordinateFrame toFace = onFace.Inverse();
        a = toFace.TransformPoint(a);
        b = toFace.TransformPoint(b);
        const Vector3 d = b - a;
        // A line parallel to the face has no crossing, so its first point is dropped square onto
        // the plane.
        if (d.z == 0.0) {
            hit = Vector3(a.x, a.y, 0.0);
        } else {
            // The crossing may lie outside the stretch between the two points. Heights of 3 and -1
            // give d.z = -4 and s = -0.75, so the hit is a + 0.75 d.
            const double s = a.z / d.z;
            hit = Vector3(a.x - d.x * s, a.y - d.y * s, 0.0);
        }
        double snapped[3];
        // Snapping works along the body's axes, so the hit goes back from face to body coordinates
        // first.
        onFace.TransformPoint(hit).Get(snapped);
        SnapPointOnFace(body, snapped, normal);
        hit = Vector3(snapped);
    }
    out = frame;
    out.SetOrigin(hit);
}

// --- TMassBody: surface

int TMassBody::FindBoxFace(const double p[3], int mode, bool* below) const {
    TBoundingBox box;
    GetBoundingBox(box);
    // The leading :: is needed, as the member of the same name hides the free function.
    return ::FindBoxFace(box, p, mode, below);
}

int TMassBody::FrameOnBoxFace(const double p[3], int mode, bool atAxis, CoordinateFrame& out) const {
    TBoundingBox box;
    GetBoundingBox(box);
    return ::FrameOnBoxFace(box, p, mode, atAxis, out);
}

void TMassBody::GetBoxFaceFrame(int face, CoordinateFrame& out, bool atCorner) const {
    TBoundingBox box;
    GetBoundingBox(box);
    ::GetBoxFaceFrame(box, face, out, atCorner);
}

void TMassBody::GetFaceFrame(int face, double normal[3], CoordinateFrame& out) {
    GetShapeFaceFrame(*this, face, normal, out);
}

void TMassBody::GetSurfaceFrame(CoordinateFrame& out, int face, const double p[3]) {
    GetShapeSurfaceFrame(*this, out, face, p);
}

// Here p1 and p2 are world points, while GetSurfaceFrame takes p in the body's coordinates; both
// give the frame in the body's.
void TMassBody::PickSurface(CoordinateFrame& out, int face, const double p1[3], const double p2[3]) {
    PickShapeSurface(*this, out, face, p1, p2);
}
