// Edit actions: what the two snapshots hold, and that Undo and Redo bring a
// world back byte for byte after renaming, recolouring, creating and
// deleting; failures leave the world as it was and say so once.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/CVException.h"
#include "core/ColorRGB.h"
#include "core/TFormulaField.h"
#include "core/TWorldObject.h"
#include "document/AttributeChangeRecord.h"
#include "document/TActionMgr.h"
#include "document/TEditAction.h"
#include "document/meters/TMeter.h"
#include "model/TBoxBody.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TWorld.h"
#include "support/document_fixture.h"
#include "support/edit_world.h"
#include "support/stream_bytes.h"

namespace edit_action_test_cpp {
namespace {

namespace {

using edit_test::Bytes;
using edit_test::EditWorld;
using edit_test::ObjectBlocks;
using edit_test::SameBlocks;
using edit_test::SameBytes;
using edit_test::WorldBytes;
using stream_bytes::Builder;

const FourCC kName(1041u);
const FourCC kColor(1038u);

// An action whose Do and Apply are given by the test.
class ScriptedAction : public TEditAction {
public:
    using Step = std::function<void(ScriptedAction&)>;
    // The steps are kept inside the action and called through it, so lambdas that capture a test's
    // locals by reference must not be called once those locals are gone. Leaving out the apply
    // step gives an action that registers objects but changes nothing when applied.
    ScriptedAction(TWorld* world, Step doStep, Step applyStep = nullptr, unsigned commandId = 0)
        : TEditAction(commandId, world, true), doStep_(std::move(doStep)), applyStep_(std::move(applyStep)) {}
    // Registration belongs here: the before snapshot is written after this step and ahead of
    // Apply, so whatever is registered here is captured in its old state.
    void Do() override {
        if (doStep_) doStep_(*this);
    }
    void Apply() override {
        if (applyStep_) applyStep_(*this);
    }

private:
    Step doStep_;
    Step applyStep_;
};

// A plain object with a class tag of its own; it can be made to fail while
// its state is written, as a missing object does.
class PlainObject : public TWorldObject {
public:
    void WriteClassTag(ObjectStreamWriter* writer) override { writer->WriteTag(FourCC("PlOb")); }
    void WriteRecords(ObjectStreamWriter* writer) override {
        // Throws ahead of the base class, so none of this object's records reach the stream.
        // Registering the object still succeeds; the failure shows only when a snapshot is
        // written.
        if (failWriting) ThrowCVException(CVException::kNullPointer);
        TWorldObject::WriteRecords(writer);
    }
    bool failWriting = false;
};

// A 16-bit length, the characters and a pad byte for an odd length.
Bytes Text(const std::string& text) {
    // High byte first. "A" gives 00 01 41 00, while an even-length name such as "N1" gives 00 02
    // 4E 31 with no pad. Only 16 bits of the size are kept, so names must stay below 65536
    // characters.
    Bytes bytes{static_cast<uint8_t>(text.size() >> 8), static_cast<uint8_t>(text.size() & 0xFF)};
    bytes.insert(bytes.end(), text.begin(), text.end());
    if (text.size() % 2) bytes.push_back(0);
    return bytes;
}

Bytes NameBody(const std::string& name) { return Builder().Bool(true).Append(Text(name)).Get(); }

// The block the stream holds for a plain object with that custom name.
Bytes WholeBlock(int32_t id, const std::string& name) {
    // The comparison is byte for byte, so the three records must stand in the order TWorldObject
    // writes them. A record added to that class has to be added here too. The -1 closes this
    // object's records, not the whole snapshot.
    return Builder()
        .Long(id)
        .Tag("PlOb")
        .Tag("    ")
        .Record(10001, NameBody(name))
        .Record(10005, Builder().Bool(false).Get())
        .Record(200300, Builder().Long(0).Get())
        .Long(-1)
        .Get();
}

// The same frame as a whole block, but with the single record that was registered.
Bytes NameBlock(int32_t id, const std::string& name) {
    return Builder().Long(id).Tag("PlOb").Tag("    ").Record(10001, NameBody(name)).Long(-1).Get();
}

// An empty record 666 stands for "this object does not exist in this state"; the id and class tag
// are still written.
Bytes DeleteBlock(int32_t id) { return Builder().Long(id).Tag("PlOb").Tag("    ").Record(666, {}).Long(-1).Get(); }

// A missing snapshot becomes an empty array. That can't equal any expected value, since even an
// empty set ends with -1, so the test fails on the comparison instead of reading through null.
Bytes Snapshot(const MemoryBlock* block) {
    return block ? Bytes(block->Data(), block->Data() + block->GetSize()) : Bytes();
}

// Closes the list of blocks. A snapshot of one object therefore ends in two -1 values: the first
// closes the object's records, the second the list.
Bytes Ended(Bytes blocks) { return Builder().Append(blocks).Long(-1).Get(); }

// No case has an apply step, so the objects are the same when both snapshots are written. A
// difference between before and after can come only from how the object was registered.
TEST(ChangeSetTest, SnapshotsHoldWhatWasRegisteredInRegistrationOrderWithoutHeader) {
    struct Case {
        const char* what;
        std::function<void(ScriptedAction&, PlainObject*, PlainObject*)> registration;
        Bytes before;
        Bytes after;
    };
    // Each registration gets A with id 7 and B with id 8. The record number -1 in the last case
    // names no record: it registers the object as absent from both states.
    const Case cases[] = {
        {"a record, then the object whole: only the whole object",
         [](ScriptedAction& a, PlainObject* A, PlainObject*) {
             a.AddChange(A, 10001);
             // The two flags mean absent before and absent after. With both false the object
             // exists on both sides and is written whole twice, and the name record registered
             // earlier is dropped because the whole block already contains it.
             a.AddWholeObject(A, false, false);
         },
         Ended(WholeBlock(7, "A")), Ended(WholeBlock(7, "A"))},
        {"a record registered again moves behind the others",
         [](ScriptedAction& a, PlainObject* A, PlainObject* B) {
             // A, B, A ends as B, A: the second registration of A replaces the first, so block 8
             // comes before block 7 and A is written once.
             a.AddChange(A, 10001);
             a.AddChange(B, 10001);
             a.AddChange(A, 10001);
         },
         Ended(Builder().Append(NameBlock(8, "B")).Append(NameBlock(7, "A")).Get()),
         Ended(Builder().Append(NameBlock(8, "B")).Append(NameBlock(7, "A")).Get())},
        {"a record of an object already whole changes nothing",
         [](ScriptedAction& a, PlainObject* A, PlainObject*) {
             a.AddWholeObject(A, false, false);
             a.AddChange(A, 10001);
         },
         Ended(WholeBlock(7, "A")), Ended(WholeBlock(7, "A"))},
        {"created: a delete record before, the whole object after",
         [](ScriptedAction& a, PlainObject* A, PlainObject*) { a.AddWholeObject(A, true, false); },
         Ended(DeleteBlock(7)), Ended(WholeBlock(7, "A"))},
        {"deleted: the whole object before, a delete record after",
         [](ScriptedAction& a, PlainObject* A, PlainObject*) { a.AddWholeObject(A, false, true); },
         Ended(WholeBlock(7, "A")), Ended(DeleteBlock(7))},
        {"absent in both: delete records in both",
         [](ScriptedAction& a, PlainObject* A, PlainObject*) { a.AddChange(A, -1); },
         Ended(DeleteBlock(7)), Ended(DeleteBlock(7))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new world for each case keeps ids 7 and 8 free and starts with no earlier actions.
        TWorld world;
        auto* A = new PlainObject();
        // The ids are set by hand because the expected bytes spell them out.
        A->SetId(7);
        world.AddChild(A);
        A->SetName("A");
        auto* B = new PlainObject();
        B->SetId(8);
        world.AddChild(B);
        B->SetName("B");
        auto* action = new ScriptedAction(&world, [&](ScriptedAction& a) { c.registration(a, A, B); });
        action->Commit();
        // Undoable: the world's undo manager keeps it.
        ASSERT_TRUE(FindActionMgr(&world, false)->Holds(action));
        // The action is still readable after Commit because the undo manager holds it, which the
        // check above has just established.
        EXPECT_EQ(Snapshot(action->GetBeforeSnapshot()), c.before);
        EXPECT_EQ(Snapshot(action->GetAfterSnapshot()), c.after);
    }
}

TEST(ChangeSetTest, RecordsAreWrittenAsTheyStandAfterApply) {
    TWorld world;
    auto* A = new PlainObject();
    A->SetId(7);
    world.AddChild(A);
    A->SetName("A");
    // Registration names only a record number, not a value. The value is read when each snapshot
    // is written, so one registration yields "A" before the rename and "Renamed" after it.
    auto* action = new ScriptedAction(
        &world, [&](ScriptedAction& a) { a.AddChange(A, 10001); }, [&](ScriptedAction&) { A->SetName("Renamed"); });
    action->Commit();
    EXPECT_EQ(Snapshot(action->GetBeforeSnapshot()), Ended(NameBlock(7, "A")));
    EXPECT_EQ(Snapshot(action->GetAfterSnapshot()), Ended(NameBlock(7, "Renamed")));

    FindActionMgr(&world, false)->Undo();
    // A is still used through the old pointer: undoing a record change writes into the existing
    // object and does not replace it.
    EXPECT_EQ(A->GetName(), "A");
    FindActionMgr(&world, false)->Redo();
    EXPECT_EQ(A->GetName(), "Renamed");
}

// Objects registered, some several times, and one destroyed before the
// after state is written: the others are written in the order they were
// last registered, the destroyed one is left out of that state, and a set
// of many objects keeps that order as they come and go.
TEST(ChangeSetTest, DestroyedObjectsAreLeftOutAndTheOthersKeepTheirOrder) {
    TWorld world;
    std::vector<PlainObject*> objects;
    for (int i = 0; i < 300; ++i) {
        auto* object = new PlainObject();
        // Ids run from 100 to 399 and names from N0 to N299, so the expected blocks can be built
        // from the index alone.
        object->SetId(100 + i);
        world.AddChild(object);
        object->SetName("N" + std::to_string(i));
        objects.push_back(object);
    }
    // Every object's name, then every third one's again (behind the rest),
    // then every fifth one whole (its name record goes).
    auto registration = [&](ScriptedAction& a) {
        // Object 15 passes through all three loops and ends as one whole block; object 3 ends as a
        // name record behind the rest; object 1 keeps its first place among the name records.
        for (PlainObject* object : objects) a.AddChange(object, 10001);
        for (size_t i = 0; i < objects.size(); i += 3) a.AddChange(objects[i], 10001);
        for (size_t i = 0; i < objects.size(); i += 5) a.AddWholeObject(objects[i], false, false);
    };
    // Destroyed while the action applies: objects 1, 10 (whole) and 299.
    auto destroy = [&](ScriptedAction&) {
        // This runs after the before snapshot is written, so that one still holds all 300 objects
        // and only the after snapshot is shorter.
        for (size_t i : {size_t(1), size_t(10), size_t(299)}) objects[i]->Destroy();
    };
    auto* action = new ScriptedAction(&world, registration, destroy);
    action->Commit();
    // Builds the bytes from indexes and never reads the objects, since three of them have been
    // destroyed by the time it is called.
    auto expected = [&](bool after) {
        Builder blocks;
        auto gone = [&](size_t i) { return after && (i == 1 || i == 10 || i == 299); };
        // Whole objects lead the snapshot although they were registered last. There are 60 of them
        // before, and 59 after because object 10 is gone.
        for (size_t i = 0; i < objects.size(); i += 5)
            if (!gone(i)) blocks.Append(WholeBlock(100 + static_cast<int32_t>(i), "N" + std::to_string(i)));
        // Next come the names registered only once: 160 before, and 158 after without objects 1
        // and 299.
        for (size_t i = 0; i < objects.size(); ++i)
            if (i % 3 != 0 && i % 5 != 0 && !gone(i))
                blocks.Append(NameBlock(100 + static_cast<int32_t>(i), "N" + std::to_string(i)));
        // Last come the names registered again and not replaced by a whole object, 80 in both
        // states. Together that makes 300 blocks before and 297 after.
        for (size_t i = 0; i < objects.size(); i += 3)
            if (i % 5 != 0 && !gone(i)) blocks.Append(NameBlock(100 + static_cast<int32_t>(i), "N" + std::to_string(i)));
        return Ended(blocks.Get());
    };
    EXPECT_EQ(Snapshot(action->GetBeforeSnapshot()), expected(false));
    EXPECT_EQ(Snapshot(action->GetAfterSnapshot()), expected(true));
}

class EditRoundTripTest : public doc_test::DocumentTest {
protected:
    static void SetUpTestSuite() { edit_test::UseStandInHistory(); }

    TActionMgr& Manager() {
        TActionMgr* manager = FindActionMgr(&w_.World(), false);
        EXPECT_NE(manager, nullptr);
        return *manager;
    }

    // Three Undo/Redo cycles, each exact.
    void ExpectExactCycles(const Bytes& before, const Bytes& after) {
        // Must be called with the action applied and as the newest step, because each cycle starts
        // with Undo; it ends in the applied state again. Repeating the cycle shows that replaying
        // a snapshot neither uses it up nor lets small differences build up.
        for (int cycle = 0; cycle < 3; ++cycle) {
            SCOPED_TRACE(cycle);
            Manager().Undo();
            EXPECT_TRUE(SameBytes(WorldBytes(w_.World()), before));
            Manager().Redo();
            EXPECT_TRUE(SameBytes(WorldBytes(w_.World()), after));
        }
    }

    EditWorld w_;
};

TEST_F(EditRoundTripTest, RenameUndoesAndRedoesExactly) {
    const Bytes before = WorldBytes(w_.World());
    auto* rename = new StringAttributeChange(0, &w_.World(), true, kName, "Driver");
    rename->AddObject(w_.body1);
    rename->Commit();
    EXPECT_EQ(w_.body1->GetName(), "Driver");
    const Bytes after = WorldBytes(w_.World());
    // Without this check a rename that did nothing would pass, since all the cycles would compare
    // equal bytes.
    ASSERT_NE(after, before);
    ExpectExactCycles(before, after);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(EditRoundTripTest, RenamingAMeterUndoesAndRedoesExactly) {
    auto* meter = new TMeter();
    meter->SetId(w_.World().NewObjectId());
    w_.World().AddChild(meter);
    // Formulas in two columns give the meter content besides its name that must also survive the
    // round trip.
    meter->SetColumnFormula(0, TFormulaField("time"));
    meter->SetColumnFormula(1, TFormulaField("2*time"));
    meter->SetName("Speed");
    // As the name field of a page and an automation edit commit it.
    for (unsigned command : {0u, 1041u}) {
        SCOPED_TRACE(command);
        const std::string name = "meter " + std::to_string(command);
        // Taken afresh on each pass: undoing the second rename must lead back to "meter 0", not to
        // "Speed".
        const Bytes before = WorldBytes(w_.World());
        auto* rename = new StringAttributeChange(command, &w_.World(), true, kName, name);
        rename->AddObject(meter);
        ASSERT_NO_THROW(rename->Commit());
        EXPECT_EQ(meter->GetName(), name);
        const Bytes after = WorldBytes(w_.World());
        ASSERT_NE(after, before);
        ExpectExactCycles(before, after);
    }
    EXPECT_TRUE(Messages().empty());

    // A name another object has is refused with its message; the commit then
    // ends with the silent exception, leaving no step behind.
    const long steps = Manager().GetCount();
    // The name is read from body1 itself, so it is certain to be in use whatever the fixture calls
    // that body.
    auto* taken = new StringAttributeChange(1041, &w_.World(), true, kName, w_.body1->GetName());
    taken->AddObject(meter);
    try {
        taken->Commit();
        ADD_FAILURE() << "a taken name was accepted";
    } catch (const CVException& e) {
        // Code 0 marks a failure the user has already been told about, so a caller has nothing
        // more to report. The message itself is checked below.
        EXPECT_EQ(e.GetCode(), 0);
    }
    EXPECT_EQ(meter->GetName(), "meter 1041");
    EXPECT_EQ(Manager().GetCount(), steps);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], "Could not change the name of meter 1041 to \"" + w_.body1->GetName() +
                                 "\" because another object already has that name, or the name is not valid.");
}

TEST_F(EditRoundTripTest, ColourOfThreeObjectsIsOneStep) {
    const Bytes before = WorldBytes(w_.World());
    auto* recolour = new ColorAttributeChange(0, &w_.World(), true, kColor, ColorRGB(1.0, 0.5, 0.0));
    // The casts give the braced list a single element type; with three different pointer types the
    // loop would not compile.
    for (TWorldObject* object : {static_cast<TWorldObject*>(w_.body1), static_cast<TWorldObject*>(w_.body2),
                                 static_cast<TWorldObject*>(w_.coord1)})
        recolour->AddObject(object);
    recolour->Commit();
    for (TWorldObject* object : {static_cast<TWorldObject*>(w_.body1), static_cast<TWorldObject*>(w_.body2),
                                 static_cast<TWorldObject*>(w_.coord1)}) {
        ColorRGB colour;
        bool editable = true;
        ASSERT_TRUE(object->GetColorAttr(kColor, &colour, &editable));
        EXPECT_EQ(colour, ColorRGB(1.0, 0.5, 0.0));
    }
    // Nothing else was committed in this test, so a count of 1 means the three objects share one
    // step.
    EXPECT_EQ(Manager().GetCount(), 1);
    ExpectExactCycles(before, WorldBytes(w_.World()));
}

TEST_F(EditRoundTripTest, CreatingABodyWithACoordAndAJointIsOneStep) {
    TWorld& world = w_.World();
    const Bytes before = WorldBytes(world);
    std::vector<int32_t> made;
    // The objects are made in Do because they must exist before they can be registered. The
    // created flag puts delete records in the before snapshot, and those are what Undo uses to
    // remove them.
    auto* create = new ScriptedAction(&world, [&](ScriptedAction& a) {
        TBoxBody* box = edit_test::AddBox(world, "Coupler", 3.0);
        TCoord* coord = edit_test::AddCoord(world, box, 2.5, 0.0, 0.0);
        // One end is the new coord and the other a coord that was there before, so Redo has to
        // restore a link within the set and one leading out of it.
        TConstraint* joint = edit_test::AddJoint(world, coord, w_.coord2);
        for (TWorldObject* object : {static_cast<TWorldObject*>(box), static_cast<TWorldObject*>(coord),
                                     static_cast<TWorldObject*>(joint)}) {
            a.AddWholeObject(object, true, false);
            // Ids are kept instead of pointers because Undo removes these objects and Redo makes
            // them anew. The order is box, coord, joint, so made[1] is the coord and made[2] the
            // joint.
            made.push_back(object->GetId());
        }
    });
    create->Commit();
    const Bytes after = WorldBytes(world);
    ASSERT_EQ(made.size(), 3u);

    Manager().Undo();
    for (int32_t id : made) EXPECT_EQ(world.FindObjectById(id), nullptr) << id;
    EXPECT_TRUE(SameBytes(WorldBytes(world), before));
    Manager().Redo();
    for (int32_t id : made) EXPECT_NE(world.FindObjectById(id), nullptr) << id;
    auto* joint = dynamic_cast<TConstraint*>(world.FindObjectById(made[2]));
    ASSERT_NE(joint, nullptr);
    // The coord is looked up again by id, while w_.coord2 can be compared directly because neither
    // Undo nor Redo removes it.
    EXPECT_EQ(static_cast<TWorldObject*>(joint->GetAttachment(1)), world.FindObjectById(made[1]));
    EXPECT_EQ(joint->GetAttachment(2), w_.coord2);
    EXPECT_TRUE(SameBytes(WorldBytes(world), after));
    ExpectExactCycles(before, after);
}

TEST_F(EditRoundTripTest, DeletingACoordTakesItsJointAlongAndUndoBringsBothBack) {
    TWorld& world = w_.World();
    const auto before = ObjectBlocks(world);
    // Both ids are read now because the commit removes the objects, after which the fixture's
    // pointers to them can no longer be used.
    const int32_t coordId = w_.coord1->GetId();
    const int32_t jointId = w_.joint->GetId();
    auto* remove = new ScriptedAction(
        &world,
        [&](ScriptedAction& a) {
            // The coord is registered first, then its observers are told and given this action.
            // That is how the joint gets into the before snapshot; without it Undo would have no
            // state from which to bring the joint back.
            a.AddWholeObject(w_.coord1, false, true);
            // Whoever refers to the coord records itself in the action.
            w_.coord1->NotifyObservers(ObjectLeavingNotice(w_.coord1, w_.coord1, &a));
        },
        [&](ScriptedAction&) { w_.coord1->Destroy(); });
    remove->Commit();
    EXPECT_EQ(world.FindObjectById(coordId), nullptr);
    // The apply step destroys only the coord; the joint goes as a consequence.
    EXPECT_EQ(world.FindObjectById(jointId), nullptr);
    const auto after = ObjectBlocks(world);

    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        Manager().Undo();
        EXPECT_TRUE(SameBlocks(ObjectBlocks(world), before));
        auto* joint = dynamic_cast<TConstraint*>(world.FindObjectById(jointId));
        ASSERT_NE(joint, nullptr);
        EXPECT_EQ(static_cast<TWorldObject*>(joint->GetAttachment(1)), world.FindObjectById(coordId));
        Manager().Redo();
        EXPECT_TRUE(SameBlocks(ObjectBlocks(world), after));
    }
}

TEST_F(EditRoundTripTest, ApplyThatFailsLeavesTheWorldAndTheHistoryAsTheyWere) {
    // Gives the history one step, so the end of the test can tell an untouched history from an
    // emptied one.
    auto* first = new StringAttributeChange(0, &w_.World(), true, kName, "Driver");
    first->AddObject(w_.body2);
    first->Commit();
    const Bytes before = WorldBytes(w_.World());

    // Body1 is registered whole, so the before snapshot holds the state needed to take back the
    // name set just before the throw.
    auto* failing = new ScriptedAction(
        &w_.World(), [&](ScriptedAction& a) { a.AddWholeObject(w_.body1, false, false); },
        [&](ScriptedAction&) {
            w_.body1->SetName("Half done");
            ThrowCVException(1928);
        });
    try {
        failing->Commit();
        FAIL() << "the commit did not fail";
    } catch (const CVException& e) {
        // The 1928 thrown inside Apply does not come out of Commit: it is turned into one message,
        // and the silent code 0 is thrown in its place.
        EXPECT_EQ(e.GetCode(), 0);
    }
    EXPECT_TRUE(SameBytes(WorldBytes(w_.World()), before));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].find("the file contains errors"), std::string::npos);
    EXPECT_EQ(Manager().GetCount(), 1);
    // Indexes start at 0, so with one step this says the first rename is still the current one and
    // can be undone.
    EXPECT_EQ(Manager().GetCurrentIndex(), 0);
}

TEST_F(EditRoundTripTest, MissingObjectWhileCapturingLeavesAnActionWithoutUndo) {
    auto* first = new StringAttributeChange(0, &w_.World(), true, kName, "Driver");
    first->AddObject(w_.body2);
    first->Commit();
    // Makes sure there is a step to lose, or the empty history at the end would prove nothing.
    ASSERT_TRUE(Manager().CanUndo());

    auto* broken = new PlainObject();
    w_.World().AddChild(broken);
    broken->failWriting = true;
    bool applied = false;
    // Do succeeds; the exception comes while the before snapshot is written. Commit absorbs it
    // without a message and goes on to Apply, with the action no longer undoable.
    auto* action = new ScriptedAction(
        &w_.World(), [&](ScriptedAction& a) { a.AddWholeObject(broken, false, false); },
        [&](ScriptedAction& a) {
            // Shows that Apply really ran; if it were skipped, the check below would be skipped
            // with it and the test would still pass.
            applied = true;
            EXPECT_FALSE(a.IsUndoable());
        });
    action->Commit();
    EXPECT_TRUE(applied);
    EXPECT_TRUE(Messages().empty());
    // Modifying but not undoable: the history is emptied.
    EXPECT_FALSE(Manager().CanUndo());
    EXPECT_FALSE(Manager().CanRedo());
    EXPECT_EQ(Manager().GetCount(), 0);
}

TEST_F(EditRoundTripTest, RewindingActionsResetTheRunBeforeChangingAndAgainOnUndo) {
    edit_test::StandInHistory* history = edit_test::HistoryOf(w_.doc);
    ASSERT_NE(history, nullptr);
    // Any frame other than 0 will do, so that a reset to 0 can be seen.
    history->frame = 7;
    std::string nameAtReset;
    // Records the body's name at the moment of the reset, which reveals whether the reset came
    // before or after the change.
    history->onReset = [&] { nameAtReset = w_.body1->GetName(); };

    auto* rename = new StringAttributeChange(0, &w_.World(), true, kName, "Driver");
    rename->AddObject(w_.body1);
    rename->Commit();
    EXPECT_EQ(history->resets, 1);
    EXPECT_EQ(history->frame, 0);
    // Still the old name, so the run was reset before the rename took effect.
    EXPECT_EQ(nameAtReset, "Crank");

    history->frame = 7;
    Manager().Undo();
    EXPECT_EQ(history->resets, 2);
    // The name being undone was still in place, so Undo also resets first and restores afterwards.
    EXPECT_EQ(nameAtReset, "Driver");
    EXPECT_EQ(w_.body1->GetName(), "Crank");
}

TEST_F(EditRoundTripTest, DisplayAttributesLeaveTheRunWhereItIs) {
    edit_test::StandInHistory* history = edit_test::HistoryOf(w_.doc);
    ASSERT_NE(history, nullptr);
    history->frame = 7;
    const FourCC kShown(1031u);
    bool shown = false;
    bool editable = true;
    ASSERT_TRUE(w_.body1->GetBoolAttr(kShown, &shown, &editable));
    // The attribute must start as true, or setting it to false would change nothing.
    ASSERT_TRUE(shown);

    auto* hide = new BoolAttributeChange(0, &w_.World(), true, kShown, false);
    hide->AddObject(w_.body1);
    hide->Commit();
    ASSERT_TRUE(w_.body1->GetBoolAttr(kShown, &shown, &editable));
    EXPECT_FALSE(shown);
    Manager().Undo();
    ASSERT_TRUE(w_.body1->GetBoolAttr(kShown, &shown, &editable));
    EXPECT_TRUE(shown);
    // Checked after both the commit and the Undo: neither moved the frame or called the reset,
    // unlike the rename in the test above.
    EXPECT_EQ(history->frame, 7);
    EXPECT_EQ(history->resets, 0);
}

}  // namespace

}  // namespace
}  // namespace edit_action_test_cpp
