// The cylinder: facet count and size with their notices, its faceted
// surface, sketching and default sizes, closed-form mass properties checked
// against the cylinder's formulas and against the integration over its own
// faces, picking and surface frames with and without snapping, its
// attributes and its size record.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "core/ClassRegistry.h"
#include "core/ColorRGB.h"
#include "core/CoordinateFrame.h"
#include "core/MassProperties.h"
#include "core/TBoundingBox.h"
#include "core/TFormulaField.h"
#include "core/TObjectStreamWriter.h"
#include "model/TCylinderBody.h"
#include "model/TShapeGeometry.h"
#include "model/TWorld.h"
#include "support/body_test_objects.h"
#include "support/model_test_objects.h"
#include "support/primitive_body_test_objects.h"

namespace cylinder_body_test_cpp {
namespace {

using model_test::Bytes;
using model_test::Int32;
using model_test::NoticeRecorder;
using model_test::operator+;
using model_test::Real64;

namespace {

constexpr double kPi = std::numbers::pi;
const FourCC kSiz3("Siz3");
const FourCC kengX("engX");
const FourCC kBRep("BRep");

Vector3 ZAxis(const CoordinateFrame& frame) {
    Vector3 z(0, 0, 1);
    frame.GetOrientation().RotateVector(z);
    return z;
}

void ExpectNear(const Vector3& actual, const Vector3& expected, double tol = 1e-12) {
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.z, expected.z, tol);
}

Vector3 Corner(TShapeGeometry& shape, int face, int corner) {
    Vector3 p;
    shape.GetFaceVertex(p, face, corner);
    return p;
}

class CylinderBodyTest : public ::testing::Test {
protected:
    void SetUp() override { primitive_test::RegisterPrimitiveTestClasses(); }

    TCylinderBody* Add(int32_t id, double radius = 0.0, double height = 0.0) {
        auto* cylinder = new TCylinderBody();
        cylinder->SetId(id);
        world.AddChild(cylinder);
        cylinder->SetRadiusAndHeight(radius, height);
        return cylinder;
    }

    TWorld world;
};

TEST_F(CylinderBodyTest, FacetCountsAreClampedAndOnlyChangesAnnounced) {
    TCylinderBody* cylinder = Add(1, 1, 2);
    EXPECT_EQ(cylinder->GetFacetCount(), 16);
    ColorRGB color;
    cylinder->GetColor(color);
    EXPECT_EQ(color, ColorRGB(0, 0.5, 0));

    NoticeRecorder recorder;
    cylinder->AddObserver(&recorder, true);
    cylinder->SetFacetCount(2);
    EXPECT_EQ(cylinder->GetFacetCount(), 3);
    EXPECT_EQ(recorder.tags, (std::vector<FourCC>{kBRep, kengX}));
    cylinder->SetFacetCount(500);
    EXPECT_EQ(cylinder->GetFacetCount(), 200);
    recorder.tags.clear();
    cylinder->SetFacetCount(200);
    cylinder->SetFacetCount(1000);
    cylinder->SetRadiusAndHeight(1, 2);
    EXPECT_TRUE(recorder.tags.empty());

    // A built shape goes stale with one "BRep"; a size change also tells its
    // boxes.
    cylinder->GetShapeGeometry();
    cylinder->SetRadiusAndHeight(1.5, 2);
    cylinder->RemoveObserver(&recorder, true);
    EXPECT_EQ(recorder.tags, (std::vector<FourCC>{kBRep, kSiz3}));
    EXPECT_FALSE(cylinder->IsShapeValid());
    TBoundingBox box;
    cylinder->GetBoundingBox(box);
    EXPECT_EQ(box.Min()[0], -1.5);
    EXPECT_EQ(box.Max()[1], 1.5);
    EXPECT_EQ(box.Min()[2], -1.0);
    EXPECT_EQ(box.Max()[2], 1.0);
}

TEST_F(CylinderBodyTest, TheSurfaceIsAPrismOfOutwardFaces) {
    TCylinderBody* cylinder = Add(1, 2, 3);
    TShapeGeometry& shape = *cylinder->GetShapeGeometry();
    ASSERT_EQ(shape.GetFaceCount(), 18);
    int count = 0;
    shape.GetVertexArray(&count);
    EXPECT_EQ(count, 32);
    // Vertex 2i+1 on the top rim at angle i 2pi/16, 2i+2 below it.
    Vector3 v;
    shape.GetVertex(v, 1);
    ExpectNear(v, {2, 0, 1.5});
    shape.GetVertex(v, 4);
    ExpectNear(v, {2 * std::cos(kPi / 8), 2 * std::sin(kPi / 8), -1.5});

    TIndexList faces;
    int faceCount = 0;
    shape.GetFaceIndexList(faces, &faceCount);
    std::vector<int> top, bottom, first, last;
    long at = 1;
    for (int f = 1; f <= faceCount; ++f) {
        const int corners = faces[at++];
        std::vector<int> list;
        for (int c = 0; c < corners; ++c) list.push_back(faces[at++]);
        if (f == 1) top = list;
        if (f == 2) bottom = list;
        if (f == 3) first = list;
        if (f == 18) last = list;
    }
    ASSERT_EQ(top.size(), 16u);
    EXPECT_EQ(top[0], 1);
    EXPECT_EQ(top[15], 31);
    ASSERT_EQ(bottom.size(), 16u);
    EXPECT_EQ(bottom[0], 32);
    EXPECT_EQ(bottom[15], 2);
    EXPECT_EQ(first, (std::vector<int>{1, 2, 4, 3}));
    EXPECT_EQ(last, (std::vector<int>{31, 32, 2, 1}));

    // Every face turns counter-clockwise seen from outside: its right-hand
    // normal points away from the axis' midpoint.
    for (int f = 1; f <= shape.GetFaceCount(); ++f) {
        const int k = shape.GetFaceVertexCount(f);
        Vector3 normal, centre;
        for (int c = 1; c <= k; ++c) {
            normal += Corner(shape, f, c).Cross(Corner(shape, f, c % k + 1));
            centre += Corner(shape, f, c);
        }
        EXPECT_GT(normal.Dot(centre), 0.0) << "face " << f;
    }
}

TEST_F(CylinderBodyTest, SizesFromExtentsDragsAndDefaults) {
    TCylinderBody* cylinder = Add(1);
    const double size[3] = {2, 4, 3};
    cylinder->SetSize(size);
    EXPECT_EQ(cylinder->GetRadius(), 2.0);
    EXPECT_EQ(cylinder->GetHeight(), 3.0);

    // Faces 0, 1 tie y to x; 2, 3 tie x to y; the caps leave it free.
    const struct {
        int face;
        double x, y;
        bool free;
    } cases[] = {{0, 1, 1, false}, {1, 1, 1, false}, {2, 2, 2, false}, {3, 2, 2, false}, {4, 1, 2, true},
                 {5, 1, 2, true}};
    for (const auto& c : cases) {
        double v[3] = {1, 2, 3};
        bool free = !c.free;
        cylinder->ConstrainResize(v, &free, c.face);
        EXPECT_EQ(v[0], c.x) << c.face;
        EXPECT_EQ(v[1], c.y) << c.face;
        EXPECT_EQ(v[2], 3.0) << c.face;
        EXPECT_EQ(free, c.free) << c.face;
    }

    // The base centre is the first point; the body sits halfway up.
    const double at[3] = {0, 0, 5};
    const CoordinateFrame sketch(Orientation(0, 0, kPi / 2), at);
    const double a[3] = {1, 0, 0}, b[3] = {1.5, -2, 4};
    cylinder->SetFromDrag(sketch, a, b);
    EXPECT_EQ(cylinder->GetRadius(), 2.0);
    EXPECT_EQ(cylinder->GetHeight(), 4.0);
    ExpectNear(cylinder->GetWorldFrame().GetOrigin(), {0, 1, 7});

    TCylinderBody* fresh = Add(2);
    fresh->ApplyDefaultSize();
    EXPECT_EQ(fresh->GetRadius(), 1.0);
    EXPECT_EQ(fresh->GetHeight(), 1.0);
    primitive_test::AddSnappingSpaceManager(world)->symbolSize = 0.25;
    TCylinderBody* flat = Add(3, 0.5, 0);
    flat->ApplyDefaultSize();
    EXPECT_EQ(flat->GetRadius(), 0.5);
    EXPECT_EQ(flat->GetHeight(), 0.25);
}

TEST_F(CylinderBodyTest, MassPropertiesOfTheSolidCylinder) {
    TCylinderBody* cylinder = Add(1, 1, 2);
    ASSERT_TRUE(cylinder->SetBoolAttr(FourCC(1018u), true));  // mass given
    cylinder->SetMass(TFormulaField(6.0));
    double centre[3] = {1, 1, 1};
    cylinder->GetCentreOfMass(centre);
    EXPECT_EQ(centre[0], 0.0);
    EXPECT_EQ(centre[2], 0.0);
    const TInertiaTensor& inertia = cylinder->GetMomentsOfInertia();
    // m (h^2 + 3 r^2) / 12 and m r^2 / 2.
    EXPECT_DOUBLE_EQ(inertia[TInertiaTensor::kXX].GetValue(), 3.5);
    EXPECT_DOUBLE_EQ(inertia[TInertiaTensor::kYY].GetValue(), 3.5);
    EXPECT_DOUBLE_EQ(inertia[TInertiaTensor::kZZ].GetValue(), 3.0);
    EXPECT_EQ(inertia[TInertiaTensor::kXY].GetValue(), 0.0);

    // Density 1000: pi 0.25 2 m^3.
    TCylinderBody* shaft = Add(2, 0.5, 2);
    EXPECT_NEAR(shaft->GetMass(), 1570.796327, 1e-6);
    EXPECT_NEAR(shaft->GetVolume(), kPi * 0.5, 1e-15);

    // The general integration over the 200-facet surface sees almost the
    // same solid, and a positive volume: its faces point outward.
    shaft->SetFacetCount(200);
    const double m = shaft->GetMass();
    shaft->UpdateMassProperties();
    const double ixx = shaft->GetMomentsOfInertia()[TInertiaTensor::kXX].GetValue();
    const double izz = shaft->GetMomentsOfInertia()[TInertiaTensor::kZZ].GetValue();
    EXPECT_NEAR(ixx, m * (4 + 3 * 0.25) / 12, 1e-12 * ixx);
    struct Faces {
        TShapeGeometry* shape;
    } faces{shaft->GetShapeGeometry()};
    double volume = 0;
    Vector3 centroid, diagonal, products;
    ASSERT_TRUE(TetraMassAccumulate(
        &faces, faces.shape->GetFaceCount(),
        [](void*, int i) { return reinterpret_cast<const void*>(static_cast<intptr_t>(i + 1)); },
        [](void* context, const void* face) {
            return static_cast<Faces*>(context)->shape->GetFaceVertexCount(
                static_cast<int>(reinterpret_cast<intptr_t>(face)));
        },
        [](Vector3& out, void* context, const void* face, int j) -> const Vector3* {
            static_cast<Faces*>(context)->shape->GetFaceVertex(
                out, static_cast<int>(reinterpret_cast<intptr_t>(face)), j + 1);
            return &out;
        },
        &volume, &centroid, &diagonal, &products));
    EXPECT_GT(volume, 0.0);
    EXPECT_NEAR(volume, kPi * 0.5, 5e-4 * kPi * 0.5);
    EXPECT_NEAR(diagonal.x * 1000, ixx, 5e-4 * ixx);
    EXPECT_NEAR(diagonal.z * 1000, izz, 5e-4 * izz);
    EXPECT_NEAR(products.x, 0.0, 1e-12);
    EXPECT_NEAR(centroid.z, 0.0, 1e-12);

    // Custom moments are left alone.
    ASSERT_TRUE(shaft->SetRealAttr(FourCC(1275u), 7.0));
    shaft->SetRadiusAndHeight(1, 1);
    shaft->UpdateMassProperties();
    EXPECT_EQ(shaft->GetMomentsOfInertia()[TInertiaTensor::kXX].GetValue(), 7.0);
}

TEST_F(CylinderBodyTest, RaysMeetTheCapsAndTheSide) {
    // Radius 1, height 2, turned a quarter about z and raised by 5: the
    // rays are given in the world and the frames come back in body axes.
    TCylinderBody* cylinder = Add(1, 1, 2);
    const double at[3] = {0, 0, 5};
    cylinder->SetWorldFrame(CoordinateFrame(Orientation(0, 0, kPi / 2), at));
    const double s = std::sqrt(0.5);
    const struct {
        const char* name;
        Vector3 from, to;
        Vector3 origin, z;
    } cases[] = {
        // Straight down the axis: the top cap at the ray's (x, y).
        {"down the axis", {-0.2, 0.3, 10}, {-0.2, 0.3, 9}, {0.3, 0.2, 1}, {0, 0, 1}},
        {"up the axis", {-0.2, 0.3, 0}, {-0.2, 0.3, 1}, {0.3, 0.2, -1}, {0, 0, -1}},
        // Slanting onto the top cap.
        {"onto the top", {0, 0, 10}, {0.01, 0, 9}, {0, -0.04, 1}, {0, 0, 1}},
        // Horizontal: the side, z along the outward radius.
        {"from the side", {5, 5, 5.25}, {4, 4, 5.25}, {s, -s, 0.25}, {s, -s, 0}},
        // Passing by beside it: the side point toward the ray, z kept.
        {"beside", {-5, 1.5, 4.5}, {5, 1.5, 4.5}, {1, 0, -0.5}, {1, 0, 0}},
        // Passing by above it: z clamped onto the rim height.
        {"above", {-5, 1.5, 9}, {5, 1.5, 9}, {1.5, 0, 1}, {0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double p1[3], p2[3];
        c.from.Get(p1);
        c.to.Get(p2);
        CoordinateFrame frame;
        cylinder->PickSurface(frame, 0, p1, p2);
        ExpectNear(frame.GetOrigin(), c.origin, 1e-9);
        ExpectNear(ZAxis(frame), c.z, 1e-9);
    }
}

TEST_F(CylinderBodyTest, SnappedSurfaceFramesKeepToTheGridAndTenDegreeSteps) {
    TCylinderBody* cylinder = Add(1, 1, 2);
    primitive_test::AddSnappingSpaceManager(world, 0.5, true);
    // A side point at 47 degrees and height 0.3: the angle from the y axis,
    // -43 degrees, rounds to -40, so the frame stands at 50 degrees; the
    // height snaps to 0.5.
    const double side[3] = {std::cos(47 * kPi / 180), std::sin(47 * kPi / 180), 0.3};
    CoordinateFrame frame;
    cylinder->GetSurfaceFrame(frame, 0, side);
    const Vector3 radial(std::cos(50 * kPi / 180), std::sin(50 * kPi / 180), 0);
    ExpectNear(frame.GetOrigin(), radial + Vector3(0, 0, 0.5));
    ExpectNear(ZAxis(frame), radial);
    // Heights beyond the rim stay on it.
    const double high[3] = {-1.05, 0, 0.9};
    cylinder->GetSurfaceFrame(frame, 0, high);
    ExpectNear(frame.GetOrigin(), {-1, 0, 1});

    // On the cap the grid point outside the rim is pulled back onto it.
    const double cap[3] = {0.8, 0.8, 0.99};
    cylinder->GetSurfaceFrame(frame, 0, cap);
    ExpectNear(frame.GetOrigin(), {std::sqrt(0.5), std::sqrt(0.5), 1});
    const double inner[3] = {0.3, -0.2, -1};
    cylinder->GetSurfaceFrame(frame, 0, inner);
    ExpectNear(frame.GetOrigin(), {0.5, 0, -1});
    ExpectNear(ZAxis(frame), {0, 0, -1});
}

TEST_F(CylinderBodyTest, AttributesAndTheSizeRecord) {
    TCylinderBody* cylinder = Add(7);
    ASSERT_TRUE(cylinder->SetRealAttr(FourCC(1342u), 0.25));
    ASSERT_TRUE(cylinder->SetRealAttr(FourCC(1264u), 1.5));
    ASSERT_TRUE(cylinder->SetLongAttr(FourCC(1343u), 24));
    double value = 0, min = 0, max = 0;
    TDimensionCode dimension;
    bool editable = true;
    ASSERT_TRUE(cylinder->GetRealAttr(FourCC(1342u), &value, &min, &max, &dimension, &editable));
    EXPECT_EQ(value, 0.25);
    EXPECT_EQ(min, std::numeric_limits<double>::min());
    EXPECT_EQ(dimension, kDimLength);
    int32_t facets = 0;
    ASSERT_TRUE(cylinder->GetLongAttr(FourCC(1343u), &facets, &editable));
    EXPECT_EQ(facets, 24);

    // Height, radius, facet count, first among the body's records.
    TObjectStreamWriter writer(nullptr, kPurposeDocument);
    world.WriteObjects(writer);
    const Bytes bytes = model_test::BytesOf(*writer.GetBuffer());
    const auto records = body_test::BlockRecords(bytes, model_test::StreamHeader().size(), 7);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].kind, 100005);
    EXPECT_EQ(records[0].body, Real64(1.5) + Real64(0.25) + Int32(24));

    // A record written by hand: the count is clamped before the size is set.
    TWorld loaded;
    model_test::ReadInto(loaded, model_test::StreamHeader() + model_test::BlockStart(9, FourCC("Cyli")) +
                                     model_test::Record(100005, Real64(3) + Real64(0.5) + Int32(1)) +
                                     model_test::kEnd + model_test::kEnd);
    auto* read = dynamic_cast<TCylinderBody*>(loaded.FindObjectById(9));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetHeight(), 3.0);
    EXPECT_EQ(read->GetRadius(), 0.5);
    EXPECT_EQ(read->GetFacetCount(), 3);
}

TEST_F(CylinderBodyTest, CylinderAndPolygonAreMadeByTagAndNamed) {
    const struct {
        const char* tag;
        const char* name;
    } cases[] = {{"Cyli", "Cylinder"}, {"Poly", "Extruded polygon"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        const ClassTagEntry* entry = ClassRegistry::Global().Find(FourCC(c.tag));
        ASSERT_NE(entry, nullptr);
        auto object = entry->Create();
        auto* body = dynamic_cast<TMassBody*>(object.get());
        ASSERT_NE(body, nullptr);
        EXPECT_TRUE(body->IsKindOfTag(FourCC("Mass")));
        EXPECT_EQ(body->GetClassTag(), FourCC(c.tag));
        std::string name;
        body->GetKindName(name);
        EXPECT_EQ(name, c.name);
        dynamic_cast<Observable*>(object.release())->Destroy();
    }
}

}  // namespace

}  // namespace
}  // namespace cylinder_body_test_cpp
