// Cutting faces into triangles: coverage, orientation and the corners that
// must not get lost.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "core/Orientation.h"
#include "render/drawables/EarClipping.h"

namespace ear_clipping_test_cpp {
namespace {

namespace {

// Cuts faces into triangles with ClipEars and judges the result by count, signed area and
// coverage, since the same face can be cut in several right ways. The helpers build faces, flat or
// turned in space, and measure the triangles. A triangle holds only indices into the corners of
// its face, so each measurement needs both. The later tests take faces on which plain ear cutting
// gets stuck.
constexpr double kPi = 3.14159265358979323846;

// The corners run counterclockwise when seen from the tip of the normal. The area signs below
// depend on this agreement.
struct Face {
    std::vector<Vector3> corners;
    Vector3 normal;
};

// A face in the xy plane, seen from +z.
Face Flat(std::vector<std::pair<double, double>> points) {
    Face face;
    for (const auto& [x, y] : points) face.corners.emplace_back(x, y, 0.0);
    face.normal = Vector3(0, 0, 1);
    return face;
}

// The same face turned into another plane.
Face Turned(const Face& face, const Orientation& rotation) {
    Face out;
    // Taken by value because RotateVector changes its argument in place.
    for (Vector3 p : face.corners) {
        rotation.RotateVector(p);
        out.corners.push_back(p);
    }
    out.normal = face.normal;
    // The normal has to turn with the corners, or the triangles would no longer be measured along
    // it.
    rotation.RotateVector(out.normal);
    return out;
}

// Signed area of a triangle along the face normal.
double Area(const Face& face, const FaceTriangle& t) {
    const Vector3& a = face.corners[static_cast<size_t>(t.a)];
    const Vector3& b = face.corners[static_cast<size_t>(t.b)];
    const Vector3& c = face.corners[static_cast<size_t>(t.c)];
    // Half the cross product of two edges, projected on the unit normal. It is positive for a
    // triangle that turns like the face: (0,0), (1,0), (1,1) gives 0.5, and the reverse order
    // -0.5.
    return 0.5 * (b - a).Cross(c - a).Dot(face.normal);
}

double TotalArea(const Face& face, const std::vector<FaceTriangle>& triangles) {
    double sum = 0.0;
    // The sum keeps the signs, so a triangle turned over lowers the total instead of hiding in it.
    for (const FaceTriangle& t : triangles) sum += Area(face, t);
    return sum;
}

// Whether the point (in the xy plane) lies strictly inside a triangle.
bool Covers(const Face& face, const FaceTriangle& t, double x, double y) {
    auto side = [&](int i, int j) {
        const Vector3& p = face.corners[static_cast<size_t>(i)];
        const Vector3& q = face.corners[static_cast<size_t>(j)];
        // Positive when the point lies to the left of the edge from i to j.
        return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x);
    };
    // A point on an edge is covered by neither of the triangles that share it.
    return side(t.a, t.b) > 0 && side(t.b, t.c) > 0 && side(t.c, t.a) > 0;
}

std::set<Vector3, bool (*)(const Vector3&, const Vector3&)> CornersUsed(const Face& face,
                                                                        const std::vector<FaceTriangle>& triangles) {
    // Orders corners by x, then y, then z, so corners at the same position count once even if
    // their indices differ.
    std::set<Vector3, bool (*)(const Vector3&, const Vector3&)> used([](const Vector3& a, const Vector3& b) {
        return a.x != b.x ? a.x < b.x : a.y != b.y ? a.y < b.y : a.z < b.z;
    });
    for (const FaceTriangle& t : triangles)
        for (int i : {t.a, t.b, t.c}) used.insert(face.corners[static_cast<size_t>(i)]);
    return used;
}

struct Case {
    std::string name;
    Face face;
    size_t triangles;
    double area;
};

TEST(EarClippingTest, FacesAreCoveredByTrianglesTurningLikeTheFace) {
    // A plain outline of n corners gives n - 2 triangles: the L has 6 corners, so 4, and an area
    // of 4 - 1 = 3. Repeated corners give no triangle of their own. The two squares list (1, 1)
    // twice and need 2 triangles each, 4 in all and not 8 - 2 = 6.
    std::vector<Case> cases = {
        {"square", Flat({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), 2, 1.0},
        {"quad with a repeated corner", Flat({{0, 0}, {1, 0}, {1, 0}, {0, 1}}), 1, 0.5},
        {"first corner repeated at the end", Flat({{0, 0}, {2, 0}, {0, 2}, {0, 0}}), 1, 2.0},
        {"L", Flat({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}), 4, 3.0},
        {"L turned into a slanted plane", Turned(Flat({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}),
                                                 Orientation(0.7, -1.1, 0.4)),
         4, 3.0},
        {"box side seen from -y", {{{1, -1, 1}, {-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}}, Vector3(0, -1, 0)}, 2, 4.0},
        {"two squares touching at a corner",
         Flat({{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}, {0, 1}}), 4, 2.0},
    };
    // The step of 19 makes this run for 5 and 24 corners only.
    for (int n = 5; n <= 24; n += 19) {
        std::vector<std::pair<double, double>> points;
        for (int i = 0; i < n; ++i) points.emplace_back(std::cos(2 * kPi * i / n), std::sin(2 * kPi * i / n));
        // The polygon consists of n triangles with two sides of length 1 and the angle 2 pi / n
        // between them. For n = 5 that is 2.5 * sin(72 degrees), about 2.378.
        const double area = 0.5 * n * std::sin(2 * kPi / n);
        cases.push_back({"convex " + std::to_string(n) + "-gon", Turned(Flat(points), Orientation(0.3, 0.2, 2.0)),
                         static_cast<size_t>(n - 2), area});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<FaceTriangle> triangles;
        ClipEars(c.face.corners, c.face.normal, triangles);
        EXPECT_EQ(triangles.size(), c.triangles);
        // Rules out slivers without area and triangles facing backwards, either of which could
        // slip through the total below.
        for (const FaceTriangle& t : triangles) EXPECT_GT(Area(c.face, t), 0.0);
        EXPECT_NEAR(TotalArea(c.face, triangles), c.area, 1e-12);
    }
}

TEST(EarClippingTest, TheLShapeLeavesItsNotchOpen) {
    const Face l = Flat({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}});
    std::vector<FaceTriangle> triangles;
    ClipEars(l.corners, l.normal, triangles);
    // (1.5, 1.5) is the middle of the unit square missing from the L; a cut across the inner
    // corner would cover it.
    for (const FaceTriangle& t : triangles) EXPECT_FALSE(Covers(l, t, 1.5, 1.5));
    // One point from the corner region and one from each arm. Exactly one covering triangle means
    // neither a gap nor an overlap there.
    for (const auto& [x, y] : {std::pair{0.3, 0.6}, {1.6, 0.3}, {0.6, 1.7}}) {
        int covering = 0;
        for (const FaceTriangle& t : triangles) covering += Covers(l, t, x, y) ? 1 : 0;
        EXPECT_EQ(covering, 1) << x << ", " << y;
    }
}

TEST(EarClippingTest, NoCornerIsLostWhereNoEarIsLeft) {
    // A face that touches itself keeps both of its lobes; every corner is
    // used.
    const Face touching = Flat({{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}, {0, 1}});
    std::vector<FaceTriangle> triangles;
    ClipEars(touching.corners, touching.normal, triangles);
    // Eight corners at seven positions, since (1, 1) is listed twice.
    EXPECT_EQ(CornersUsed(touching, triangles).size(), 7u);

    // A face that crosses itself has no ear after its first cut: what is
    // left is fanned, not dropped.
    const Face crossing = Flat({{0, 0}, {1, 1}, {1, 0}, {0, 1}});
    // The vector still holds the triangles of the previous face; the count below is right only if
    // ClipEars starts by emptying it.
    ClipEars(crossing.corners, crossing.normal, triangles);
    EXPECT_EQ(triangles.size(), 2u);
    EXPECT_EQ(CornersUsed(crossing, triangles).size(), 4u);

    // Listed the wrong way round no corner is an ear; the face still draws.
    const Face backwards = Flat({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {-1, 0.5}});
    ClipEars(backwards.corners, Vector3(0, 0, -1), triangles);
    // 5 corners still give 5 - 2 = 3 triangles although the normal points the wrong way.
    EXPECT_EQ(triangles.size(), 3u);
}

TEST(EarClippingTest, FewerThanThreeCornersGiveNothingAndThreeGiveThemselves) {
    // Starts with a leftover triangle, so an early return that forgot to clear the output would be
    // noticed.
    std::vector<FaceTriangle> triangles{{0, 1, 2}};
    ClipEars({Vector3(0, 0, 0), Vector3(1, 0, 0)}, Vector3(0, 0, 1), triangles);
    EXPECT_TRUE(triangles.empty());
    ClipEars({Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)}, Vector3(0, 0, 1), triangles);
    EXPECT_EQ(triangles, (std::vector<FaceTriangle>{{0, 1, 2}}));
}

}  // namespace

}  // namespace
}  // namespace ear_clipping_test_cpp
