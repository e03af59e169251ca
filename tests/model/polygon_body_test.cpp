// The extruded polygon: its outline record (orientation, scale baked in,
// repeated and damaged points, false counts), the mass properties of an
// L-section against the analytic figures in every inertia mode, its size
// attributes, and sketching an outline through to a finished solid that
// stays where it was drawn.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "core/CVException.h"
#include "core/CoordinateFrame.h"
#include "core/TBoundingBox.h"
#include "core/TObjectStreamWriter.h"
#include "model/TBoxBody.h"
#include "model/TPolygonBody.h"
#include "model/TShapeGeometry.h"
#include "model/TWorld.h"
#include "support/body_test_objects.h"
#include "support/model_test_objects.h"
#include "support/primitive_body_test_objects.h"

namespace polygon_body_test_cpp {
namespace {

using model_test::BlockStart;
using model_test::Bytes;
using model_test::Int32;
using model_test::kEnd;
using model_test::operator+;
using model_test::Real64;
using model_test::Record;
using model_test::StreamHeader;

namespace {

using Point = TPolygonBody::OutlinePoint;

// Record 100007: depth / 2, a zero offset, the count, the points.
Bytes OutlineRecord(double depth, const std::vector<Point>& points, std::optional<int32_t> count = {}) {
    // The record stores half the depth, so a depth of 1 is written as 0.5. A given count replaces
    // the real number of points without changing the points themselves, which is how a test builds
    // a record whose count is false.
    Bytes body = Real64(depth / 2) + Real64(0) + Real64(0) + Int32(count.value_or(static_cast<int32_t>(points.size())));
    for (const Point& p : points) body = body + Real64(p.x) + Real64(p.y);
    return Record(100007, body);
}

// The first kEnd closes the body's block and the second closes the stream.
Bytes PolygonDocument(int32_t id, const Bytes& records) {
    return StreamHeader() + BlockStart(id, FourCC("Poly")) + records + kEnd + kEnd;
}

// The vertex array counts from 1. Copying it into a vector lets a test compare the whole outline,
// order included, in one expectation.
std::vector<Point> OutlineOf(const TPolygonBody& body) {
    std::vector<Point> out;
    for (long i = 1; i <= body.GetVertices().GetCount(); ++i) out.push_back(body.GetVertices()[i]);
    return out;
}

// The volume the faces enclose, signed: positive when every face runs
// counter-clockwise seen from outside.
double SignedVolume(TShapeGeometry& shape) {
    // Each face is cut into a fan of triangles from its first corner, and each triangle adds the
    // signed volume of the tetrahedron it forms with the origin. A face of n corners gives n - 2
    // triangles, so the six-cornered end of an L gives four. Signed parts cancel, so concave faces
    // and an origin outside the solid are handled too. The faces must be flat and enclose the
    // solid.
    double volume = 0;
    for (int f = 1; f <= shape.GetFaceCount(); ++f) {
        Vector3 a, b, c;
        shape.GetFaceVertex(a, f, 1);
        for (int j = 2; j < shape.GetFaceVertexCount(f); ++j) {
            shape.GetFaceVertex(b, f, j);
            shape.GetFaceVertex(c, f, j + 1);
            volume += a.Dot(b.Cross(c)) / 6;
        }
    }
    return volume;
}

// Compares within a few units in the last place, because some boxes have been through a frame
// transform. The axis index is printed on failure.
void ExpectBox(const TBoundingBox& box, const Vector3& lo, const Vector3& hi) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(box.Min()[i], lo[i]) << i;
        EXPECT_DOUBLE_EQ(box.Max()[i], hi[i]) << i;
    }
}

// The L of arms 2 x 1 and 1 x 3, listed clockwise.
const std::vector<Point> kClockwiseL = {{0, 3}, {1, 3}, {1, 1}, {2, 1}, {2, 0}, {0, 0}};

class PolygonBodyTest : public ::testing::Test {
protected:
    void SetUp() override { primitive_test::RegisterPrimitiveTestClasses(); }

    // Reads one body into the fixture's world, so several can be read in one test if their ids
    // differ. ASSERT macros cannot be used in a function that returns a value, so a failed read
    // comes back as null and the caller has to check for it.
    TPolygonBody* Read(int32_t id, const Bytes& records) {
        model_test::ReadInto(world, PolygonDocument(id, records));
        auto* body = dynamic_cast<TPolygonBody*>(world.FindObjectById(id));
        EXPECT_NE(body, nullptr);
        return body;
    }

    TWorld world;
};

TEST_F(PolygonBodyTest, AClockwiseLSectionTurnsAndWeighsAsItsShapeSays) {
    TPolygonBody* l = Read(1, OutlineRecord(1, kClockwiseL));
    ASSERT_NE(l, nullptr);
    EXPECT_TRUE(l->IsOutlineClosed());
    EXPECT_TRUE(l->IsShapeComplete());
    // Six sides and two ends.
    EXPECT_EQ(l->GetFaceCount(), 8);
    l->SetDensity(1.0);
    TShapeGeometry& shape = *l->GetShapeGeometry();
    // The clockwise list comes back reversed, with the last given point, (0, 0), now first.
    EXPECT_EQ(OutlineOf(*l), (std::vector<Point>{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 3}, {0, 3}}));
    // The sign matters as much as the size: faces left running inwards would give -4.
    EXPECT_NEAR(SignedVolume(shape), 4.0, 1e-12);

    // Arms [0, 2] x [0, 1] and [0, 1] x [1, 3], depth 1 about z = 0.
    EXPECT_DOUBLE_EQ(l->GetVolume(), 4.0);
    EXPECT_DOUBLE_EQ(l->GetMass(), 4.0);
    double centre[3];
    l->GetCentreOfMass(centre);
    // Both arms have area 2, with centres (1, 0.5) and (0.5, 2). That gives x = (2 + 1) / 4 = 0.75
    // and y = (1 + 4) / 4 = 1.25.
    EXPECT_NEAR(centre[0], 0.75, 1e-12);
    EXPECT_NEAR(centre[1], 1.25, 1e-12);
    EXPECT_NEAR(centre[2], 0.0, 1e-12);
    const TInertiaTensor& inertia = l->GetMomentsOfInertia();
    // About the centre of mass the y-squared integral is 37/12, the x-squared one 13/12 and the
    // z-squared one 4/12. XX is therefore 37/12 + 4/12, YY is 13/12 + 4/12, and ZZ is 37/12 +
    // 13/12 = 25/6.
    EXPECT_NEAR(inertia[TInertiaTensor::kXX].GetValue(), 41.0 / 12, 1e-12);
    EXPECT_NEAR(inertia[TInertiaTensor::kYY].GetValue(), 17.0 / 12, 1e-12);
    EXPECT_NEAR(inertia[TInertiaTensor::kZZ].GetValue(), 25.0 / 6, 1e-12);
    // The tensor entry: minus the integral of x'y' = -(3 - 4 0.75 1.25).
    EXPECT_NEAR(inertia[TInertiaTensor::kXY].GetValue(), 0.75, 1e-12);
    // The section is symmetric about z = 0, so both products with z vanish.
    EXPECT_NEAR(inertia[TInertiaTensor::kXZ].GetValue(), 0.0, 1e-12);
    EXPECT_NEAR(inertia[TInertiaTensor::kYZ].GetValue(), 0.0, 1e-12);

    // In the shape inertia mode nothing is integrated for the moments, but
    // the volume and the mass still follow a new depth.
    ASSERT_TRUE(l->SetBoolAttr(FourCC("mmSh"), true));
    ASSERT_TRUE(l->SetRealAttr(FourCC(1264u), 2.0));
    EXPECT_DOUBLE_EQ(l->GetVolume(), 8.0);
    EXPECT_DOUBLE_EQ(l->GetMass(), 8.0);
    // Integrated afresh at depth 2 this would be 74/12 + 32/12 = 106/12. The figure from depth 1
    // has to stand.
    EXPECT_NEAR(inertia[TInertiaTensor::kXX].GetValue(), 41.0 / 12, 1e-12);

    // A body read straight into that mode.
    TPolygonBody* shaped = Read(2, Record(100019, Int32(1)) + OutlineRecord(2, kClockwiseL));
    ASSERT_NE(shaped, nullptr);
    // The mode record comes before the outline record in the block, so the mode is already in
    // force when the outline arrives.
    ASSERT_EQ(shaped->GetInertiaMode(), 1);
    EXPECT_DOUBLE_EQ(shaped->GetVolume(), 8.0);
    // No density was set on this body, so the mass is the volume of 8 times the default density of
    // 1000.
    EXPECT_DOUBLE_EQ(shaped->GetMass(), 8000.0);
}

TEST_F(PolygonBodyTest, SizesScaleTheOutlineAndTheRecordBakesTheScaleIn) {
    TPolygonBody* square = Read(3, OutlineRecord(1, {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}));
    ASSERT_NE(square, nullptr);
    // The natural size is that of the unscaled outline alone, which is flat, so its z is 0
    // whatever the depth.
    EXPECT_EQ(square->GetNaturalSize(), Vector3(2, 2, 0));
    // Only x is stretched, from 2 to 4, a scale of 2. The depth of 1 and the y size stay.
    ASSERT_TRUE(square->SetRealAttr(FourCC(1340u), 4.0));
    EXPECT_EQ(square->GetDimensions(), Vector3(4, 2, 1));
    TBoundingBox box;
    square->GetBoundingBox(box);
    ExpectBox(box, {-2, -1, -0.5}, {2, 1, 0.5});
    EXPECT_DOUBLE_EQ(square->GetVolume(), 8.0);
    // Half of the largest dimension, not the whole of it.
    EXPECT_EQ(square->GetLargestExtent(), 2.0);

    // Zero and non-finite sizes are not taken.
    for (double bad : {0.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        // The call still returns true for a refused value, so the return tells only that the
        // attribute is known. The size has to be read back to see whether it was taken.
        ASSERT_TRUE(square->SetRealAttr(FourCC(1340u), bad));
        EXPECT_EQ(square->GetDimensions().x, 4.0);
    }

    TObjectStreamWriter writer(nullptr, kPurposeDocument);
    world.WriteObjects(writer);
    const Bytes bytes = model_test::BytesOf(*writer.GetBuffer());
    const auto records = body_test::BlockRecords(bytes, StreamHeader().size(), 3);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].kind, 100007);
    // Half the depth, the zero offset, four points, and each x already doubled from 1 to 2.
    EXPECT_EQ(records[0].body, Real64(0.5) + Real64(0) + Real64(0) + Int32(4) + Real64(-2) + Real64(-1) +
                                   Real64(2) + Real64(-1) + Real64(2) + Real64(1) + Real64(-2) + Real64(1));
    TWorld loaded;
    model_test::ReadInto(loaded, bytes);
    auto* copy = dynamic_cast<TPolygonBody*>(loaded.FindObjectById(3));
    ASSERT_NE(copy, nullptr);
    // After loading, the stretched outline is the natural one. The dimensions match the original,
    // so the scale was not applied a second time.
    EXPECT_EQ(copy->GetNaturalSize(), Vector3(4, 2, 0));
    EXPECT_EQ(copy->GetDimensions(), Vector3(4, 2, 1));
    copy->GetBoundingBox(box);
    ExpectBox(box, {-2, -1, -0.5}, {2, 1, 0.5});
}

TEST_F(PolygonBodyTest, RepeatedAndDamagedPointsAreDropped) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    TPolygonBody* body = Read(4, OutlineRecord(1, {{0, 0}, {1, 0}, {1, 0}, {nan, 5}, {1, 1}, {0, 0}}));
    ASSERT_NE(body, nullptr);
    // The second (1, 0) goes as a repeat, the point with a NaN as damaged, and the final (0, 0)
    // because it equals the first corner. The outline already runs counter-clockwise, so its order
    // stands.
    EXPECT_EQ(OutlineOf(*body), (std::vector<Point>{{0, 0}, {1, 0}, {1, 1}}));
    EXPECT_TRUE(body->IsOutlineClosed());

    // An empty outline stays open and has no faces.
    TPolygonBody* empty = Read(5, OutlineRecord(1, {}));
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->IsOutlineClosed());
    EXPECT_EQ(empty->GetFaceCount(), 0);
    EXPECT_EQ(empty->GetShapeGeometry()->GetFaceCount(), 0);
}

TEST_F(PolygonBodyTest, APointCountTheRecordCannotHoldIsDamage) {
    const std::vector<Point> square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // A negative count, one more than the four points present, and a count whose size at 16 bytes
    // a point overflows 32 bits.
    for (int32_t count : {-1, 5, 0x7FFFFFFF}) {
        TWorld loaded;
        EXPECT_THROW(model_test::ReadInto(loaded, PolygonDocument(6, OutlineRecord(1, square, count))), CVException)
            << count;
        // A failed read must not leave a half-read body in the world.
        EXPECT_EQ(loaded.GetChildCount(), 0) << count;
    }
}

TEST_F(PolygonBodyTest, ASketchedOutlineClosesAndItsSolidStaysWhereItWasDrawn) {
    auto* box = new TBoxBody();
    box->SetId(99);
    world.AddChild(box);
    // A box counts as complete from the start, even without a size. The polygon below has to be
    // finished first.
    EXPECT_TRUE(box->IsShapeComplete());

    // The whole sketch is run once with the depth dragged up and once with it dragged down. The
    // ids differ because both bodies stay in the same world.
    for (double drag : {0.5, -0.5}) {
        SCOPED_TRACE(drag);
        auto* body = new TPolygonBody();
        body->SetId(drag > 0 ? 10 : 11);
        world.AddChild(body);
        const double at[3] = {0, 0, 1};
        const CoordinateFrame sketch(at);
        const double anchor[3] = {1, 1, 0};
        // The anchor becomes the body's origin and outline points are kept relative to it, so a
        // click at (3, 2) is stored as (2, 1).
        auto click = [&](double x, double y) {
            const double pointer[3] = {x, y, 0};
            body->AddOutlinePoint(sketch, anchor, pointer);
        };
        click(1, 1);
        EXPECT_EQ(body->GetShapeGeometry()->GetFaceCount(), 0);
        const double moved[3] = {3, 1, 0};
        // The last point is the rubber band that follows the pointer, so moving it leaves the
        // clicked corner alone.
        body->MoveLastOutlinePoint(sketch, anchor, moved);
        click(3, 1);
        click(3, 1);  // a double click adds nothing
        // Two corners and the rubber band.
        EXPECT_EQ(body->GetVertices().GetCount(), 3);
        click(3, 2);
        click(1, 2);
        // An open outline is a polyline in the sketch plane.
        auto* open = dynamic_cast<TPolyhedronGeometry*>(body->GetShapeGeometry());
        ASSERT_NE(open, nullptr);
        EXPECT_EQ(open->GetVertexCount(), 5);
        EXPECT_EQ(open->GetEdges().GetCount(), 4);
        EXPECT_EQ(open->GetFaceCount(), 0);
        EXPECT_FALSE(body->IsShapeComplete());

        // Taking three of the five points would leave two corners, which cannot close. The refused
        // call drops nothing, since the next one still finds all four corners.
        EXPECT_FALSE(body->RemoveOutlinePoints(3));
        EXPECT_TRUE(body->RemoveOutlinePoints(1));  // the rubber band goes, four corners close
        EXPECT_EQ(OutlineOf(*body), (std::vector<Point>{{0, 0}, {2, 0}, {2, 1}, {0, 1}}));
        EXPECT_EQ(body->GetDimensions().x, 2.0);
        EXPECT_EQ(body->GetDimensions().y, 1.0);

        const double pointer[3] = {0, 0, drag};
        body->DragDepth(sketch, anchor, pointer);
        EXPECT_FALSE(body->IsShapeComplete());
        EXPECT_EQ(body->IsDownward(), drag < 0);
        EXPECT_EQ(body->GetDimensions().z, 0.5);
        // The area of 2 times the depth of 0.5. It is positive for both drags, so the faces point
        // outwards even when the solid hangs below the sketch plane.
        EXPECT_NEAR(SignedVolume(*body->GetShapeGeometry()), 1.0, 1e-12);
        TBoundingBox dragged;
        body->GetBoundingBox(dragged);
        // FinishOutline moves the body's frame, so the two boxes can only be compared in world
        // coordinates.
        dragged.Transform(body->GetWorldFrame());

        body->FinishOutline();
        EXPECT_TRUE(body->IsShapeComplete());
        EXPECT_FALSE(body->IsDownward());
        EXPECT_NEAR(SignedVolume(*body->GetShapeGeometry()), 1.0, 1e-12);
        EXPECT_DOUBLE_EQ(body->GetVolume(), 1.0);
        TBoundingBox finished;
        body->GetBoundingBox(finished);
        EXPECT_EQ(finished.Min()[2], -0.25);
        finished.Transform(body->GetWorldFrame());
        ExpectBox(finished, Vector3(dragged.Min()), Vector3(dragged.Max()));
        // The frame moves to the middle of the solid, at z = 1.25 or 0.75, and the solid becomes
        // centred about it.
        EXPECT_DOUBLE_EQ(body->GetWorldFrame().GetOrigin().z, 1.0 + drag / 2);
    }
}

TEST_F(PolygonBodyTest, OutlinesThatCannotCloseStayOpen) {
    auto* body = new TPolygonBody();
    body->SetId(12);
    world.AddChild(body);
    const CoordinateFrame sketch;
    const double anchor[3] = {0, 0, 0};
    // The second click at x = 1 repeats a corner and adds nothing, so four clicks leave three
    // corners and a rubber band.
    for (const double x : {0.0, 1.0, 1.0, 0.0}) {
        const double pointer[3] = {x, 0, 0};
        body->AddOutlinePoint(sketch, anchor, pointer);
    }
    // (0, 0), (1, 0), back to (0, 0) and the rubber band there: two corners.
    ASSERT_EQ(body->GetVertices().GetCount(), 4);
    EXPECT_FALSE(body->RemoveOutlinePoints(1));
    EXPECT_FALSE(body->IsOutlineClosed());
    EXPECT_EQ(body->GetFaceCount(), 0);
}

TEST_F(PolygonBodyTest, DragsAndDefaultSizes) {
    auto* body = new TPolygonBody();
    body->SetId(13);
    world.AddChild(body);
    const double at[3] = {0, 0, 2};
    const double a[3] = {1, 2, 0}, b[3] = {4, 0, 1};
    body->SetFromDrag(CoordinateFrame(at), a, b);
    // The origin is the first point raised by the frame's 2. The differences (3, -2, 1) give the
    // sizes without their signs.
    EXPECT_EQ(body->GetWorldFrame().GetOrigin(), Vector3(1, 2, 2));
    EXPECT_EQ(body->GetDimensions(), Vector3(3, 2, 1));

    auto* fresh = new TPolygonBody();
    fresh->SetId(14);
    world.AddChild(fresh);
    fresh->ApplyDefaultSize();
    EXPECT_EQ(fresh->GetDimensions(), Vector3(1, 1, 1));
    const double flat[3] = {4, 2, 0};
    auto* thin = new TPolygonBody();
    thin->SetId(15);
    world.AddChild(thin);
    const double origin[3] = {0, 0, 0};
    thin->SetFromDrag(CoordinateFrame(), origin, flat);
    thin->ApplyDefaultSize();
    // A missing size is filled with a tenth of the largest one, here 4. Without any size to go by,
    // each becomes 1, as above.
    EXPECT_EQ(thin->GetDimensions().z, 0.4);
}

}  // namespace

}  // namespace
}  // namespace polygon_body_test_cpp
