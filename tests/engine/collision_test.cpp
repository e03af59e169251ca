// Collision detection on its own: the pair rule, surfaces built from polygon faces,
// and contact points, normals and depths against distances worked out by hand.
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "../../engine/src/Collision.h"
#include "../../engine/src/ContactsStage.h"
#include "support/StreamWriter.h"

namespace pdeng::collision_test_cpp {
namespace {

// Box centred on the body origin, faces counter-clockwise seen from outside.
MeshDesc BoxMesh(double hx, double hy, double hz) {
    MeshDesc m;
    const double s[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                            {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    for (const auto& v : s) m.vertices.insert(m.vertices.end(), {v[0] * hx, v[1] * hy, v[2] * hz});
    m.faces = {{1, 4, 3, 2}, {5, 6, 7, 8}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 4, 8, 7}, {4, 1, 5, 8}};
    return m;
}

// An outline (counter-clockwise in x-y) extruded from z = 0 to z = h.
MeshDesc Prism(const std::vector<std::pair<double, double>>& outline, double h) {
    MeshDesc m;
    const int n = int(outline.size());
    for (auto [x, y] : outline) m.vertices.insert(m.vertices.end(), {x, y, 0.0});
    for (auto [x, y] : outline) m.vertices.insert(m.vertices.end(), {x, y, h});
    std::vector<int32_t> bottom, top;
    for (int i = n; i >= 1; --i) bottom.push_back(i);
    for (int i = 1; i <= n; ++i) top.push_back(n + i);
    m.faces = {bottom, top};
    for (int i = 1; i <= n; ++i) {
        int j = i % n + 1;
        m.faces.push_back({i, j, n + j, n + i});
    }
    return m;
}

// Cylinder about z laid out as the program writes it: rim points alternate top and
// bottom, then the two caps and the side strips.
MeshDesc Cylinder(double r, double h, int n) {
    MeshDesc m;
    for (int i = 0; i < n; ++i) {
        double t = i * 2.0 * M_PI / n;
        m.vertices.insert(m.vertices.end(), {r * std::cos(t), r * std::sin(t), h / 2});
        m.vertices.insert(m.vertices.end(), {r * std::cos(t), r * std::sin(t), -h / 2});
    }
    std::vector<int32_t> top, bottom;
    for (int i = 0; i < n; ++i) top.push_back(2 * i + 1);
    for (int i = n; i >= 1; --i) bottom.push_back(2 * i);
    m.faces = {top, bottom};
    for (int k = 1; k <= n - 1; ++k) m.faces.push_back({2 * k - 1, 2 * k, 2 * k + 2, 2 * k + 1});
    m.faces.push_back({2 * n - 1, 2 * n, 2, 1});
    return m;
}

CollisionBody Body(int32_t id, bool d = false, std::vector<int32_t> l = {}) {
    CollisionBody b;
    b.id = id;
    b.collideDefault = d;
    b.collideList = std::move(l);
    return b;
}
CollisionBody SphereBody(int32_t id, double r) { CollisionBody b = Body(id); b.sphereRadius = r; return b; }
CollisionBody MeshBody(int32_t id, MeshDesc m, bool anchored = false) {
    CollisionBody b = Body(id);
    b.mesh = std::move(m);
    b.anchored = anchored;
    return b;
}

BodyPose At(double x, double y, double z, const Mat3& r = Mat3{}) { return {Vec3{x, y, z}, r}; }

void ExpectVec(const Vec3& v, double x, double y, double z, double tol) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

// ---- the pair rule ----

TEST(CollisionRule, BothBodiesMustAgree) {
    struct Case { const char* what; bool dA; std::vector<int32_t> lA; bool dB; std::vector<int32_t> lB; bool collide; };
    const Case cases[] = {
        {"defaults: collide with nobody", true, {}, true, {}, false},
        {"both collide with everybody", false, {}, false, {}, true},
        {"B collides with nobody", false, {}, true, {}, false},
        {"B names A as its exception to nobody", false, {}, true, {1}, true},
        {"A excludes B", false, {2}, false, {}, false},
        {"each names the other", true, {2}, true, {1}, true},
        {"only A names B", true, {2}, true, {}, false},
        {"ids without a body are ignored", false, {999}, false, {998}, true},
        {"B excludes A although A names B", true, {2}, false, {1}, false},
    };
    for (const Case& c : cases) {
        CollisionBody a = Body(1, c.dA, c.lA), b = Body(2, c.dB, c.lB);
        EXPECT_EQ(RuleAllows(a, b), c.collide) << c.what;
        EXPECT_EQ(RuleAllows(b, a), c.collide) << c.what << " (reversed)";
    }
}

// ---- polygons and surfaces ----

double TriArea2D(const std::vector<Vec3>& p, const std::array<int, 3>& t) {
    const Vec3 &a = p[size_t(t[0])], &b = p[size_t(t[1])], &c = p[size_t(t[2])];
    return 0.5 * Norm(Cross(b - a, c - a));
}

bool InsidePolygonXY(const std::vector<Vec3>& poly, double x, double y) {
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Vec3 &a = poly[i], &b = poly[j];
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}

TEST(CollisionGeometry, EarClippingCoversNonConvexOutlinesExactly) {
    struct Case { const char* what; std::vector<Vec3> poly; double area; size_t triangles; };
    std::vector<Vec3> ell = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}};
    std::vector<Vec3> ellCw(ell.rbegin(), ell.rend());
    // A comb: three teeth of width 1 and height 2 on a base 5 x 1.
    std::vector<Vec3> comb = {{0, 0, 0}, {5, 0, 0}, {5, 3, 0}, {4, 3, 0}, {4, 1, 0}, {3, 1, 0},
                              {3, 3, 0}, {2, 3, 0}, {2, 1, 0}, {1, 1, 0}, {1, 3, 0}, {0, 3, 0}};
    std::vector<Vec3> withRepeats = {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 0, 0}};
    const Case cases[] = {
        {"unit square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 1.0, 2},
        {"L outline", ell, 3.0, 4},
        {"L outline clockwise", ellCw, 3.0, 4},
        {"comb", comb, 11.0, 10},
        {"repeated and collinear corners (five distinct)", withRepeats, 4.0, 3},
    };
    for (const Case& c : cases) {
        auto tris = TriangulatePolygon(c.poly);
        EXPECT_EQ(tris.size(), c.triangles) << c.what;
        double area = 0.0;
        for (const auto& t : tris) {
            area += TriArea2D(c.poly, t);
            const Vec3 &a = c.poly[size_t(t[0])], &b = c.poly[size_t(t[1])], &d = c.poly[size_t(t[2])];
            // Every triangle lies inside the outline, never across a notch.
            EXPECT_TRUE(InsidePolygonXY(c.poly, (a.x + b.x + d.x) / 3, (a.y + b.y + d.y) / 3)) << c.what;
        }
        EXPECT_NEAR(area, c.area, 1e-12) << c.what;
    }
}

// Star-shaped outlines with random radii (many reflex corners), fixed seed.
TEST(CollisionGeometry, EarClippingRandomStars) {
    uint32_t seed = 12345;
    auto next = [&]() { seed = seed * 1664525u + 1013904223u; return double(seed >> 8) / double(1u << 24); };
    for (int trial = 0; trial < 200; ++trial) {
        int n = 5 + trial % 40;
        std::vector<Vec3> poly;
        for (int i = 0; i < n; ++i) {
            double t = 2 * M_PI * i / n, r = 0.2 + next();
            poly.push_back({r * std::cos(t), r * std::sin(t), 0});
        }
        double area = 0.0;
        for (size_t i = 0; i < poly.size(); ++i) {
            const Vec3 &p = poly[i], &q = poly[(i + 1) % poly.size()];
            area += 0.5 * (p.x * q.y - q.x * p.y);
        }
        auto tris = TriangulatePolygon(poly);
        EXPECT_EQ(tris.size(), size_t(n - 2)) << trial;
        double sum = 0.0;
        for (const auto& t : tris) {
            sum += TriArea2D(poly, t);
            const Vec3 &a = poly[size_t(t[0])], &b = poly[size_t(t[1])], &c = poly[size_t(t[2])];
            EXPECT_TRUE(InsidePolygonXY(poly, (a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3)) << trial;
        }
        EXPECT_NEAR(sum, area, 1e-12) << trial;
    }
}

TEST(CollisionGeometry, TiltedAndFlatPolygons) {
    // The L outline stood up in the y-z plane and turned about x.
    std::vector<Vec3> tilted;
    Mat3 r = RotX(0.7);
    for (auto [u, v] : std::vector<std::pair<double, double>>{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}})
        tilted.push_back(r * Vec3{3.0, u, v});
    auto tris = TriangulatePolygon(tilted);
    double area = 0.0;
    for (const auto& t : tris) area += TriArea2D(tilted, t);
    EXPECT_EQ(tris.size(), 4u);
    EXPECT_NEAR(area, 3.0, 1e-12);
    // Collinear corners have no area.
    EXPECT_TRUE(TriangulatePolygon({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}).empty());
    EXPECT_TRUE(TriangulatePolygon({{0, 0, 0}, {1, 1, 1}}).empty());
}

TEST(CollisionGeometry, SurfacesClosedOpenConvex) {
    ShapeMesh box = BuildShapeMesh(BoxMesh(1, 2, 3));
    EXPECT_TRUE(box.Closed());
    EXPECT_TRUE(box.convex);
    EXPECT_EQ(box.vertices.size(), 8u);
    EXPECT_EQ(box.triangles.size(), 12u);

    ShapeMesh ell = BuildShapeMesh(Prism({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 1.0));
    EXPECT_TRUE(ell.Closed());
    EXPECT_FALSE(ell.convex);
    EXPECT_EQ(ell.triangles.size(), 4u + 4u + 12u);

    ShapeMesh cyl = BuildShapeMesh(Cylinder(0.5, 1.0, 16));
    EXPECT_TRUE(cyl.Closed());
    EXPECT_TRUE(cyl.convex);

    MeshDesc lidless = BoxMesh(1, 1, 1);
    lidless.faces.erase(lidless.faces.begin() + 1);
    ShapeMesh open = BuildShapeMesh(lidless);
    EXPECT_EQ(open.openEdges, 4);
    EXPECT_FALSE(open.Closed());

    // Imported triangles, each with its own three points: welded into one closed cube.
    MeshDesc soup;
    MeshDesc cube = BoxMesh(1, 1, 1);
    int32_t next = 1;
    for (const auto& f : cube.faces) {
        for (auto tri : {std::array<int32_t, 3>{f[0], f[1], f[2]}, std::array<int32_t, 3>{f[0], f[2], f[3]}}) {
            std::vector<int32_t> face;
            for (int32_t v : tri) {
                for (int k = 0; k < 3; ++k) soup.vertices.push_back(cube.vertices[size_t(3 * (v - 1) + k)]);
                face.push_back(next++);
            }
            soup.faces.push_back(face);
        }
    }
    ShapeMesh welded = BuildShapeMesh(soup);
    EXPECT_EQ(welded.vertices.size(), 8u);
    EXPECT_TRUE(welded.Closed());
    EXPECT_TRUE(welded.convex);

    MeshDesc broken = BoxMesh(1, 1, 1);
    broken.faces[0][2] = 9;  // no such vertex
    ShapeMesh bad = BuildShapeMesh(broken);
    EXPECT_EQ(bad.badFaces, 1);
    EXPECT_FALSE(bad.Closed());
}

double OutlineArea(const std::vector<Vec3>& ring) {
    double a = 0.0;
    for (size_t i = 0; i < ring.size(); ++i) {
        const Vec3 &p = ring[i], &q = ring[(i + 1) % ring.size()];
        a += p.x * q.y - q.x * p.y;
    }
    return std::fabs(a) / 2;
}

TEST(CollisionGeometry, ExtrudedOutlinesSplitIntoConvexPrisms) {
    struct Case { const char* what; std::vector<std::pair<double, double>> outline; double area; size_t maxPieces; };
    const Case cases[] = {
        {"L", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 3.0, 2},
        {"comb", {{0, 0}, {5, 0}, {5, 3}, {4, 3}, {4, 1}, {3, 1}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}}, 11.0, 7},
        {"arrowhead", {{0, 0}, {2, 1}, {0, 2}, {0.5, 1}}, 1.5, 2},
    };
    for (const Case& c : cases) {
        auto pieces = PrismPieces(Prism(c.outline, 0.5));
        ASSERT_FALSE(pieces.empty()) << c.what;
        EXPECT_LE(pieces.size(), c.maxPieces) << c.what;
        double area = 0.0;
        for (const auto& piece : pieces) {
            size_t k = piece.size() / 2;
            std::vector<Vec3> bottom(piece.begin(), piece.begin() + std::ptrdiff_t(k));
            area += OutlineArea(bottom);
            for (size_t i = 0; i < k; ++i) {
                EXPECT_NEAR(piece[i].z, 0.0, 1e-12);
                ExpectVec(piece[k + i], piece[i].x, piece[i].y, 0.5, 1e-12);  // the same corner on the other cap
                // Convex: every corner turns the same way.
                const Vec3 &a = bottom[(i + k - 1) % k], &b = bottom[i], &d = bottom[(i + 1) % k];
                double turn = Cross(b - a, d - b).z, first = Cross(bottom[0] - bottom[k - 1], bottom[1] - bottom[0]).z;
                EXPECT_GE(turn * first, -1e-12) << c.what;
            }
        }
        EXPECT_NEAR(area, c.area, 1e-12) << c.what;
    }
    // Not prisms: a box with one top corner raised, a lidless box.
    MeshDesc raised = BoxMesh(1, 1, 1);
    raised.vertices[3 * 6 + 2] = 1.5;
    EXPECT_TRUE(PrismPieces(raised).empty());
    MeshDesc lidless = Prism({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 1.0);
    lidless.faces.erase(lidless.faces.begin() + 1);
    EXPECT_TRUE(PrismPieces(lidless).empty());
}

// ---- contacts ----

TEST(CollisionContacts, BoxOnBoxGivesFourCornerPoints) {
    CollisionSetup s;
    s.bodies = {MeshBody(10, BoxMesh(1, 1, 0.5), true), MeshBody(20, BoxMesh(0.25, 0.25, 0.25))};
    for (double turn : {0.0, M_PI / 4}) {
        CollisionWorld w(s);
        ASSERT_TRUE(w.conditions().empty());
        w.Update({At(0, 0, 0), At(0.1, -0.2, 0.5 + 0.25 - 0.001, RotZ(turn))});
        const auto& cs = w.contacts();
        ASSERT_EQ(cs.size(), 4u) << turn;
        std::vector<std::pair<double, double>> got;
        for (const Contact& c : cs) {
            EXPECT_EQ(c.a, 0);
            EXPECT_EQ(c.b, 1);
            ExpectVec(c.normal, 0, 0, -1, 1e-9);  // the upper box pushes the floor down
            EXPECT_NEAR(c.gap, -0.001, 1e-9);
            EXPECT_NEAR(c.pointA.z, 0.5, 1e-9);
            EXPECT_NEAR(c.pointB.z, 0.499, 1e-9);
            got.push_back({c.pointB.x, c.pointB.y});
        }
        // The four bottom corners of the upper box.
        Mat3 r = RotZ(turn);
        for (double sx : {-0.25, 0.25})
            for (double sy : {-0.25, 0.25}) {
                Vec3 corner = r * Vec3{sx, sy, 0} + Vec3{0.1, -0.2, 0};
                bool found = std::any_of(got.begin(), got.end(), [&](auto p) {
                    return std::hypot(p.first - corner.x, p.second - corner.y) < 1e-9;
                });
                EXPECT_TRUE(found) << "corner " << corner.x << ", " << corner.y;
            }
        // Points persist from one update to the next.
        w.Update({At(0, 0, 0), At(0.1, -0.2, 0.5 + 0.25 - 0.001, RotZ(turn))});
        ASSERT_EQ(w.contacts().size(), 4u);
        EXPECT_GT(w.contacts()[0].age, 0);
        w.Forget();
        EXPECT_TRUE(w.contacts().empty());
    }
}

TEST(CollisionContacts, SphereAgainstBoxFaceEdgeAndCorner) {
    struct Case { const char* what; Vec3 centre; double gap; Vec3 normal; };
    const double r2 = std::sqrt(0.5), r3 = std::sqrt(1.0 / 3.0);
    const Case cases[] = {
        {"face", {0.3, 0.2, 0.55}, -0.05, {0, 0, 1}},
        {"edge", {1.05, 0.0, 0.55}, std::sqrt(2 * 0.05 * 0.05) - 0.1, {r2, 0, r2}},
        {"corner", {1.04, 1.04, 0.54}, std::sqrt(3 * 0.04 * 0.04) - 0.1, {r3, r3, r3}},
        {"side face", {-1.08, 0.5, 0.0}, -0.02, {-1, 0, 0}},
    };
    CollisionSetup s;
    s.bodies = {SphereBody(1, 0.1), MeshBody(2, BoxMesh(1, 1, 0.5), true)};
    for (const Case& c : cases) {
        CollisionWorld w(s);
        w.Update({At(c.centre.x, c.centre.y, c.centre.z), At(0, 0, 0)});
        ASSERT_EQ(w.contacts().size(), 1u) << c.what;
        const Contact& k = w.contacts()[0];
        EXPECT_EQ(k.a, 0);
        EXPECT_NEAR(k.gap, c.gap, 1e-6) << c.what;
        ExpectVec(k.normal, c.normal.x, c.normal.y, c.normal.z, 1e-6);
        // The point on the sphere lies one radius from its centre against the normal.
        Vec3 onSphere = c.centre - 0.1 * c.normal;
        ExpectVec(k.pointA, onSphere.x, onSphere.y, onSphere.z, 1e-6);
        ExpectVec(k.localA, -0.1 * c.normal.x, -0.1 * c.normal.y, -0.1 * c.normal.z, 1e-6);
    }
    CollisionWorld w(s);
    w.Update({At(0, 0, 0.5 + 0.3), At(0, 0, 0)});
    EXPECT_TRUE(w.contacts().empty());
}

// The same box listed first, turned a quarter about z and moved: the contact still
// names the sphere's body first and pushes it out of the box, also when its centre is
// already inside.
TEST(CollisionContacts, SphereAgainstATurnedBoxListedFirst) {
    struct Case { const char* what; Vec3 centre; double gap; Vec3 normal; };
    const double r2 = std::sqrt(0.5);
    const Vec3 at{2.0, -1.0, 0.0};
    // Turned a quarter about z, the box's x half width (1) lies along world y and its y
    // half width (0.5) along world x.
    const Case cases[] = {
        {"top face", {2.2, -0.7, 0.55}, -0.05, {0, 0, 1}},
        {"long side", {2.0, 0.05, 0.0}, -0.05, {0, 1, 0}},
        {"short side", {2.58, -1.0, 0.1}, -0.02, {1, 0, 0}},
        {"edge", {2.55, 0.05, 0.2}, std::sqrt(2 * 0.05 * 0.05) - 0.1, {r2, r2, 0}},
        {"centre inside", {2.0, -1.0, 0.45}, -0.15, {0, 0, 1}},
    };
    CollisionSetup s;
    s.bodies = {MeshBody(2, BoxMesh(1, 0.5, 0.5), true), SphereBody(7, 0.1)};
    for (const Case& c : cases) {
        CollisionWorld w(s);
        w.Update({At(at.x, at.y, at.z, RotZ(M_PI / 2)), At(c.centre.x, c.centre.y, c.centre.z)});
        ASSERT_EQ(w.contacts().size(), 1u) << c.what;
        const Contact& k = w.contacts()[0];
        EXPECT_EQ(k.a, 0) << c.what;
        EXPECT_EQ(k.b, 1) << c.what;
        EXPECT_NEAR(k.gap, c.gap, 1e-9) << c.what;
        // The push of b (the sphere) on a (the box) points into the box.
        ExpectVec(k.normal, -c.normal.x, -c.normal.y, -c.normal.z, 1e-9);
        Vec3 onSphere = c.centre - 0.1 * c.normal;
        ExpectVec(k.pointB, onSphere.x, onSphere.y, onSphere.z, 1e-9);
        ExpectVec(k.pointA, onSphere.x - c.gap * c.normal.x, onSphere.y - c.gap * c.normal.y,
                  onSphere.z - c.gap * c.normal.z, 1e-9);
    }
}

TEST(CollisionContacts, SpheresTouchAlongTheLineOfCentres) {
    CollisionSetup s;
    s.bodies = {SphereBody(1, 0.3), SphereBody(2, 0.2)};
    CollisionWorld w(s);
    w.Update({At(0, 0, 0), At(0.3, 0.0, 0.3)});  // centres sqrt(0.18) apart
    ASSERT_EQ(w.contacts().size(), 1u);
    const Contact& c = w.contacts()[0];
    EXPECT_NEAR(c.gap, std::sqrt(0.18) - 0.5, 1e-9);
    ExpectVec(c.normal, -std::sqrt(0.5), 0, -std::sqrt(0.5), 1e-9);
}

TEST(CollisionContacts, NonConvexBodyIsNotItsHull) {
    CollisionSetup s;
    s.bodies = {SphereBody(1, 0.2), MeshBody(2, Prism({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 1.0), true)};
    CollisionWorld w(s);
    ASSERT_TRUE(w.HasGeometry(1));
    // Inside the notch, well clear of the L.
    w.Update({At(1.5, 1.5, 0.5), At(0, 0, 0)});
    EXPECT_TRUE(w.contacts().empty());
    // Pressed 0.05 into the inner face y = 1 of the lower arm.
    w.Update({At(1.5, 1.15, 0.5), At(0, 0, 0)});
    ASSERT_FALSE(w.contacts().empty());
    double deepest = 0.0;
    for (const Contact& c : w.contacts()) {
        EXPECT_EQ(c.a, 0);
        if (c.gap < deepest) {
            deepest = c.gap;
            ExpectVec(c.normal, 0, 1, 0, 1e-6);
        }
    }
    EXPECT_NEAR(deepest, -0.05, 1e-6);
}

TEST(CollisionContacts, ExtrudedLLiesFlatOnAllItsCorners) {
    CollisionSetup s;
    s.bodies = {MeshBody(1, BoxMesh(3, 3, 0.5), true),
                MeshBody(2, Prism({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 1.0))};
    CollisionWorld w(s);
    w.Update({At(0, 0, 0), At(-1, -1, 0.5 - 0.001)});
    ASSERT_FALSE(w.contacts().empty());
    for (const Contact& c : w.contacts()) {
        ExpectVec(c.normal, 0, 0, -1, 1e-9);
        EXPECT_NEAR(c.gap, -0.001, 1e-9);
    }
    for (const auto& corner : std::vector<std::pair<double, double>>{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}) {
        const double x = corner.first, y = corner.second;
        bool found = std::any_of(w.contacts().begin(), w.contacts().end(), [&](const Contact& c) {
            return std::hypot(c.localB.x - x, c.localB.y - y) < 1e-9 && std::fabs(c.localB.z) < 1e-9;
        });
        EXPECT_TRUE(found) << "outline corner " << x << ", " << y;
    }
}

TEST(CollisionContacts, CylinderStandsOnItsCap) {
    CollisionSetup s;
    s.bodies = {MeshBody(1, BoxMesh(2, 2, 0.5), true), MeshBody(2, Cylinder(0.5, 1.0, 16))};
    CollisionWorld w(s);
    w.Update({At(0, 0, 0), At(0, 0, 0.5 + 0.5 - 0.002)});
    ASSERT_GE(w.contacts().size(), 3u);
    for (const Contact& c : w.contacts()) {
        ExpectVec(c.normal, 0, 0, -1, 1e-9);
        EXPECT_NEAR(c.gap, -0.002, 1e-9);
        // Points on the rim of the bottom cap (a 16-gon of circumradius 0.5).
        double rim = std::hypot(c.pointB.x, c.pointB.y);
        EXPECT_GT(rim, 0.5 * std::cos(M_PI / 16));
        EXPECT_LT(rim, 0.5 + 1e-9);
        EXPECT_NEAR(c.pointB.z, 0.498, 1e-9);
    }
}

// A face patch with more corners than a manifold holds keeps all of them, so the
// patch's support stays around the centre of mass: a 16-gon cap on a block is held at
// its 16 corners, not at four of them on one side.
TEST(CollisionContacts, AFacePatchKeepsEveryCorner) {
    CollisionSetup s;
    s.bodies = {MeshBody(1, BoxMesh(2, 2, 0.5), true), MeshBody(2, Cylinder(0.5, 1.0, 16))};
    CollisionWorld w(s);
    // Approaching, touching, then a little deeper: the manifold has been filled and
    // refreshed on the way.
    for (double gap : {1e-3, 0.0, -1e-4, -2e-3}) {
        SCOPED_TRACE(gap);
        w.Update({At(0, 0, 0), At(0, 0, 1.0 + gap)});
        if (gap > 0) continue;
        ASSERT_EQ(w.contacts().size(), 16u);
        Vec3 centre;
        for (const Contact& c : w.contacts()) {
            EXPECT_NEAR(c.gap, gap, 1e-12);
            // The hull's corners are the rim's to the precision of Bullet's hull builder.
            EXPECT_NEAR(std::hypot(c.pointB.x, c.pointB.y), 0.5, 1e-3);
            centre += c.pointB;
        }
        EXPECT_NEAR(centre.x, 0.0, 1e-6);
        EXPECT_NEAR(centre.y, 0.0, 1e-6);
    }
}

// A prism rolling over an edge of its facets: the contacts are both ends of the edges
// of the facet it rests on, at equal gaps, whatever points earlier poses left behind.
TEST(CollisionContacts, ARollingPrismIsHeldAtBothEndsOfItsEdges) {
    CollisionSetup s;
    const int n = 40;
    const double r = 0.5;
    s.bodies = {MeshBody(1, BoxMesh(4, 4, 0.5), true), MeshBody(2, Cylinder(r, 1.0, n))};
    CollisionWorld w(s);
    // The axis along y; turned about it from resting on one facet past the next edge.
    for (int step = 0; step <= 20; ++step) {
        SCOPED_TRACE(step);
        const double turn = step * (2 * M_PI / n) / 10;
        const Mat3 rot = RotY(turn) * RotX(-M_PI / 2);
        // The lowest corner 1 mm into the block (well beyond the precision of Bullet's
        // hull builder).
        double lowest = 1e9;
        for (int i = 0; i < n; ++i) {
            const double t = i * 2 * M_PI / n;
            lowest = std::min(lowest, (rot * Vec3{r * std::cos(t), r * std::sin(t), 0}).z);
        }
        w.Update({At(0, 0, 0), At(0, 0, 0.5 - lowest - 1e-3, rot)});
        ASSERT_GE(w.contacts().size(), 2u);
        // Contacts come as pairs of the two ends (y = -0.5, 0.5) with equal gaps.
        for (const Contact& c : w.contacts()) {
            EXPECT_NEAR(std::fabs(c.pointB.y), 0.5, 1e-9);
            bool partner = false;
            for (const Contact& d : w.contacts())
                partner = partner || (std::fabs(d.pointB.y + c.pointB.y) < 1e-9 &&
                                      std::fabs(d.pointB.x - c.pointB.x) < 1e-9 && std::fabs(d.gap - c.gap) < 1e-12);
            EXPECT_TRUE(partner) << c.pointB.x << " " << c.pointB.y;
        }
        const double deepest = std::min_element(w.contacts().begin(), w.contacts().end(), [](auto& a, auto& b) {
                                   return a.gap < b.gap;
                               })->gap;
        EXPECT_NEAR(deepest, -1e-3, 2e-4);
    }
}

TEST(CollisionContacts, RuleAnchoringAndRigidJoinsFilterPairs) {
    auto overlapping = [](CollisionSetup s) {
        CollisionWorld w(s);
        w.Update({At(0, 0, 0), At(0, 0, 0.9)});
        return w.contacts().size();
    };
    CollisionSetup s;
    s.bodies = {MeshBody(1, BoxMesh(0.5, 0.5, 0.5)), MeshBody(2, BoxMesh(0.5, 0.5, 0.5))};
    EXPECT_EQ(overlapping(s), 4u);
    CollisionSetup joined = s;
    joined.joined = {{0, 1}};
    EXPECT_EQ(overlapping(joined), 0u);
    CollisionSetup fixedPair = s;
    fixedPair.bodies[0].anchored = fixedPair.bodies[1].anchored = true;
    EXPECT_EQ(overlapping(fixedPair), 0u);
    CollisionSetup excluded = s;
    excluded.bodies[1].collideList = {1};
    EXPECT_EQ(overlapping(excluded), 0u);
    CollisionSetup byDefault = s;
    byDefault.bodies[0].collideDefault = byDefault.bodies[1].collideDefault = true;
    EXPECT_EQ(overlapping(byDefault), 0u);

    // A joint that stops being rigid lets the pair touch again, at the very same poses.
    CollisionWorld w(joined);
    EXPECT_FALSE(w.MayCollide(0, 1));
    w.Update({At(0, 0, 0), At(0, 0, 0.9)});
    EXPECT_EQ(w.contacts().size(), 0u);
    w.SetJoined({});
    EXPECT_TRUE(w.MayCollide(0, 1));
    w.Update({At(0, 0, 0), At(0, 0, 0.9)});
    EXPECT_EQ(w.contacts().size(), 4u);
}

// Whether any two bodies may collide is answered as asking every pair would
// answer, whatever the bodies' rules, lists, anchoring, geometry and joined
// pairs; the bodies start where they overlap, as every body of a new world
// stands at the origin, and touch only where they stand at the first update.
TEST(CollisionContacts, AnyPairMayCollideAsEveryPairAsked) {
    std::mt19937 random(29);
    for (int round = 0; round < 300; ++round) {
        CollisionSetup s;
        const int n = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < n; ++i) {
            CollisionBody b = random() % 5 ? SphereBody(10 + i, 0.5) : Body(10 + i);
            b.collideDefault = random() % 3 == 0;
            b.anchored = random() % 3 == 0;
            for (int k = 0; k < n; ++k)
                if (random() % 4 == 0) b.collideList.push_back(10 + k);
            s.bodies.push_back(b);
        }
        for (int k = 0; k < n; ++k)
            if (random() % 5 == 0) {
                const int a = static_cast<int>(random() % static_cast<unsigned>(n));
                const int b = static_cast<int>(random() % static_cast<unsigned>(n));
                if (a != b) s.joined.insert({std::min(a, b), std::max(a, b)});
            }
        CollisionWorld w(s);
        bool any = false;
        for (int a = 0; a < n; ++a)
            for (int b = a + 1; b < n; ++b) any = any || w.MayCollide(a, b);
        ASSERT_EQ(w.AnyMayCollide(), any) << "round " << round;
    }
    // Two spheres apart and a third far off: contacts only where they touch.
    CollisionSetup s;
    s.bodies = {SphereBody(1, 0.5), SphereBody(2, 0.5), SphereBody(3, 0.5)};
    CollisionWorld w(s);
    w.Update({At(0, 0, 0), At(0, 0, 0.9), At(5, 0, 0)});
    ASSERT_FALSE(w.contacts().empty());
    for (const Contact& c : w.contacts()) EXPECT_EQ(std::make_pair(c.a, c.b), std::make_pair(0, 1));
}

Model JointModel(int locks, bool active, bool driven) {
    Model m;
    m.bodies.resize(3);
    for (int i = 0; i < 3; ++i) m.bodies[size_t(i)].id = i + 1;
    m.coords.resize(3);
    m.coords[0].body = 0;
    m.coords[1].body = 2;
    m.coords[2].body = -1;  // ground
    ConstraintModel c;
    c.id = 50;
    c.cls = 3;
    c.coords = {0, 1, 2};
    for (int i = 0; i < locks; ++i) {
        TermModel t;
        t.group = 1;
        t.index = i;
        if (driven && i == 5) t.value.Compile("time", nullptr);
        c.terms.push_back(std::move(t));
    }
    c.activation = Formula::Constant(active ? 1.0 : 0.0);
    m.constraints.push_back(std::move(c));
    return m;
}

TEST(CollisionRule, OnlyActiveFullyLockedJointsAreRigid) {
    using Pairs = std::set<std::pair<int, int>>;
    EXPECT_EQ(RigidlyJoinedPairs(JointModel(6, true, false)), (Pairs{{0, 2}}));  // ground coord ignored
    EXPECT_TRUE(RigidlyJoinedPairs(JointModel(5, true, false)).empty());          // a hinge
    EXPECT_TRUE(RigidlyJoinedPairs(JointModel(6, false, false)).empty());         // inactive
    EXPECT_TRUE(RigidlyJoinedPairs(JointModel(6, true, true)).empty());           // a driven axis moves
    Model twoClass = JointModel(6, true, false);
    twoClass.constraints[0].cls = 2;
    EXPECT_TRUE(RigidlyJoinedPairs(twoClass).empty());
}

TEST(CollisionConditions, OpenSurfaceStopsOnlyABodyThatMayCollide) {
    MeshDesc lidless = BoxMesh(0.5, 0.5, 0.5);
    lidless.faces.erase(lidless.faces.begin() + 1);
    CollisionSetup s;
    s.bodies = {MeshBody(7, lidless), MeshBody(8, BoxMesh(0.5, 0.5, 0.5), true)};
    {
        CollisionWorld w(s);
        ASSERT_EQ(w.conditions().size(), 1u);
        EXPECT_EQ(w.conditions()[0].code, 2401);
        EXPECT_EQ(w.conditions()[0].id1, 7);
    }
    CollisionSetup never = s;
    never.bodies[0].collideDefault = never.bodies[1].collideDefault = true;
    EXPECT_TRUE(CollisionWorld(never).conditions().empty());

    // An outline of no faces is a body without a surface: no error, no contact.
    CollisionSetup empty = s;
    empty.bodies[0].mesh->faces.clear();
    CollisionWorld w(empty);
    EXPECT_TRUE(w.conditions().empty());
    EXPECT_FALSE(w.HasGeometry(0));
    w.Update({At(0, 0, 0), At(0, 0, 0)});
    EXPECT_TRUE(w.contacts().empty());
}

TEST(CollisionConditions, OverlapBeyondToleranceIsReported) {
    CollisionSetup s;
    s.bodies = {MeshBody(3, BoxMesh(0.5, 0.5, 0.5)), MeshBody(4, BoxMesh(0.5, 0.5, 0.5))};
    s.bodies[0].charDim = 1.0;
    s.bodies[1].charDim = 2.0;
    s.overlapFactor = 0.01;  // tolerance 0.01 for the pair
    CollisionWorld w(s);
    EXPECT_DOUBLE_EQ(w.Overlap(0, 1), 0.01);
    w.Update({At(0, 0, 0), At(0, 0, 1.0 - 0.05)});
    auto first = w.OverlapConditions(true, 0.0);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].code, 2111);
    EXPECT_EQ(first[0].id1, 3);
    EXPECT_EQ(first[0].id2, 4);
    EXPECT_NEAR(first[0].value, 0.05, 1e-9);
    auto later = w.OverlapConditions(false, 1.5);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].code, 2128);
    EXPECT_DOUBLE_EQ(later[0].time, 1.5);

    w.Update({At(0, 0, 0), At(0, 0, 1.0 - 0.005)});
    EXPECT_FALSE(w.contacts().empty());
    EXPECT_TRUE(w.OverlapConditions(true, 0.0).empty());
}

TEST(CollisionConditions, RestingSpeedThreshold) {
    EXPECT_DOUBLE_EQ(RestingSpeed(9.80665, 0.0), 1e-3);
    EXPECT_NEAR(RestingSpeed(-9.80665, 0.002), std::sqrt(2 * 9.80665 * 0.002), 1e-15);
}

// A body block with the collision records: a sphere (radius 0.25, or r) by its tag and
// radius, a box (half size 0.5, or h) by its faces.
void WriteBody(enginetest::StreamWriter& w, int32_t id, const char* tag, bool anchored, bool d,
               std::vector<int32_t> l, double size, double r = 0.25, double h = 0.5, Vec3 at = {1, 2, 3}) {
    w.Begin(id, {tag, "Mass"});
    if (std::string(tag) == "Sphr") w.Record(100006, w.NewRec().R(r));
    w.Record(50000, w.NewRec().Rs({at.x, at.y, at.z, 0, 0, 0}));
    w.Record(100000, w.NewRec().Num(2.0));
    w.Record(100011, w.NewRec().L(anchored ? 1 : 0));
    auto rule = w.NewRec();
    rule.L(d ? 1 : 0).L(int32_t(l.size()));
    for (int32_t id2 : l) rule.L(id2);
    w.Record(100008, rule);
    w.Record(100023, w.NewRec().R(size));
    if (std::string(tag) == "MBox") {
        MeshDesc box = BoxMesh(h, h, h);
        auto g = w.NewRec();
        g.L(8);
        for (double v : box.vertices) g.R(v);
        g.L(6);
        for (const auto& f : box.faces) {
            g.L(int32_t(f.size()));
            for (int32_t v : f) g.L(v);
        }
        w.Record(100002, g);
    }
    w.End();
}

// The collision inputs come from the bodies' records: the sphere by its tag and radius,
// the box by its faces, the rule, anchoring, characteristic size and overlap factor.
TEST(CollisionSetup, ReadFromTheDescription) {
    enginetest::StreamWriter w;
    w.Begin(900, {"KEng"}).Record(1601, w.NewRec().R(0.02)).End();
    auto body = [&](int32_t id, const char* tag, bool anchored, bool d, std::vector<int32_t> l, double size) {
        WriteBody(w, id, tag, anchored, d, std::move(l), size);
    };
    body(4, "Sphr", false, false, {}, 0.5);
    body(6, "MBox", true, true, {4, 77}, 1.0);
    body(8, "MBox", false, true, {}, 0.0);  // no size: taken as 1
    auto bytes = w.Finish();
    Description d;
    ASSERT_EQ(ReadDescription(bytes.data(), bytes.size(), d), kReadOk);
    auto model = CompileModel(d);
    CollisionSetup s = CollisionSetupFrom(d, *model);
    ASSERT_EQ(s.bodies.size(), 3u);
    EXPECT_DOUBLE_EQ(s.overlapFactor, 0.02);
    EXPECT_EQ(s.bodies[0].id, 4);
    ASSERT_TRUE(s.bodies[0].sphereRadius.has_value());
    EXPECT_DOUBLE_EQ(*s.bodies[0].sphereRadius, 0.25);
    EXPECT_FALSE(s.bodies[0].mesh.has_value());
    EXPECT_FALSE(s.bodies[0].collideDefault);
    EXPECT_FALSE(s.bodies[1].sphereRadius.has_value());
    ASSERT_TRUE(s.bodies[1].mesh.has_value());
    EXPECT_EQ(s.bodies[1].mesh->faces.size(), 6u);
    EXPECT_TRUE(s.bodies[1].anchored);
    EXPECT_EQ(s.bodies[1].collideList, (std::vector<int32_t>{4, 77}));
    EXPECT_DOUBLE_EQ(s.bodies[1].charDim, 1.0);
    EXPECT_DOUBLE_EQ(s.bodies[2].charDim, 1.0);

    CollisionWorld world(s);
    EXPECT_TRUE(world.MayCollide(0, 1));   // the box names the sphere, the sphere takes everybody
    EXPECT_FALSE(world.MayCollide(0, 2));  // the second box collides with nobody
    EXPECT_DOUBLE_EQ(world.Overlap(0, 1), 0.02 * 0.5);
}

// A sphere (2 kg, r 0.1) resting 1 mm deep on an anchored box:
// its point, the normal force through the pair sums, and where a fast approach began.
TEST(ContactsStage, PointsSumsAndEvents) {
    enginetest::StreamWriter w;
    WriteBody(w, 5, "Sphr", false, false, {}, 0.2, 0.1, 0.5, {0, 0, 0.599});
    WriteBody(w, 9, "MBox", true, false, {}, 1.0, 0.25, 0.5, {0, 0, 0});
    auto bytes = w.Finish();
    Description d;
    ASSERT_EQ(ReadDescription(bytes.data(), bytes.size(), d), kReadOk);
    auto model = CompileModel(d);
    ContactsStage stage(*model, *model->collision);
    ASSERT_TRUE(stage.Active());
    stage.SetMaterials({0.2, 0.4}, {0.3, 0.7});

    std::vector<BodyMotion> m(2);
    m[0].x = {0, 0, 0.599};
    m[1].x = {0, 0, 0};
    const auto& pts = stage.Detect(m);
    ASSERT_EQ(pts.size(), 1u);
    EXPECT_EQ(pts[0].a, 0);
    EXPECT_EQ(pts[0].b, 1);
    ExpectVec(pts[0].n, 0, 0, 1, 1e-9);
    ExpectVec(pts[0].ra, 0, 0, -0.1, 1e-9);
    ExpectVec(pts[0].rb, 0, 0, 0.5, 1e-9);
    EXPECT_NEAR(pts[0].gap, -0.001, 1e-9);
    EXPECT_DOUBLE_EQ(pts[0].material.friction, 0.3);
    EXPECT_DOUBLE_EQ(pts[0].material.restitution, 0.5);

    // Resting under gravity: the floor carries the weight.
    std::vector<ContactPoint> solved = pts;
    std::vector<MassInverse> minv(2);
    minv[0] = {0.5, Mat3::Zero()};
    minv[0].invInertia.m[0][0] = minv[0].invInertia.m[1][1] = minv[0].invInertia.m[2][2] = 1.0 / 0.008;
    std::vector<BodyLoad> loads(2);
    loads[0].force = {0, 0, -2 * 9.80665};
    std::vector<BodyAccel> acc;
    SolveContactForces({}, solved, minv, m, loads, ContactTolerance{}, ContactTolerances{}, acc);
    stage.RecordForces(solved);
    ExpectVec(stage.NormalForce(0, 1), 0, 0, 2 * 9.80665, 1e-7);
    ExpectVec(stage.NormalForce(1, 0), 0, 0, -2 * 9.80665, 1e-7);
    ExpectVec(stage.FrictionForce(0, 1), 0, 0, 0, 0.0);
    ExpectVec(stage.NormalForce(0, 0), 0, 0, 0, 0.0);

    // Impulses add up over a frame and start again.
    solved[0].normal = 1.5;
    stage.AddImpulses(solved);
    stage.AddImpulses(solved);
    ExpectVec(stage.NormalImpulse(0, 1), 0, 0, 3.0, 1e-12);
    ExpectVec(stage.NormalImpulse(1, 0), 0, 0, -3.0, 1e-12);
    stage.ResetImpulses();
    ExpectVec(stage.NormalImpulse(0, 1), 0, 0, 0, 0.0);

    // Apart at the step's start, 10 mm deep at its end arriving at 2 m/s: a step of
    // 10 ms touched half way.
    m[0].x = {0, 0, 0.6 + 0.5};
    stage.Detect(m);
    stage.MarkStepStart(1e-9);
    m[0].x = {0, 0, 0.59};
    m[0].v = {0, 0, -2};
    stage.Detect(m);
    EXPECT_NEAR(stage.EventFraction(m, 0.01), 0.5, 1e-9);
    // Touching already when the step began: no event.
    stage.MarkStepStart(1e-9);
    EXPECT_DOUBLE_EQ(stage.EventFraction(m, 0.01), 1.0);

    // Position rows measure the depth beyond the pair's tolerance, 0.01 x min(0.2, 1).
    std::vector<ConstraintRow> rows;
    m[0].x = {0, 0, 0.595};
    stage.AppendPositionRows(m, rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].unilateral);
    EXPECT_EQ(rows[0].level, 1);
    EXPECT_NEAR(rows[0].err, -0.005 + 0.002, 1e-9);
    m[0].x = {0, 0, 0.7};
    rows.clear();
    stage.AppendPositionRows(m, rows);
    EXPECT_TRUE(rows.empty());

    // Masses far apart matter only between free bodies.
    EXPECT_EQ(stage.MassRatioPair({1.0, 1e9}), std::make_pair(-1, -1));
}

TEST(ContactsStage, MassRatioOfFreeBodiesThatMayTouch) {
    enginetest::StreamWriter w;
    WriteBody(w, 5, "Sphr", false, false, {}, 0.2);
    WriteBody(w, 9, "MBox", false, false, {}, 1.0);
    WriteBody(w, 11, "MBox", false, true, {}, 1.0);  // touches nobody
    auto bytes = w.Finish();
    Description d;
    ASSERT_EQ(ReadDescription(bytes.data(), bytes.size(), d), kReadOk);
    auto model = CompileModel(d);
    ContactsStage stage(*model, *model->collision);
    EXPECT_EQ(stage.MassRatioPair({1.0, 2e6, 1.0}), std::make_pair(0, 1));
    EXPECT_EQ(stage.MassRatioPair({1.0, 1e6, 1.0}), std::make_pair(-1, -1));
    EXPECT_EQ(stage.MassRatioPair({1.0, 1.0, 1e9}), std::make_pair(-1, -1));
}

}  // namespace
}  // namespace pdeng::collision_test_cpp
