// Shape geometry: face normals and their cache, the edge list built from the
// faces, outline segments, and the stream form of a polyhedron.

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "core/CVException.h"
#include "core/ObjectStreamInterfaces.h"
#include "core/TByteStream.h"
#include "core/TObjectStreamWriter.h"
#include "model/TShapeGeometry.h"
#include "support/model_test_objects.h"

namespace shape_geometry_test_cpp {
namespace {

using model_test::Bytes;
using model_test::Int32;
using model_test::operator+;
using model_test::Real64;

namespace {

// Exposes the normal cache.
class ProbeGeometry : public TPolyhedronGeometry {
public:
    // Looks at the cache without filling it, so 0 means it was dropped or never built.
    size_t CachedNormals() { return FaceNormals().size(); }
};

// Reads big-endian longs and reals from bytes; anything else is not used by
// the geometry.
class ByteReader : public ObjectStreamReader {
public:
    explicit ByteReader(Bytes bytes) : bytes_(std::move(bytes)) {}
    long ReadLong() override {
        uint32_t u = 0;
        for (int i = 0; i < 4; ++i) u = (u << 8) | Next();
        // Goes through int32_t so that FF FF FF FF comes out as -1 even where long has 64 bits;
        // the negative counts in the damaged records depend on it.
        return static_cast<int32_t>(u);
    }
    double ReadReal() override {
        uint64_t u = 0;
        // The first byte ends up in the top bits whatever the byte order of the machine; memcpy
        // then takes the same 64 bits over as a double.
        for (int i = 0; i < 8; ++i) u = (u << 8) | Next();
        double d;
        std::memcpy(&d, &u, 8);
        return d;
    }
    size_t Left() const { return bytes_.size() - at_; }

    std::string ReadString() override { throw std::logic_error("unused"); }
    void ReadFormula(TFormulaField&) override { throw std::logic_error("unused"); }
    void ReadTagValue(FourCC&) override { throw std::logic_error("unused"); }
    void ReadVector(Vector3&) override { throw std::logic_error("unused"); }
    void ReadBlock(MemoryBlock*) override { throw std::logic_error("unused"); }
    void ReadColor16(ColorRGB&) override { throw std::logic_error("unused"); }
    uint64_t ReadRaw64() override { throw std::logic_error("unused"); }
    void ReadBytes(long, void*) override { throw std::logic_error("unused"); }
    void SkipRecord() override { throw std::logic_error("unused"); }
    TWorldObject* GetContext() const override { return nullptr; }
    void NoteMarkedObject(TWorldObject*) override {}
    void ReadObjectReference(TWorldObject*, short) override { throw std::logic_error("unused"); }
    void AddDeferredReference(TWorldObject*, short) override { throw std::logic_error("unused"); }
    TWorldObject* FindObjectById(long, bool) override { return nullptr; }
    void DestroyAfterBlock(TWorldObject*) override {}

private:
    unsigned char Next() {
        // This is not a CVException, so running off the end cannot pass for a proper record error.
        if (at_ >= bytes_.size()) throw std::out_of_range("read past the data");
        return bytes_[at_++];
    }
    Bytes bytes_;
    size_t at_ = 0;
};

// One face through the building protocol.
void AddFace(TShapeGeometry& g, std::initializer_list<int> corners) {
    // BeginFace gives the number of the new face, SelectFace makes it the current one, and the
    // corners go to that face until EndFace. Corner numbers count vertices from 1. A failed ASSERT
    // leaves only this helper, not the test that called it.
    ASSERT_TRUE(g.SelectFace(g.BeginFace()));
    for (int v : corners) g.AddFaceVertex(v, true);
    g.EndFace(true);
}

// The unit cube [0, 1]^3, each face listed counter-clockwise seen from
// outside.
void BuildCube(TShapeGeometry& g) {
    // Vertices are numbered from 1 in this order, so corner 7 is (1, 1, 1).
    const Vector3 corners[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    for (const Vector3& c : corners) g.AddVertex(c);
    AddFace(g, {1, 4, 3, 2});  // -z
    AddFace(g, {5, 6, 7, 8});  // +z
    AddFace(g, {1, 2, 6, 5});  // -y
    AddFace(g, {3, 4, 8, 7});  // +y
    AddFace(g, {1, 5, 8, 4});  // -x
    AddFace(g, {2, 3, 7, 6});  // +x
}

// EXPECT_DOUBLE_EQ allows four units in the last place and takes -0.0 as equal to 0.0, so the sign
// of a zero component is not tested.
void ExpectVector(const Vector3& v, double x, double y, double z) {
    EXPECT_DOUBLE_EQ(v.x, x);
    EXPECT_DOUBLE_EQ(v.y, y);
    EXPECT_DOUBLE_EQ(v.z, z);
}

TEST(ShapeGeometryTest, FaceNormalsFollowTheCornerOrder) {
    struct Case {
        const char* name;
        std::vector<Vector3> corners;
        Vector3 normal;
    };
    // The normal is the reverse of the right-hand rule: for the tilted triangle (0, 3, 0) x (0, 0,
    // 4) is (12, 0, 0), and (-1, 0, 0) is expected. Fewer than three corners give the fixed answer
    // (0, 0, 1), while corners on one line give the zero vector, not NaN.
    const Case cases[] = {
        {"point", {{0, 0, 0}}, {0, 0, 1}},
        {"segment", {{0, 0, 0}, {1, 0, 0}}, {0, 0, 1}},
        {"collinear", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {0, 0, 0}},
        {"square counter-clockwise from +z", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 0, -1}},
        {"square clockwise from +z", {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {0, 0, 1}},
        // Not unit-sized and not planar-aligned: the normal is still unit.
        {"tilted triangle", {{0, 0, 0}, {0, 3, 0}, {0, 0, 4}}, {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPolyhedronGeometry g;
        ASSERT_TRUE(g.SelectFace(g.BeginFace()));
        for (const Vector3& p : c.corners) g.AddFaceVertex(g.AddVertex(p), true);
        g.EndFace(true);
        Vector3 n;
        g.GetFaceNormal(1, n);
        ExpectVector(n, c.normal.x, c.normal.y, c.normal.z);
    }
}

TEST(ShapeGeometryTest, ScaleDropsTheNormalCacheOnlyWhenItChanges) {
    ProbeGeometry g;
    BuildCube(g);
    g.ComputeFaceNormals();
    ASSERT_EQ(g.CachedNormals(), 6u);
    g.SetScale(1, 1, 1);
    EXPECT_EQ(g.CachedNormals(), 6u);
    g.SetScale(2, 1, 1);
    EXPECT_EQ(g.CachedNormals(), 0u);
    ExpectVector(g.GetScale(), 2, 1, 1);
    // Fills the cache again; otherwise the 0 after Clear would only be the one left by SetScale.
    g.ComputeFaceNormals();
    g.Clear();
    EXPECT_EQ(g.CachedNormals(), 0u);
    EXPECT_EQ(g.GetFaceCount(), 0);
}

TEST(ShapeGeometryTest, RepeatedPointsCollapseWithoutAZeroLengthEdge) {
    TPolyhedronGeometry g;
    const int a = g.AddVertex({0, 0, 0});
    const int b = g.AddVertex({1, 0, 0});
    // The twin has to keep a number of its own: if bAgain were equal to b, the edge (a, b) would
    // have it as its high end and the last check would fail. The points collapse in the face, not
    // in the vertex list.
    const int bAgain = g.AddVertex({1, 0, 0});
    const int c = g.AddVertex({1, 1, 0});
    AddFace(g, {a, b, bAgain, c});
    EXPECT_EQ(g.GetFaceVertexCount(1), 3);
    Vector3 p;
    g.GetFaceVertex(p, 1, 3);
    ExpectVector(p, 1, 1, 0);
    // (a, b), (b, c) and the closing (c, a); nothing joins b to its twin.
    ASSERT_EQ(g.GetEdges().GetCount(), 3);
    for (long i = 1; i <= 3; ++i) EXPECT_NE(g.GetEdges()[i].high, bAgain);
}

TEST(ShapeGeometryTest, SharedEdgesAreListedOnceInOrder) {
    TPolyhedronGeometry g;
    BuildCube(g);
    const TSortedIndexPairList& edges = g.GetEdges();
    // Six faces with four sides make 24, and each edge belongs to two faces, which leaves 12.
    ASSERT_EQ(edges.GetCount(), 12);
    for (long i = 1; i <= edges.GetCount(); ++i) {
        EXPECT_LT(edges[i].low, edges[i].high);
        if (i > 1) {
            EXPECT_TRUE(edges[i - 1] < edges[i]);
        }
    }
    // A new edge answers its place in the order; a known one its number.
    EXPECT_EQ(g.GetEdgeIndex(2, 1), 1);
    EXPECT_EQ(g.GetEdgeIndex(1, 3), 2);  // (1, 3) sorts between (1, 2) and (1, 4)
    // edges refers to the geometry's own list, so asking for the unknown diagonal (1, 3) shows
    // here as a thirteenth entry.
    EXPECT_EQ(edges.GetCount(), 13);

    Vector3 scale;
    g.SetScale(3, 1, 1);
    // The scale comes back separately and is not applied: 13 edges give 26 points, and the second
    // is (1, 0, 0) rather than (3, 0, 0). The caller has to multiply.
    const std::vector<Vector3>& segments = g.GetEdgeSegments(scale);
    ExpectVector(scale, 3, 1, 1);
    ASSERT_EQ(segments.size(), 26u);
    // Unscaled points, low end first: the first edge is (1, 2).
    ExpectVector(segments[0], 0, 0, 0);
    ExpectVector(segments[1], 1, 0, 0);
}

TEST(ShapeGeometryTest, FaceQueriesAndTables) {
    TPolyhedronGeometry g;
    BuildCube(g);
    int count = 0;
    const Vector3* points = g.GetVertexArray(&count);
    ASSERT_EQ(count, 8);
    ExpectVector(points[6], 1, 1, 1);
    TIndexList list;
    int faces = 0;
    g.GetFaceIndexList(list, &faces);
    EXPECT_EQ(faces, 6);
    // Each face takes its corner count and then its corners: 6 * (1 + 4) = 30. The list is read
    // from 1, while the vertex array above starts at 0.
    ASSERT_EQ(list.GetCount(), 30);
    EXPECT_EQ(list[1], 4);
    EXPECT_EQ(list[2], 1);
    EXPECT_EQ(list[3], 4);
    // Numbers that name nothing answer nothing instead of reading outside.
    EXPECT_EQ(g.GetFaceVertexCount(7), 0);
    EXPECT_FALSE(g.SelectFace(0));
    Vector3 p(9, 9, 9);
    g.GetFaceVertex(p, 1, 5);
    ExpectVector(p, 0, 0, 0);

    g.Translate({1, 2, 3});
    g.GetVertex(p, 7);
    ExpectVector(p, 2, 3, 4);

    TPolyhedronGeometry empty;
    // count still holds 8 from the cube, so the 0 has to come from this call.
    EXPECT_EQ(empty.GetVertexArray(&count), nullptr);
    EXPECT_EQ(count, 0);
}

// What a writer without a stream of its own holds so far.
Bytes Written(const TObjectStreamWriter& writer) {
    Bytes all = model_test::BytesOf(*writer.GetBuffer());
    all.resize(static_cast<size_t>(writer.GetStream()->GetPosition()));
    return all;
}

Bytes TriangleBytes() {
    return Int32(3) + Real64(0) + Real64(0) + Real64(0) + Real64(1) + Real64(0) + Real64(0) + Real64(0) +
           Real64(1) + Real64(0) + Int32(1) + Int32(3) + Int32(1) + Int32(2) + Int32(3);
}

TEST(ShapeGeometryTest, WritesVerticesThenFaces) {
    TPolyhedronGeometry g;
    g.AddVertex({0, 0, 0});
    g.AddVertex({1, 0, 0});
    g.AddVertex({0, 1, 0});
    AddFace(g, {1, 2, 3});
    g.SetScale(2, 1, 1);

    TObjectStreamWriter plain(nullptr, 0);
    // The scale (2, 1, 1) set above does not touch the stored points, and it is not written unless
    // the last flag asks for it.
    g.Write(&plain, true, true, false);
    EXPECT_EQ(Written(plain), TriangleBytes());

    TObjectStreamWriter scaled(nullptr, 0);
    g.Write(&scaled, false, false, true);
    EXPECT_EQ(Written(scaled), Real64(2) + Real64(1) + Real64(1));
}

TEST(ShapeGeometryTest, ReadsReplaceTheShapeAndPassOverOldEdgeTables) {
    TPolyhedronGeometry g;
    BuildCube(g);
    // Two listed edges of two numbers each, then a value that is not part of
    // the shape.
    ByteReader reader(Real64(1) + Real64(2) + Real64(3) + TriangleBytes() + Int32(2) + Int32(1) + Int32(2) +
                      Int32(2) + Int32(3) + Int32(77));
    g.Read(&reader, true, true, true);
    // The four bytes are the 77. Passing over the table takes its count and two numbers per edge,
    // 1 + 2 * 2 = 5 longs; taking the 2 as a count of numbers would leave 12 bytes.
    EXPECT_EQ(reader.Left(), 4u);
    EXPECT_EQ(reader.ReadLong(), 77);
    ExpectVector(g.GetScale(), 1, 2, 3);
    EXPECT_EQ(g.GetVertexCount(), 3);
    ASSERT_EQ(g.GetFaceCount(), 1);
    EXPECT_EQ(g.GetFaceVertexCount(1), 3);
    EXPECT_EQ(g.GetEdges().GetCount(), 3);  // rebuilt from the face
}

TEST(ShapeGeometryTest, DamagedShapeDataIsARecordError) {
    const Bytes damaged[] = {
        Int32(-1),                                                              // vertex count
        Int32(1) + Real64(0) + Real64(0) + Real64(0) + Int32(-2),               // face count
        Int32(1) + Real64(0) + Real64(0) + Real64(0) + Int32(1) + Int32(-1),    // corner count
        Int32(1) + Real64(0) + Real64(0) + Real64(0) + Int32(1) + Int32(1) + Int32(2),  // vertex 2 of 1
        Int32(1) + Real64(0) + Real64(0) + Real64(0) + Int32(1) + Int32(1) + Int32(0),  // vertex 0
    };
    for (const Bytes& bytes : damaged) {
        TPolyhedronGeometry g;
        ByteReader reader(bytes);
        // A record read to its end without complaint reaches ADD_FAILURE, and one read past its
        // end throws out_of_range, which this handler does not take. Only a CVException with the
        // malformed-record code passes.
        try {
            g.Read(&reader, true, false, false);
            ADD_FAILURE() << "accepted";
        } catch (const CVException& e) {
            EXPECT_EQ(e.GetCode(), stream_codes::kRecordMalformed);
        }
    }
}

}  // namespace

}  // namespace
}  // namespace shape_geometry_test_cpp
