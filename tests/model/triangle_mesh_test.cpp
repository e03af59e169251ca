// The triangle mesh: building from lists (and refusing lists that do not
// fit), outline edges from sorted half-edge records with and without "Show
// Planar Edges", stitching matching boundary edges while real openings stay
// open, and its stream form.

#include <gtest/gtest.h>

#include <vector>

#include "core/CVException.h"
#include "core/TByteStream.h"
#include "core/TObjectStreamWriter.h"
#include "model/RenderServices.h"
#include "model/TTriangleMesh.h"
#include "support/mesh_test_objects.h"
#include "support/model_test_objects.h"

namespace triangle_mesh_test_cpp {
namespace {

namespace {

using Lists = struct {
    std::vector<int32_t> ends, corners;
    std::vector<Vector3> points;
};

// Lists of triangles with one point per distinct position.
Lists FromTriangles(const std::vector<mesh_test::Triangle>& triangles) {
    Lists l;
    auto number = [&](const Vector3& p) {
        for (size_t i = 0; i < l.points.size(); ++i)
            if (l.points[i] == p) return static_cast<int32_t>(i);
        l.points.push_back(p);
        return static_cast<int32_t>(l.points.size() - 1);
    };
    for (const auto& t : triangles) {
        for (const Vector3* p : {&t.a, &t.b, &t.c}) l.corners.push_back(number(*p));
        l.ends.push_back(static_cast<int32_t>(l.corners.size()));
    }
    return l;
}

void Build(TTriangleMesh& mesh, const Lists& l, bool stitch = false) {
    ASSERT_TRUE(mesh.Build(&l.ends, &l.corners, &l.points, stitch, nullptr));
}

size_t Segments(TTriangleMesh& mesh) {
    Vector3 scale;
    return mesh.GetEdgeSegments(scale).size() / 2;
}

model_test::Bytes Written(const TObjectStreamWriter& writer) {
    model_test::Bytes all = model_test::BytesOf(*writer.GetBuffer());
    all.resize(static_cast<size_t>(writer.GetStream()->GetPosition()));
    return all;
}

size_t BoundaryEdges(TTriangleMesh& mesh) {
    std::vector<MeshEdgeRecord> records;
    mesh.BuildEdgeRecords(records);
    size_t open = 0;
    for (size_t i = 0; i < records.size();) {
        if (i + 1 < records.size() && IsSameEdge(records[i], records[i + 1])) {
            i += 2;
        } else {
            ++open;
            ++i;
        }
    }
    return open;
}

class TriangleMeshTest : public ::testing::Test {
protected:
    void TearDown() override { SetShowPlanarEdges(false); }
};

TEST_F(TriangleMeshTest, FacesReadTheirCornersScaled) {
    TTriangleMesh mesh;
    Build(mesh, FromTriangles(mesh_test::Box({0, 0, 0}, {1, 2, 3})));
    EXPECT_EQ(mesh.GetFaceCount(), 12);
    EXPECT_EQ(mesh.GetPointCount(), 8);
    EXPECT_EQ(mesh.GetFaceVertexCount(2), 3);
    EXPECT_EQ(mesh.GetFaceVertexCount(13), 0);
    mesh.SetScale(2, 1, 1);
    Vector3 p;
    mesh.GetFaceVertex(p, 2, 3);  // the second triangle of z = 0 ends at (1, 0, 0)
    EXPECT_EQ(p, Vector3(2, 0, 0));
    mesh.GetVertex(p, 1);
    EXPECT_EQ(p, Vector3());
    int count = 0;
    EXPECT_EQ(mesh.GetVertexArray(&count)[1], Vector3(0, 2, 0));  // stored unscaled
    EXPECT_EQ(count, 8);
    TIndexList list;
    int faces = 0;
    mesh.GetFaceIndexList(list, &faces);
    EXPECT_EQ(faces, 12);
    ASSERT_EQ(list.GetCount(), 48);
    EXPECT_EQ(list[1], 3);
    EXPECT_EQ(list[2], 1);  // 1-based point numbers
    double lo[3], hi[3];
    ASSERT_TRUE(mesh.GetScaledBounds(lo, hi));
    EXPECT_EQ(hi[0], 2.0);
    EXPECT_EQ(hi[2], 3.0);
}

TEST_F(TriangleMeshTest, ListsThatDoNotFitAreRefusedAndChangeNothing) {
    TTriangleMesh mesh;
    const Lists good = FromTriangles(mesh_test::Box({0, 0, 0}, {1, 1, 1}));
    Build(mesh, good);
    const std::vector<Vector3> one = {{0, 0, 0}};
    const struct {
        const char* name;
        std::vector<int32_t> ends, corners;
        size_t points;
    } cases[] = {
        {"ends past the corners", {3, 6}, {0, 0, 0, 0, 0}, 1},
        {"ends short of the corners", {3}, {0, 0, 0, 0}, 1},
        {"falling ends", {3, 2}, {0, 0, 0}, 1},
        {"a point beyond the points", {3}, {0, 0, 1}, 1},
        {"a negative point", {3}, {0, -1, 0}, 1},
    };
    for (const auto& c : cases) {
        std::vector<Vector3> points(c.points);
        EXPECT_FALSE(mesh.Build(&c.ends, &c.corners, &points, false, nullptr)) << c.name;
    }
    EXPECT_FALSE(mesh.Build(nullptr, &good.corners, &good.points, false, nullptr));
    EXPECT_FALSE(mesh.Build(&good.ends, &good.corners, nullptr, false, nullptr));
    EXPECT_EQ(mesh.GetFaceCount(), 12);
    EXPECT_EQ(mesh.GetPointCount(), 8);

    // Given normals replace the computed ones; a list of the wrong length is
    // not taken.
    const std::vector<Vector3> normals(12, Vector3(0, 0, 7));
    ASSERT_TRUE(mesh.Build(&good.ends, &good.corners, &good.points, false, &normals));
    Vector3 n;
    mesh.GetFaceNormal(5, n);
    EXPECT_EQ(n, Vector3(0, 0, 7));
    const std::vector<Vector3> few(3, Vector3(0, 0, 7));
    ASSERT_TRUE(mesh.Build(&good.ends, &good.corners, &good.points, false, &few));
    mesh.GetFaceNormal(5, n);
    EXPECT_NEAR(n.Length(), 1.0, 1e-12);
}

TEST_F(TriangleMeshTest, OutlineEdgesFollowThePlanarEdgesSwitch) {
    TTriangleMesh cube;
    Build(cube, FromTriangles(mesh_test::Box({0, 0, 0}, {1, 1, 1})));
    SetShowPlanarEdges(false);
    EXPECT_EQ(Segments(cube), 12u);  // the face diagonals lie in their faces
    SetShowPlanarEdges(true);
    EXPECT_EQ(Segments(cube), 18u);
    SetShowPlanarEdges(false);
    EXPECT_EQ(Segments(cube), 12u);
    // A moved mesh draws its moved points.
    cube.Translate({0, 0, 5});
    Vector3 scale;
    for (const Vector3& p : cube.GetEdgeSegments(scale)) EXPECT_GE(p.z, 5.0);

    TTriangleMesh triangle;
    Build(triangle, FromTriangles({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {}, 0}}));
    EXPECT_EQ(Segments(triangle), 3u);
    EXPECT_EQ(BoundaryEdges(triangle), 3u);
}

TEST_F(TriangleMeshTest, MatchingBoundaryEdgesAreStitched) {
    // Two faces over the same three places; the second names its own copies
    // of a and b: u = 1 at b, w = 3 at a.
    const std::vector<Vector3> points = {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}};
    const std::vector<int32_t> ends = {3, 6}, corners = {0, 2, 4, 1, 3, 4};
    TTriangleMesh mesh;
    ASSERT_TRUE(mesh.Build(&ends, &corners, &points, false, nullptr));
    EXPECT_EQ(BoundaryEdges(mesh), 6u);
    mesh.StitchOpenEdges();
    EXPECT_EQ(mesh.GetPointCount(), 3);
    EXPECT_EQ(mesh.GetCorners(), (std::vector<int32_t>{0, 1, 2, 1, 0, 2}));
    EXPECT_EQ(mesh.GetFaceEnds(), ends);
    EXPECT_EQ(BoundaryEdges(mesh), 0u);

    // A closed surface is left as it is; so is Build's stitch of it.
    TTriangleMesh closed;
    const Lists box = FromTriangles(mesh_test::Box({0, 0, 0}, {1, 1, 1}));
    Build(closed, box, true);
    EXPECT_EQ(closed.GetCorners(), box.corners);
}

TEST_F(TriangleMeshTest, RealOpeningsStayOpenAndNearMissesClose) {
    // A cup without its rim: the outer and inner top edges are 0.1 apart,
    // nowhere near each other in the mesh's terms.
    TTriangleMesh cup;
    Build(cup, FromTriangles(mesh_test::Cup(1, 1, 0.1, false)));
    const int points = cup.GetPointCount();
    EXPECT_EQ(BoundaryEdges(cup), 8u);
    cup.StitchOpenEdges();
    EXPECT_EQ(cup.GetPointCount(), points);
    EXPECT_EQ(BoundaryEdges(cup), 8u);

    // Two halves of a box whose seam points are 1e-8 apart (within 1e-6 of
    // the diagonal) close up.
    std::vector<mesh_test::Triangle> box = mesh_test::Box({0, 0, 0}, {1, 1, 1});
    for (auto& t : box)
        for (Vector3* p : {&t.a, &t.b, &t.c})
            if (t.Normal().x > 0.5 && p->x == 1.0) p->x += 1e-8;  // the +x face drawn apart
    TTriangleMesh halves;
    Build(halves, FromTriangles(box));
    EXPECT_EQ(halves.GetPointCount(), 12);
    EXPECT_EQ(BoundaryEdges(halves), 8u);
    halves.StitchOpenEdges();
    EXPECT_EQ(halves.GetPointCount(), 8);
    EXPECT_EQ(BoundaryEdges(halves), 0u);
}

TEST_F(TriangleMeshTest, TheStreamFormCarriesOrBakesTheScale) {
    TTriangleMesh mesh;
    Build(mesh, FromTriangles({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {}, 0}}));
    mesh.SetScale(2, 1, 1);
    using model_test::Int32;
    using model_test::Real64;
    using model_test::operator+;
    const model_test::Bytes faces = Int32(1) + Int32(3) + Int32(1) + Int32(2) + Int32(3);

    TObjectStreamWriter baked(nullptr, 0);
    mesh.Write(&baked, true, false, false);
    EXPECT_EQ(Written(baked),
              Int32(3) + Real64(0) + Real64(0) + Real64(0) + Real64(2) + Real64(0) + Real64(0) + Real64(0) +
                  Real64(1) + Real64(0) + faces);

    TObjectStreamWriter scaled(nullptr, 0);
    mesh.Write(&scaled, true, false, true);
    EXPECT_EQ(Written(scaled),
              Real64(2) + Real64(1) + Real64(1) + Int32(3) + Real64(0) + Real64(0) + Real64(0) + Real64(1) +
                  Real64(0) + Real64(0) + Real64(0) + Real64(1) + Real64(0) + faces);

    TObjectStreamWriter scaleOnly(nullptr, 0);
    mesh.Write(&scaleOnly, false, false, true);
    EXPECT_EQ(Written(scaleOnly), Real64(2) + Real64(1) + Real64(1));
}

TEST_F(TriangleMeshTest, SameMeshMeansSameListsAndScale) {
    const Lists box = FromTriangles(mesh_test::Box({0, 0, 0}, {1, 1, 1}));
    TTriangleMesh a, b;
    Build(a, box);
    Build(b, box);
    EXPECT_TRUE(a.IsSameMesh(b));
    b.SetScale(1, 1, 2);
    EXPECT_FALSE(a.IsSameMesh(b));
    b.SetScale(1, 1, 1);
    b.Translate({0, 0, 1e-15});
    EXPECT_FALSE(a.IsSameMesh(b));
}

}  // namespace

}  // namespace
}  // namespace triangle_mesh_test_cpp
