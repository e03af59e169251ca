#pragma once
// Volume, centroid and inertia tensor of a closed triangulated solid for unit
// density, from its faces alone: every fan triangle of every face is joined to
// the coordinate origin into a signed tetrahedron, and the signed sums cancel
// outside the solid. Faces counter-clockwise seen from outside give positive
// volume; clockwise faces give negative volume and inertia.

#include "core/Vector3.h"

// corner[0] is the coordinate origin and is never read; corners 1..3 are the
// triangle's vertices A, B, C in order.
struct Tetrahedron {
    Vector3 corner[4];
};

// det[A, B, C] / 6.
double TetraVolume(const Tetrahedron& t);
// (A + B + C) / 4.
void TetraCentroid(const Tetrahedron& t, Vector3& out);
// Inertia diagonal (Ixx, Iyy, Izz) and products (Pxy, Pyz, Pzx), the products
// being the tensor's off-diagonal entries (minus the integrals of xy, yz, zx),
// about the origin.
void TetraInertiaAtOrigin(const Tetrahedron& t, double diag[3], double prod[3]);
// The same moved to ref by the parallel-axis rule.
void TetraInertiaAbout(const Tetrahedron& t, const Vector3& ref, double diag[3], double prod[3]);
void ScaleVector3(Vector3& out, double s, const Vector3& v);

// The surface is read through callbacks so that any mesh representation can
// be used without copying it: face i's handle, its vertex count, and vertex j
// written to out (the returned pointer is the vertex to use).
using MassFaceGetter = const void* (*)(void* context, int index);
using MassVertexCountGetter = int (*)(void* context, const void* face);
using MassVertexGetter = const Vector3* (*)(Vector3& out, void* context, const void* face, int index);

// Volume, centroid and the inertia about the centroid (in the vertex axes),
// for density 1. Faces with fewer than three vertices add nothing.
// Returns false, with the centroid and inertia zero, when the solid has no
// volume (no faces, degenerate faces) or the results are not finite; the
// caller must not use such a solid as a body.
bool TetraMassAccumulate(void* context, int faceCount, MassFaceGetter getFace, MassVertexCountGetter getVertexCount,
                         MassVertexGetter getVertex, double* volume, Vector3* centroid, Vector3* inertiaDiag,
                         Vector3* inertiaProducts);
