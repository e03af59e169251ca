// 3D objects: cached world frames, parent changes without cycles, frames
// relative to other objects, rescaling on a parent's resize, the position
// attributes, the placement record and what happens when a parent goes.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/TObjectStreamWriter.h"
#include "model/TCoord.h"
#include "model/TWorld.h"
#include "support/model_test_objects.h"
#include "support/placement_test_objects.h"

namespace t3d_object_test_cpp {
namespace {

using namespace placement_test;
using model_test::Bytes;
using model_test::operator+;
using model_test::NoticeRecorder;

namespace {

constexpr double kPi = std::numbers::pi;
// Absorbs rounding in the sines and matrix products: the cosine of the double nearest pi/2, for
// instance, is about 6e-17 and not zero.
constexpr double kTol = 1e-12;

// Angles are in radians and the third one turns about z: Frame(1, 0, 0, 0, 0, kPi / 2) takes the
// point (1, 0, 0) to (1, 1, 0).
CoordinateFrame Frame(double x, double y, double z, double a1 = 0, double a2 = 0, double a3 = 0) {
    const double origin[3] = {x, y, z};
    return CoordinateFrame(Orientation(a1, a2, a3), origin);
}

// Compares placements by what they do to points, so differing angle triples
// for one rotation compare equal.
void ExpectSamePlacement(const CoordinateFrame& a, const CoordinateFrame& b, double tol = kTol) {
    // The origin shows the translation and the three unit points show where each axis goes, so
    // together the four probes fix the whole placement.
    const Vector3 probes[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const Vector3& p : probes) {
        const Vector3 pa = a.TransformPoint(p);
        const Vector3 pb = b.TransformPoint(p);
        EXPECT_NEAR(pa.x, pb.x, tol);
        EXPECT_NEAR(pa.y, pb.y, tol);
        EXPECT_NEAR(pa.z, pb.z, tol);
    }
}

// Works without a tolerance and checks the angles as well as the matrix, so two angle triples for
// the same rotation do not pass here, unlike in ExpectSamePlacement.
void ExpectBitEqual(const CoordinateFrame& a, const CoordinateFrame& b) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(a.GetOrigin()[i], b.GetOrigin()[i]) << "origin " << i;
        EXPECT_EQ(a.GetOrientation().GetAngle(i), b.GetOrientation().GetAngle(i)) << "angle " << i;
    }
    const Matrix3& ma = a.GetOrientation().GetMatrix();
    const Matrix3& mb = b.GetOrientation().GetMatrix();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(ma.m[r][c], mb.m[r][c]) << "matrix " << r << c;
}

class T3DObjectTest : public ::testing::Test {
protected:
    // Runs before each test; repeating it is harmless because the registration is idempotent.
    void SetUp() override { RegisterPlacementTestClasses(); }

    // A new 3D object owned by the world.
    T3DObject* Add(int32_t id, const CoordinateFrame& local = CoordinateFrame(), T3DObject* parent = nullptr) {
        auto* object = new T3DObject();
        object->SetId(id);
        world.AddChild(object);
        // Being a child of the world is ownership, while the parent set here is the one that
        // placement is measured from. The parent comes before the local frame, so the frame given
        // to Add is read relative to that parent.
        object->SetParent(parent, false);
        object->SetLocalFrame(local);
        return object;
    }

    // Each test gets a new fixture and so an empty world, which is why the tests can all start
    // their ids at 100001.
    TWorld world;
};

TEST_F(T3DObjectTest, WorldFrameComposesTheChainAndFollowsAMovedAncestor) {
    T3DObject* a = Add(100001, Frame(1, 0, 0, 0, 0, kPi / 2));
    T3DObject* b = Add(100002, Frame(1, 0, 0), a);
    T3DObject* c = Add(100003, Frame(0, 0, 2), b);

    // The quarter turn of a carries b's offset (1, 0, 0) to (0, 1, 0), which added to a's origin
    // gives (1, 1, 0). The offset of c lies along the turning axis and just adds 2 to z.
    ExpectSamePlacement(b->GetWorldFrame(), Frame(1, 1, 0, 0, 0, kPi / 2));
    ExpectSamePlacement(c->GetWorldFrame(), Frame(1, 1, 2, 0, 0, kPi / 2));
    ExpectSamePlacement(c->GetWorldFrame() * c->GetInverseWorldFrame(), CoordinateFrame());

    NoticeRecorder seenByC;
    c->AddObserver(&seenByC, true);
    // c is two levels below a, so its notice must come down through b. The world frames of c were
    // already read above, so the checks below fail if a cached frame or cached inverse survives
    // the move.
    a->SetLocalFrame(Frame(5, 0, 0));
    EXPECT_EQ(seenByC.Count(FourCC("Move")), 1);
    ExpectSamePlacement(c->GetWorldFrame(), Frame(6, 0, 2));
    ExpectSamePlacement(c->GetInverseWorldFrame(), Frame(-6, 0, -2));

    // The same frame again is no change: nothing announced.
    a->SetLocalFrame(Frame(5, 0, 0));
    EXPECT_EQ(seenByC.Count(FourCC("Move")), 1);
    // The recorder is a local that dies before the fixture's world does, so it has to be taken off
    // the object first.
    c->RemoveObserver(&seenByC, true);
}

TEST_F(T3DObjectTest, ReparentingKeepsWorldOrLocalPlacement) {
    T3DObject* from = Add(100001, Frame(1, 2, 3, 0.3, -0.4, 1.1));
    T3DObject* to = Add(100002, Frame(-2, 0.5, 4, -1.2, 0.7, 0.2));
    T3DObject* kept = Add(100003, Frame(0.5, -1, 2, 0.1, 0.2, 0.3), from);
    T3DObject* moved = Add(100004, Frame(0.5, -1, 2, 0.1, 0.2, 0.3), from);

    const CoordinateFrame world = kept->GetWorldFrame();
    // With true the world placement stays and the local frame is recomputed for the new parent;
    // with false, as for moved below, the local frame stays and the object jumps in the world.
    kept->SetParent(to, true);
    EXPECT_EQ(kept->GetParent(), to);
    ExpectSamePlacement(kept->GetWorldFrame(), world);

    // Copied by value, so the comparison after the parent change is against the old frame and not
    // against whatever the object holds by then.
    const CoordinateFrame local = moved->GetLocalFrame();
    NoticeRecorder notices;
    moved->AddObserver(&notices, true);
    moved->SetParent(to, false);
    EXPECT_EQ(moved->GetLocalFrame(), local);
    ExpectSamePlacement(moved->GetWorldFrame(), to->GetWorldFrame() * local);
    // Exactly two notices in this order: the parent change is announced before the move that
    // results from it.
    ASSERT_EQ(notices.tags.size(), 2u);
    EXPECT_EQ(notices.tags[0], FourCC("Prnt"));
    EXPECT_EQ(notices.tags[1], FourCC("Move"));
    moved->RemoveObserver(&notices, true);

    // Both objects must have left the old parent's child list and joined the new one, whichever
    // way their placement was kept.
    EXPECT_EQ(from->GetChildren().GetCount(), 0);
    EXPECT_EQ(to->GetChildren().GetCount(), 2);
}

TEST_F(T3DObjectTest, ParentingNeverMakesACycle) {
    T3DObject* top = Add(100001, Frame(1, 0, 0));
    T3DObject* a = Add(100002, Frame(0, 1, 0), top);
    T3DObject* b = Add(100003, Frame(0, 0, 1), a);
    T3DObject* d = Add(100004, Frame(2, 0, 0), b);
    // Nothing in this chain is turned, so the offsets simply add up and d stands at (3, 1, 1).
    const CoordinateFrame dWorld = d->GetWorldFrame();

    // A below its own grandchild: the grandchild comes up to A's parent.
    a->SetParent(d, true);
    // The request does not put a below d. It leaves a under top and makes d its sibling, which
    // breaks the loop a - b - d, while b stays below a and d keeps its place in the world.
    EXPECT_EQ(a->GetParent(), top);
    EXPECT_EQ(d->GetParent(), top);
    EXPECT_EQ(b->GetParent(), a);
    ExpectSamePlacement(d->GetWorldFrame(), dWorld);

    // An object as its own parent becomes a top-level object.
    a->SetParent(a, true);
    EXPECT_EQ(a->GetParent(), nullptr);

    EXPECT_TRUE(b->IsDescendantOf(a));
    // Null stands for the ground here, which every object descends from. The relation is strict,
    // so an object is not its own descendant, and asking whether something is an ancestor of null
    // gives false.
    EXPECT_TRUE(b->IsDescendantOf(nullptr));
    EXPECT_FALSE(b->IsDescendantOf(b));
    EXPECT_TRUE(a->IsAncestorOf(b));
    EXPECT_FALSE(a->IsAncestorOf(nullptr));
}

TEST_F(T3DObjectTest, FrameRelativeToAnyOtherObjectMatchesTheWorldFrames) {
    T3DObject* root = Add(100001, Frame(1, 2, 3, 0.2, 0.1, -0.3));
    T3DObject* left = Add(100002, Frame(0.5, 0, 0, 0, 0.4, 0), root);
    T3DObject* leftLeaf = Add(100003, Frame(0, 0.7, 0, 0.9, 0, 0), left);
    T3DObject* right = Add(100004, Frame(-1, 0, 0.2, 0, 0, 1.3), root);
    T3DObject* other = Add(100005, Frame(4, -1, 0, 0.5, 0.5, 0.5));
    T3DObject* identity = Add(100006);
    // The set covers ancestor and descendant, two branches with a shared root, separate trees and
    // an object with the identity frame. The loops below pair each one with all six, itself
    // included, where the expected frame is the identity.
    T3DObject* all[] = {root, left, leftLeaf, right, other, identity};

    for (T3DObject* self : all) {
        ExpectSamePlacement(self->GetFrameRelativeTo(nullptr), self->GetWorldFrame());
        ExpectSamePlacement(self->GetInverseFrameRelativeTo(nullptr), self->GetInverseWorldFrame());
        for (T3DObject* reference : all) {
            SCOPED_TRACE(testing::Message() << self->GetId() << " in " << reference->GetId());
            // The world frames serve as the reference answer: go from self to the world, then from
            // the world into the reference. Any shorter route through a common ancestor must agree
            // with this.
            const CoordinateFrame expected = reference->GetInverseWorldFrame() * self->GetWorldFrame();
            ExpectSamePlacement(self->GetFrameRelativeTo(reference), expected);
            ExpectSamePlacement(self->GetInverseFrameRelativeTo(reference), expected.Inverse());
        }
    }

    // Placing through a reference lands where the reference says.
    leftLeaf->SetFrameRelativeTo(right, Frame(0, 0, 1));
    ExpectSamePlacement(leftLeaf->GetWorldFrame(), right->GetWorldFrame() * Frame(0, 0, 1));
    // An object used as its own reference moves along its own axes from where it stands: the
    // earlier (0, 0, 1) followed by (1, 0, 0) gives (1, 0, 1) in the frame of right.
    leftLeaf->SetFrameRelativeTo(leftLeaf, Frame(1, 0, 0));
    ExpectSamePlacement(leftLeaf->GetWorldFrame(), right->GetWorldFrame() * Frame(1, 0, 1));
    leftLeaf->SetFrameRelativeTo(nullptr, Frame(3, 3, 3));
    ExpectSamePlacement(leftLeaf->GetWorldFrame(), Frame(3, 3, 3));
}

TEST_F(T3DObjectTest, ChildOriginFollowsTheResizedParent) {
    struct Case {
        const char* what;
        Vector3 origin;
        TBoundingBox before;
        TBoundingBox after;
        Vector3 expected;
    };
    // Each coordinate scales with the box side on its own side of zero. In the second case x =
    // -0.5 follows the minimum, -3 / -1 = 3, and becomes -1.5; scaling by the full width, 2 to 4,
    // would give -1. In the last case the old x maximum is 0, so there is no ratio and x stays,
    // while z doubles with its maximum.
    const Case cases[] = {
        {"x side doubles", {0.5, -0.2, 0}, Box(-1, -1, -1, 1, 1, 1), Box(-2, -1, -1, 2, 1, 1), {1.0, -0.2, 0}},
        {"negative side follows the minimum", {-0.5, 0.5, 0}, Box(-1, -1, -1, 1, 1, 1), Box(-3, -1, -1, 1, 1, 1),
         {-1.5, 0.5, 0}},
        {"zero origin stays", {0, 0, 0}, Box(-1, -1, -1, 1, 1, 1), Box(-2, -2, -2, 2, 2, 2), {0, 0, 0}},
        {"zero box side stays", {0.5, 0.5, 0.5}, Box(-1, -1, -1, 0, 1, 1), Box(-1, -1, -1, 2, 1, 2),
         {0.5, 0.5, 1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TWorld w;
        auto* body = new StandInBody();
        // Set directly and not through Resize, so the starting box announces nothing.
        body->box = c.before;
        w.AddChild(body);
        auto* coord = new TCoord();
        w.AddChild(coord);
        coord->SetBody(body, false);
        CoordinateFrame local;
        local.SetOrigin(c.origin);
        coord->SetLocalFrame(local);
        auto* user = new StandInConstraint();
        w.AddChild(user);
        // Attached after the coord has been placed, so the single update expected below can only
        // come from the resize and not from the set-up.
        user->Attach(coord);

        body->Resize(c.after);
        EXPECT_EQ(coord->GetLocalFrame().GetOrigin(), c.expected);
        // The users hear of it whether or not the coord moved.
        ASSERT_EQ(user->updates.size(), 1u);
        EXPECT_TRUE(user->updates[0]);
    }
}

TEST_F(T3DObjectTest, OnlyTheParentsResizeMovesTheObject) {
    auto* body = new StandInBody();
    world.AddChild(body);
    T3DObject* loose = Add(100005, Frame(0.5, 0, 0));
    // Makes loose receive the body's notices without being its child, so the test fails if the
    // resize handling does not check who the sender is.
    body->AddObserver(loose, true);  // watching the body is not being on it
    body->Resize(Box(-2, -2, -2, 2, 2, 2));
    EXPECT_EQ(loose->GetLocalFrame().GetOrigin(), Vector3(0.5, 0, 0));
    body->RemoveObserver(loose, true);
}

TEST_F(T3DObjectTest, PositionAttributesReadAndWriteLocalAndWorldPlacement) {
    T3DObject* parent = Add(100001, Frame(10, 0, 0, 0, 0, kPi / 2));
    T3DObject* object = Add(100002, Frame(1, 2, 3, 0.1, 0.2, 0.3), parent);
    auto* user = new StandInConstraint();
    world.AddChild(user);
    user->Attach(object);

    struct Case {
        uint32_t attribute;
        double expected;
        TDimensionCode dimension;
    };
    // The last three rows are world coordinates. The parent's quarter turn takes the local (1, 2,
    // 3) to (-2, 1, 3), and its origin at x = 10 makes that (8, 1, 3).
    const Case reads[] = {
        {1279, 1, kDimLength}, {1046, 2, kDimLength}, {1055, 3, kDimLength}, {1030, 0.1, kDimAngle},
        {1270, 0.2, kDimAngle}, {1053, 0.3, kDimAngle}, {1196, 8, kDimLength}, {1197, 1, kDimLength},
        {1198, 3, kDimLength},
    };
    for (const Case& c : reads) {
        RealAttributeValue value;
        bool readOnly = false;
        ASSERT_TRUE(object->GetAttribute(attr_type::kReal, FourCC(c.attribute), &value, &readOnly)) << c.attribute;
        EXPECT_NEAR(value.value, c.expected, kTol) << c.attribute;
        EXPECT_EQ(value.dimension, c.dimension) << c.attribute;
    }

    // World X set under a turned parent: the local frame changes so that the
    // world X is the value; users are told.
    const double x = 3.5;
    ASSERT_TRUE(object->SetAttribute(attr_type::kReal, FourCC(1196u), &x));
    EXPECT_NEAR(object->GetWorldFrame().GetOrigin().x, 3.5, kTol);
    EXPECT_NEAR(object->GetWorldFrame().GetOrigin().y, 1, kTol);
    // The new world origin is (3.5, 1, 3), which is (-6.5, 1, 3) from the parent. Turning that
    // back by a quarter gives the local origin (1, 6.5, 3), so a world x edit shows up as a change
    // of local y.
    EXPECT_NEAR(object->GetLocalFrame().GetOrigin().y, 6.5, kTol);
    RealAttributeValue back;
    bool readOnly = false;
    object->GetAttribute(attr_type::kReal, FourCC(1196u), &back, &readOnly);
    EXPECT_NEAR(back.value, 3.5, kTol);
    EXPECT_EQ(user->updates.size(), 1u);

    const double angle = 0.75;
    ASSERT_TRUE(object->SetAttribute(attr_type::kReal, FourCC(1270u), &angle));
    EXPECT_EQ(object->GetLocalFrame().GetOrientation().GetAngle(1), 0.75);
    const double worldAngle = 0.5;
    ASSERT_TRUE(object->SetAttribute(attr_type::kReal, FourCC(1201u), &worldAngle));
    EXPECT_NEAR(object->GetWorldFrame().GetOrientation().GetAngle(2), 0.5, kTol);
    // Two angles were set since the last count but it rose by just one, so only one of the two
    // edits reaches the users.
    EXPECT_EQ(user->updates.size(), 2u);

    CoordinateFrame frame;
    ASSERT_TRUE(object->GetAttribute(attr_type::kTransform, FourCC("pos_"), &frame, &readOnly));
    EXPECT_EQ(frame, object->GetLocalFrame());
    ASSERT_TRUE(object->GetAttribute(attr_type::kTransform, FourCC("posW"), &frame, &readOnly));
    EXPECT_EQ(frame, object->GetWorldFrame());
}

TEST_F(T3DObjectTest, ParentLinkAttributeKeepsTheWorldPlacement) {
    T3DObject* parent = Add(100001, Frame(1, 1, 1, 0.5, 0, 0));
    T3DObject* object = Add(100002, Frame(2, 0, 0));
    const CoordinateFrame world = object->GetWorldFrame();
    // Held as a TWorldObject pointer because the attribute call takes the address of the link
    // variable, so its type has to be the base class and not T3DObject.
    TWorldObject* link = parent;
    ASSERT_TRUE(object->SetAttribute(attr_type::kLink, FourCC("Prnt"), &link));
    EXPECT_EQ(object->GetParent(), parent);
    ExpectSamePlacement(object->GetWorldFrame(), world);

    for (const char* tag : {"Prnt", "PFOR"}) {
        TWorldObject* read = nullptr;
        bool readOnly = false;
        ASSERT_TRUE(object->GetAttribute(attr_type::kLink, FourCC(tag), &read, &readOnly));
        EXPECT_EQ(read, parent) << tag;
    }
    // "PFOR" cannot be set.
    TWorldObject* none = nullptr;
    EXPECT_FALSE(object->SetAttribute(attr_type::kLink, FourCC("PFOR"), &none));
}

TEST_F(T3DObjectTest, ShownSwitchAndColourGoThroughTheItems) {
    T3DObject* object = Add(100001);
    ColorRGB color;
    object->GetColor(color);
    EXPECT_EQ(color, ColorRGB(0, 0, 0.3));
    EXPECT_TRUE(object->IsShown());
    EXPECT_TRUE(object->SetShown(false));
    EXPECT_FALSE(object->IsShown());
    // The result tells whether the switch changed: hiding an object that is already hidden returns
    // false.
    EXPECT_FALSE(object->SetShown(false));
}

TEST_F(T3DObjectTest, LargestExtentIsTheFarthestSideFromTheOrigin) {
    struct Case {
        TBoundingBox box;
        double expected;
    };
    // The result is the largest absolute side coordinate, not the size of the box: the last box is
    // 4 wide on each axis, yet its side at z = 7 gives 7. The first shows that a negative side
    // counts by its distance, 3.
    const Case cases[] = {
        {Box(-3, -1, -1, 2, 2, 2), 3}, {Box(-1, -1, -1, 4, 0, 0), 4}, {Box(1, 2, 3, 5, 6, 7), 7}};
    for (const Case& c : cases) {
        StandInBody body;
        body.box = c.box;
        EXPECT_EQ(body.GetLargestExtent(), c.expected);
    }
    T3DObject plain;
    // A plain 3D object has no box of its own to measure and reports 0.
    EXPECT_EQ(plain.GetLargestExtent(), 0);
}

TEST_F(T3DObjectTest, ChildrenOfADestroyedObjectKeepTheirWorldPlacement) {
    T3DObject* top = Add(100001, Frame(1, 0, 0, 0, 0, 0.5));
    T3DObject* middle = Add(100002, Frame(0, 2, 0, 0.3, 0, 0), top);
    T3DObject* leaf = Add(100003, Frame(0, 0, 3), middle);
    const CoordinateFrame world = leaf->GetWorldFrame();

    middle->Destroy();
    // The orphan goes to the ground and not up to top, so its local frame has to take over the
    // turns and offsets of both former ancestors. The empty child list of top confirms that middle
    // has left it too.
    EXPECT_EQ(leaf->GetParent(), nullptr);
    ExpectSamePlacement(leaf->GetWorldFrame(), world);
    EXPECT_EQ(top->GetChildren().GetCount(), 0);
}

TEST_F(T3DObjectTest, ADeletedObjectLeavesItsParentsChildList) {
    T3DObject* top = Add(100001);
    // Never added to the world, so the test owns it and may delete it directly. The link in the
    // parent's list must then be removed by the destructor alone.
    auto* child = new T3DObject();
    child->SetParent(top, false);
    delete child;  // without Destroy: nobody was told
    EXPECT_EQ(top->GetChildren().GetCount(), 0);
}

TEST_F(T3DObjectTest, EditsRecordWhatTheyTouch) {
    T3DObject* parent = Add(100001);
    T3DObject* child = Add(100002, Frame(1, 0, 0), parent);
    auto* user = new StandInConstraint();
    world.AddChild(user);
    user->Attach(child);

    RecordingAction leaving;
    AnnounceLeaving(parent, &leaving);
    // When the parent leaves, the child loses the frame it is placed in, so it records its own
    // placement. The attached constraint adds nothing here.
    ASSERT_EQ(leaving.changes.size(), 1u);
    EXPECT_EQ(leaving.changes[0], std::make_pair(static_cast<TWorldObject*>(child), 50006L));

    RecordingAction worldMove;
    child->AddToAction(&worldMove, FourCC(1199u));
    // The edited object goes in as a whole, and for this attribute its user is recorded as well,
    // so that undoing the edit can cover both. The local attribute below records the object alone.
    ASSERT_EQ(worldMove.whole.size(), 1u);
    EXPECT_EQ(worldMove.whole[0].object, child);
    ASSERT_EQ(worldMove.changes.size(), 1u);
    EXPECT_EQ(worldMove.changes[0], std::make_pair(static_cast<TWorldObject*>(user), 100115L));

    RecordingAction localMove;
    child->AddToAction(&localMove, FourCC(1279u));
    EXPECT_EQ(localMove.whole.size(), 1u);
    EXPECT_TRUE(localMove.changes.empty());
}

// --- The placement record

class PlacementRecordTest : public T3DObjectTest {
protected:
    // Returns just the body of one record, so that tests can compare it byte for byte without the
    // framing around it.
    Bytes WriteRecordBody(T3DObject* object, long kind) {
        TObjectStreamWriter writer(nullptr, kPurposeDocument);
        writer.WriteRecord(object, kind, 0);
        const Bytes all = model_test::BytesOf(*writer.GetBuffer());
        // After the block opening (id, no class tag, blank tag): the record's
        // kind, its body length and the body. The buffer runs on past it.
        const size_t length = (size_t{all[12]} << 24) | (size_t{all[13]} << 16) | (size_t{all[14]} << 8) | all[15];
        return Bytes(all.begin() + 16, all.begin() + 16 + static_cast<long>(length));
    }
};

TEST_F(PlacementRecordTest, RecordsHoldParentAndLocalFrameInEachForm) {
    using model_test::Int32;
    using model_test::Real64;
    T3DObject* parent = Add(100001);
    T3DObject* object = Add(100002, Frame(0.5, -0.2, 0), parent);
    const Bytes origin = Real64(0.5) + Real64(-0.2) + Real64(0);
    const Bytes zeroAngles = Real64(0) + Real64(0) + Real64(0);
    // The matrix of zero angles, row by row: m01 = -s3*c2 and m12 = -c2*s1
    // come out as negative zeros.
    const Bytes identity = Real64(1) + Real64(-0.0) + Real64(0) + Real64(0) + Real64(1) + Real64(-0.0) + Real64(0) +
                           Real64(0) + Real64(1);
    // Forms differ only in how they hold the rotation: 50006 has angles and matrix, 4 + 24 + 24 +
    // 72 = 124 bytes; 50005 has angles only, 52 bytes; 50002 has a quaternion with its scalar part
    // first, 60 bytes. Comparing bytes also tells -0.0 from 0.0.
    EXPECT_EQ(WriteRecordBody(object, 50006), Int32(100001) + origin + zeroAngles + identity);
    EXPECT_EQ(WriteRecordBody(object, 50005), Int32(100001) + origin + zeroAngles);
    EXPECT_EQ(WriteRecordBody(object, 50002),
              Int32(100001) + origin + Real64(1) + Real64(0) + Real64(0) + Real64(0));
}

TEST_F(PlacementRecordTest, DocumentRoundTripRestoresParentAndFrameExactly) {
    auto* body = new StandInBody();
    body->SetId(100001);
    world.AddChild(body);
    body->SetLocalFrame(Frame(1, 2, 3, 0.4, -0.3, 0.2));
    auto* coord = new TCoord();
    coord->SetId(100002);
    world.AddChild(coord);
    coord->SetBody(body, false);
    // The 1e-17 next to much larger values would vanish if reading added an offset or went through
    // rounded text, so it tests that the numbers come back untouched.
    coord->SetLocalFrame(Frame(0.1, 1e-17, -3, 0.3, -1.1, 2.5));

    TObjectStreamWriter writer(nullptr, kPurposeDocument);
    world.WriteObjects(writer);
    TWorld loaded;
    model_test::ReadInto(loaded, model_test::BytesOf(*writer.GetBuffer()));

    auto* readBody = dynamic_cast<StandInBody*>(loaded.FindObjectById(100001));
    auto* readCoord = dynamic_cast<TCoord*>(loaded.FindObjectById(100002));
    ASSERT_NE(readBody, nullptr);
    ASSERT_NE(readCoord, nullptr);
    // The pointer must be the body of the loaded world, not the one in the original world, so the
    // stored parent id has to be resolved among the objects just read.
    EXPECT_EQ(readCoord->GetParent(), readBody);
    EXPECT_EQ(readCoord->GetBody(), readBody);
    ExpectBitEqual(readCoord->GetLocalFrame(), coord->GetLocalFrame());
    ExpectBitEqual(readBody->GetLocalFrame(), body->GetLocalFrame());
}

TEST_F(PlacementRecordTest, OlderPlacementFormsAreRead) {
    using model_test::Int32;
    using model_test::Real64;
    using model_test::Record;
    // A coord on body 100001 stored as angles (50005), and one stored with a
    // quaternion (50002) for a half turn about x, on the ground.
    const Bytes bytes =
        model_test::StreamHeader() + model_test::PlainBlock(100001, kBodyTag) +
        model_test::BlockStart(100002, FourCC("Poit")) +
        Record(50005, Int32(100001) + Real64(1) + Real64(2) + Real64(3) + Real64(0.25) + Real64(0) + Real64(0)) +
        model_test::kEnd + model_test::BlockStart(100003, FourCC("Poit")) +
        Record(50002, Int32(0) + Real64(4) + Real64(5) + Real64(6) + Real64(0) + Real64(1) + Real64(0) + Real64(0)) +
        model_test::kEnd + model_test::kEnd;
    TWorld loaded;
    model_test::ReadInto(loaded, bytes);

    auto* onBody = dynamic_cast<TCoord*>(loaded.FindObjectById(100002));
    auto* onGround = dynamic_cast<TCoord*>(loaded.FindObjectById(100003));
    ASSERT_NE(onBody, nullptr);
    ASSERT_NE(onGround, nullptr);
    EXPECT_EQ(onBody->GetParent(), loaded.FindObjectById(100001));
    EXPECT_EQ(onBody->GetLocalFrame(), Frame(1, 2, 3, 0.25, 0, 0));
    // A stored parent id of 0 means the ground and reads back as a null parent.
    EXPECT_EQ(onGround->GetParent(), nullptr);
    // The quaternion (0, 1, 0, 0) is cos and sin of half the angle pi, a half turn about x. Its
    // angles have to be derived, so the placements are compared by effect; the 50005 form stores
    // angles directly and can be compared exactly.
    ExpectSamePlacement(onGround->GetLocalFrame(), Frame(4, 5, 6, kPi, 0, 0));
}

}  // namespace

}  // namespace
}  // namespace t3d_object_test_cpp
