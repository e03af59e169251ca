/*
 * Tests the root world object: its name and identifier, attributes, selection, stream records,
 * deletion and its tie to a world, and at the end the ObjectIdCounts helper. The object tests run
 * on a fixture that owns a small world; objects made by AddToWorld belong to that world, while
 * those from Make belong to the test. Changes are observed through the recorder, the logging
 * writer and the scripted reader, so most checks compare an ordered list of notices or values.
 * ObjectIdCounts is compared with a simple map over a long random sequence.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/CVException.h"
#include "core/ClassRegistry.h"
#include "core/EditRecorder.h"
#include "core/TGroup.h"
#include "core/TObjectStreamWriter.h"
#include "core/TWorldObject.h"
#include "core/UserMessages.h"
#include "world_object_fakes.h"

namespace world_object_test_cpp {
namespace {

using namespace testing_support;

namespace {

// Uses the registered class entry of "Wrld" instead of registering a class of its own. The entry
// is looked up only when asked for, which matters because the fixture constructs its world before
// SetUp registers the classes.
class TestWorld : public TGroup {
public:
    TestWorld() : TGroup(true, false) {}
    const ClassTagEntry& GetClassEntry() const override { return ClassEntryFor(FourCC("Wrld")); }
};

// Supplies a fixed kind name, so that the description test can predict the whole text.
class BodyLike : public TWorldObject {
public:
    void GetKindName(std::string& out) const override { out = "body"; }
};

// Records each call of the leaving hook with the action passed along, to show that a notice sent
// by the world ends up in this method.
class LeaveListener : public TWorldObject {
public:
    void OnObjectLeaving(TWorldObject* object, EditRecorder* action) override { heard.push_back({object, action}); }
    std::vector<std::pair<TWorldObject*, EditRecorder*>> heard;
};

// Keeps whole-object entries and single changes in separate lists and records nothing else, so a
// test can tell which of the two an object asked for.
class RecordingAction : public EditRecorder {
public:
    RecordingAction() : EditRecorder(100) { SetUndoable(true); }
    void AddWholeObject(TWorldObject* object, bool absentBefore, bool absentAfter) override {
        whole.push_back({object, absentBefore, absentAfter});
    }
    void AddChange(TWorldObject* object, long kind) override { changes.push_back({object, kind}); }
    struct Whole {
        TWorldObject* object;
        bool absentBefore;
        bool absentAfter;
    };
    std::vector<Whole> whole;
    std::vector<std::pair<TWorldObject*, long>> changes;
};

class WorldObjectTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterClasses(); }

    // A fresh object placed in the world (id given) and named when a name is.
    TWorldObject* AddToWorld(int32_t id, const std::string& name = "") {
        auto* object = new TWorldObject;
        // Identifier and name are set before the object gets its world, so the name is stored
        // without being compared with those already there. Tests that want a name refused must
        // therefore call SetName on the returned object. The returned pointer stays owned by the
        // world.
        object->SetId(id);
        if (!name.empty()) object->SetName(name);
        object->SetSubject(world.get());
        world->AddChild(object);
        return object;
    }

    Owned<TestWorld> world = Make<TestWorld>();

    // Runs before the fixture's members are released, so the children go first and the world is
    // empty when its Owned pointer destroys it.
    void TearDown() override { world->DestroyAllChildren(); }
};

TEST_F(WorldObjectTest, NewObjectHasGeneratedNameThatFollowsTheIdentifier) {
    auto object = Make<TWorldObject>();
    // A new object starts with identifier 1, and its generated name is that number in brackets.
    EXPECT_EQ(object->GetName(), "[1]");
    EXPECT_FALSE(object->HasCustomName());
    EXPECT_EQ(object->GetIdText(), "1");
    EXPECT_TRUE(object->IsPersistent());
    EXPECT_FALSE(object->IsSelected());

    NoticeRecorder recorder;
    object->AddObserver(&recorder, true);
    object->SetId(7);
    EXPECT_EQ(object->GetName(), "[7]");
    EXPECT_EQ(object->GetIdText(), "7");
    // One SetId gives two notices, the name before the identifier, so index 1 below is the one
    // that carries the old and new numbers.
    ASSERT_EQ(recorder.Tags(), (std::vector<std::string>{"Name", "LKid"}));
    EXPECT_EQ(recorder.notices[1].oldValue, 1);
    EXPECT_EQ(recorder.notices[1].newValue, 7);

    object->SetId(7);  // unchanged: nothing announced
    EXPECT_EQ(recorder.notices.size(), 2u);
    // The recorder is declared after the object and therefore destroyed before it, so it has to be
    // detached while both still exist.
    object->RemoveObserver(&recorder, true);
}

TEST_F(WorldObjectTest, CustomNameSurvivesAnIdentifierChange) {
    auto object = Make<TWorldObject>();
    NoticeRecorder recorder;
    object->AddObserver(&recorder, true);
    object->SetName("Arm");
    EXPECT_TRUE(object->HasCustomName());
    object->SetId(9);
    EXPECT_EQ(object->GetName(), "Arm");
    // "Name" comes from SetName alone. With a custom name the identifier change leaves the name as
    // it was and announces only "LKid".
    EXPECT_EQ(recorder.Tags(), (std::vector<std::string>{"Name", "LKid"}));
    object->RemoveObserver(&recorder, true);
}

TEST_F(WorldObjectTest, SetNameIgnoresEmptyAndTakenNamesAndGeneratedNameClearsCustomFlag) {
    TWorldObject* a = AddToWorld(1, "Arm");
    TWorldObject* b = AddToWorld(2);

    b->SetName("");
    EXPECT_EQ(b->GetName(), "[2]");
    b->SetName("Arm");  // another object has it
    EXPECT_EQ(b->GetName(), "[2]");
    EXPECT_FALSE(b->HasCustomName());

    // Text equal to the object's own generated name counts as having no custom name, so after
    // SetId(4) the name becomes "[4]" instead of staying "[1]".
    a->SetName("[1]");  // its own generated name
    EXPECT_EQ(a->GetName(), "[1]");
    EXPECT_FALSE(a->HasCustomName());
    a->SetId(4);
    EXPECT_EQ(a->GetName(), "[4]");

    // An object's own current name does not block itself.
    EXPECT_TRUE(b->IsNameAvailable("[2]"));
    EXPECT_FALSE(b->IsNameAvailable("[4]"));  // a's generated name is taken too
    EXPECT_FALSE(b->IsNameAvailable(""));
    EXPECT_TRUE(b->IsNameAvailable("arm"));  // names distinguish case
}

// SetName ignores a bad name quietly, but the same rename through attribute 1041 first sends a
// message to the user and then throws. Both codes in the exception are 0, and the old name stays.
TEST_F(WorldObjectTest, RejectedRenameShowsMessageThenFailsSilently) {
    AddToWorld(1, "Arm");
    TWorldObject* b = AddToWorld(2);
    RecordingMessageSink sink;
    ScopedUserMessageSink scope(sink);

    for (const std::string& bad : {std::string("Arm"), std::string()}) {
        // Emptied for each name, so that the count of one below belongs to this attempt alone.
        sink.messages.clear();
        try {
            b->SetStringAttr(FourCC(1041u), bad);
            FAIL() << "rename to '" << bad << "' was accepted";
        } catch (const CVException& e) {
            EXPECT_EQ(e.GetCode(), 0);
            EXPECT_EQ(e.GetReportCode(), 0);
        }
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_EQ(sink.messages[0].text, "Could not change the name of [2] to \"" + bad +
                                             "\" because another object already has that name, or the name "
                                             "is not valid.");
        EXPECT_EQ(b->GetName(), "[2]");
    }

    sink.messages.clear();
    EXPECT_TRUE(b->SetStringAttr(FourCC(1041u), "Leg"));
    EXPECT_EQ(b->GetName(), "Leg");
    EXPECT_TRUE(sink.messages.empty());
}

// A name a document cannot hold (longer than its texts, or with a NUL that
// would cut it) is refused where names are stored, as a taken one is: the
// properties window shows why, and the object, saved, keeps a name a file
// holds. The longest name that fits is taken.
TEST_F(WorldObjectTest, NamesADocumentCannotHoldAreRefusedWithTheirReason) {
    TWorldObject* b = AddToWorld(2, "Leg");
    RecordingMessageSink sink;
    ScopedUserMessageSink scope(sink);
    // The names are std::string objects because a plain literal would end at the NUL; "a\0b" built
    // with length 3 keeps all three characters.
    const struct {
        std::string name;
        std::string message;
    } cases[] = {
        {std::string(40000, 'y'), "Could not change the name of Leg: a name holds at most 32767 characters, and this one "
                                  "has 40000."},
        {std::string("a\0b", 3), "Could not change the name of Leg: a name cannot hold a NUL character."},
    };
    for (const auto& c : cases) {
        sink.messages.clear();
        try {
            b->SetStringAttr(FourCC(1041u), c.name);
            FAIL() << "rename to a name of " << c.name.size() << " characters was accepted";
        } catch (const CVException& e) {
            EXPECT_EQ(e.GetCode(), 0);
        }
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_EQ(sink.messages[0].text, c.message);
        // The direct call is refused as well, but without an exception, so the limit holds for
        // callers that bypass the attribute.
        b->SetName(c.name);
        EXPECT_EQ(b->GetName(), "Leg");
    }
    const std::string longest(32767, 'z');
    EXPECT_TRUE(b->SetStringAttr(FourCC(1041u), longest));
    EXPECT_EQ(b->GetName(), longest);
    // This is the real writer, because LoggingWriter accepts a text of any length and would prove
    // nothing about what a document can hold.
    TObjectStreamWriter writer(nullptr, kPurposeDocument);
    EXPECT_NO_THROW(writer.WriteRecord(b, records::kName, 0));
}

TEST_F(WorldObjectTest, CopyNameBecomesUniqueWithinTheList) {
    struct Case {
        std::vector<std::string> taken;
        std::string expected;
    };
    // The plain "Copy of" form is tried first and numbering starts at 2, so with "N" and "Copy of
    // N" taken the result is "Copy (2) of N". A name that does not clash stays as it is.
    const Case cases[] = {
        {{"Other"}, "N"},
        {{"N"}, "Copy of N"},
        {{"N", "Copy of N"}, "Copy (2) of N"},
        {{"N", "Copy of N", "Copy (2) of N"}, "Copy (3) of N"},
    };
    for (const auto& c : cases) {
        ObjectArray list;
        // This vector keeps the objects alive, while the list only refers to them.
        std::vector<Owned<TWorldObject>> others;
        for (const auto& name : c.taken) {
            others.push_back(Make<TWorldObject>());
            others.back()->SetName(name);
            list.Add(others.back().get());
        }
        auto object = Make<TWorldObject>();
        // None of these objects has a world, so SetName accepts "N" even when another object in
        // the list already uses it.
        object->SetName("N");
        list.Add(object.get());  // the object itself does not count
        object->MakeCopyNameUnique(&list);
        EXPECT_EQ(object->GetName(), c.expected);
        EXPECT_TRUE(object->HasCustomName());
    }

    // A generated name is never renamed to a copy name.
    ObjectArray list;
    // Both objects start with identifier 1 and so share the name "[1]", and yet this clash is left
    // alone.
    auto twin = Make<TWorldObject>();
    auto object = Make<TWorldObject>();
    list.Add(twin.get());
    object->MakeCopyNameUnique(&list);
    EXPECT_EQ(object->GetName(), "[1]");
}

TEST_F(WorldObjectTest, MakeIdUniqueTakesTheSmallestFreeIdentifierFromTheCurrentOneUp) {
    struct Case {
        std::vector<int32_t> taken;
        int32_t start;
        int32_t expected;
    };
    // The order of the list must not matter. With 4 listed before 3 and a start of 3, a single
    // pass that only stepped up on a match would stop at 4, which is taken; the right answer is 5.
    // With 3 and 5 taken, the gap at 4 is used.
    const Case cases[] = {
        {{3, 4}, 3, 5},
        {{4, 3}, 3, 5},
        {{3, 4}, 2, 2},  // free already
        {{3, 5}, 3, 4},
        {{}, 6, 6},
        {{1, 2, 3, 4, 5, 6, 7, 8}, 1, 9},
    };
    for (const auto& c : cases) {
        ObjectArray list;
        std::vector<Owned<TWorldObject>> others;
        for (int32_t id : c.taken) {
            others.push_back(Make<TWorldObject>());
            others.back()->SetId(id);
            list.Add(others.back().get());
        }
        auto object = Make<TWorldObject>();
        object->SetId(c.start);
        list.Add(object.get());
        // The result says whether the identifier had to change, so it is false when the start was
        // already free.
        EXPECT_EQ(object->MakeIdUnique(&list), c.expected != c.start);
        EXPECT_EQ(object->GetId(), c.expected);
        EXPECT_EQ(object->GetName(), "[" + std::to_string(c.expected) + "]");
    }
}

TEST_F(WorldObjectTest, MakeIdUniqueAcrossAvoidsBothListsAndRenamesCopiesInTheFirst) {
    ObjectArray loaded, existing;
    auto inLoaded = Make<TWorldObject>();
    auto inWorld = Make<TWorldObject>();
    auto object = Make<TWorldObject>();
    inLoaded->SetId(5);
    inLoaded->SetName("Arm");
    inWorld->SetId(6);
    inWorld->SetName("Leg");
    loaded.Add(inLoaded.get());
    existing.Add(inWorld.get());
    loaded.Add(object.get());

    object->SetId(5);
    object->SetName("Leg");  // taken only in the other list
    // 5 is held in the first list and 6 in the second, so 7 is the first number free in both.
    EXPECT_TRUE(object->MakeIdUniqueAcross(&loaded, &existing));
    EXPECT_EQ(object->GetId(), 7);
    EXPECT_EQ(object->GetName(), "Leg");

    object->SetName("Arm");
    // The result covers the identifier only: 7 is still free for this object, so the call returns
    // false although it renames the object.
    EXPECT_FALSE(object->MakeIdUniqueAcross(&loaded, &existing));
    EXPECT_EQ(object->GetName(), "Copy of Arm");
}

TEST_F(WorldObjectTest, IdentifierAndNameAttributes) {
    auto object = Make<TWorldObject>();
    object->SetId(12);

    int32_t id = 0;
    bool readOnly = true;  // left as it is
    // The first tag names the type wanted and the second the attribute, so "ID__" can be had as a
    // number or as text, but not as a bool. The read-only flag is preset to true here and to false
    // for the text; both values survive, which shows that the getter does not touch it.
    EXPECT_TRUE(object->GetAttribute(FourCC("long"), FourCC("ID__"), &id, &readOnly));
    EXPECT_EQ(id, 12);
    EXPECT_TRUE(readOnly);
    std::string text;
    readOnly = false;
    EXPECT_TRUE(object->GetAttribute(FourCC("pstr"), FourCC("ID__"), &text, &readOnly));
    EXPECT_EQ(text, "12");
    EXPECT_FALSE(readOnly);
    bool flag = false;
    EXPECT_FALSE(object->GetAttribute(FourCC("bool"), FourCC("ID__"), &flag, &readOnly));

    EXPECT_TRUE(object->GetAttribute(FourCC("pstr"), FourCC(1041u), &text, &readOnly));
    EXPECT_EQ(text, "[12]");
    // Attribute 1048 is true while the name is the generated one. Setting it to true, as at the
    // end of this test, drops the custom name.
    EXPECT_TRUE(object->GetAttribute(FourCC("bool"), FourCC(1048u), &flag, &readOnly));
    EXPECT_TRUE(flag);

    object->SetName("Crank");
    EXPECT_TRUE(object->GetAttribute(FourCC("bool"), FourCC(1048u), &flag, &readOnly));
    EXPECT_FALSE(flag);
    bool editable = false;
    // Both outputs are false before the call, so the two true values must come from it.
    EXPECT_TRUE(object->GetBoolAttr(FourCC(1044u), &flag, &editable));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(editable);

    EXPECT_TRUE(object->SetBoolAttr(FourCC(1048u), true));
    EXPECT_EQ(object->GetName(), "[12]");
    EXPECT_FALSE(object->HasCustomName());
}

TEST_F(WorldObjectTest, SelectionIsAnnouncedOnlyWhenItChanges) {
    auto object = Make<TWorldObject>();
    NoticeRecorder recorder;
    object->AddObserver(&recorder, true);
    object->SetSelected(true);
    object->SetSelected(true);
    object->SetSelected(false);
    // Three calls give two notices, because the second SetSelected(true) changes nothing.
    ASSERT_EQ(recorder.Tags(), (std::vector<std::string>{"LKsl", "LKsl"}));
    EXPECT_EQ(recorder.notices[0].newValue, 1);
    EXPECT_EQ(recorder.notices[1].newValue, 0);
    object->RemoveObserver(&recorder, true);
}

TEST_F(WorldObjectTest, WritesItsRecords) {
    auto object = Make<TWorldObject>();
    LoggingWriter writer;
    object->WriteRecords(&writer);
    // Record 10001 holds a flag and, only when that is set, the name after it; 10005 holds the
    // selection flag. Reading depends on this order of records and values, so a change here has to
    // be matched in ReadRecord.
    EXPECT_EQ(writer.log, (std::vector<std::string>{"rec:10001", "bool:0", "rec:10005", "bool:0", "rec:200300",
                                                    "id:0"}));

    object->SetName("Arm");
    object->SetSelected(true);
    writer.log.clear();
    object->WriteRecords(&writer);
    EXPECT_EQ(writer.log, (std::vector<std::string>{"rec:10001", "bool:1", "str:Arm", "rec:10005", "bool:1",
                                                    "rec:200300", "id:0"}));

    writer.log.clear();
    EXPECT_FALSE(object->WriteExtraRecords(&writer, 0));
    EXPECT_TRUE(writer.log.empty());
    // The second argument decides whether there is anything extra to write: 0 gives nothing and
    // false, 1031 adds record 1600.
    EXPECT_TRUE(object->WriteExtraRecords(&writer, 1031));
    EXPECT_EQ(writer.log, (std::vector<std::string>{"rec:1600", "int:0"}));

    EXPECT_FALSE(object->WriteRecord(4242, &writer));  // no item writes it
    EXPECT_TRUE(object->WantsRecord(10001, 0));
    EXPECT_FALSE(object->WantsRecord(200119, 0));
    EXPECT_FALSE(object->KeepsRecord(200119));
}

TEST_F(WorldObjectTest, ReadsItsRecords) {
    auto object = Make<TWorldObject>();
    ScriptedReader reader;

    // The queue follows the layout that WriteRecord produces, a flag and then the text.
    reader.values = {1L, std::string("Arm")};
    EXPECT_TRUE(object->ReadRecord(10001, &reader));
    EXPECT_EQ(object->GetName(), "Arm");
    EXPECT_TRUE(object->HasCustomName());

    // Not custom: no text follows, and the generated name comes back (an
    // undone rename of an object that had none of its own).
    reader.values = {0L};
    EXPECT_TRUE(object->ReadRecord(10001, &reader));
    EXPECT_EQ(object->GetName(), "[1]");
    EXPECT_FALSE(object->HasCustomName());

    reader.values = {1L};
    EXPECT_TRUE(object->ReadRecord(10005, &reader));
    EXPECT_TRUE(object->IsSelected());

    // The object does not look for number 42 itself; it hands itself and the field to the reader,
    // which records the request.
    reader.values = {42L};
    EXPECT_TRUE(object->ReadRecord(200300, &reader));
    ASSERT_EQ(reader.references.size(), 1u);
    EXPECT_EQ(reader.references[0].holder, object.get());
    EXPECT_EQ(reader.references[0].id, 42);

    // Values left over would mean that a record read too little; reading too much would already
    // have thrown in the reader.
    EXPECT_TRUE(reader.values.empty());
    EXPECT_EQ(reader.skipped, 0);
    EXPECT_FALSE(object->ReadRecord(4242, &reader));  // unknown kind, no items: skipped
    EXPECT_FALSE(object->ReadRecord(1600, &reader));  // written for the engine, never read
    EXPECT_EQ(reader.skipped, 2);
}

// All three objects handle the same record by passing themselves to the reader. The choice between
// first and second is made there, and the third is ignored.
TEST_F(WorldObjectTest, MarkRecordFillsFirstThenSecondMarkedObject) {
    auto a = Make<TWorldObject>();
    auto b = Make<TWorldObject>();
    auto c = Make<TWorldObject>();
    ScriptedReader reader;
    a->ReadRecord(667, &reader);
    b->ReadRecord(667, &reader);
    c->ReadRecord(667, &reader);
    EXPECT_EQ(reader.firstMarked, a.get());
    EXPECT_EQ(reader.secondMarked, b.get());
}

TEST_F(WorldObjectTest, DeleteRecordDestroysTheObjectOnlyAfterItsBlock) {
    // Held by a plain pointer because EndBlock destroys it; an Owned pointer would destroy it a
    // second time. For the same reason the recorder needs no detaching at the end.
    auto* object = new TWorldObject;
    Observable* const asObservable = object;  // the address to expect once it is gone
    NoticeRecorder recorder;
    object->AddObserver(&recorder, true);
    ScriptedReader reader;

    EXPECT_TRUE(object->ReadRecord(666, &reader));
    EXPECT_TRUE(recorder.deleted.empty());
    reader.values = {1L};  // the rest of the block still reaches the object
    object->ReadRecord(10005, &reader);
    EXPECT_TRUE(object->IsSelected());

    reader.EndBlock();
    ASSERT_EQ(recorder.deleted.size(), 1u);
    EXPECT_EQ(recorder.deleted[0], asObservable);
}

// The reader still needs its context while reading, so record 666 is refused for that one object
// with an exception. It is thrown before the object is queued, so the list of objects to destroy
// stays empty.
TEST_F(WorldObjectTest, DeleteRecordAimedAtTheReadersContextIsAFileError) {
    ScriptedReader reader;
    reader.context = world.get();
    try {
        world->ReadRecord(666, &reader);
        FAIL() << "the context accepted its own deletion";
    } catch (const CVException& e) {
        EXPECT_EQ(e.GetCode(), 1928);
    }
    EXPECT_TRUE(reader.toDestroy.empty());
}

TEST_F(WorldObjectTest, DescriptionUsesTheCustomOrGeneratedForm) {
    auto body = Make<BodyLike>();
    std::string text;
    body->GetDescription(text);
    EXPECT_EQ(text, "body ([1])");
    body->SetName("Crank");
    // The same string is passed again, so the call has to replace the old text and not append to
    // it.
    body->GetDescription(text);
    EXPECT_EQ(text, "body \"Crank\"");
}

TEST_F(WorldObjectTest, ForgetsItsWorldWhenTheWorldGoesAway) {
    // Destroyed by hand below, hence not held by Owned.
    auto* world2 = new TestWorld;
    auto object = Make<TWorldObject>();
    object->SetSubject(world2);
    EXPECT_EQ(object->GetWorld(), world2);
    world2->Destroy();
    // The object observes its world, so it hears of the deletion and drops its pointer instead of
    // keeping a dangling one.
    EXPECT_EQ(object->GetWorld(), nullptr);

    // Switching worlds stops observing the first one.
    auto w1 = Make<TestWorld>();
    auto w2 = Make<TestWorld>();
    object->SetSubject(w1.get());
    object->SetSubject(w2.get());
    EXPECT_EQ(w1->FindObserver(object.get()), nullptr);
    EXPECT_NE(w2->FindObserver(object.get()), nullptr);
    // A null subject is allowed and simply ends the observation.
    object->SetSubject(nullptr);
    EXPECT_EQ(w2->FindObserver(object.get()), nullptr);
}

TEST_F(WorldObjectTest, LeavingNoticeReachesOnObjectLeavingAndActionsRecordWholeObjects) {
    auto listener = Make<LeaveListener>();
    auto leaving = Make<TWorldObject>();
    // SetSubject makes the listener an observer of the world, which is how the notice sent below
    // reaches its OnObjectLeaving.
    listener->SetSubject(world.get());
    RecordingAction action;
    world->NotifyObservers(ObjectLeavingNotice(world.get(), leaving.get(), &action));
    ASSERT_EQ(listener->heard.size(), 1u);
    EXPECT_EQ(listener->heard[0].first, leaving.get());
    EXPECT_EQ(listener->heard[0].second, &action);

    leaving->AddToAction(&action, FourCC(1017u));
    ASSERT_EQ(action.whole.size(), 1u);
    EXPECT_EQ(action.whole[0].object, leaving.get());
    // Both flags are false because the object exists before and after the action: its whole state
    // is recorded, not its arrival or removal.
    EXPECT_FALSE(action.whole[0].absentBefore);
    EXPECT_FALSE(action.whole[0].absentAfter);
    listener->SetSubject(nullptr);
}

TEST_F(WorldObjectTest, RootClassIsCreatedByItsTag) {
    std::unique_ptr<TaggedObject> made = CreateObjectByTag(FourCC("_CV_"));
    // The cast pointer is only a view; the object stays owned by the unique_ptr that the factory
    // returned.
    auto* object = dynamic_cast<TWorldObject*>(made.get());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetClassTag(), FourCC("_CV_"));
    EXPECT_EQ(object->GetName(), "[1]");
}

}  // namespace

// The counts of identifiers answer as a walk over the numbers held would:
// the smallest free number from a start (one holder of the asker's own
// number left out) and the highest held, as numbers come and go, in runs
// and apart.
TEST(ObjectIdCounts, AnswersAsAWalkOverTheNumbersHeld) {
    ObjectIdCounts counts;
    std::map<int32_t, long> held;
    // The slow but plain reference. One holder is subtracted at the asker's own number: with 5
    // held once, a search from 5 with own 5 returns 5, but with 5 held twice it moves on to 6. The
    // loop ends because the map holds finitely many numbers.
    auto naiveFree = [&](int32_t start, int32_t own) {
        int32_t id = start;
        for (;; ++id) {
            auto found = held.find(id);
            const long count = found == held.end() ? 0 : found->second;
            if (count - (id == own ? 1 : 0) <= 0) return id;
        }
    };
    // The seed is fixed and the generator's output is set by the standard, so a failing step can
    // be repeated. Plain remainders are used because the library's distributions may differ
    // between implementations.
    std::mt19937 random(3);
    for (int step = 0; step < 4000; ++step) {
        // Only 60 different numbers, 100 to 159, occur in 4000 steps, so many are held more than
        // once. About two steps in three add, so the range tends to fill up and searches have to
        // cross long runs.
        const int32_t id = 100 + static_cast<int32_t>(random() % 60);
        if (random() % 3 != 0) {
            counts.Add(id);
            ++held[id];
        } else if (auto found = held.find(id); found != held.end()) {
            counts.Remove(id);
            // Entries that reach zero are erased, so that an empty map and its last key really
            // describe the numbers held.
            if (--found->second == 0) held.erase(found);
        } else {
            counts.Remove(id);  // not held: nothing changes
        }
        ASSERT_EQ(counts.IsEmpty(), held.empty());
        // The highest number exists only while something is held, and rbegin of an empty map must
        // not be read.
        if (!held.empty()) {
            ASSERT_EQ(counts.Highest(), held.rbegin()->first);
        }
        // Starts run from 95 to 164, so searches begin below, inside and above the numbers in use.
        const int32_t start = 95 + static_cast<int32_t>(random() % 70);
        // About half the time the own number is the start, otherwise up to four above it. It need
        // not be held at all: then the count less one is -1, which is why the reference tests for
        // zero or less.
        const int32_t own = random() % 2 ? start : start + static_cast<int32_t>(random() % 5);
        ASSERT_EQ(counts.SmallestFree(start, own), naiveFree(start, own)) << "step " << step;
    }
}

}  // namespace
}  // namespace world_object_test_cpp
