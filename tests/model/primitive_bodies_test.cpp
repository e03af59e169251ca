// The box and the sphere: sizes and their notices, sketching and default
// sizes, size attributes, their records in documents and in the engine's
// world description, and creation by tag.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/AttributeHandler.h"
#include "core/ClassRegistry.h"
#include "core/ColorRGB.h"
#include "core/CoordinateFrame.h"
#include "core/TBoundingBox.h"
#include "core/TObjectStreamWriter.h"
#include "model/TBoxBody.h"
#include "model/TSphereBody.h"
#include "model/TWorld.h"
#include "support/body_test_objects.h"
#include "support/model_test_objects.h"
#include "support/primitive_body_test_objects.h"

namespace primitive_bodies_test_cpp {
namespace {

using model_test::Bytes;
using model_test::Hex;
using model_test::Int32;
using model_test::NoticeRecorder;
using model_test::operator+;
using model_test::Real64;
using model_test::Record;

namespace {

const FourCC kSiz3("Siz3");
const FourCC kengX("engX");
const FourCC kBRep("BRep");

// Keeps the boxes of the size notices it receives.
struct SizeWatcher : Observable {
    // Tags are kept for each notice in order of arrival, boxes only for size notices. The two box
    // vectors therefore stay equally long but can be shorter than tags.
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override {
        tags.push_back(tag);
        if (const auto* size = dynamic_cast<const SizeChangeNotice*>(&notice)) {
            before.push_back(size->GetBefore());
            after.push_back(size->GetAfter());
        }
        // Passes the notice on, so the base class still does its own handling.
        Observable::Notify(tag, notice, sender);
    }
    std::vector<FourCC> tags;
    std::vector<TBoundingBox> before, after;
};

// Takes half extents and expects a box centred on the origin, compared exactly.
void ExpectBox(const TBoundingBox& box, double x, double y, double z) {
    EXPECT_EQ(box.Min()[0], -x);
    EXPECT_EQ(box.Min()[1], -y);
    EXPECT_EQ(box.Min()[2], -z);
    EXPECT_EQ(box.Max()[0], x);
    EXPECT_EQ(box.Max()[1], y);
    EXPECT_EQ(box.Max()[2], z);
}

Bytes Reals(std::initializer_list<double> values) {
    Bytes out;
    for (double v : values) out = out + Real64(v);
    return out;
}

// Has two worlds: documents are written from the first and read into the second, so a copy can
// keep its original's id without the two meeting.
class PrimitiveBodiesTest : public ::testing::Test {
protected:
    void SetUp() override { primitive_test::RegisterPrimitiveTestClasses(); }

    // The id is set by the caller before the body joins the world, so tests can find its block and
    // its copy by a known number.
    template <class T>
    T* Add(int32_t id) {
        auto* body = new T();
        body->SetId(id);
        world.AddChild(body);
        return body;
    }

    static void Sizes(const TBoxBody& box, double out[3]) { box.GetDimensions(out); }

    // The records of the body's block written for a purpose code.
    static std::vector<body_test::ParsedRecord> EngineBlock(TMassBody* body, long purpose) {
        // Writes this one body instead of a whole world, so the end marker is added by hand and
        // the block is parsed from offset 0, with no stream header in front.
        TObjectStreamWriter writer(nullptr, kPurposeEngine);
        EXPECT_TRUE(writer.WriteObjectFor(body, purpose));
        writer.WriteEndOfObjects();
        return body_test::BlockRecords(model_test::BytesOf(*writer.GetBuffer()), 0, body->GetId());
    }

    static Bytes Document(TWorld& w) {
        TObjectStreamWriter writer(nullptr, kPurposeDocument);
        w.WriteObjects(writer);
        return model_test::BytesOf(*writer.GetBuffer());
    }

    TWorld world;
    TWorld loaded;
};

// --- Box

TEST_F(PrimitiveBodiesTest, ANewBoxIsEmptyAndGetsAUnitSizeWithoutASpaceManager) {
    // No space manager is added to this world, so there is no marker size to use and the default
    // falls back to 1 on each axis.
    auto* box = Add<TBoxBody>(1);
    double s[3];
    Sizes(*box, s);
    EXPECT_EQ(s[0], 0.0);
    EXPECT_EQ(s[2], 0.0);
    TBoundingBox bounds;
    box->GetBoundingBox(bounds);
    ExpectBox(bounds, 0, 0, 0);
    box->ApplyDefaultSize();
    Sizes(*box, s);
    EXPECT_EQ(s[0], 1.0);
    EXPECT_EQ(s[1], 1.0);
    EXPECT_EQ(s[2], 1.0);
}

TEST_F(PrimitiveBodiesTest, DefaultSizesFollowTheLargestSizeOrTheMarkerSize) {
    auto* box = Add<TBoxBody>(1);
    // Only the zero size is filled in, with a tenth of the largest: 4 / 10 = 0.4. The sizes
    // already set are kept.
    const double flat[3] = {4, 0, 2};
    box->SetDimensions(flat);
    box->ApplyDefaultSize();
    double s[3];
    Sizes(*box, s);
    EXPECT_EQ(s[0], 4.0);
    EXPECT_NEAR(s[1], 0.4, 1e-15);
    EXPECT_EQ(s[2], 2.0);

    primitive_test::AddSnappingSpaceManager(world)->symbolSize = 0.25;
    // This box has no size at all, so it takes the manager's marker size in place of 1.
    auto* small = Add<TBoxBody>(2);
    small->ApplyDefaultSize();
    Sizes(*small, s);
    EXPECT_EQ(s[1], 0.25);
    auto* ball = Add<TSphereBody>(3);
    ball->ApplyDefaultSize();
    // For the sphere the marker size becomes the radius, not the diameter.
    EXPECT_EQ(ball->GetRadius(), 0.25);
}

TEST_F(PrimitiveBodiesTest, ChangingTheSizeAnnouncesTheOldAndNewBoxes) {
    auto* box = Add<TBoxBody>(1);
    const double size[3] = {1, 2, 3};
    box->SetDimensions(size);
    box->GetShapeGeometry();  // built, so a change makes it stale
    SizeWatcher watcher;
    box->AddObserver(&watcher, true);
    // Setting the size it already has must send nothing.
    box->SetDimensions(size);
    EXPECT_TRUE(watcher.tags.empty());

    const double bigger[3] = {2, 2, 3};
    box->SetDimensions(bigger);
    box->RemoveObserver(&watcher, true);
    // The vectors are compared whole, so the order of the three notices is fixed as well as their
    // number.
    EXPECT_EQ(watcher.tags, (std::vector<FourCC>{kBRep, kSiz3, kengX}));
    ASSERT_EQ(watcher.before.size(), 1u);
    // Half of the old size (1, 2, 3). The notice carries both boxes because by the time it is sent
    // an observer could no longer ask the body for the old one and the new one alike.
    ExpectBox(watcher.before[0], 0.5, 1, 1.5);
    ExpectBox(watcher.after[0], 1, 1, 1.5);
    EXPECT_FALSE(box->IsShapeValid());
    // The volume 2 x 2 x 3 = 12 at the default density of 1000, so the mass has followed the new
    // size.
    EXPECT_EQ(box->GetMass(), 12000.0);
}

TEST_F(PrimitiveBodiesTest, ABoxSketchedFromTwoPointsSitsBetweenThem) {
    auto* box = Add<TBoxBody>(1);
    const double at[3] = {0, 0, 5};
    const CoordinateFrame sketch(Orientation(0, 0, 1.5707963267948966), at);
    const double p1[3] = {0, 0, 0}, p2[3] = {2, -4, 0};
    box->SetFromDrag(sketch, p1, p2);
    double s[3];
    Sizes(*box, s);
    // The sizes are the differences between the points without their signs, so dragging towards
    // negative y still gives 4.
    EXPECT_EQ(s[0], 2.0);
    EXPECT_EQ(s[1], 4.0);
    EXPECT_EQ(s[2], 0.0);
    // The midpoint (1, -2, 0) of the sketch frame, which is turned a quarter
    // about z and raised by 5.
    const Vector3& o = box->GetWorldFrame().GetOrigin();
    // A quarter turn takes (x, y) to (-y, x), so the midpoint (1, -2) lands on (2, 1).
    EXPECT_NEAR(o.x, 2.0, 1e-12);
    EXPECT_NEAR(o.y, 1.0, 1e-12);
    EXPECT_NEAR(o.z, 5.0, 1e-12);
}

TEST_F(PrimitiveBodiesTest, BoxSizeAttributes) {
    auto* box = Add<TBoxBody>(1);
    const FourCC attributes[3] = {FourCC(1340u), FourCC(1167u), FourCC(1264u)};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Each axis gets its own value, 1.5, 2.5 and 3.5, so attributes wired to the wrong axis
        // would show.
        ASSERT_TRUE(box->SetRealAttr(attributes[i], 1.5 + i));
        double value = 0, min = 0, max = 0;
        TDimensionCode dimension;
        bool editable = false;
        ASSERT_TRUE(box->GetRealAttr(attributes[i], &value, &min, &max, &dimension, &editable));
        EXPECT_EQ(value, 1.5 + i);
        // The lower limit is the smallest normal positive double, which keeps zero out of the
        // range.
        EXPECT_EQ(min, std::numeric_limits<double>::min());
        EXPECT_EQ(dimension, kDimLength);
    }
    double s[3];
    Sizes(*box, s);
    EXPECT_EQ(s[0], 1.5);
    EXPECT_EQ(s[1], 2.5);
    EXPECT_EQ(s[2], 3.5);
    // Half of the largest size, 3.5.
    EXPECT_EQ(box->GetLargestExtent(), 1.75);
}

TEST_F(PrimitiveBodiesTest, ABoxDocumentStartsWithItsSizes) {
    auto* box = Add<TBoxBody>(4);
    const double size[3] = {1, 2, 3};
    box->SetDimensions(size);
    const Bytes bytes = Document(world);
    const size_t start = model_test::StreamHeader().size();
    // A block opens with 16 bytes: the id, then three tags of four characters each.
    EXPECT_EQ(Bytes(bytes.begin() + static_cast<long>(start), bytes.begin() + static_cast<long>(start) + 16),
              Int32(4) + Hex("\"MBox\" \"Mass\" \"    \""));
    const auto records = body_test::BlockRecords(bytes, start, 4);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].kind, 100004);
    // The box stores its full sizes, unlike the polygon's outline record, which stores half the
    // depth.
    EXPECT_EQ(records[0].body, Reals({1, 2, 3}));

    model_test::ReadInto(loaded, bytes);
    auto* copy = dynamic_cast<TBoxBody*>(loaded.FindObjectById(4));
    ASSERT_NE(copy, nullptr);
    double s[3];
    Sizes(*copy, s);
    EXPECT_EQ(s[1], 2.0);
    // The mass of the copy follows from the sizes read: 1 x 2 x 3 x 1000.
    EXPECT_EQ(copy->GetMass(), 6000.0);
}

TEST_F(PrimitiveBodiesTest, TheEngineGetsABoxSurfaceOnlyWhenItMayCollide) {
    auto* a = Add<TBoxBody>(5);
    auto* b = Add<TBoxBody>(6);
    const double size[3] = {1, 2, 3};
    a->SetDimensions(size);
    b->SetDimensions(size);
    // With no collision set up, the block opens directly with record 50000.
    const auto quiet = EngineBlock(a, 1031);
    ASSERT_FALSE(quiet.empty());
    EXPECT_EQ(quiet[0].kind, 50000);
    EXPECT_EQ(body_test::BodyOf(quiet, 100006), Real64(1.0));

    // Once the pair may collide, the same purpose code yields the surface record as well.
    a->SetCollidesWith(b, true);
    const auto colliding = EngineBlock(a, 1031);
    const Bytes surface = body_test::BodyOf(colliding, 100002);
    // Eight vertices, then six faces of four corners.
    ASSERT_GE(surface.size(), 4u + 8 * 24 + 4 + 6 * 20);
    // The surface is a vertex count, 8 vertices of 24 bytes, a face count and 6 faces of 20 bytes,
    // so at least 4 + 192 + 4 + 120 = 320 bytes. The length is asserted first because the slices
    // below would otherwise run past the end.
    EXPECT_EQ(Bytes(surface.begin(), surface.begin() + 4), Int32(8));
    // The first vertex is the corner with all three coordinates positive, at half of each size.
    EXPECT_EQ(Bytes(surface.begin() + 4, surface.begin() + 28), Reals({0.5, 1, 1.5}));
    // The faces start at byte 196: their count, then the first face as its corner count and four
    // vertex numbers. The order of the corners is part of the check.
    EXPECT_EQ(Bytes(surface.begin() + 4 + 8 * 24, surface.begin() + 4 + 8 * 24 + 24),
              Int32(6) + Int32(4) + Int32(3) + Int32(4) + Int32(2) + Int32(1));
}

// --- Sphere

TEST_F(PrimitiveBodiesTest, ANewSphereIsOrangeWithoutRadius) {
    auto* sphere = Add<TSphereBody>(1);
    EXPECT_EQ(sphere->GetRadius(), 0.0);
    ColorRGB color;
    sphere->GetColor(color);
    EXPECT_EQ(color.r, 1.0);
    EXPECT_EQ(color.g, 0.5);
    EXPECT_EQ(color.b, 0.0);
    EXPECT_FALSE(sphere->HasPolyhedralShape());
    sphere->ApplyDefaultSize();
    EXPECT_EQ(sphere->GetRadius(), 1.0);
    // The second call finds a radius already set and leaves it alone.
    sphere->ApplyDefaultSize();
    EXPECT_EQ(sphere->GetRadius(), 1.0);
    // A sphere has no polygon faces, even once it has a radius.
    EXPECT_EQ(sphere->GetFaceCount(), 0);
}

TEST_F(PrimitiveBodiesTest, SphereSizeIsHalfTheLargestExtent) {
    auto* sphere = Add<TSphereBody>(1);
    const struct {
        double v[3];
        double radius;
    } cases[] = {{{2, 6, 6}, 3}, {{6, 2, 4}, 3}, {{1, 2, 3}, 1.5}, {{4, 4, 1}, 2}, {{1, 5, 2}, 2.5}};
    // The largest value sits on each axis in turn, alone or tied with another. The last case, {1,
    // 5, 2}, leaves the radius of 2.5 that the checks after the loop rely on.
    for (const auto& c : cases) {
        sphere->SetSize(c.v);
        EXPECT_EQ(sphere->GetRadius(), c.radius) << c.v[0] << " " << c.v[1] << " " << c.v[2];
    }
    TBoundingBox bounds;
    sphere->GetBoundingBox(bounds);
    ExpectBox(bounds, 2.5, 2.5, 2.5);
    EXPECT_EQ(sphere->GetLargestExtent(), 2.5);
    EXPECT_NEAR(sphere->GetVolume(), 4.0 / 3.0 * 3.141592653589793 * 2.5 * 2.5 * 2.5, 1e-12);
}

TEST_F(PrimitiveBodiesTest, ARadiusChangeAnnouncesItsBoxesButNotTheEngine) {
    auto* sphere = Add<TSphereBody>(1);
    sphere->SetRadius(1.0);
    SizeWatcher watcher;
    sphere->AddObserver(&watcher, true);
    sphere->SetRadius(1.0);
    EXPECT_TRUE(watcher.tags.empty());
    sphere->SetRadius(2.0);
    sphere->RemoveObserver(&watcher, true);
    // The size notice is the only one. The box test above also expects kBRep and kengX for a
    // change of size.
    EXPECT_EQ(watcher.tags, (std::vector<FourCC>{kSiz3}));
    ASSERT_EQ(watcher.after.size(), 1u);
    ExpectBox(watcher.before[0], 1, 1, 1);
    ExpectBox(watcher.after[0], 2, 2, 2);
}

TEST_F(PrimitiveBodiesTest, ASphereSketchedFromTwoPointsIsCentredOnTheFirst) {
    auto* sphere = Add<TSphereBody>(1);
    const double at[3] = {1, 1, 1};
    const CoordinateFrame sketch(at);
    const double p1[3] = {1, 2, 0}, p2[3] = {4, 0, 7};
    sphere->SetFromDrag(sketch, p1, p2);
    // The larger of the x and y differences, 3 and 2. Counting z would have given 7.
    EXPECT_EQ(sphere->GetRadius(), 3.0);  // the z difference is not used
    // The first point (1, 2, 0) moved by the frame's origin (1, 1, 1).
    EXPECT_EQ(sphere->GetWorldFrame().GetOrigin(), Vector3(2, 3, 1));
}

TEST_F(PrimitiveBodiesTest, ResizingASphereThroughAFaceKeepsItRound) {
    auto* sphere = Add<TSphereBody>(1);
    // Faces 0 to 5 go in pairs, two to an axis. Face 6 belongs to no axis, so the call must leave
    // both the sizes and the flag as they were.
    for (int face = 0; face <= 6; ++face) {
        SCOPED_TRACE(face);
        double v[3] = {1, 2, 3};
        bool free = true;
        sphere->ConstrainResize(v, &free, face);
        if (face == 6) {
            EXPECT_TRUE(free);
            EXPECT_EQ(v[0], 1.0);
            EXPECT_EQ(v[2], 3.0);
            continue;
        }
        // The integer division runs before the addition and gives 1, 1, 2, 2, 3, 3: the size along
        // the face's own axis, which is copied to the other two.
        const double expected = 1.0 + face / 2;
        EXPECT_FALSE(free);
        EXPECT_EQ(v[0], expected);
        EXPECT_EQ(v[1], expected);
        EXPECT_EQ(v[2], expected);
    }
}

TEST_F(PrimitiveBodiesTest, TheRadiusTravelsInDocumentsAndComesFirstForTheEngine) {
    auto* sphere = Add<TSphereBody>(7);
    ASSERT_TRUE(sphere->SetRealAttr(FourCC(1342u), 0.1));
    const Bytes bytes = Document(world);
    const auto records = body_test::BlockRecords(bytes, model_test::StreamHeader().size(), 7);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].kind, 100006);
    // 0.1 has no exact binary form, so equal bytes here and an equal radius after loading show
    // that the value travels as a full double without rounding.
    EXPECT_EQ(records[0].body, Real64(0.1));
    model_test::ReadInto(loaded, bytes);
    auto* copy = dynamic_cast<TSphereBody*>(loaded.FindObjectById(7));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetRadius(), 0.1);

    const auto engine = EngineBlock(sphere, 1031);
    // The list fixes the order too: the radius record precedes 50000, which is the first record in
    // the box's block.
    EXPECT_EQ(body_test::Kinds(engine),
              (std::vector<long>{100006, 50000, 500003, 100000, 100010, 100012, 100011, 100008, 100023, 1600}));
    EXPECT_EQ(engine[0].body, Real64(0.1));
    const auto join = EngineBlock(sphere, 32837);
    // This purpose code gives a shorter block, but the radius still comes first.
    EXPECT_EQ(body_test::Kinds(join), (std::vector<long>{100006, 50000, 100000, 100012, 100011}));
}

// --- Both

TEST_F(PrimitiveBodiesTest, BothKindsAreMadeByTagAndNamed) {
    const struct {
        const char* tag;
        const char* name;
    } cases[] = {{"MBox", "Box"}, {"Sphr", "Sphere"}};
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
        // The object is released from its owner and ended through Destroy, so it is not deleted a
        // second time. The cast is needed to reach Destroy from the type that Create returns.
        dynamic_cast<Observable*>(object.release())->Destroy();
    }
}

}  // namespace

}  // namespace
}  // namespace primitive_bodies_test_cpp
