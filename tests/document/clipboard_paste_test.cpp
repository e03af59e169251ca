// Copy, Cut, Paste and Delete through the document's Edit commands: the bytes
// put on the clipboard, where repeated pastes land, what one Undo takes back,
// and how damaged clipboard data and an unusable clipboard are refused.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/CVException.h"
#include "core/CoordinateFrame.h"
#include "core/TObjectStreamWriter.h"
#include "document/C3DDoc.h"
#include "document/TActionMgr.h"
#include "document/TClipboardFormats.h"
#include "document/TPasteAction.h"
#include "document/TPasteStagger.h"
#include "document/TSelectMgr.h"
#include "model/TBoxBody.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TInput.h"
#include "model/TMassBody.h"
#include "model/TSphereBody.h"
#include "model/TWorld.h"
#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/CommandTarget.h"
#include "platform/Guard.h"
#include "resources/CommandIds.h"
#include "support/document_fixture.h"
#include "support/edit_world.h"
#include "support/stream_bytes.h"

namespace clipboard_paste_test_cpp {
namespace {

namespace {

using namespace edit_commands;
using edit_test::Bytes;
using edit_test::ObjectBlocks;
using edit_test::SameBlocks;
using edit_test::SameBytes;
using edit_test::WorldBytes;
using stream_bytes::LongAt;

// Looks the manager up by its tag at each call, so nothing is cached between commands. The world
// must already hold one, because the result is dereferenced.
TSelectMgr& SelectionOf(C3DDoc& doc) {
    auto* selection = dynamic_cast<TSelectMgr*>(doc.GetWorld().FindObjectByTag(FourCC("Sele")));
    EXPECT_NE(selection, nullptr);
    return *selection;
}

// Null while the world holds no such object. Tests use that as evidence: a document that never
// copied has none, and undoing a duplicate takes its one away again.
TPasteStagger* StaggerOf(C3DDoc& doc) {
    return dynamic_cast<TPasteStagger*>(doc.GetWorld().FindObjectByTag(FourCC("Stag")));
}

// The result can be null, which UndoCount reads as no recorded steps. Tests that call Undo or Redo
// on it directly commit a command first.
TActionMgr* UndoOf(C3DDoc& doc) { return FindActionMgr(&doc.GetWorld(), false); }
long UndoCount(C3DDoc& doc) { return UndoOf(doc) ? UndoOf(doc)->GetCount() : 0; }

// Carries out a command as the user would; false when it failed (and was
// reported).
bool Give(C3DDoc& doc, uint32_t id) {
    // Two failures are kept apart here: a command nobody handles fails the EXPECT inside the
    // guard, while one that is handled but breaks off shows in the returned value, which the
    // caller must check.
    return ui::CallGuarded([&] { EXPECT_TRUE(ui::RouteCommand(doc, id)) << id; });
}

// The box joins the world first and is sized and placed afterwards, with its centre at z 0. The
// returned pointer is good only while that object lives; a Cut, Delete or Undo can end it, so
// longer tests keep ids instead.
TBoxBody* AddBox(TWorld& world, double sx, double sy, double sz, double x, double y) {
    auto* box = new TBoxBody();
    world.AddChild(box);
    const double size[3] = {sx, sy, sz};
    box->SetDimensions(size);
    const double centre[3] = {x, y, 0.0};
    box->SetWorldFrame(CoordinateFrame(centre));
    return box;
}

TSphereBody* AddSphere(TWorld& world, double radius, double x, double y) {
    auto* sphere = new TSphereBody();
    world.AddChild(sphere);
    sphere->SetRadius(radius);
    const double centre[3] = {x, y, 0.0};
    sphere->SetWorldFrame(CoordinateFrame(centre));
    return sphere;
}

// An object without a placement fails the test but does not stop it; the default vector lets the
// caller's comparison run on without touching a null pointer.
Vector3 PlaceOf(TWorldObject* object) {
    auto* placed = dynamic_cast<T3DObject*>(object);
    EXPECT_NE(placed, nullptr);
    return placed ? placed->GetWorldFrame().GetOrigin() : Vector3();
}

// The places of the selected objects, in selection order.
std::vector<Vector3> SelectedPlaces(C3DDoc& doc) {
    std::vector<Vector3> places;
    const ObservableList& selection = SelectionOf(doc).GetSelection();
    // The list counts from 1, so the last valid index is GetCount() itself.
    for (long i = 1; i <= selection.GetCount(); ++i) places.push_back(PlaceOf(selection[i]));
    return places;
}

void ExpectPlaces(const std::vector<Vector3>& actual, const std::vector<Vector3>& expected) {
    // A differing count ends this helper before it indexes past the shorter list. ASSERT returns
    // from the helper only; the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].x, expected[i].x, 1e-12) << i;
        EXPECT_NEAR(actual[i].y, expected[i].y, 1e-12) << i;
        EXPECT_NEAR(actual[i].z, expected[i].z, 1e-12) << i;
    }
}

// Where in the bytes the records of the first block of the class begin
// (after its class tags), or npos.
size_t RecordsOfClass(const Bytes& bytes, const char* tag) {
    auto tagAt = [&](size_t at) { return std::string(bytes.begin() + long(at), bytes.begin() + long(at) + 4); };
    // The search skips the stream's first four bytes and then moves one byte at a time, as a class
    // tag need not start at a multiple of four.
    for (size_t at = 4; at + 4 <= bytes.size(); ++at) {
        if (tagAt(at) != tag) continue;
        // From the class's own tag on, tags are read four bytes apart until the one of four blanks
        // that closes them. With MBox at offset 20 and the blanks at 24, the records begin at 28.
        // A list that is never closed gives npos.
        size_t end = at;
        while (end + 4 <= bytes.size() && tagAt(end) != "    ") end += 4;
        return end + 4 <= bytes.size() ? end + 4 : std::string::npos;
    }
    return std::string::npos;
}

// Runs each test against a clipboard held in memory, so neither the user's clipboard nor another
// test's data plays a part. Commands reach it through the program-wide setting that SetUp replaces
// and TearDown puts back.
class ClipboardTest : public doc_test::DocumentTest {
protected:
    static void SetUpTestSuite() { edit_test::UseStandInHistory(); }
    void SetUp() override {
        previous_ = ui::SetClipboard(&clipboard_);
        // Foreign data is there from the start, so that tests can tell a copy that adds its format
        // from one that wipes the others.
        clipboard_.Replace({{ui::kTextFormat, {'t', 'e', 'x', 't'}}});
    }
    void TearDown() override { ui::SetClipboard(previous_); }

    // The lookup's result is dereferenced unchecked, so the program's format must be known to the
    // clipboard in place by the time this is called.
    uint32_t Format() const { return *TSelectMgr::GetClipboard()->FindFormat(kObjectFormatTag); }
    // Keeps two outcomes apart: an unusable clipboard fails the EXPECT, while a usable one that
    // lacks the format returns an empty optional, which some tests look for.
    std::optional<Bytes> ClipboardBytes(uint32_t format) {
        std::optional<Bytes> bytes;
        EXPECT_TRUE(clipboard_.Get(format, bytes));
        return bytes;
    }
    // Replaces the selection instead of adding to it, and selects in the order given; tests that
    // index the pasted objects rely on that order.
    void Select(std::initializer_list<TWorldObject*> objects) {
        SelectionOf(doc_).DeselectAll();
        for (TWorldObject* object : objects) object->SetSelected(true);
    }

    ui::MemoryClipboard clipboard_;
    ui::Clipboard* previous_ = nullptr;
    C3DDoc doc_;
    // Bound to doc_ during construction, so it must stay declared after doc_.
    TWorld& world_ = doc_.GetWorld();
};

TEST_F(ClipboardTest, CopyPutsTheStampedStreamBesideOtherDataAndChangesNothing) {
    TBoxBody* box = AddBox(world_, 2, 1, 1, 0, 0);
    Select({box});
    ASSERT_TRUE(Give(doc_, cmd::kCopy));

    const std::optional<Bytes> copied = ClipboardBytes(Format());
    ASSERT_TRUE(copied.has_value());
    ASSERT_GE(copied->size(), 4u);
    EXPECT_EQ(std::string(copied->begin(), copied->begin() + 4), "FzzX");
    const size_t stamp = RecordsOfClass(*copied, "Stag");
    ASSERT_NE(stamp, std::string::npos);
    // A record is a number, a length and then its data: 200113 at +0, the length 4 at +4, and at
    // +8 the four-byte id, which must match the one the copying document keeps.
    EXPECT_EQ(LongAt(*copied, stamp), 200113);
    EXPECT_EQ(LongAt(*copied, stamp + 4), 4);
    ASSERT_NE(StaggerOf(doc_), nullptr);
    EXPECT_EQ(LongAt(*copied, stamp + 8), StaggerOf(doc_)->GetClipboardId());
    // A copy starts the count at zero; the pastes that follow raise it.
    EXPECT_EQ(StaggerOf(doc_)->GetPasteCount(), 0);
    EXPECT_NE(RecordsOfClass(*copied, "MBox"), std::string::npos);

    EXPECT_EQ(ClipboardBytes(ui::kTextFormat), Bytes({'t', 'e', 'x', 't'}));
    // The copy has put a stagger object into the world, yet that must neither mark the document as
    // modified nor leave the user a step to undo.
    EXPECT_FALSE(doc_.IsModified());
    EXPECT_EQ(UndoCount(doc_), 0);
    EXPECT_TRUE(Messages().empty());
}

// Where three pastes land, by the size and spread of what was copied.
struct StaggerCase {
    const char* name;
    bool cut;
    bool spheres;
    // One entry for each paste, in order, measured from the originals and not from the paste
    // before.
    std::vector<double> offsets;  // along y for the box, along x for the spheres
};

class StaggerTest : public ClipboardTest, public ::testing::WithParamInterface<StaggerCase> {};

TEST_P(StaggerTest, RepeatedPastesStepAside) {
    const StaggerCase& c = GetParam();
    std::vector<Vector3> originals;
    if (c.spheres) {
        // The two spheres together cover 1 in x and 3 in y, and step along x; the box below covers
        // 2 by 1 and steps along y. In both cases the copies move along the shorter side.
        Select({AddSphere(world_, 0.5, 0, 0), AddSphere(world_, 0.5, 0, 2)});
        originals = {Vector3(0, 0, 0), Vector3(0, 2, 0)};
    } else {
        Select({AddBox(world_, 2, 1, 1, 0, 0)});
        originals = {Vector3(0, 0, 0)};
    }
    ASSERT_TRUE(Give(doc_, c.cut ? cmd::kCut : cmd::kCopy));
    for (double offset : c.offsets) {
        SCOPED_TRACE(offset);
        ASSERT_TRUE(Give(doc_, cmd::kPaste));
        // Starts from the originals in every round, so each offset is a total. The third paste of
        // the copied box is expected at y 9, not at 3 + 6 + 9.
        std::vector<Vector3> expected = originals;
        for (Vector3& v : expected) (c.spheres ? v.x : v.y) += offset;
        ExpectPlaces(SelectedPlaces(doc_), expected);
    }
    EXPECT_TRUE(Messages().empty());
}

// After a copy the original still fills its place, so the first paste is already one step away: y
// 3 puts the box at 2.5 to 3.5, clear of the original's -0.5 to 0.5. After a cut the place is free
// and the first paste goes back to it, so the same steps begin at 0.
INSTANTIATE_TEST_SUITE_P(
    Pastes, StaggerTest,
    ::testing::Values(StaggerCase{"BoxAfterCopy", false, false, {3, 6, 9}},
                      StaggerCase{"BoxAfterCut", true, false, {0, 3, 6}},
                      StaggerCase{"SpheresAfterCopy", false, true, {2, 4, 6}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClipboardTest, ASecondDocumentCountsItsOwnPastesOfAForeignCopy) {
    C3DDoc other;
    TWorld& otherWorld = other.GetWorld();
    // The other document copies and pastes something of its own first.
    AddBox(otherWorld, 1, 4, 1, 10, 0)->SetSelected(true);
    ASSERT_TRUE(Give(other, cmd::kCopy));
    ASSERT_TRUE(Give(other, cmd::kPaste));
    ASSERT_TRUE(Give(other, cmd::kPaste));
    // Makes sure there is an old count that could wrongly carry over to the next copy.
    ASSERT_EQ(StaggerOf(other)->GetPasteCount(), 2);

    Select({AddBox(world_, 2, 1, 1, 0, 0)});
    ASSERT_TRUE(Give(doc_, cmd::kCopy));
    ASSERT_TRUE(Give(other, cmd::kPaste));
    // The foreign copy starts at its first step, y 3. A count running on from 2 would make this
    // the third paste and put the box at y 9.
    ExpectPlaces(SelectedPlaces(other), {Vector3(0, 3, 0)});
    ASSERT_TRUE(Give(other, cmd::kPaste));
    ExpectPlaces(SelectedPlaces(other), {Vector3(0, 6, 0)});
    // The copying document's own count is untouched.
    EXPECT_EQ(StaggerOf(doc_)->GetPasteCount(), 0);
}

// A copy's stamp mixes the time with the copying document's identity: two
// documents copying a moment apart must still stamp differently, or the second
// copy would be taken for the first one's and its pastes keep counting.
TEST_F(ClipboardTest, CopiesOfTwoDocumentsAMomentApartStampDifferently) {
    ui::ManualClock clock;
    ui::ScopedClock scoped(clock);
    Select({AddBox(world_, 2, 1, 1, 0, 0)});
    // The copies are k milliseconds apart, from the same instant at 0 up to 15. Each round makes a
    // new second document, while doc_ and its selection stay the same throughout.
    for (uint32_t k = 0; k < 16; ++k) {
        SCOPED_TRACE(k);
        C3DDoc other;
        AddBox(other.GetWorld(), 1, 4, 1, 10, 0)->SetSelected(true);
        clock.SetMilliseconds(5000);
        ASSERT_TRUE(Give(other, cmd::kCopy));
        ASSERT_TRUE(Give(other, cmd::kPaste));
        clock.SetMilliseconds(5000 + k);
        ASSERT_TRUE(Give(doc_, cmd::kCopy));
        ASSERT_TRUE(Give(other, cmd::kPaste));
        // Landing at y 3 shows that the paste was counted as the first of a new copy. Had the
        // stamps been equal, the count would have gone on from the paste above.
        ExpectPlaces(SelectedPlaces(other), {Vector3(0, 3, 0)});
    }
}

TEST_F(ClipboardTest, ADocumentThatNeverCopiedPastesInPlace) {
    Select({AddBox(world_, 2, 1, 1, 0.25, 0.5)});
    ASSERT_TRUE(Give(doc_, cmd::kCopy));
    C3DDoc other;
    // This is the precondition that sets the test apart from the one with two copying documents:
    // without a stagger object there is no step to apply, so the box lands at its original 0.25,
    // 0.5.
    ASSERT_EQ(StaggerOf(other), nullptr);
    ASSERT_TRUE(Give(other, cmd::kPaste));
    ExpectPlaces(SelectedPlaces(other), {Vector3(0.25, 0.5, 0)});
}

TEST_F(ClipboardTest, ChildrenKeepTheirPlaceOnTheirPastedParent) {
    TBoxBody* box = AddBox(world_, 2, 1, 1, 0, 0);
    TCoord* coord = edit_test::AddCoord(world_, box, 0.5, 0.25, 0.5);
    Select({box, coord});
    ASSERT_TRUE(Give(doc_, cmd::kCopy));
    ASSERT_TRUE(Give(doc_, cmd::kPaste));
    const ObservableList& pasted = SelectionOf(doc_).GetSelection();
    ASSERT_EQ(pasted.GetCount(), 2);
    auto* newBox = dynamic_cast<TBoxBody*>(pasted[1]);
    auto* newCoord = dynamic_cast<TCoord*>(pasted[2]);
    ASSERT_NE(newBox, nullptr);
    ASSERT_NE(newCoord, nullptr);
    EXPECT_NE(newBox, box);
    EXPECT_EQ(newCoord->GetBody(), newBox);
    // The parent moves by 3 in y and takes the coord along from 0.25 to 3.25. If the coord were
    // also moved for being selected itself, it would end at 6.25.
    ExpectPlaces({PlaceOf(newBox), PlaceOf(newCoord)}, {Vector3(0, 3, 0), Vector3(0.5, 3.25, 0.5)});
}

TEST_F(ClipboardTest, UndoTakesAPasteBackAndRedoPutsItAtItsOffset) {
    Select({AddBox(world_, 2, 1, 1, 0, 0)});
    ASSERT_TRUE(Give(doc_, cmd::kCopy));
    // This result is dropped on purpose. The first write settles a new body's derived values, so a
    // snapshot taken without it would not match the bytes after the Undo.
    WorldBytes(world_);
    const Bytes before = WorldBytes(world_);
    const auto beforeBlocks = ObjectBlocks(world_);
    const long children = world_.GetChildCount();
    ASSERT_TRUE(Give(doc_, cmd::kPaste));
    // Only the id is carried through the cycles: Undo removes the pasted object, and after Redo it
    // has to be looked up again.
    const int32_t pastedId = SelectionOf(doc_).GetSelection()[1]->GetId();
    const Bytes after = WorldBytes(world_);
    EXPECT_TRUE(doc_.IsModified());

    // The second cycle shows that Redo leaves a state from which the same step can be undone and
    // redone once more.
    for (int cycle = 0; cycle < 2; ++cycle) {
        SCOPED_TRACE(cycle);
        UndoOf(doc_)->Undo();
        EXPECT_TRUE(SameBlocks(ObjectBlocks(world_), beforeBlocks));
        EXPECT_TRUE(SameBytes(WorldBytes(world_), before));
        EXPECT_EQ(world_.GetChildCount(), children);
        UndoOf(doc_)->Redo();
        TWorldObject* again = world_.FindObjectById(pastedId);
        ASSERT_NE(again, nullptr);
        ExpectPlaces({PlaceOf(again)}, {Vector3(0, 3, 0)});
        EXPECT_TRUE(SameBytes(WorldBytes(world_), after));
    }
}

TEST_F(ClipboardTest, OneUndoBringsBackWhatCutAndDeleteRemoved) {
    edit_test::EditWorld w;
    TWorld& world = w.World();
    // Cutting the body destroys it and the joint on its coord: only ids
    // survive the cut.
    const int32_t body2Id = w.body2->GetId();
    const int32_t jointIdBefore = w.joint->GetId();
    const int32_t coordIdBefore = w.coord1->GetId();
    w.body2->SetSelected(true);
    const Bytes before = WorldBytes(world);
    ASSERT_TRUE(Give(w.doc, cmd::kCut));
    EXPECT_EQ(world.FindObjectById(body2Id), nullptr);
    EXPECT_TRUE(w.doc.IsModified());
    UndoOf(w.doc)->Undo();
    EXPECT_TRUE(SameBytes(WorldBytes(world), before));

    // A joint selected before its coord: deleting the coord takes the joint
    // along, and both come back and go again.
    SelectionOf(w.doc).DeselectAll();
    // Both are looked up again because the cut destroyed the joint the fixture's pointer refers
    // to; the Undo brought it back under its old id.
    auto* joint = world.FindObjectById(jointIdBefore);
    auto* coord = world.FindObjectById(coordIdBefore);
    ASSERT_NE(joint, nullptr);
    ASSERT_NE(coord, nullptr);
    const int32_t jointId = joint->GetId();
    const int32_t coordId = coord->GetId();
    // The order matters here: with the joint first, the Delete meets it both as a selected object
    // and as one that goes along with its coord.
    joint->SetSelected(true);
    coord->SetSelected(true);
    // Objects that come back join the end of the world's list: compared
    // object by object.
    const auto selected = ObjectBlocks(world);
    ASSERT_TRUE(Give(w.doc, cmd::kDelete));
    EXPECT_EQ(world.FindObjectById(jointId), nullptr);
    EXPECT_EQ(world.FindObjectById(coordId), nullptr);
    const auto deleted = ObjectBlocks(world);
    for (int cycle = 0; cycle < 2; ++cycle) {
        SCOPED_TRACE(cycle);
        UndoOf(w.doc)->Undo();
        EXPECT_TRUE(SameBlocks(ObjectBlocks(world), selected));
        auto* back = dynamic_cast<TConstraint*>(world.FindObjectById(jointId));
        ASSERT_NE(back, nullptr);
        // The restored joint must point at the coord that is in the world now, not at the address
        // of the one that was deleted.
        EXPECT_EQ(static_cast<TWorldObject*>(back->GetAttachment(1)), world.FindObjectById(coordId));
        UndoOf(w.doc)->Redo();
        EXPECT_TRUE(SameBlocks(ObjectBlocks(world), deleted));
    }
}

TEST_F(ClipboardTest, UndoOfADeleteBringsBackTheDeletedBodiesCollisionExceptions) {
    // Bodies penetrate by default; body1 is set to collide with a third body,
    // then with body2: its exceptions list both, in that order, and each of
    // the others lists body1. Deleting body2 (alone, or with body1) and
    // undoing must give every list back as it was, so the document saves
    // the same bytes.
    edit_test::EditWorld w;
    TWorld& world = w.World();
    TBoxBody* third = edit_test::AddBox(world, "third", 4);
    // Its mass properties worked out, as the other bodies' are: a read of
    // them after the Undo would otherwise change its bytes.
    double centre[3];
    third->GetCentreOfMass(centre);
    // The order of these two calls sets the order of body1's exceptions, which the byte comparison
    // below also checks.
    w.body1->SetCollidesWith(third, true);
    w.body1->SetCollidesWith(w.body2, true);
    ASSERT_TRUE(w.body1->CollidesWith(w.body2));
    const int32_t body1Id = w.body1->GetId();
    const int32_t body2Id = w.body2->GetId();
    const int32_t thirdId = third->GetId();

    for (bool withBody1 : {false, true}) {
        SCOPED_TRACE(withBody1 ? "body1 and body2" : "body2");
        SelectionOf(w.doc).DeselectAll();
        // Bodies are found by id in each round, since the round before has deleted and restored
        // them and w.body2 may no longer be valid.
        world.FindObjectById(body2Id)->SetSelected(true);
        if (withBody1) world.FindObjectById(body1Id)->SetSelected(true);
        // Taken after the selection is set, so the snapshot is the state right before the Delete,
        // which is what the Undo has to return to.
        const Bytes before = WorldBytes(world);
        ASSERT_TRUE(Give(w.doc, cmd::kDelete));
        ASSERT_EQ(world.FindObjectById(body2Id), nullptr);
        const Bytes deleted = WorldBytes(world);
        for (int cycle = 0; cycle < 2; ++cycle) {
            SCOPED_TRACE(cycle);
            UndoOf(w.doc)->Undo();
            EXPECT_TRUE(SameBytes(WorldBytes(world), before));
            auto* body1 = dynamic_cast<TMassBody*>(world.FindObjectById(body1Id));
            auto* body2 = dynamic_cast<TMassBody*>(world.FindObjectById(body2Id));
            auto* other = dynamic_cast<TMassBody*>(world.FindObjectById(thirdId));
            ASSERT_TRUE(body1 && body2 && other);
            EXPECT_TRUE(body1->CollidesWith(body2));
            EXPECT_TRUE(body2->CollidesWith(body1));
            EXPECT_TRUE(body1->CollidesWith(other));
            // These two were never set to collide, so restoring the lists must not add an
            // exception between them either.
            EXPECT_FALSE(body2->CollidesWith(other));
            UndoOf(w.doc)->Redo();
            EXPECT_TRUE(SameBytes(WorldBytes(world), deleted));
        }
        // The cycles end on a Redo, with the bodies gone. This last Undo brings them back, because
        // the next round selects them again in the same world.
        UndoOf(w.doc)->Undo();
        EXPECT_TRUE(SameBytes(WorldBytes(world), before));
    }
}

TEST_F(ClipboardTest, TheDuplicatingPasteLeavesTheClipboardAloneAndUndoesWhole) {
    Select({AddBox(world_, 2, 1, 1, 0, 0)});
    WorldBytes(world_);
    const Bytes before = WorldBytes(world_);
    // The action is made and committed directly, not through Give, so an exception reaches the
    // test instead of being turned into a message.
    std::unique_ptr<EditRecorder> action = SelectionOf(doc_).CreateCommandAction(kDuplicate);
    ASSERT_NE(action, nullptr);
    ASSERT_NO_THROW(CommitAction(std::move(action)));
    // A duplicate lands where the first paste after a copy would, one step of 3 along y.
    ExpectPlaces(SelectedPlaces(doc_), {Vector3(0, 3, 0)});
    EXPECT_FALSE(ClipboardBytes(Format()).has_value());
    EXPECT_EQ(ClipboardBytes(ui::kTextFormat), Bytes({'t', 'e', 'x', 't'}));
    ASSERT_EQ(UndoCount(doc_), 1);
    UndoOf(doc_)->Undo();
    EXPECT_TRUE(SameBytes(WorldBytes(world_), before));
    // The duplicate also brought the stagger object into the world, so its single Undo step has to
    // remove that along with the box.
    EXPECT_EQ(StaggerOf(doc_), nullptr);
}

TEST_F(ClipboardTest, APasteWithoutAnyPlacedObjectLeavesTheStepAsItWas) {
    // An input has no place in the world, so there is no extent from which a step could be worked
    // out.
    auto* input = new TInput();
    world_.AddChild(input);
    Select({input});
    ASSERT_TRUE(Give(doc_, cmd::kCopy));
    ASSERT_TRUE(Give(doc_, cmd::kPaste));
    ASSERT_EQ(SelectionOf(doc_).GetSelection().GetCount(), 1);
    EXPECT_NE(SelectionOf(doc_).GetSelection()[1], input);
    const Vector3& step = StaggerOf(doc_)->GetStep();
    // A size taken over no objects can easily come out infinite or not a number, and such a step
    // would spoil the place of later pastes. It has to stay at zero.
    EXPECT_TRUE(std::isfinite(step.x) && std::isfinite(step.y));
    EXPECT_EQ(step, Vector3(0, 0, 0));
}

// Bytes in the program's format that are no object stream.
struct DamagedCase {
    const char* name;
    Bytes bytes;
    // Only the middle of the message, without a full stop; the test adds the opening words and the
    // stop around it.
    const char* reason;
};

// The stream's header as the writer writes it.
Bytes StreamHeader() {
    // The real writer makes the header, so a case built on it gets past the header check and fails
    // only on the damage that follows.
    TObjectStreamWriter header(nullptr, kPurposeClipboard);
    header.WriteHeader();
    const MemoryBlock* block = header.GetBuffer();
    // Takes the bytes up to the stream's position, the end of what was written, and not the whole
    // block.
    return Bytes(block->Data(), block->Data() + header.GetStream()->GetPosition());
}

class DamagedClipboardTest : public ClipboardTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedClipboardTest, IsRefusedWithTheReadersMessage) {
    const DamagedCase& c = GetParam();
    AddBox(world_, 1, 1, 1, 0, 0);
    // A new body works out its mass properties at its first write.
    WorldBytes(world_);
    const Bytes before = WorldBytes(world_);
    // Puts the bytes in directly under the program's format, as no copy command would write them.
    clipboard_.Put(Format(), c.bytes);
    EXPECT_FALSE(Give(doc_, cmd::kPaste));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], std::string("Could not complete your request because ") + c.reason + ".");
    // The refused paste must leave no trace: no objects read before the error, and no step to
    // undo.
    EXPECT_TRUE(SameBytes(WorldBytes(world_), before));
    EXPECT_EQ(UndoCount(doc_), 0);
}

// The first stream fails on its opening letters, TEXT where a copy has FzzX. The second passes the
// header, names its class MBox, closes the tags with blanks and then gives record 100005 the
// length -4. Each therefore meets a different check and its own reason.
INSTANTIATE_TEST_SUITE_P(
    Streams, DamagedClipboardTest,
    ::testing::Values(DamagedCase{"WrongHeader", Bytes{'T', 'E', 'X', 'T', 0, 0, 0, 0}, "the file is not the correct type"},
                      // One box block whose first record claims a negative length.
                      DamagedCase{"NegativeRecordLength",
                                  stream_bytes::Builder()
                                      .Append(StreamHeader())
                                      .Long(7)
                                      .Tag("MBox")
                                      .Tag("    ")
                                      .Long(100005)
                                      .Long(-4)
                                      .Get(),
                                  "the file contains errors"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClipboardTest, AnUnusableClipboardIsReportedAndNothingChanges) {
    TBoxBody* box = AddBox(world_, 2, 1, 1, 0, 0);
    Select({box});
    WorldBytes(world_);
    const Bytes before = WorldBytes(world_);
    // From here on each clipboard access fails, until the flag is set back below.
    clipboard_.SetAvailable(false);
    for (uint32_t id : {cmd::kCopy, cmd::kCut, cmd::kPaste}) {
        SCOPED_TRACE(id);
        // Cleared for each command, so that the count of one below belongs to this command alone.
        sink_.messages.clear();
        EXPECT_FALSE(Give(doc_, id));
        EXPECT_EQ(Messages().size(), 1u);
        // Matters most for the cut: it must not delete the box when the copy could not be stored.
        EXPECT_TRUE(SameBytes(WorldBytes(world_), before));
        // The stagger object that a copy brings into the world must not stay behind when the copy
        // fails.
        EXPECT_EQ(StaggerOf(doc_), nullptr);
        EXPECT_EQ(UndoCount(doc_), 0);
    }
    EXPECT_TRUE(box->IsSelected());

    // Usable, but without the format: a paste has nothing to add.
    clipboard_.SetAvailable(true);
    // Drops the message left by the last failed command; otherwise the check for no messages below
    // would fail.
    sink_.messages.clear();
    // Committed without Give's guard, which would catch an exception and report it, so that
    // EXPECT_NO_THROW can see one.
    auto* paste = new TClipboardPasteAction(cmd::kPaste, &world_, true, kObjectFormatTag, TSelectMgr::GetClipboard());
    EXPECT_NO_THROW(paste->Commit());
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(SameBytes(WorldBytes(world_), before));
}

}  // namespace

}  // namespace
}  // namespace clipboard_paste_test_cpp
