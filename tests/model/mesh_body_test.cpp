// The mesh body: binary STL files read byte by byte as the layout gives them
// (welding, the header, every refusal), mass properties of meshes against
// the analytic figures of the solids they bound, resizing, recentring and
// unit conversion, swapping meshes, and the body's records in documents and
// in the engine's description.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "core/CVException.h"
#include "core/ClassRegistry.h"
#include "core/CoordinateFrame.h"
#include "core/FileLayer.h"
#include "core/TBoundingBox.h"
#include "core/TObjectStreamWriter.h"
#include "core/UnitSystemItem.h"
#include "core/UserMessages.h"
#include "model/TMeshBody.h"
#include "model/TTriangleMesh.h"
#include "model/TWorld.h"
#include "support/body_test_objects.h"
#include "support/mesh_test_objects.h"
#include "support/model_test_objects.h"
#include "support/primitive_body_test_objects.h"

namespace mesh_body_test_cpp {
namespace {

using mesh_test::BinaryStl;
using mesh_test::Triangle;
using model_test::Bytes;
using model_test::Int32;
using model_test::operator+;
using model_test::Real64;

namespace {

constexpr double kPi = std::numbers::pi;
// Tags of the change notices that the recorders count: kSiz3 for a new size, kBRep for recentring.
const FourCC kSiz3("Siz3");
const FourCC kBRep("BRep");

// Strings the values together as consecutive Real64 fields, so that a record body can be spelled
// out as a list of numbers.
Bytes Reals(std::initializer_list<double> values) {
    Bytes out;
    for (double v : values) out = out + Real64(v);
    return out;
}

// A text value of the stream: 16-bit length, the bytes, a pad byte to an
// even length.
Bytes Text(const std::string& text) {
    Bytes out;
    // The length goes high byte first and leaves out the pad: "abc" becomes 0, 3, 'a', 'b', 'c',
    // 0, six bytes with a stated length of 3. It has 16 bits, so a text must stay below 65536
    // bytes.
    out.push_back(static_cast<unsigned char>(text.size() >> 8));
    out.push_back(static_cast<unsigned char>(text.size() & 0xFF));
    for (char c : text) out.push_back(static_cast<unsigned char>(c));
    if (text.size() % 2) out.push_back(0);
    return out;
}

// Compares both corners axis by axis within tol; a failure prints the axis number, 0 to 2.
void ExpectBox(const TBoundingBox& box, const Vector3& lo, const Vector3& hi, double tol = 1e-12) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(box.Min()[i], lo[i], tol) << i;
        EXPECT_NEAR(box.Max()[i], hi[i], tol) << i;
    }
}

// The corners run counter-clockwise seen from +z, so (1, 0, 0) x (0, 1, 0) gives the stated normal
// (0, 0, 1). The last field is the attribute word. Point lists and record bytes expected further
// down are spelled from these three corners, so changing them means changing those too.
const Triangle kFacet{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, Vector3(0, 0, 1), 0};

class MeshBodyTest : public ::testing::Test {
protected:
    void SetUp() override { primitive_test::RegisterPrimitiveTestClasses(); }

    // The body is handed to the world through AddChild and is not deleted here; tests use the
    // returned pointer while the fixture's world lives.
    TMeshBody* Add(int32_t id) {
        auto* body = new TMeshBody();
        body->SetId(id);
        world.AddChild(body);
        return body;
    }
    // A body holding the triangles read from a binary STL file.
    TMeshBody* Load(int32_t id, const std::vector<Triangle>& triangles, bool stitch = false) {
        TMeshBody* body = Add(id);
        // The id is part of the file name, so bodies loaded in one test do not overwrite one
        // another's files. The first flag, unit conversion, stays false: the file's numbers are
        // taken as metres.
        body->ReadStlFile(files.Write("part" + std::to_string(id) + ".stl", BinaryStl(triangles)), false, stitch);
        return body;
    }
    static Bytes Document(TWorld& w) {
        TObjectStreamWriter writer(nullptr, kPurposeDocument);
        w.WriteObjects(writer);
        return model_test::BytesOf(*writer.GetBuffer());
    }
    // Wraps records in a minimal document with one mesh body. The first end mark closes the body's
    // block, the second the list of objects.
    static Bytes MeshDocument(int32_t id, const Bytes& records) {
        return model_test::StreamHeader() + model_test::BlockStart(id, FourCC("PMsh")) + records + model_test::kEnd +
               model_test::kEnd;
    }

    mesh_test::TempFolder files;
    TWorld world;
};

TEST_F(MeshBodyTest, FacetsAreWeldedByExactCoordinates) {
    TMeshBody* one = Load(1, {kFacet});
    const TTriangleMesh& mesh = one->GetMesh();
    EXPECT_EQ(mesh.GetPoints(), (std::vector<Vector3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    EXPECT_EQ(mesh.GetCorners(), (std::vector<int32_t>{0, 1, 2}));
    // Three corner entries make up the one face, so its end stands at 3.
    EXPECT_EQ(mesh.GetFaceEnds(), std::vector<int32_t>{3});
    Vector3 normal;
    // Faces are counted from 1 here, while the corner entries above index the points from 0.
    one->GetMesh().GetFaceNormal(1, normal);
    EXPECT_EQ(normal, Vector3(0, 0, -1));  // the file's normal, turned round

    // The second facet shares two places with the first: 4 points, the
    // shared ones numbered as first met; -0 is the same place as +0.
    int32_t id = 2;
    // The second facet names (1, 0, 0), the origin and (1, -1, 0). The first two are already
    // points 1 and 0 and the last becomes point 3, hence corners 1, 0, 3. Welding that compared
    // bit patterns would make a fifth point for -0.
    for (double zero : {0.0, -0.0}) {
        const Triangle second{{1, 0, 0}, {zero, zero, 0}, {1, -1, 0}, Vector3(0, 0, 1), 0};
        TMeshBody* two = Load(id++, {kFacet, second});
        EXPECT_EQ(two->GetMesh().GetPointCount(), 4) << std::signbit(zero);
        EXPECT_EQ(two->GetMesh().GetCorners(), (std::vector<int32_t>{0, 1, 2, 1, 0, 3}));
    }

    // A binary file whose header begins "solid", as many do, reads the same.
    TMeshBody* solid = Add(4);
    solid->ReadStlFile(files.Write("solid.stl", BinaryStl({kFacet}, "solid exported by a CAD system")), false, false);
    // The two meshes belong to different bodies, so this compares their contents, not their
    // addresses.
    EXPECT_TRUE(solid->GetMesh().IsSameMesh(one->GetMesh()));
    TBoundingBox box;
    solid->GetBoundingBox(box);
    ExpectBox(box, {0, 0, 0}, {1, 1, 0});
}

TEST_F(MeshBodyTest, EveryRefusalIsTheSTLErrorAndLeavesTheBodyEmpty) {
    const Triangle zeroNormal{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, Vector3(0, 0, 0), 0};
    // The facet is sound but for the length of its normal, 1.1: a stated normal has to be close to
    // unit length as well as non-zero.
    const Triangle longNormal{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, Vector3(0, 0, 1.1), 0};
    const Triangle attribute{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, Vector3(0, 0, 1), 1};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Triangle notANumber{{0, 0, 0}, {1, nan, 0}, {0, 1, 0}, Vector3(0, 0, 1), 0};
    // Dropping the last byte cuts into the second facet while the count still says 2, so the error
    // names facet 2 and not the header.
    Bytes oneShort = BinaryStl({kFacet, kFacet});
    oneShort.pop_back();
    // The facet number is the one at which reading stops: with a count of 1000 and one facet in
    // the file, facet 1 reads and facet 2 is missing. The value -1 for the ASCII file leaves the
    // number unchecked.
    const struct {
        const char* name;
        Bytes bytes;
        int32_t facet;  // the facet at fault, 0 for the header or the count
    } cases[] = {
        {"zero normal", BinaryStl({kFacet, zeroNormal}), 2},
        {"normal too long", BinaryStl({longNormal}), 1},
        {"attribute word 1", BinaryStl({kFacet, kFacet, attribute}), 3},
        {"one byte short", oneShort, 2},
        {"count beyond the file", BinaryStl({kFacet}, "binary", 1000), 2},
        {"count 0", BinaryStl({kFacet}, "binary", 0), 0},
        {"a NaN", BinaryStl({kFacet, notANumber}), 2},
        {"shorter than a header", Bytes(50, 0), 0},
        {"an ASCII STL", mesh_test::AsciiStl({kFacet, kFacet}), -1},
    };
    TMeshBody* body = Add(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A good mesh goes in before each bad file. Without it, the empty mesh found afterwards
        // could be left over from the case before instead of being the work of the refusal.
        body->ReadStlFile(files.Write("good.stl", BinaryStl({kFacet})), false, false);
        ASSERT_EQ(body->GetMesh().GetFaceCount(), 1);
        try {
            body->ReadStlFile(files.Write("bad.stl", c.bytes), false, false);
            ADD_FAILURE() << "accepted";
        } catch (const CVException& e) {
            EXPECT_EQ(e.GetCode(), 1932);
            if (c.facet >= 0) {
                EXPECT_EQ(e.GetExtra(), c.facet);
            }
            std::string text;
            ASSERT_TRUE(e.GetErrorMessage(text));
            EXPECT_EQ(text, "Could not complete your request because the STL file is not readable.  STL files must be binary.");
        }
        // A refused file costs the body the mesh it had; it does not fall back to the good one.
        EXPECT_EQ(body->GetMesh().GetFaceCount(), 0);
        EXPECT_EQ(body->GetMesh().GetPointCount(), 0);
    }

    // A file that is not there is the file layer's error, and changes nothing.
    body->ReadStlFile(files.Write("good.stl", BinaryStl({kFacet})), false, false);
    // The open fails before the mesh is touched, so unlike a refused file this leaves the earlier
    // face in place.
    EXPECT_THROW(body->ReadStlFile(files.Path("missing.stl"), false, false), FileException);
    EXPECT_EQ(body->GetMesh().GetFaceCount(), 1);
}

TEST_F(MeshBodyTest, ACubeWeighsAsItsShapeSaysAndRecentresOnItsCentre) {
    TMeshBody* cube = Load(1, mesh_test::Box({0, 0, 0}, {1, 1, 1}));
    EXPECT_DOUBLE_EQ(cube->GetMass(), 1000.0);  // density 1000
    double c[3];
    cube->GetCentreOfMass(c);
    EXPECT_NEAR(c[0], 0.5, 1e-12);
    EXPECT_NEAR(c[1], 0.5, 1e-12);
    EXPECT_NEAR(c[2], 0.5, 1e-12);
    // Moments are taken about the centre of mass: 1000 * (1 + 1) / 12 = 1000 / 6. About the corner
    // origin they would be four times that. The reference is kept and read again after the
    // stretch, where it has to show the new figures.
    const TInertiaTensor& inertia = cube->GetMomentsOfInertia();
    for (int cell : {TInertiaTensor::kXX, TInertiaTensor::kYY, TInertiaTensor::kZZ})
        EXPECT_NEAR(inertia[cell].GetValue(), 1000.0 / 6, 1e-9);
    for (int cell : {TInertiaTensor::kXY, TInertiaTensor::kXZ, TInertiaTensor::kYZ})
        EXPECT_NEAR(inertia[cell].GetValue(), 0.0, 1e-9);

    // Twice as wide: 2 x 1 x 1.
    ASSERT_TRUE(cube->SetRealAttr(FourCC(1340u), 2.0));
    EXPECT_EQ(cube->GetMesh().GetScale(), Vector3(2, 1, 1));
    EXPECT_NEAR(cube->GetVolume(), 2.0, 1e-12);
    cube->GetCentreOfMass(c);
    EXPECT_NEAR(c[0], 1.0, 1e-12);
    // The mass is now 2000. About x the section is still 1 x 1, giving 2000 * (1 + 1) / 12; about
    // y and z it is 2 x 1, giving 2000 * (4 + 1) / 12.
    EXPECT_NEAR(inertia[TInertiaTensor::kXX].GetValue(), 2000.0 * 2 / 12, 1e-9);
    EXPECT_NEAR(inertia[TInertiaTensor::kYY].GetValue(), 2000.0 * 5 / 12, 1e-9);
    EXPECT_NEAR(inertia[TInertiaTensor::kZZ].GetValue(), 2000.0 * 5 / 12, 1e-9);

    // Recentred: the scaled mesh runs -1 .. 1 in x, and the origin moves by
    // the old centre along the body's own axes, so nothing moves in the world.
    const double at[3] = {3, 0, 0};
    // The quarter turn tells body axes from world axes: a shift of the origin that ignored the
    // orientation would land at (4, 0.5, 0.5) and fail below.
    cube->SetWorldFrame(CoordinateFrame(Orientation(0, 0, kPi / 2), at));
    model_test::NoticeRecorder recorder;
    // The recorder is attached for this one call, so the notices it holds come from the recentring
    // and not from the stretch or the new frame.
    cube->AddObserver(&recorder, true);
    cube->RecentreOnCentreOfMass();
    cube->RemoveObserver(&recorder, true);
    EXPECT_GE(recorder.Count(kBRep), 1);
    TBoundingBox box;
    cube->GetBoundingBox(box);
    ExpectBox(box, {-1, -0.5, -0.5}, {1, 0.5, 0.5});
    double lo[3], hi[3];
    ASSERT_TRUE(cube->GetMesh().GetScaledBounds(lo, hi));
    EXPECT_NEAR(lo[0], -1.0, 1e-12);
    EXPECT_NEAR(hi[0], 1.0, 1e-12);
    // The old centre (1, 0.5, 0.5) turned a quarter about z is (-0.5, 1, 0.5); added to the old
    // origin (3, 0, 0) it gives (2.5, 1, 0.5).
    const Vector3& origin = cube->GetWorldFrame().GetOrigin();
    EXPECT_NEAR(origin.x, 3 - 0.5, 1e-12);  // (1, 0.5, 0.5) turned a quarter about z
    EXPECT_NEAR(origin.y, 1.0, 1e-12);
    EXPECT_NEAR(origin.z, 0.5, 1e-12);
    cube->GetCentreOfMass(c);
    EXPECT_NEAR(c[0], 0.0, 1e-12);
    EXPECT_NEAR(c[2], 0.0, 1e-12);
}

TEST_F(MeshBodyTest, MeshesWeighAsTheSolidsTheyBound) {
    // Exact figures of the faceted solids, density 1: a tube of two 32-gons
    // (circumradii 1 and 0.5, height 1), whose area is 16 sin(pi/16) (1 -
    // 0.25); the L of arms [0, 2] x [0, 1] and [0, 1] x [1, 3], depth 1.
    struct Case {
        const char* name;
        std::vector<Triangle> triangles;
        double volume;
        Vector3 centre, diagonal;
        double ixy;
    };
    // The L by hand: two arms of mass 2 with centres (1, 0.5) and (0.5, 2) give the centre (0.75,
    // 1.25). Each arm adds 2 * (0.25 * -0.75) = -0.375 to the integral of xy, together -0.75. The
    // expected cell is +0.75, so the tensor stores products of inertia with their sign reversed.
    const Case cases[] = {
        {"tube", mesh_test::Tube(1, 0.5, 1, 32), 2.341084, {0, 0, 0.5}, {0.921993, 0.921993, 1.453806}, 0},
        {"L", mesh_test::LPrism(), 4, {0.75, 1.25, 0}, {41.0 / 12, 17.0 / 12, 25.0 / 6}, 0.75},
    };
    int32_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMeshBody* body = Load(id++, c.triangles);
        // Density 1 in place of the 1000 a new body has makes the mass equal the volume, so both
        // are held to one figure.
        body->SetDensity(1.0);
        EXPECT_NEAR(body->GetVolume(), c.volume, 1e-6);
        EXPECT_NEAR(body->GetMass(), c.volume, 1e-6);
        double centre[3];
        body->GetCentreOfMass(centre);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(centre[k], c.centre[k], 1e-9) << k;
        const TInertiaTensor& inertia = body->GetMomentsOfInertia();
        // The tube's figures are rounded to six decimals, which sets the tolerance of 1e-6 here;
        // the centres and the off-diagonal cells are exact and are held to 1e-9.
        EXPECT_NEAR(inertia[TInertiaTensor::kXX].GetValue(), c.diagonal.x, 1e-6);
        EXPECT_NEAR(inertia[TInertiaTensor::kYY].GetValue(), c.diagonal.y, 1e-6);
        EXPECT_NEAR(inertia[TInertiaTensor::kZZ].GetValue(), c.diagonal.z, 1e-6);
        EXPECT_NEAR(inertia[TInertiaTensor::kXY].GetValue(), c.ixy, 1e-9);
        EXPECT_NEAR(inertia[TInertiaTensor::kXZ].GetValue(), 0.0, 1e-9);
        EXPECT_NEAR(inertia[TInertiaTensor::kYZ].GetValue(), 0.0, 1e-9);
    }
    // The exact tube area for the record.
    EXPECT_NEAR(16 * std::sin(kPi / 16) * 0.75, 2.341084, 1e-6);
}

TEST_F(MeshBodyTest, ExtentsScaleTheMeshPerAxis) {
    // A flat square in z = 0: its z extent is 0, and no size can stretch it.
    std::vector<Triangle> square;
    mesh_test::AddQuad(square, {0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0});
    TMeshBody* flat = Load(1, square);
    model_test::NoticeRecorder recorder;
    flat->AddObserver(&recorder, true);
    // x goes from 2 to 4, a scale of 2. The 0 for y is refused and that axis keeps its size, and z
    // has no extent to divide by, so both scales stay 1.
    flat->SetExtents(Vector3(4, 0, 5));
    flat->RemoveObserver(&recorder, true);
    EXPECT_EQ(flat->GetMesh().GetScale(), Vector3(2, 1, 1));
    EXPECT_EQ(flat->GetExtents(), Vector3(4, 2, 0));
    // One call gives one size notice, although two of its three components were not taken.
    EXPECT_EQ(recorder.Count(kSiz3), 1);
    double value = 0, min = 0, max = 0;
    TDimensionCode dimension;
    bool editable = false;
    // Attribute 1167 is the y extent, still 2. Its lower limit is the smallest positive normal
    // double, which keeps 0 out of the range.
    ASSERT_TRUE(flat->GetRealAttr(FourCC(1167u), &value, &min, &max, &dimension, &editable));
    EXPECT_EQ(value, 2.0);
    EXPECT_EQ(min, std::numeric_limits<double>::min());
    EXPECT_EQ(dimension, kDimLength);
    // Bad sizes are not taken either.
    ASSERT_TRUE(flat->SetRealAttr(FourCC(1340u), std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(flat->GetExtents().x, 4.0);
}

TEST_F(MeshBodyTest, ImportedCoordinatesConvertFromTheDocumentsLengthUnit) {
    auto* units = new UnitSystemItem();
    units->SetId(50);
    world.AddChild(units);
    ASSERT_TRUE(units->SetLongAttr(FourCC("un_D"), 4));  // millimetres
    TMeshBody* part = Add(1);
    const double at[3] = {100, 200, 0};
    // The frame is set before the import because conversion covers the body's origin along with
    // the mesh: 100 and 200 millimetres become 0.1 and 0.2 metres below.
    part->SetWorldFrame(CoordinateFrame(at));
    part->ReadStlFile(files.Write("mm.stl", BinaryStl(mesh_test::Box({0, 0, 0}, {10, 20, 30}))), true, false);
    const Vector3 extents = part->GetExtents();
    EXPECT_NEAR(extents.x, 0.01, 1e-15);
    EXPECT_NEAR(extents.y, 0.02, 1e-15);
    EXPECT_NEAR(extents.z, 0.03, 1e-15);
    EXPECT_NEAR(part->GetWorldFrame().GetOrigin().x, 0.1, 1e-15);
    EXPECT_NEAR(part->GetWorldFrame().GetOrigin().y, 0.2, 1e-15);
    // Without conversion the numbers are metres.
    TMeshBody* plain = Add(2);
    // This body is in the same world as the millimetre units item, so it is the flag, not the
    // presence of the item, that decides whether numbers convert.
    plain->ReadStlFile(files.Path("mm.stl"), false, false);
    EXPECT_EQ(plain->GetExtents(), Vector3(10, 20, 30));
    // With no units given, nothing is converted.
    plain->ConvertImportUnits(nullptr);
    EXPECT_EQ(plain->GetExtents(), Vector3(10, 20, 30));
}

TEST_F(MeshBodyTest, SwappingExchangesMeshesUnlessTheyAreTheSame) {
    TMeshBody* a = Load(1, mesh_test::Box({0, 0, 0}, {1, 1, 1}));
    TMeshBody* b = Load(2, mesh_test::Box({0, 0, 0}, {2, 1, 1}));
    // Addresses are remembered because a swap hands over the mesh objects themselves and does not
    // copy points. The shape geometry has to follow, and the volumes must come from the new
    // meshes, not from values worked out earlier.
    TTriangleMesh* meshA = &a->GetMesh();
    EXPECT_TRUE(a->SwapMesh(b));
    EXPECT_EQ(&b->GetMesh(), meshA);
    EXPECT_EQ(b->GetShapeGeometry(), meshA);
    EXPECT_EQ(a->GetExtents(), Vector3(2, 1, 1));
    EXPECT_NEAR(a->GetVolume(), 2.0, 1e-12);
    EXPECT_NEAR(b->GetVolume(), 1.0, 1e-12);

    // After the first swap b holds the unit cube, so c's mesh equals it in content though it is
    // another object. The swap then reports success, leaves both meshes where they are and sends
    // no notice.
    TMeshBody* c = Load(3, mesh_test::Box({0, 0, 0}, {1, 1, 1}));
    TTriangleMesh* meshC = &c->GetMesh();
    model_test::NoticeRecorder recorder;
    c->AddObserver(&recorder, true);
    EXPECT_TRUE(c->SwapMesh(b));
    c->RemoveObserver(&recorder, true);
    EXPECT_EQ(&c->GetMesh(), meshC);
    EXPECT_TRUE(recorder.tags.empty());
}

TEST_F(MeshBodyTest, TheMeshTravelsInDocumentsAndScaledToTheEngine) {
    TMeshBody* body = Load(7, {kFacet});
    ASSERT_TRUE(body->SetRealAttr(FourCC(1340u), 2.0));
    std::string name;
    body->GetKindName(name);
    EXPECT_EQ(name, "Polymesh");

    // Scale, the points as stored, the faces: the first record of the block.
    const Bytes bytes = Document(world);
    const auto records = body_test::BlockRecords(bytes, model_test::StreamHeader().size(), 7);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].kind, 100017);
    // In the stream corners count from 1, so 1, 2, 3 stand for points 0, 1, 2 in memory. The
    // points are the unscaled ones of the file; the doubling is held in the leading scale (2, 1,
    // 1) alone.
    EXPECT_EQ(records[0].body, Reals({2, 1, 1}) + Int32(3) + Reals({0, 0, 0, 1, 0, 0, 0, 1, 0}) + Int32(1) +
                                   Int32(3) + Int32(1) + Int32(2) + Int32(3));
    TWorld loaded;
    model_test::ReadInto(loaded, bytes);
    auto* copy = dynamic_cast<TMeshBody*>(loaded.FindObjectById(7));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->GetMesh().IsSameMesh(body->GetMesh()));
    EXPECT_EQ(copy->GetExtents(), Vector3(2, 1, 0));
    // Record 100017 carries the scale, so it answers to the size attribute 1340 but not to 1017.
    EXPECT_TRUE(body->WantsRecord(100017, 1340));
    EXPECT_FALSE(body->WantsRecord(100017, 1017));

    // The engine gets the scale in the points (once the body may collide).
    auto* other = Add(8);
    body->SetCollidesWith(other, true);
    TObjectStreamWriter engine(nullptr, kPurposeEngine);
    ASSERT_TRUE(engine.WriteObjectFor(body, 1031));
    engine.WriteEndOfObjects();
    // The description is searched from offset 0, whereas the document above is searched from
    // behind its stream header.
    const auto description = body_test::BlockRecords(model_test::BytesOf(*engine.GetBuffer()), 0, 7);
    // The same layout as the document record without the scale in front: (1, 0, 0) is written as
    // (2, 0, 0), since this record has no other place for the stretch.
    const Bytes surface = Int32(3) + Reals({0, 0, 0, 2, 0, 0, 0, 1, 0}) + Int32(1) + Int32(3) + Int32(1) +
                          Int32(2) + Int32(3);
    EXPECT_EQ(body_test::BodyOf(description, 100002), surface);
    // Read back as a shape record, the doubled points come with scale 1.
    TWorld fromEngine;
    model_test::ReadInto(fromEngine, MeshDocument(9, model_test::Record(100002, surface)));
    auto* shaped = dynamic_cast<TMeshBody*>(fromEngine.FindObjectById(9));
    ASSERT_NE(shaped, nullptr);
    EXPECT_EQ(shaped->GetMesh().GetScale(), Vector3(1, 1, 1));
    EXPECT_EQ(shaped->GetMesh().GetPoints()[1], Vector3(2, 0, 0));
    EXPECT_EQ(shaped->GetExtents(), Vector3(2, 1, 0));
}

TEST_F(MeshBodyTest, OlderRecordsStitchRecentreAndImport) {
    // Two faces over the same three places, the second naming its own copies
    // of two of them: 100037 stitches them into one surface.
    const Bytes pillow = Int32(5) + Reals({0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0}) + Int32(2) + Int32(3) +
                         Int32(1) + Int32(3) + Int32(5) + Int32(3) + Int32(2) + Int32(4) + Int32(5);
    TWorld loaded;
    model_test::ReadInto(loaded, MeshDocument(3, model_test::Record(100037, Reals({1, 1, 1}) + pillow)));
    auto* stitched = dynamic_cast<TMeshBody*>(loaded.FindObjectById(3));
    ASSERT_NE(stitched, nullptr);
    EXPECT_EQ(stitched->GetMesh().GetPointCount(), 3);
    EXPECT_EQ(stitched->GetMesh().GetCorners(), (std::vector<int32_t>{0, 1, 2, 1, 0, 2}));

    // The older mesh record (no scale) with the deferred recentring: the box
    // follows the points, and the centre of the unit square (0.5, 0.5, 0)
    // becomes the origin.
    const Bytes square = Int32(4) + Reals({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}) + Int32(2) + Int32(3) + Int32(1) +
                         Int32(2) + Int32(3) + Int32(3) + Int32(1) + Int32(3) + Int32(4);
    TWorld old;
    model_test::ReadInto(old, MeshDocument(4, model_test::Record(100014, square) + model_test::Record(100016, {})));
    auto* recentred = dynamic_cast<TMeshBody*>(old.FindObjectById(4));
    ASSERT_NE(recentred, nullptr);
    EXPECT_EQ(recentred->GetExtents(), Vector3(1, 1, 0));
    // A flat square has no volume to centre: it stays where it is.
    EXPECT_EQ(recentred->GetWorldFrame().GetOrigin(), Vector3(0, 0, 0));

    // Builds the point and face parts of a mesh record without sharing points: the 12 triangles
    // give 36 points, and the triangle starting at n names n + 1 to n + 3. Two buffers grow side
    // by side because the points must come before the faces in the record.
    const Bytes cube = [] {
        std::vector<Triangle> box = mesh_test::Box({0, 0, 0}, {2, 2, 2});
        Bytes faces = Int32(static_cast<int32_t>(box.size()));
        Bytes points = Int32(static_cast<int32_t>(3 * box.size()));
        int32_t n = 0;
        for (const Triangle& t : box) {
            points = points + Reals({t.a.x, t.a.y, t.a.z, t.b.x, t.b.y, t.b.z, t.c.x, t.c.y, t.c.z});
            faces = faces + Int32(3) + Int32(n + 1) + Int32(n + 2) + Int32(n + 3);
            n += 3;
        }
        return points + faces;
    }();
    TWorld centred;
    // Record 100016 has no body and follows the mesh it recentres. The cube from 0 to 2 has its
    // centre at (1, 1, 1), so the origin moves there and the box becomes -1 to 1.
    model_test::ReadInto(centred, MeshDocument(5, model_test::Record(100017, Reals({1, 1, 1}) + cube) +
                                                      model_test::Record(100016, {})));
    auto* box = dynamic_cast<TMeshBody*>(centred.FindObjectById(5));
    ASSERT_NE(box, nullptr);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(box->GetWorldFrame().GetOrigin()[k], 1.0, 1e-12);
    TBoundingBox bounds;
    box->GetBoundingBox(bounds);
    ExpectBox(bounds, {-1, -1, -1}, {1, 1, 1}, 1e-12);
}

TEST_F(MeshBodyTest, DamagedMeshRecordsAreFileErrors) {
    const Bytes point = Reals({0, 0, 0});
    const Bytes unit = Reals({1, 1, 1});
    // Bodies for record 100017, each broken at one field and ending there or soon after. With a
    // single point, 1 is the one valid corner number, so 0 and 2 test both sides of the range.
    const struct {
        const char* name;
        Bytes body;
    } cases[] = {
        {"negative point count", unit + Int32(-1)},
        {"negative face count", unit + Int32(1) + point + Int32(-1)},
        {"negative corner count", unit + Int32(1) + point + Int32(1) + Int32(-3)},
        {"point 0", unit + Int32(1) + point + Int32(1) + Int32(1) + Int32(0)},
        {"point past the points", unit + Int32(1) + point + Int32(1) + Int32(1) + Int32(2)},
        {"more points than the record holds", unit + Int32(1000000) + point},
    };
    // The record error, or for a count beyond the data, the end of the data.
    for (const auto& c : cases) {
        TWorld loaded;
        // Either kind of exception passes, but a file exception has to be the end of the data;
        // another cause would mean that the damage was met in the wrong place.
        try {
            model_test::ReadInto(loaded, MeshDocument(3, model_test::Record(100017, c.body)));
            ADD_FAILURE() << c.name << " accepted";
        } catch (const CVException&) {
        } catch (const FileException& e) {
            EXPECT_EQ(e.GetCause(), FileException::endOfFile) << c.name;
        }
        // The body whose record failed must not stay behind in the world half read.
        EXPECT_EQ(loaded.GetChildCount(), 0) << c.name;
    }
}

TEST_F(MeshBodyTest, AMissingSourceFileCostsTheMeshNotTheDocument) {
    const std::string path = files.Path("gone.stl");
    const Bytes text = Text(path);
    RecordingMessageSink sink;
    // The sink is put in place before reading, so that the message about the missing file lands in
    // the list. It stays in force to the end of the test, which lets the last check show that a
    // successful import adds no message.
    ScopedUserMessageSink scoped(sink);
    TWorld loaded;
    // Body 7 comes after the one with the missing file to show that the reader carries on with the
    // next block.
    model_test::ReadInto(loaded, model_test::StreamHeader() + model_test::BlockStart(6, FourCC("PMsh")) +
                                     model_test::Record(50004, text) + model_test::kEnd +
                                     model_test::BlockStart(7, FourCC("PMsh")) + model_test::kEnd + model_test::kEnd);
    auto* body = dynamic_cast<TMeshBody*>(loaded.FindObjectById(6));
    ASSERT_NE(body, nullptr);
    EXPECT_NE(loaded.FindObjectById(7), nullptr);  // loading went on
    // The path is kept though nothing could be read from it.
    EXPECT_EQ(body->GetSourcePath(), path);
    EXPECT_EQ(body->GetMesh().GetFaceCount(), 0);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].text.rfind("Could not complete your request because ", 0), 0u);
    EXPECT_NE(sink.messages[0].text.find(path), std::string::npos);

    // A file that is there is imported and stitched.
    const std::string there = files.Write("there.stl", BinaryStl(mesh_test::Box({0, 0, 0}, {1, 1, 1})));
    const Bytes named = Text(there);
    TWorld imported;
    model_test::ReadInto(imported, MeshDocument(8, model_test::Record(50004, named)));
    auto* part = dynamic_cast<TMeshBody*>(imported.FindObjectById(8));
    ASSERT_NE(part, nullptr);
    // Two triangles for each of the six sides of the box.
    EXPECT_EQ(part->GetMesh().GetFaceCount(), 12);
    EXPECT_EQ(sink.messages.size(), 1u);
}

}  // namespace

}  // namespace
}  // namespace mesh_body_test_cpp
