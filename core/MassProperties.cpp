/*
 * Sums signed tetrahedra over a surface read through callbacks. TetraMassAccumulate walks the
 * faces twice: the first pass gathers the volume and the volume-weighted centroids, and the second
 * needs the finished centroid as the reference for the inertia. The callbacks must therefore
 * describe the same surface both times. At unit density a tetrahedron's volume is also its mass,
 * and its sign carries into the sums.
 */
#include "core/MassProperties.h"

#include <cmath>

// Swapping two corners flips the sign. A = (1,0,0), B = (0,1,0), C = (0,0,1) gives 1/6.
double TetraVolume(const Tetrahedron& t) {
    const Vector3& a = t.corner[1];
    const Vector3& b = t.corner[2];
    const Vector3& c = t.corner[3];
    return ((a.x * b.y - b.x * a.y) * c.z + (c.x * a.y - c.y * a.x) * b.z + (c.y * b.x - c.x * b.y) * a.z) *
           0.16666666666666666;
}

// The fourth corner, the origin, adds nothing to the sum but counts in the divisor.
void TetraCentroid(const Tetrahedron& t, Vector3& out) { out = (t.corner[1] + t.corner[2] + t.corner[3]) * 0.25; }

void TetraInertiaAtOrigin(const Tetrahedron& t, double diag[3], double prod[3]) {
    const double v = TetraVolume(t);
    const Vector3& a = t.corner[1];
    const Vector3& b = t.corner[2];
    const Vector3& c = t.corner[3];
    double s[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < 3; ++k) {
        // Pairs the axes as xy, yz, zx, the order of the products.
        const int m = (k + 1) % 3;
        // s[k] is the integral of coordinate k squared; a diagonal entry adds those of the two
        // other axes. The corners of TetraVolume's example give s = 1/60, diagonal 1/30 and
        // products -1/120.
        s[k] = v / 10.0 * (a[k] * a[k] + b[k] * b[k] + c[k] * c[k] + a[k] * b[k] + a[k] * c[k] + b[k] * c[k]);
        prod[k] = -v / 20.0 *
                  (2.0 * (a[k] * a[m] + b[k] * b[m] + c[k] * c[m]) + a[k] * b[m] + a[k] * c[m] + b[k] * a[m] +
                   b[k] * c[m] + c[k] * a[m] + c[k] * b[m]);
    }
    diag[0] = s[1] + s[2];
    diag[1] = s[2] + s[0];
    diag[2] = s[0] + s[1];
}

void TetraInertiaAbout(const Tetrahedron& t, const Vector3& ref, double diag[3], double prod[3]) {
    TetraInertiaAtOrigin(t, diag, prod);
    const double v = TetraVolume(t);
    Vector3 c;
    TetraCentroid(t, c);
    const Vector3 d = c - ref;  // centroid relative to ref
    // The parallel-axis rule starts from the centroid, so the move goes from the origin to the
    // centroid (minus the c terms), then on to ref (plus the d terms). The products below take the
    // opposite signs because they are stored as minus the integrals.
    diag[0] += -v * (c.y * c.y + c.z * c.z) + v * (d.y * d.y + d.z * d.z);
    diag[1] += -v * (c.x * c.x + c.z * c.z) + v * (d.x * d.x + d.z * d.z);
    diag[2] += -v * (c.x * c.x + c.y * c.y) + v * (d.x * d.x + d.y * d.y);
    prod[0] += v * (c.x * c.y - d.x * d.y);
    prod[1] += v * (c.y * c.z - d.y * d.z);
    prod[2] += v * (c.z * c.x - d.z * d.x);
}

void ScaleVector3(Vector3& out, double s, const Vector3& v) { out = v * s; }

namespace {

// Calls visit(tetrahedron) for every fan triangle of every face.
template <typename Visit>
void ForEachTetrahedron(void* context, int faceCount, MassFaceGetter getFace, MassVertexCountGetter getVertexCount,
                        MassVertexGetter getVertex, Visit visit) {
    Tetrahedron t;
    Vector3 scratch;
    for (int i = 0; i < faceCount; ++i) {
        const void* face = getFace(context, i);
        const int n = getVertexCount(context, face);
        if (n < 3) continue;
        t.corner[1] = *getVertex(scratch, context, face, 0);
        // Five vertices give the triangles (0,1,2), (0,2,3) and (0,3,4). Each vertex is copied
        // into t at once, since the next call may overwrite scratch.
        for (int j = 0; j + 2 < n; ++j) {
            t.corner[2] = *getVertex(scratch, context, face, j + 1);
            t.corner[3] = *getVertex(scratch, context, face, j + 2);
            visit(t);
        }
    }
}

bool IsFinite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

bool TetraMassAccumulate(void* context, int faceCount, MassFaceGetter getFace, MassVertexCountGetter getVertexCount,
                         MassVertexGetter getVertex, double* volume, Vector3* centroid, Vector3* inertiaDiag,
                         Vector3* inertiaProducts) {
    static const Vector3 kZero(0.0, 0.0, 0.0);
    *volume = 0.0;
    *centroid = kZero;
    *inertiaDiag = kZero;
    *inertiaProducts = kZero;

    ForEachTetrahedron(context, faceCount, getFace, getVertexCount, getVertex, [&](const Tetrahedron& t) {
        const double v = TetraVolume(t);
        Vector3 c;
        TetraCentroid(t, c);
        *volume += v;
        *centroid += c * v;
    });
    // A solid without volume has no centroid; dividing would hand NaN or
    // infinity on to bodies and the engine.
    if (*volume == 0.0 || !std::isfinite(*volume)) {
        if (!std::isfinite(*volume)) *volume = 0.0;
        *centroid = kZero;
        return false;
    }
    // With clockwise faces both the weighted sum and the volume are negative, so the quotient is
    // still the true centroid.
    ScaleVector3(*centroid, 1.0 / *volume, *centroid);

    const Vector3 ref = *centroid;
    ForEachTetrahedron(context, faceCount, getFace, getVertexCount, getVertex, [&](const Tetrahedron& t) {
        double diag[3], prod[3];
        TetraInertiaAbout(t, ref, diag, prod);
        *inertiaDiag += Vector3(diag);
        *inertiaProducts += Vector3(prod);
    });
    // A tiny volume can pass the test above and still overflow in 1 / volume. The volume keeps its
    // computed value on this path.
    if (!IsFinite(*centroid) || !IsFinite(*inertiaDiag) || !IsFinite(*inertiaProducts)) {
        *centroid = kZero;
        *inertiaDiag = kZero;
        *inertiaProducts = kZero;
        return false;
    }
    return true;
}
