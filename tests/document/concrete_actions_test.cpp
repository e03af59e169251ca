// The concrete edit actions: attaching coords to a body and taking them off,
// building a connecting body between two coords, and importing a document
// file, each one undo step that brings the world back byte for byte.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/CVException.h"
#include "core/ClassRegistry.h"
#include "core/CoordinateFrame.h"
#include "core/NumberFormat.h"
#include "core/ObservableList.h"
#include "core/Orientation.h"
#include "core/TObjectStreamWriter.h"
#include "document/EditActionPartners.h"
#include "document/TActionMgr.h"
#include "document/TAttachCoordAction.h"
#include "document/TCreateBodyAction.h"
#include "document/TImportAction.h"
#include "model/ConstraintTypeTable.h"
#include "model/TBoxBody.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TCylinderBody.h"
#include "model/TSphereBody.h"
#include "model/TWorld.h"
#include "support/document_fixture.h"
#include "support/edit_world.h"

namespace concrete_actions_test_cpp {
namespace {

namespace {

using edit_test::Bytes;
using edit_test::EditWorld;
using edit_test::SameBytes;
using edit_test::WorldBytes;

constexpr double kPi = 3.14159265358979323846;

// The point-body joiner as the attach action sees it; never written.
class FakeJoiner : public TWorldObject, public PointBodyJoinerServices {
public:
    FakeJoiner() { SetPersistent(false); }
    const ObservableList& GetCoords() override { return coords; }
    TBodyBase* GetBody() override { return body; }
    ObservableList coords{false};
    TBodyBase* body = nullptr;
};

// The body builder: its two ends, and the rotation that carries z onto a
// direction (Euler angles about z, then a turn about x).
class FakeBuilder : public TWorldObject, public BodyBuilderServices {
public:
    // Not persistent, as the partner only carries input for the action. The tests fill in its
    // fields after taking the "before" bytes, so those fields must not show in the world's bytes.
    FakeBuilder() { SetPersistent(false); }
    // Ends are numbered from 1, and any other number gives null.
    TCoord* GetEnd(int which) override { return which == 1 ? end1 : which == 2 ? end2 : nullptr; }
    void RotationFromDirection(const double d[3], CoordinateFrame& frame) override {
        // The length makes d[2] / length a cosine for the tilt below. A zero direction, or one
        // that is not a number, fails the test that follows and takes the default orientation
        // instead of dividing by zero.
        const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (!(length > 0)) {
            frame.SetOrientation(Orientation());
            return;
        }
        const double planar[2] = {d[0] / length, d[1] / length};
        // Only the angle of the x and y parts matters, so they need not have unit length. For
        // direction (1, 0, 0) the angle is 0 and the turn about z is -90 degrees. The turn about x
        // is then -acos(0), also -90 degrees: it tips z onto y, and the turn about z carries y
        // onto x. For a direction along +z the tilt is 0, so the axis stays on z whatever the
        // first turn is.
        Orientation rotation(0.0, 0.0, VectorAngle2D(planar) - kPi / 2);
        rotation.RotateAboutX(-std::acos(d[2] / length));
        frame.SetOrientation(rotation);
    }
    TCoord* end1 = nullptr;
    TCoord* end2 = nullptr;
};

// The camera manager of every document made in these tests.
class FakeCameraMgr : public TGroup, public CameraManagerServices {
public:
    FakeCameraMgr() : TGroup(true, false) {}
    const ClassTagEntry& GetClassEntry() const override { return ClassEntryFor(FourCC("CMgr")); }
    // The tag written must be the one the fixture registers the factory under, or the object could
    // not be made again from its bytes.
    void WriteClassTag(ObjectStreamWriter* writer) override { writer->WriteTag(FourCC("CMgr")); }
    // The comma counts the call and then reports success. The count goes up before
    // RehomeFirstCamera can run, and that method's check relies on it.
    bool ResetFirstCameraView() override { return ++resets, true; }
    bool RehomeFirstCamera() override {
        // The view is made home only once it shows everything.
        EXPECT_EQ(rehomes + 1, resets);
        return ++rehomes, true;
    }
    // A document import reframes only the first camera.
    void ApplyViewCommandToAll() override { ADD_FAILURE() << "every camera reframed"; }
    void UpdateAllCameras() override { ADD_FAILURE() << "every camera updated"; }
    // Static because the tests hold no pointer to the camera manager. The counts therefore outlive
    // a test, and SetUp has to clear them.
    static inline int resets = 0;
    static inline int rehomes = 0;
};

template <class T>
T* AddPartner(TWorld& world) {
    // Adds a child to the world, so call it before taking the bytes or the child count that a test
    // compares against later.
    auto* partner = new T();
    world.AddChild(partner);
    return partner;
}

// The tolerance absorbs the rounding that sines, cosines and frame products leave behind, so an
// expected 0 may come out as a tiny number.
void ExpectNear(const Vector3& actual, const Vector3& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-12);
    EXPECT_NEAR(actual.y, expected.y, 1e-12);
    EXPECT_NEAR(actual.z, expected.z, 1e-12);
}

// The direction the frame's z axis points in, in world axes.
Vector3 AxisOf(const CoordinateFrame& frame) {
    Vector3 z(0, 0, 1);
    frame.GetOrientation().RotateVector(z);
    return z;
}

template <class T>
long CountOf(TWorld& world) {
    // Looks at the world's direct children only, and counts objects of classes derived from T as
    // well. The list is indexed from 1, so the loop runs up to and including the count.
    long count = 0;
    const ObservableList& children = world.GetChildren();
    for (long i = 1; i <= children.GetCount(); ++i)
        if (dynamic_cast<T*>(children[i])) ++count;
    return count;
}

class ConcreteActionTest : public doc_test::DocumentTest {
protected:
    static void SetUpTestSuite() {
        edit_test::UseStandInHistory();
        // Done once for the suite and before any test makes a document, so that a manager made by
        // its tag is the counting one.
        AttachClassFactory(FourCC("CMgr"), &MakeTaggedObject<FakeCameraMgr>);
    }
    void SetUp() override { FakeCameraMgr::resets = FakeCameraMgr::rehomes = 0; }

    TActionMgr& Undo(TWorld& world) {
        // The false asks for an existing manager only, and the answer can be null when there is
        // none. Call this after a commit that has recorded a step.
        TActionMgr* manager = FindActionMgr(&world, false);
        EXPECT_NE(manager, nullptr);
        return *manager;
    }
    // Commits and tells whether the commit went through.
    static bool Commit(TEditAction* action) {
        // Only a CVException counts as a refusal, and the refusals met here are expected to carry
        // code 0. Any other exception passes through and fails the test. The user's message is not
        // checked here; tests that expect one look at Messages().
        try {
            action->Commit();
            return true;
        } catch (const CVException& e) {
            EXPECT_EQ(e.GetCode(), 0);
            return false;
        }
    }
};

TEST_F(ConcreteActionTest, AttachAndDetachMoveCoordsBetweenBodiesInPlaceAndUndoRestoresThem) {
    EditWorld w;
    TWorld& world = w.World();
    auto* joiner = AddPartner<FakeJoiner>(world);
    // Taken while the joiner is still empty. The coords and body given to it below stay there
    // after the undo, so the comparison also shows that they leave no trace in the bytes.
    const Bytes before = WorldBytes(world);
    const Vector3 place3 = w.coord3->GetWorldFrame().GetOrigin();
    const Vector3 place4 = w.coord4->GetWorldFrame().GetOrigin();

    joiner->coords.Add(w.coord3);
    joiner->coords.Add(w.coord4);
    joiner->body = w.body2;
    ASSERT_TRUE(Commit(new TAttachCoordAction(TAttachCoordAction::kAttachCommand, joiner)));
    EXPECT_EQ(w.coord3->GetBody(), w.body2);
    EXPECT_EQ(w.coord4->GetBody(), w.body2);
    // The coord has changed bodies but not its place in the world, so its frame relative to the
    // body must have been worked out anew.
    ExpectNear(w.coord3->GetWorldFrame().GetOrigin(), place3);
    ExpectNear(w.coord4->GetWorldFrame().GetOrigin(), place4);
    EXPECT_TRUE(w.doc.IsModified());
    Undo(world).Undo();
    EXPECT_TRUE(SameBytes(WorldBytes(world), before));

    // The joiner still lists both coords, but the undo has put them back where they began. The
    // detach therefore takes coord3 off its first body, not off body2.
    ASSERT_TRUE(Commit(new TAttachCoordAction(TAttachCoordAction::kDetachCommand, joiner)));
    EXPECT_EQ(w.coord3->GetBody(), nullptr);
    ExpectNear(w.coord3->GetWorldFrame().GetOrigin(), place3);
    Undo(world).Undo();
    EXPECT_TRUE(SameBytes(WorldBytes(world), before));
}

TEST_F(ConcreteActionTest, AttachingNothingIsStillAModifyingUndoStep) {
    EditWorld w;
    TWorld& world = w.World();
    auto* joiner = AddPartner<FakeJoiner>(world);
    joiner->body = w.body1;
    const Bytes before = WorldBytes(world);
    // The joiner has a body but an empty coord list, so the commit has nothing to move and must
    // still succeed.
    ASSERT_TRUE(Commit(new TAttachCoordAction(TAttachCoordAction::kAttachCommand, joiner)));
    EXPECT_TRUE(SameBytes(WorldBytes(world), before));
    // The world's bytes are unchanged, yet the step is recorded and the document marked as
    // modified. Skipping empty attaches as a shortcut would break both checks.
    EXPECT_EQ(Undo(world).GetCount(), 1);
    EXPECT_EQ(Undo(world).GetUndoCommandId(), TAttachCoordAction::kAttachCommand);
    EXPECT_TRUE(w.doc.IsModified());
}

TEST_F(ConcreteActionTest, AConnectingBodyBetweenFreeCoordsTakesTheCoordsOnItsEnds) {
    // A bare document instead of the edit world, so the only cylinder to be found afterwards is
    // the one the action makes.
    C3DDoc doc;
    TWorld& world = doc.GetWorld();
    auto* builder = AddPartner<FakeBuilder>(world);
    // A null body leaves the coord free. The two ends lie 2 apart along z, which gives the height,
    // the centre at z = 1 and the axis checked below.
    builder->end1 = edit_test::AddCoord(world, nullptr, 0, 0, 0);
    builder->end2 = edit_test::AddCoord(world, nullptr, 0, 0, 2);
    // Counted before the commit to show that free ends get no joints: the coords themselves go
    // onto the cylinder, so there is nothing left to join.
    const long constraints = CountOf<TConstraint>(world);

    ASSERT_TRUE(Commit(new TCreateBodyAction(TCreateBodyAction::kCommand, builder)));
    ASSERT_EQ(CountOf<TCylinderBody>(world), 1);
    TCylinderBody* cylinder = nullptr;
    // The lambda keeps the last object visited, which is the right one only because the count
    // above has to be exactly 1.
    world.ForEachOfKind(FourCC("Cyli"), [&](TWorldObject* o) { cylinder = dynamic_cast<TCylinderBody*>(o); });
    ASSERT_NE(cylinder, nullptr);
    // The radius is a tenth of the distance between the ends: 2.0 gives 0.2 here, and 0.8 gives
    // 0.08 in the next test.
    EXPECT_DOUBLE_EQ(cylinder->GetRadius(), 0.2);
    EXPECT_DOUBLE_EQ(cylinder->GetHeight(), 2.0);
    ExpectNear(cylinder->GetWorldFrame().GetOrigin(), Vector3(0, 0, 1));
    ExpectNear(AxisOf(cylinder->GetWorldFrame()), Vector3(0, 0, 1));
    EXPECT_EQ(CountOf<TConstraint>(world), constraints);

    // End 1 on the -z face (5), end 2 on the +z face (4), still where they were.
    EXPECT_EQ(builder->end1->GetBody(), cylinder);
    EXPECT_EQ(builder->end2->GetBody(), cylinder);
    // In the cylinder's own frame the ends sit half the height from the centre, at z = -1 and z =
    // 1. The world places checked next show that neither coord moved.
    ExpectNear(builder->end1->GetLocalFrame().GetOrigin(), Vector3(0, 0, -1));
    ExpectNear(builder->end2->GetLocalFrame().GetOrigin(), Vector3(0, 0, 1));
    ExpectNear(builder->end1->GetWorldFrame().GetOrigin(), Vector3(0, 0, 0));
    ExpectNear(builder->end2->GetWorldFrame().GetOrigin(), Vector3(0, 0, 2));
}

TEST_F(ConcreteActionTest, ABodyBetweenCoordsOnBodiesIsJoinedToThemAndOneUndoRemovesIt) {
    EditWorld w;
    TWorld& world = w.World();
    auto* builder = AddPartner<FakeBuilder>(world);
    builder->end1 = w.coord3;  // on the first box at (0.2, 0, 0)
    builder->end2 = w.coord2;  // on the second box at (1, 0, 0)
    // Asks for the manager up front, so that the bytes and child count taken next do not depend on
    // whether the commit has to make one.
    FindActionMgr(&world, true);
    const Bytes before = WorldBytes(world);
    const long children = world.GetChildCount();

    auto* action = new TCreateBodyAction(TCreateBodyAction::kCommand, builder);
    ASSERT_TRUE(Commit(action));
    // Five new children: the cylinder, a coord at each of its two ends, and a joint for each end.
    EXPECT_EQ(world.GetChildCount(), children + 5);
    TCylinderBody* cylinder = action->GetBody();
    ASSERT_NE(cylinder, nullptr);
    // The ends are at x = 0.2 and x = 1, so the height is 0.8 and the centre lies at 0.2 + 0.4 =
    // 0.6. The axis points from end 1 to end 2, along +x.
    EXPECT_DOUBLE_EQ(cylinder->GetHeight(), 0.8);
    EXPECT_NEAR(cylinder->GetRadius(), 0.08, 1e-15);
    ExpectNear(cylinder->GetWorldFrame().GetOrigin(), Vector3(0.6, 0, 0));
    ExpectNear(AxisOf(cylinder->GetWorldFrame()), Vector3(1, 0, 0));
    // Unlike free coords, those already on a body stay there. The cylinder gets coords of its own,
    // and the joints tie the two sets together.
    EXPECT_EQ(w.coord3->GetBody(), w.body1);
    EXPECT_EQ(w.coord2->GetBody(), w.body2);
    for (int end = 1; end <= 2; ++end) {
        SCOPED_TRACE(end);
        TCoord* coord = action->GetCoord(end);
        TConstraint* joint = action->GetJoint(end);
        ASSERT_NE(coord, nullptr);
        ASSERT_NE(joint, nullptr);
        EXPECT_EQ(coord->GetBody(), cylinder);
        EXPECT_EQ(joint->GetTypeCode(), constraint_codes::kSpherical);
        EXPECT_TRUE(joint->IsActive());
        ASSERT_EQ(joint->GetAttachmentCount(), 2);
        // The order of the attachments is fixed: the new coord on the cylinder first, then the
        // coord the builder named. Both lie at the same point, so the joint starts out closed.
        EXPECT_EQ(joint->GetAttachment(1), coord);
        EXPECT_EQ(joint->GetAttachment(2), builder->GetEnd(end));
        ExpectNear(coord->GetWorldFrame().GetOrigin(), builder->GetEnd(end)->GetWorldFrame().GetOrigin());
    }

    // A single undo has to take away all five objects, so they must belong to one step.
    Undo(world).Undo();
    EXPECT_EQ(world.GetChildCount(), children);
    EXPECT_TRUE(SameBytes(WorldBytes(world), before));
}

TEST_F(ConcreteActionTest, CoincidentEndsAreRefusedBeforeAnythingIsMade) {
    EditWorld w;
    TWorld& world = w.World();
    auto* builder = AddPartner<FakeBuilder>(world);
    builder->end1 = w.coord1;
    builder->end2 = w.coord2;  // both at (1, 0, 0)
    FindActionMgr(&world, true);
    const Bytes before = WorldBytes(world);
    const long children = world.GetChildCount();
    // Ends at the same point leave no length and no direction for a cylinder. The refusal must
    // come before the first object is added, which the child count and the bytes confirm.
    EXPECT_FALSE(Commit(new TCreateBodyAction(TCreateBodyAction::kCommand, builder)));
    EXPECT_EQ(Messages().size(), 1u);
    EXPECT_EQ(world.GetChildCount(), children);
    EXPECT_TRUE(SameBytes(WorldBytes(world), before));
    // A missing manager counts as no steps. The refused action must leave nothing behind to undo.
    EXPECT_EQ(FindActionMgr(&world, false) ? FindActionMgr(&world, false)->GetCount() : 0, 0);
}

// Returning true keeps objects with this class tag out of the import, and objects with other tags
// come in.
bool RefuseSpheres(FourCC* tag) { return *tag == FourCC("Sphr"); }

TEST_F(ConcreteActionTest, ImportAddsTheFilesObjectsButTheRefusedOnesAndOneUndoRemovesThem) {
    // The file: a box with a coord on it, and a sphere.
    {
        // The source document lives only inside this block, so the import can draw on nothing but
        // the bytes in the file.
        C3DDoc source;
        TWorld& from = source.GetWorld();
        TBoxBody* box = edit_test::AddBox(from, "Imported box", 3.0);
        TCoord* coord = edit_test::AddCoord(from, box, 3.5, 0, 0);
        auto* sphere = new TSphereBody();
        from.AddChild(sphere);
        TObjectStreamWriter writer(nullptr, kPurposeDocument);
        writer.WriteHeader();
        // The casts give the braced list one element type, which the language needs to deduce it
        // from three different pointer types.
        for (TWorldObject* object : {static_cast<TWorldObject*>(box), static_cast<TWorldObject*>(coord),
                                     static_cast<TWorldObject*>(sphere)})
            writer.WriteObject(object);
        writer.WriteEndOfObjects();
        const MemoryBlock* block = writer.GetBuffer();
        // The block belongs to the writer, so its bytes are copied out while the writer is still
        // alive.
        doc_test::WriteFileBytes(folder_.File("parts.pd3"), Bytes(block->Data(), block->Data() + block->GetSize()));
    }

    EditWorld w;
    TWorld& world = w.World();
    const Bytes before = WorldBytes(world);
    // The edit world has boxes and coords of its own, so the checks compare with these counts plus
    // one. Spheres are expected to number 0 outright.
    const long boxes = CountOf<TBoxBody>(world);
    const long coords = CountOf<TCoord>(world);
    auto* import = new TImportAction(0, &world, true, folder_.File("parts.pd3"), false);
    import->SetCallback(&RefuseSpheres);
    ASSERT_TRUE(Commit(import));
    EXPECT_EQ(CountOf<TBoxBody>(world), boxes + 1);
    EXPECT_EQ(CountOf<TCoord>(world), coords + 1);
    EXPECT_EQ(CountOf<TSphereBody>(world), 0);
    auto* added = dynamic_cast<TBoxBody*>(world.FindObjectByName("Imported box"));
    ASSERT_NE(added, nullptr);
    // One import resets the first camera's view once and then makes it home once; the fake manager
    // checks that order itself.
    EXPECT_EQ(FakeCameraMgr::resets, 1);
    EXPECT_EQ(FakeCameraMgr::rehomes, 1);

    Undo(world).Undo();
    EXPECT_EQ(world.FindObjectByName("Imported box"), nullptr);
    EXPECT_TRUE(SameBytes(WorldBytes(world), before));
}

TEST_F(ConcreteActionTest, ImportingAMissingFileFailsBeforeAnythingChanges) {
    EditWorld w;
    TWorld& world = w.World();
    const Bytes before = WorldBytes(world);
    // The file is missing, so the commit must fail with one message before it touches the world,
    // the camera or the modified mark.
    EXPECT_FALSE(Commit(new TImportAction(0, &world, true, folder_.File("missing.pd3"), false)));
    EXPECT_EQ(Messages().size(), 1u);
    EXPECT_TRUE(SameBytes(WorldBytes(world), before));
    EXPECT_EQ(FakeCameraMgr::resets, 0);
    EXPECT_FALSE(w.doc.IsModified());
}

}  // namespace

}  // namespace
}  // namespace concrete_actions_test_cpp
