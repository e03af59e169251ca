// The world: managers by tag, identifiers, lookups, announcements to
// managers, writing and reading a document's objects.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

#include "core/CVException.h"
#include "core/MemoryBlock.h"
#include "core/TObjectStreamWriter.h"
#include "model/TObjectLists.h"
#include "model/TWorld.h"
#include "support/model_test_objects.h"

namespace world_test_cpp {
namespace {

using namespace model_test;

namespace {

class WorldTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterModelTestClasses(); }

    // Adds a new stand-in with that id; the world destroys it.
    TWorldObject* Add(FourCC tag, int32_t id) {
        // The id is a wish: if another child already holds it, AddChild gives the newcomer a
        // different one. Tests that depend on the number therefore start from free ids or read
        // GetId afterwards.
        TWorldObject* object = MakeObject(tag, id).release();
        world.AddChild(object);
        return object;
    }

    TWorld world;
};

// New numbers start at 100000, and ids below that do not pull them down. Gaps are not filled while
// there is room above: 100003 and 100007 give 100008, not 100004. Past the highest int32_t there
// is no room, so the search goes up from the start: 100000 is held, which leaves 100001.
TEST_F(WorldTest, NewObjectIdIsOnePastTheHighestChildIdAndNeverAHeldOne) {
    struct Case {
        std::vector<int32_t> ids;
        int32_t expected;
    };
    const int32_t highest = std::numeric_limits<int32_t>::max();
    const Case cases[] = {
        {{}, 100000},
        {{100003, 100007}, 100008},
        {{100007, 100003}, 100008},
        {{5, 99999}, 100000},
        {{100000}, 100001},
        {{100001, 100002}, 100003},
        {{100000, 100001}, 100002},
        // Nothing above the highest number: the smallest free one.
        {{highest, 100000}, 100001},
    };
    for (const Case& c : cases) {
        TWorld w;
        for (int32_t id : c.ids) w.AddChild(MakeObject(kThingTag, id).release());
        EXPECT_EQ(w.NewObjectId(), c.expected) << "with " << c.ids.size() << " children";
        // Asking for a number adds no child, so the second call must again give one that nobody
        // holds.
        EXPECT_EQ(w.FindObjectById(w.NewObjectId()), nullptr);
    }
}

TEST_F(WorldTest, WorldIsItsOwnWorldAndNeverPersistent) {
    EXPECT_EQ(world.GetWorld(), &world);
    EXPECT_FALSE(world.IsPersistent());
    EXPECT_EQ(world.GetId(), -1);
    EXPECT_EQ(world.GetClassTag(), FourCC("Wrld"));
    // Another world cannot adopt it.
    TWorld other;
    world.SetSubject(&other);
    EXPECT_EQ(world.GetWorld(), &world);
}

// The recorder starts listening after the thing has arrived, so the single "IAdd" belongs to the
// manager. Its number follows from the thing's: 100004 + 1.
TEST_F(WorldTest, GetObjectByTagCreatesAManagerOnceWithOneAnnouncement) {
    Add(kThingTag, 100004);
    NoticeRecorder recorder;
    world.AddObserver(&recorder, true);

    TWorldObject* first = world.GetObjectByTag(kManagerTag);
    TWorldObject* second = world.GetObjectByTag(kManagerTag);

    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->GetClassTag(), kManagerTag);
    EXPECT_EQ(first->GetId(), 100005);
    EXPECT_EQ(first->GetWorld(), &world);
    EXPECT_EQ(recorder.Count(FourCC("IAdd")), 1);
    EXPECT_EQ(world.GetChildCount(), 2);
    // The recorder is a local and dies before the world does, so it has to be taken off first.
    world.RemoveObserver(&recorder, true);
}

TEST_F(WorldTest, UnknownOrAbstractTagsAddNothing) {
    // "Mass" is a real kind, which ForEachOfKind matches for a body, yet no object can be made
    // from it. It must fail with the same code as a tag nobody registered.
    for (FourCC tag : {FourCC("Zzzz"), FourCC("Grup"), FourCC("Mass")}) {
        try {
            world.GetObjectByTag(tag);
            ADD_FAILURE() << "no exception for " << tag.ToString();
        } catch (const CVException& e) {
            EXPECT_EQ(e.GetCode(), CVException::kUnknownClass) << tag.ToString();
        }
    }
    EXPECT_EQ(world.GetChildCount(), 0);
}

// The refusal comes after the object has been made, while it joins. The child list, the look-up by
// tag and the list of managers must all be as they were before the call, with only the thing left.
TEST_F(WorldTest, AManagerThatRefusesOnArrivalIsNotAdded) {
    Add(kThingTag, 100001);
    EXPECT_THROW(world.GetObjectByTag(kRefusingTag), CVException);
    EXPECT_EQ(world.GetChildCount(), 1);
    EXPECT_EQ(world.FindObjectByTag(kRefusingTag), nullptr);
    EXPECT_TRUE(world.GetManagers().GetCount() == 0);
}

// FindObjectByTag compares the object's own class tag, while ForEachOfKind also takes objects
// whose class descends from the tag. The body answers to "3Obj" and "Mass", the coord to "3Obj"
// alone, and the visits come in child order.
TEST_F(WorldTest, FindObjectByTagMatchesTheExactClassOnly) {
    TWorldObject* body = Add(kBodyTag, 100001);
    TWorldObject* coord = Add(kCoordTag, 100002);

    EXPECT_EQ(world.FindObjectByTag(kBodyTag), body);
    EXPECT_EQ(world.FindObjectByTag(FourCC("Mass")), nullptr);
    EXPECT_EQ(world.FindObjectByTag(FourCC("3Obj")), nullptr);

    std::vector<TWorldObject*> visited;
    world.ForEachOfKind(FourCC("3Obj"), [&](TWorldObject* o) { visited.push_back(o); });
    EXPECT_EQ(visited, (std::vector<TWorldObject*>{body, coord}));
    visited.clear();
    world.ForEachOfKind(FourCC("Mass"), [&](TWorldObject* o) { visited.push_back(o); });
    EXPECT_EQ(visited, std::vector<TWorldObject*>{body});
}

// Unlike GetObjectByTag, a look-up with mustExist makes no manager when none is there. It throws
// with code and extra value both 0.
TEST_F(WorldTest, MustExistTurnsAMissingObjectIntoASilentRefusal) {
    try {
        world.FindObjectByTag(kManagerTag, true);
        FAIL() << "no exception";
    } catch (const CVException& e) {
        EXPECT_EQ(e.GetCode(), 0);
        EXPECT_EQ(e.GetExtra(), 0);
    }
}

TEST_F(WorldTest, RemovedManagersAreNotFoundAgain) {
    TWorldObject* manager = world.GetObjectByTag(kManagerTag);
    TWorldObject* late = world.GetObjectByTag(kLateManagerTag);
    ASSERT_EQ(world.FindObjectByTag(kManagerTag), manager);  // cached
    ASSERT_EQ(world.FindObjectByTag(kLateManagerTag), late);  // last hit

    // Removing one manager has to clear its own remembered look-up without losing the other
    // manager. RemoveChild only takes the object out of the world, so the test has to destroy it
    // itself.
    world.RemoveChild(manager);
    EXPECT_EQ(world.FindObjectByTag(kManagerTag), nullptr);
    EXPECT_EQ(world.FindObjectByTag(kLateManagerTag), late);
    EXPECT_EQ(world.GetManagers().GetCount(), 1);
    manager->Destroy();

    // A destroyed child leaves through the child list as well.
    late->Destroy();
    EXPECT_EQ(world.FindObjectByTag(kLateManagerTag), nullptr);
    EXPECT_EQ(world.GetManagers().GetCount(), 0);
    EXPECT_EQ(world.GetChildCount(), 0);
}

TEST_F(WorldTest, LookupsByIdAndByName) {
    TWorldObject* a = Add(kThingTag, 100001);
    TWorldObject* b = Add(kThingTag, 100002);
    // The names differ only in case and still lead to different objects, so no spelling is folded.
    a->SetName("Body");
    b->SetName("body");

    EXPECT_EQ(world.FindObjectByName("Body"), a);
    EXPECT_EQ(world.FindObjectByName("body"), b);
    EXPECT_EQ(world.FindObjectByName("BODY"), nullptr);
    EXPECT_EQ(world.FindObjectById(100002), b);
    EXPECT_EQ(world.FindObjectById(100003), nullptr);
    EXPECT_EQ(world.GetObjectNameById(100001), "Body");
    // An unknown id gives an empty name and not an error.
    EXPECT_EQ(world.GetObjectNameById(42), "");
}

TEST_F(WorldTest, AddedChildrenGetUniqueIds) {
    Add(kThingTag, 100001);
    // The child already there keeps its number and the newcomer moves to the next new one.
    TWorldObject* twin = Add(kThingTag, 100001);
    EXPECT_EQ(twin->GetId(), 100002);
}

// A number is held only as long as a child has it now, whatever it was on arrival. When a wanted
// number is held, the newcomer gets one past the highest, so the second 100005 becomes 100006.
TEST_F(WorldTest, AnArrivingChildAvoidsTheNumbersChildrenHoldAfterRenumberingsAndRemovals) {
    TWorldObject* a = Add(kThingTag, 100001);
    TWorldObject* b = Add(kThingTag, 100002);
    b->SetId(100005);  // renumbered in place
    EXPECT_EQ(Add(kThingTag, 100005)->GetId(), 100006);
    EXPECT_EQ(Add(kThingTag, 100002)->GetId(), 100002);  // freed by the renumbering
    world.RemoveChild(a);
    EXPECT_EQ(Add(kThingTag, 100001)->GetId(), 100001);
    a->Destroy();
    b->Destroy();  // a destroyed child frees its number too
    EXPECT_EQ(Add(kThingTag, 100005)->GetId(), 100005);
    // 100005 was taken again one line above and 100006 is still held from earlier, so the next
    // number is 100007.
    EXPECT_EQ(Add(kThingTag, 100005)->GetId(), 100007);
}

// A manager hears of the objects already there when it joins, and of later ones as they arrive,
// but never of itself. The early one thus gets one object by catching up and two by announcement,
// and the late one gets all three by catching up, in child order.
TEST_F(WorldTest, EveryManagerHearsOfEveryObjectOnce) {
    TWorldObject* before = Add(kBodyTag, 100001);
    auto* early = dynamic_cast<RecordingManager*>(world.GetObjectByTag(kManagerTag));
    // The cast gives null if the tag made some other class, so this checks the type as well as the
    // existence.
    ASSERT_NE(early, nullptr);
    TWorldObject* after = Add(kCoordTag, 100010);
    auto* late = dynamic_cast<RecordingManager*>(world.GetObjectByTag(kLateManagerTag));
    ASSERT_NE(late, nullptr);

    EXPECT_EQ(early->seen, (std::vector<TWorldObject*>{before, after, late}));
    EXPECT_EQ(late->seen, (std::vector<TWorldObject*>{before, early, after}));
    EXPECT_EQ(world.GetManagers().GetCount(), 2);
}

TEST_F(WorldTest, AManagerCreatedWhileBeingToldIsToldOfEverythingOnce) {
    auto* recorder = dynamic_cast<RecordingManager*>(world.GetObjectByTag(kManagerTag));
    TWorldObject* body = Add(kBodyTag, 100001);
    // The spawning manager creates "tMg2" the first time it is told of an
    // object, in the middle of its own arrival.
    auto* spawning = dynamic_cast<RecordingManager*>(world.GetObjectByTag(kSpawningTag));
    // FindObjectByTag and not GetObjectByTag: the test must not make the manager that the spawning
    // one was meant to make.
    auto* spawned = dynamic_cast<RecordingManager*>(world.FindObjectByTag(kLateManagerTag));
    ASSERT_NE(spawning, nullptr);
    ASSERT_NE(spawned, nullptr);
    TWorldObject* coord = Add(kCoordTag, 100020);

    // Five children, so each of the three managers must have heard of exactly four. The spawned
    // manager joins while the spawning one is still catching up, which is where an object could be
    // told twice or be missed.
    const std::vector<TWorldObject*> everyone = {recorder, body, spawning, spawned, coord};
    for (RecordingManager* manager : {recorder, spawning, spawned}) {
        for (TWorldObject* object : everyone) {
            const long expected = object == manager ? 0 : 1;
            EXPECT_EQ(manager->TimesSeen(object), expected)
                << manager->GetClassTag().ToString() << " told of " << object->GetClassTag().ToString();
        }
        // The loop above counts only the five known objects; the size shows that nothing else was
        // told.
        EXPECT_EQ(manager->seen.size(), everyone.size() - 1);
    }
}

// The new manager can learn of the summoner in two ways, by catching up on the children or by the
// announcement of the arrival still under way. Exactly one of them may reach it.
TEST_F(WorldTest, AManagerCreatedByAnArrivingObjectIsToldOfItOnce) {
    auto* recorder = dynamic_cast<RecordingManager*>(world.GetObjectByTag(kManagerTag));
    TWorldObject* summoner = Add(kSummoningTag, 100001);
    auto* summoned = dynamic_cast<RecordingManager*>(world.FindObjectByTag(kLateManagerTag));
    ASSERT_NE(summoned, nullptr);

    EXPECT_EQ(summoned->TimesSeen(summoner), 1);
    EXPECT_EQ(summoned->TimesSeen(recorder), 1);
    EXPECT_EQ(recorder->TimesSeen(summoner), 1);
    EXPECT_EQ(recorder->TimesSeen(summoned), 1);
}

TEST_F(WorldTest, ObjectsBeingLoadedAreFoundByTagWithoutBeingCached) {
    // The object belongs to this test and not to the world; the list only holds a plain pointer to
    // it.
    Owned<TWorldObject> waiting(new RecordingManager(kManagerTag));
    TIndexedArray<TWorldObject*> loading;
    loading.Add(waiting.get());

    world.SetLoadingObjects(&loading);
    EXPECT_EQ(world.FindObjectByTag(kManagerTag), waiting.get());
    // With the list taken away the look-up must come up empty. Had the earlier hit been
    // remembered, the world would still hand out an object it does not own.
    world.SetLoadingObjects(nullptr);
    EXPECT_EQ(world.GetLoadingObjects(), nullptr);
    EXPECT_EQ(world.FindObjectByTag(kManagerTag), nullptr);
}

// --- Writing and reading

class WorldStreamTest : public WorldTest {
protected:
    // Each call uses a fresh writer, so the bytes hold the whole stream from its header on.
    Bytes Write(long purpose = kPurposeDocument) {
        TObjectStreamWriter writer(nullptr, purpose);
        world.WriteObjects(writer);
        MemoryHandle block = writer.DetachBuffer();
        return BytesOf(*block);
    }
};

TEST_F(WorldStreamTest, EmptyWorldWritesHeaderAndEnd) { EXPECT_EQ(Write(), StreamHeader() + kEnd); }

TEST_F(WorldStreamTest, BodiesThenCoordsThenTheRestAndNoTransientObjects) {
    world.GetObjectByTag(kTransientTag);  // 100000, never written
    Add(kCoordTag, 100001);
    Add(kThingTag, 100002);
    Add(kBodyTag, 100003);
    world.GetObjectByTag(kManagerTag);  // 100004
    Add(kCoordTag, 100005);
    Add(kBodyTag, 100006);

    // The groups decide the order first and the child order only within a group. Body 100003
    // therefore comes before coord 100001, although its number is higher and it was added later.
    const Bytes expected = StreamHeader() + PlainBlock(100003, kBodyTag) + PlainBlock(100006, kBodyTag) +
                           PlainBlock(100001, kCoordTag) + PlainBlock(100005, kCoordTag) +
                           PlainBlock(100002, kThingTag) + PlainBlock(100004, kManagerTag) + kEnd;
    EXPECT_EQ(Write(), expected);
}

TEST_F(WorldStreamTest, ReadBackEveryManagerHasSeenEveryObject) {
    Add(kThingTag, 100001);
    Add(kCoordTag, 100002);
    // The manager takes 100003, one past the coord, which leaves 100004 free for the body. The
    // body is written first all the same, so after reading it stands before the manager that has
    // to hear of it.
    world.GetObjectByTag(kManagerTag);
    Add(kBodyTag, 100004);
    const Bytes bytes = Write();

    TWorld loaded;
    ReadInto(loaded, bytes);
    ASSERT_EQ(loaded.GetChildCount(), 4);
    auto* manager = dynamic_cast<RecordingManager*>(loaded.FindObjectByTag(kManagerTag));
    ASSERT_NE(manager, nullptr);
    // The list of objects being loaded must be gone once reading ends, or look-ups by tag would
    // still search it.
    EXPECT_EQ(loaded.GetLoadingObjects(), nullptr);
    // A manager created after loading learns of everything too.
    auto* last = dynamic_cast<RecordingManager*>(loaded.GetObjectByTag(kLateManagerTag));
    ASSERT_NE(last, nullptr);

    const ObservableList& children = loaded.GetChildren();
    for (long i = 1; i <= children.GetCount(); ++i) {
        TWorldObject* child = children[i];
        EXPECT_EQ(child->GetWorld(), &loaded);
        for (RecordingManager* m : {manager, last}) {
            if (child != m) {
                EXPECT_EQ(m->TimesSeen(child), 1) << child->GetClassTag().ToString();
            }
        }
    }
    EXPECT_EQ(manager->seen.size(), 4u);  // three objects and the late manager
    // The last manager was not in the stream, so it hears of all four loaded children.
    EXPECT_EQ(last->seen.size(), 4u);
    EXPECT_NE(loaded.FindObjectById(100004), nullptr);
    EXPECT_EQ(loaded.FindObjectById(100004)->GetClassTag(), kBodyTag);
}

// An object that makes another as it joins the world (a window's view makes
// its grid) must not give it the number of an object still to come from the
// same read: the later one would be renumbered, and every formula and
// reference that names it would name the other.
TEST_F(WorldStreamTest, AnObjectMadeWhileLoadingTakesNoNumberOfTheLoadedOnes) {
    Add(kSummoningTag, 100001);
    // Adding the summoner has made a manager here too. It is destroyed so that the stream holds
    // just the three objects and its number is free again for the things that follow.
    world.FindObjectByTag(kLateManagerTag)->Destroy();
    Add(kThingTag, 100002);
    Add(kThingTag, 100003);
    const Bytes bytes = Write();

    TWorld loaded;
    ReadInto(loaded, bytes);
    for (int32_t id : {100001, 100002, 100003}) {
        const TWorldObject* object = loaded.FindObjectById(id);
        ASSERT_NE(object, nullptr) << id;
        // Finding the id is not enough: the summoned manager could be sitting on 100002. The class
        // tells whether the number still names the object that was written with it.
        EXPECT_EQ(object->GetClassTag(), id == 100001 ? kSummoningTag : kThingTag) << id;
    }
    const TWorldObject* summoned = loaded.FindObjectByTag(kLateManagerTag);
    ASSERT_NE(summoned, nullptr);
    // The summoned manager must be numbered above all the loaded objects, including those that had
    // not joined yet when it was made.
    EXPECT_GT(summoned->GetId(), 100003);
}

// What the world keeps beside its child list (the identifiers counted for
// NewObjectId, its managers by class tag, the lists manager's lists, every
// list's places) answers as a walk over the children would, through
// arrivals, departures, destruction, renumbering and a new child order.
TEST_F(WorldTest, ItsIndexesAnswerAsAWalkOverTheChildrenWould) {
    TObjectLists* lists = FindObjectLists(&world);
    ASSERT_NE(lists, nullptr);
    std::vector<TWorldObject*> bodies;  // the bodies in order of arrival
    // The fixed seed gives the same steps on each run with the same library, so a failure can be
    // repeated.
    std::mt19937 random(17);
    // The ids drawn below lie between 100000 and 100399, and clashes add only a little to that.
    // The highest int32_t is never near, so one past the highest is the full rule here and the
    // search for a free number does not come in.
    auto walkedNewId = [&] {
        int64_t next = TWorld::kFirstObjectId;
        for (long i = 1; i <= world.GetChildCount(); ++i)
            next = std::max<int64_t>(next, int64_t{world.GetChildren()[i]->GetId()} + 1);
        return static_cast<int32_t>(next);
    };
    // Add can bring in several managers of the same class, which GetObjectByTag would not do. The
    // right answer is then the first in child order, and a shuffle can change which one that is.
    auto firstWithTag = [&](FourCC tag) -> TWorldObject* {
        for (long i = 1; i <= world.GetChildCount(); ++i)
            if (world.GetChildren()[i]->GetClassTag() == tag) return world.GetChildren()[i];
        return nullptr;
    };
    // A failed ASSERT leaves only this lambda, so the steps go on after it. The check also changes
    // the world for a moment: it adds a thing numbered 99 and takes it out again. That number lies
    // below the first object id and so leaves the next new id alone.
    auto check = [&] {
        ASSERT_EQ(world.NewObjectId(), walkedNewId());
        const ObservableList& children = world.GetChildren();
        for (long i = 1; i <= children.GetCount(); ++i) {
            ASSERT_EQ(children.FindObservable(children[i]), i);
            ASSERT_TRUE(world.HasChild(children[i]));
        }
        ASSERT_EQ(lists->GetBodies().GetCount(), static_cast<long>(bodies.size()));
        for (size_t i = 0; i < bodies.size(); ++i) {
            // The list of bodies keeps the order of arrival even after the children are shuffled.
            // It counts from 1 and the vector from 0.
            ASSERT_EQ(lists->GetBodies()[static_cast<long>(i) + 1], bodies[i]);
            ASSERT_EQ(lists->GetBodies().Find(bodies[i]), static_cast<long>(i) + 1);
        }
        // A child leaving empties the cache of the look-ups by tag; asked for
        // another tag first, the last hit does not answer either.
        TWorldObject* passing = Add(kThingTag, 99);
        world.RemoveChild(passing);
        passing->Destroy();
        world.FindObjectByTag(TObjectLists::kListsTag);
        for (FourCC tag : {kManagerTag, kLateManagerTag}) ASSERT_EQ(world.FindObjectByTag(tag), firstWithTag(tag));
    };
    // Half of the draws add a child and a fifth take one away, so the world grows. The others
    // renumber or shuffle, and with two children or fewer all but the additions do nothing.
    for (int step = 0; step < 600; ++step) {
        const int what = static_cast<int>(random() % 10);
        // Only 400 different numbers are drawn over 600 steps, so newcomers often ask for one that
        // is held or was freed shortly before.
        const int32_t id = 100000 + static_cast<int32_t>(random() % 400);
        if (what < 3) {
            bodies.push_back(Add(kBodyTag, id));
        } else if (what < 4) {
            Add(kThingTag, id);
        } else if (what < 5) {
            Add(random() % 2 ? kManagerTag : kLateManagerTag, id);
        } else if (world.GetChildCount() > 2) {
            TWorldObject* child = world.GetChildren()[1 + static_cast<long>(random() % world.GetChildCount())];
            // The lists manager has to stay, since check reads through this pointer until the end.
            if (child == lists) continue;
            if (what < 7) {
                child->SetId(id);
            } else if (what < 8) {
                // The children in a new order, as an undo step puts them back.
                std::vector<int32_t> order = world.GetChildOrder();
                std::shuffle(order.begin(), order.end(), random);
                world.RestoreChildOrder(order);
            } else {
                // The pointer is dropped from the expected bodies before the object is destroyed.
                // For a child that is not a body there is nothing to erase.
                std::erase(bodies, child);
                // Both ways out are tried: removed first and then destroyed, or destroyed while
                // still a child, which must take it out of each list by itself.
                if (what < 9) {
                    world.RemoveChild(child);
                    child->Destroy();
                } else {
                    child->Destroy();
                }
            }
        }
        // Checks fall on steps 19, 39 and so on up to 599. Since a check empties the look-up
        // cache, the steps between run without that help.
        if (step % 20 == 19) check();
    }
    check();
}

}  // namespace

}  // namespace
}  // namespace world_test_cpp
