// The object lists, the global-constant base and the world-size notifier:
// the document-level objects that are never saved or that write a stored
// class tag.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/CVException.h"
#include "core/ClassRegistry.h"
#include "core/TObjectStreamWriter.h"
#include "model/DocumentServices.h"
#include "model/InteractionServices.h"
#include "model/TCoord.h"
#include "model/TObjectLists.h"
#include "model/TWorld.h"
#include "model/TWorldSizeNotifier.h"
#include "scoped_restore.h"
#include "support/model_test_objects.h"
#include "support/placement_test_objects.h"

namespace object_lists_test_cpp {
namespace {

using namespace placement_test;
using model_test::Bytes;
using model_test::operator+;
using model_test::NoticeRecorder;

namespace {

// Each test starts with an empty world, fills it through Add and serialises it through Write.
// Members are destroyed in reverse order, so spaceManagerClass goes before the world does.
class ObjectListsTest : public ::testing::Test {
protected:
    void SetUp() override { model_test::RegisterModelTestClasses(); }

    // Hands the object over to the world and returns the same pointer with its concrete type.
    // Callers give up ownership here: no test deletes what it adds, and a smart pointer is
    // released into the call.
    template <class T>
    T* Add(T* object) {
        world.AddChild(object);
        return object;
    }

    // Returns the complete document, stream header and end marker included, so a test can compare
    // it whole or search it for a tag.
    Bytes Write() {
        TObjectStreamWriter writer(nullptr, kPurposeDocument);
        world.WriteObjects(writer);
        return model_test::BytesOf(*writer.GetBuffer());
    }

    TWorld world;
    StandInSpaceManagerClass spaceManagerClass;
};

// The world is filled before the lists are first asked for, so whatever they hold must come from a
// sweep over the objects already there and not from arrival notices.
TEST_F(ObjectListsTest, ListsMadeLastHoldEverythingAlreadyThere) {
    auto* body1 = Add(new StandInBody());
    auto* body2 = Add(new StandInBody());
    auto* coord = Add(new TCoord());
    auto* constraint = Add(new StandInConstraint());
    Add(model_test::MakeObject(model_test::kThingTag, 100050).release());
    // The result is dropped on purpose: the call is there to have a manager in the world, so that
    // the child count at the end also shows managers being left out.
    world.GetObjectByTag(FourCC("SMgr"));

    // The first call makes the lists and the second has to return the same object. The arrays
    // count from 1 and keep the order in which the objects were added.
    TObjectLists* lists = FindObjectLists(&world);
    ASSERT_NE(lists, nullptr);
    EXPECT_EQ(FindObjectLists(&world), lists);
    ASSERT_EQ(lists->GetBodies().GetCount(), 2);
    EXPECT_EQ(lists->GetBodies()[1], body1);
    EXPECT_EQ(lists->GetBodies()[2], body2);
    ASSERT_EQ(lists->GetCoords().GetCount(), 1);
    EXPECT_EQ(lists->GetCoords()[1], coord);
    ASSERT_EQ(lists->GetConstraints().GetCount(), 1);
    EXPECT_EQ(lists->GetConstraints()[1], constraint);
    EXPECT_EQ(lists->GetMeters().GetCount(), 0);
    EXPECT_EQ(lists->GetInputs().GetCount(), 0);
    // Only listed objects become its children: not the thing, not managers.
    EXPECT_EQ(lists->GetChildCount(), 4);
}

// The reverse order of the test above: the lists exist first, in an empty world, and have to
// follow each arrival and departure.
TEST_F(ObjectListsTest, ObjectsArrivingLaterAreListedAndDestroyedOnesLeave) {
    TObjectLists* lists = FindObjectLists(&world);
    NoticeRecorder notices;
    lists->AddObserver(&notices, true);

    auto* body = Add(new StandInBody());
    auto* coord = Add(new TCoord());
    EXPECT_EQ(notices.Count(FourCC("IAdd")), 2);
    EXPECT_EQ(lists->GetBodies().GetCount(), 1);
    EXPECT_EQ(lists->GetCoords().GetCount(), 1);

    // Destroying the body takes it out of its list without any call on the lists. The coord keeps
    // its place at index 1.
    body->Destroy();
    EXPECT_EQ(lists->GetBodies().GetCount(), 0);
    ASSERT_EQ(notices.Count(FourCC("IRem")), 1);
    // Only the address is compared. The body is already destroyed and must not be dereferenced.
    EXPECT_EQ(notices.objects.back(), body);
    EXPECT_EQ(lists->GetCoords()[1], coord);
    // The recorder is a local that dies before the fixture's world, so it is detached while both
    // still exist.
    lists->RemoveObserver(&notices, true);
}

TEST_F(ObjectListsTest, ListsAreNeverSavedAndAreRebuiltOnLoading) {
    auto* body = Add(new StandInBody());
    auto* coord = Add(new TCoord());
    coord->SetBody(body, false);
    // Makes the lists exist before writing. Without this the search for their tag would succeed
    // trivially.
    ASSERT_NE(FindObjectLists(&world), nullptr);
    const Bytes withLists = Write();
    // Quoted text in Hex stands for its own characters, so this is the four-byte tag, searched for
    // at every position of the stream.
    const Bytes tag = model_test::Hex("\"oLis\"");
    EXPECT_EQ(std::search(withLists.begin(), withLists.end(), tag.begin(), tag.end()), withLists.end());

    TWorld loaded;
    model_test::ReadInto(loaded, withLists);
    TObjectLists* lists = FindObjectLists(&loaded);
    EXPECT_EQ(lists->GetBodies().GetCount(), 1);
    EXPECT_EQ(lists->GetCoords().GetCount(), 1);
}

// --- Global constants

TEST_F(ObjectListsTest, GlobalConstantWritesItsStoredClassTag) {
    auto* gravity = Add(new StandInGravity());
    EXPECT_TRUE(gravity->GetGroupFlag());
    EXPECT_EQ(gravity->GetClassTag(), FourCC("Grav"));
    // The object answers to the base tag as well as to its own, although only its own goes into
    // the stream.
    EXPECT_TRUE(gravity->IsKindOfTag(FourCC("GlCn")));
    const int32_t id = gravity->GetId();
    // The id is read back from the object because the test never chose one. The whole stream is
    // compared, so an extra record in the block would fail too.
    EXPECT_EQ(Write(), model_test::StreamHeader() + model_test::PlainBlock(id, FourCC("Grav")) + model_test::kEnd);

    // A plain try block is used because the error code is checked as well as the throw.
    // ADD_FAILURE covers the path where nothing is thrown.
    try {
        CreateObjectByTag(FourCC("GlCn"));
        ADD_FAILURE() << "the base class cannot be made";
    } catch (const CVException& e) {
        EXPECT_EQ(e.GetCode(), -25016);
    }
}

// --- The world-size notifier

TEST_F(ObjectListsTest, WorldSizeNotifierReadFromAStreamPublishesTheWorldSize) {
    // With no manager present beforehand, the one found after reading must have been made on
    // account of the stream.
    ASSERT_EQ(world.FindObjectByTag(FourCC("SMgr")), nullptr);
    const Bytes bytes = model_test::StreamHeader() + model_test::PlainBlock(100001, FourCC("Asyz")) +
                        model_test::PlainBlock(100002, model_test::kThingTag) + model_test::kEnd;
    model_test::ReadInto(world, bytes);

    auto* manager = dynamic_cast<StandInSpaceManager*>(world.FindObjectByTag(FourCC("SMgr")));
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->publishCount, 1);
    // The notifier is still in the world after reading, so its absence from the saved bytes below
    // comes from the writing and not from its having gone.
    EXPECT_NE(world.FindObjectByTag(FourCC("Asyz")), nullptr);

    // Saved again, the document holds no notifier.
    const Bytes saved = Write();
    const Bytes tag = model_test::Hex("\"Asyz\"");
    EXPECT_EQ(std::search(saved.begin(), saved.end(), tag.begin(), tag.end()), saved.end());
    const Bytes thing = model_test::TagBytes(model_test::kThingTag);
    // Finding the ordinary object proves that the save wrote something, so the missing notifier
    // tag is not just the result of an empty document.
    EXPECT_NE(std::search(saved.begin(), saved.end(), thing.begin(), thing.end()), saved.end());
}

TEST_F(ObjectListsTest, ServicesFoundThroughTheWorld) {
    EXPECT_EQ(FindSpaceManager(&world), nullptr);
    EXPECT_EQ(GetWorldSymbolSize(&world), 0.25);  // made on the way
    EXPECT_NE(FindSpaceManager(&world), nullptr);
    EXPECT_EQ(FindSpaceManager(nullptr), nullptr);
    // No selection-manager class is linked in (whatever another test of the
    // process attached): no selection, and no throw.
    ScopedRestore<ClassFactory> keepSelectionClass([] { return ClassEntryFor(FourCC("Sele")).GetFactory(); },
                                                   [](ClassFactory f) { AttachClassFactory(FourCC("Sele"), f); });
    // Attached after the guard is built, so that the guard puts back the earlier factory and not
    // this null one.
    AttachClassFactory(FourCC("Sele"), nullptr);
    EXPECT_EQ(GetSelectionManager(&world), nullptr);
    EXPECT_EQ(world.FindObjectByTag(FourCC("Sele")), nullptr);
}

}  // namespace

}  // namespace
}  // namespace object_lists_test_cpp
