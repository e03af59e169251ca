/*
 * Checks the mass integrator for closed polygon surfaces against values that can be worked out by
 * hand. A surface test builds a Surface, passes it to Compute, which feeds it to
 * TetraMassAccumulate through three callbacks, and compares the Result with closed forms. One test
 * calls the per-tetrahedron functions directly, so that a wrong piece can be told from a wrong
 * sum. The winding of the faces carries the sign: counter-clockwise seen from outside gives a
 * positive volume.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/MassProperties.h"

namespace mass_properties_test_cpp {
namespace {

namespace {

// A polygon surface read through the callbacks: faces index a vertex list.
struct Surface {
    std::vector<Vector3> vertices;
    std::vector<std::vector<int>> faces;

    // Turns only the winding: {0, 3, 2, 1} becomes {1, 2, 3, 0}. The vertices keep their places,
    // so the shape is the same and just the sign of its volume changes.
    void Reverse() {
        for (auto& f : faces) std::vector<int>(f.rbegin(), f.rend()).swap(f);
    }
    void Translate(const Vector3& d) {
        for (auto& v : vertices) v += d;
    }
};

// The face handle points into the faces vector, and the other two callbacks cast it back, so faces
// must not be resized while the sum runs.
const void* GetFace(void* context, int i) { return &static_cast<Surface*>(context)->faces[static_cast<size_t>(i)]; }
int GetVertexCount(void*, const void* face) {
    return static_cast<int>(static_cast<const std::vector<int>*>(face)->size());
}
// Looks up twice: j picks an index from the face, the index picks the vertex. In the first face of
// Box, j = 1 gives index 3 and so (0, b, 0). The result points to the caller's out and lives as
// long as that does.
const Vector3* GetVertex(Vector3& out, void* context, const void* face, int j) {
    const auto& indices = *static_cast<const std::vector<int>*>(face);
    out = static_cast<Surface*>(context)->vertices[static_cast<size_t>(indices[static_cast<size_t>(j)])];
    return &out;
}

struct Result {
    bool ok;
    double volume;
    Vector3 centroid, diag, prod;
};

Result Compute(Surface& s) {
    Result r{};
    // Filled with -7 so that a vector the call leaves unwritten cannot pass for the zeros that
    // several tests expect.
    r.centroid = r.diag = r.prod = Vector3(-7, -7, -7);
    r.ok = TetraMassAccumulate(&s, static_cast<int>(s.faces.size()), GetFace, GetVertexCount, GetVertex, &r.volume,
                               &r.centroid, &r.diag, &r.prod);
    return r;
}

// The box [0, a] x [0, b] x [0, c], each face a quad counter-clockwise seen
// from outside.
Surface Box(double a, double b, double c) {
    Surface s;
    s.vertices = {{0, 0, 0}, {a, 0, 0}, {a, b, 0}, {0, b, 0}, {0, 0, c}, {a, 0, c}, {a, b, c}, {0, b, c}};
    s.faces = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
    return s;
}

// The corner tetrahedron (0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0, 1).
Surface CornerTetrahedron() {
    Surface s;
    s.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    s.faces = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
    return s;
}

void ExpectNear(const Vector3& a, const Vector3& b, double tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

TEST(MassProperties, UnitCube) {
    Surface cube = Box(1, 1, 1);
    const Result r = Compute(cube);
    ASSERT_TRUE(r.ok);
    EXPECT_NEAR(r.volume, 1.0, 1e-15);
    ExpectNear(r.centroid, Vector3(0.5, 0.5, 0.5), 1e-15);
    ExpectNear(r.diag, Vector3(1.0 / 6, 1.0 / 6, 1.0 / 6), 1e-15);
    ExpectNear(r.prod, Vector3(0, 0, 0), 1e-15);
}

// About the origin Ixx would be 1/6 + 20.5^2 + 30.5^2, about 1350.67. Expecting 1/6 therefore
// shows that the inertia is taken about the centroid.
TEST(MassProperties, TranslationMovesOnlyTheCentroid) {
    Surface cube = Box(1, 1, 1);
    cube.Translate(Vector3(10, 20, 30));
    const Result r = Compute(cube);
    ASSERT_TRUE(r.ok);
    EXPECT_NEAR(r.volume, 1.0, 1e-12);
    ExpectNear(r.centroid, Vector3(10.5, 20.5, 30.5), 1e-12);
    ExpectNear(r.diag, Vector3(1.0 / 6, 1.0 / 6, 1.0 / 6), 1e-10);
    ExpectNear(r.prod, Vector3(0, 0, 0), 1e-10);
}

TEST(MassProperties, CuboidHasTheTextbookInertia) {
    // Ixx = V (b^2 + c^2) / 12 and so on, with V = a b c.
    Surface box = Box(1, 2, 3);
    box.Translate(Vector3(-4, 1, 2));
    const Result r = Compute(box);
    ASSERT_TRUE(r.ok);
    EXPECT_NEAR(r.volume, 6.0, 1e-13);
    ExpectNear(r.centroid, Vector3(-3.5, 2, 3.5), 1e-13);
    // With V = 6: 6 * (4 + 9) / 12 = 6.5, 6 * (1 + 9) / 12 = 5 and 6 * (1 + 4) / 12 = 2.5.
    ExpectNear(r.diag, Vector3(6.5, 5.0, 2.5), 1e-12);
    ExpectNear(r.prod, Vector3(0, 0, 0), 1e-12);
}

TEST(MassProperties, TetrahedronClosedForm) {
    // Over the corner tetrahedron: V = 1/6, integral of x^2 = 1/60, of xy = 1/120.
    // About the centroid (1/4, 1/4, 1/4): Ixx = 2/60 - V * 2/16 = 1/80 and
    // Pxy = -(1/120 - V/16) = 1/480.
    const double volume = 1.0 / 6, diag = 1.0 / 80, prod = 1.0 / 480;
    // The shifted pass must give the same inertia; only the centroid moves, to (-2.75, 7.25,
    // 2.25).
    for (const Vector3& shift : {Vector3(0, 0, 0), Vector3(-3, 7, 2)}) {
        Surface t = CornerTetrahedron();
        t.Translate(shift);
        const Result r = Compute(t);
        ASSERT_TRUE(r.ok);
        EXPECT_NEAR(r.volume, volume, 1e-14);
        ExpectNear(r.centroid, Vector3(0.25, 0.25, 0.25) + shift, 1e-13);
        ExpectNear(r.diag, Vector3(diag, diag, diag), 1e-13);
        ExpectNear(r.prod, Vector3(prod, prod, prod), 1e-13);
    }
}

TEST(MassProperties, SingleTetrahedronPieces) {
    Tetrahedron t;
    t.corner[0] = Vector3(99, 99, 99);  // never read: the origin is implied
    t.corner[1] = Vector3(1, 0, 0);
    t.corner[2] = Vector3(0, 1, 0);
    t.corner[3] = Vector3(0, 0, 1);
    EXPECT_NEAR(TetraVolume(t), 1.0 / 6, 1e-16);
    Vector3 c;
    TetraCentroid(t, c);
    EXPECT_EQ(c, Vector3(0.25, 0.25, 0.25));
    double diag[3], prod[3];
    TetraInertiaAtOrigin(t, diag, prod);
    for (int k = 0; k < 3; ++k) {
        // 2/60 is the integral of y^2 + z^2, 1/60 from each square. The products come back as
        // negated integrals, hence the minus sign below.
        EXPECT_NEAR(diag[k], 2.0 / 60, 1e-16);
        EXPECT_NEAR(prod[k], -1.0 / 120, 1e-16);
    }
    TetraInertiaAbout(t, Vector3(0, 0, 0), diag, prod);  // about the origin itself: unchanged
    EXPECT_NEAR(diag[0], 2.0 / 60, 1e-16);
    EXPECT_NEAR(prod[0], -1.0 / 120, 1e-16);

    std::swap(t.corner[2], t.corner[3]);  // clockwise: negative volume
    EXPECT_NEAR(TetraVolume(t), -1.0 / 6, 1e-16);

    Vector3 scaled;
    ScaleVector3(scaled, -2, Vector3(1, 2, 3));
    EXPECT_EQ(scaled, Vector3(-2, -4, -6));
}

// Volume and first moments both change sign, so their quotient, the centroid, stays where it was.
TEST(MassProperties, ReversedFacesNegateVolumeAndInertia) {
    Surface box = Box(1, 2, 3);
    const Result outward = Compute(box);
    box.Reverse();
    const Result inward = Compute(box);
    ASSERT_TRUE(inward.ok);
    EXPECT_NEAR(inward.volume, -outward.volume, 1e-13);
    ExpectNear(inward.centroid, outward.centroid, 1e-13);
    ExpectNear(inward.diag, -1.0 * outward.diag, 1e-12);

    // A box has zero products of inertia, and negating zero proves nothing; the tetrahedron's
    // products are 1/480.
    Surface t = CornerTetrahedron();
    const Result a = Compute(t);
    t.Reverse();
    const Result b = Compute(t);
    ExpectNear(b.prod, -1.0 * a.prod, 1e-14);
}

// The centroid is a quotient by the volume, so a zero volume has to be caught before dividing. For
// the flat square the two windings add 1/3 and -1/3, which cancel exactly.
TEST(MassProperties, ZeroVolumeFailsWithFiniteZeros) {
    Surface empty;
    Surface flat;  // a square seen from both sides encloses nothing
    flat.vertices = {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    flat.faces = {{0, 1, 2, 3}, {3, 2, 1, 0}};
    Surface degenerate;  // faces with fewer than three vertices add nothing
    degenerate.vertices = {{1, 2, 3}, {4, 5, 6}};
    degenerate.faces = {{0, 1}, {1}, {}};
    for (Surface* s : {&empty, &flat, &degenerate}) {
        const Result r = Compute(*s);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.volume, 0.0);
        EXPECT_EQ(r.centroid, Vector3(0, 0, 0));
        EXPECT_EQ(r.diag, Vector3(0, 0, 0));
        EXPECT_EQ(r.prod, Vector3(0, 0, 0));
    }
}

}  // namespace

}  // namespace
}  // namespace mass_properties_test_cpp
