// The document's collections as scripts use them: adding spheres, meters and
// inputs with their first settings (and refusing other bodies), constraints
// counted with the force elements in the order they came, removing by
// position or by name in any letter case (the wrapper a script holds is let
// go, the run goes back to frame 0), removing a body that a joint's coord is
// on, and a selection that holds an object scripts have no wrapper for.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/automation/DCVObject.h"
#include "app/automation/DDocument.h"
#include "app/automation/DSphere.h"
#include "document/AttributeChangeRecord.h"
#include "document/C3DDocTemplate.h"
#include "document/TActionMgr.h"
#include "document/TEditAction.h"
#include "document/TSelectMgr.h"
#include "document/meters/TMeter.h"
#include "document/run/KHistory.h"
#include "model/TBoxBody.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TForce.h"
#include "model/TInput.h"
#include "model/TObjectLists.h"
#include "model/TSphereBody.h"
#include "platform/dispatch/Variant.h"
#include "render/camera/TCameraBase.h"
#include "support/automation_fixture.h"
#include "test_files.h"

namespace document_collections_test_cpp {
namespace {

using automation_test::DispatchErrorOf;
using automation_test::WorldObjectTest;

// Kind number handed to TConstraint for the joint in the constraint list test.
constexpr long kRevolute = 2007;

// An exception from Invoke passes through, so a call that is expected to fail is wrapped in
// DispatchErrorOf.
Variant Get(DispatchObject& object, const std::string& name, std::vector<Variant> args = {}) {
    return object.Invoke(name, InvokeKind::PropertyGet, args);
}

Variant Call(DispatchObject& object, const std::string& name, std::vector<Variant> args = {}) {
    return object.Invoke(name, InvokeKind::Method, args);
}

// Asks the collection again on each call, so the same held collection can be checked before and
// after a change.
int32_t CountOf(DispatchObject& collection) { return Get(collection, "Count").GetI4(); }

// Two similar names are in use: doc is the C3DDoc inherited from the base, and document is the
// scripts' object for it. Checks of the model go through doc, checks of what a script sees through
// document.
class CollectionsTest : public WorldObjectTest {
protected:
    // Gives a new collection object on each call, but it reads the same document, so it does not
    // matter which one a change was made through.
    DispatchPtr Collection(const std::string& name) { return Get(*document, name).GetDispatch(); }
    TActionMgr* Actions() { return FindActionMgr(&doc.GetWorld(), false); }
    KHistory* History() { return dynamic_cast<KHistory*>(doc.GetWorld().FindObjectByTag(FourCC("Hist"))); }
    // An undoable rename and frames up to 2, the document then unmodified:
    // what an automation edit does shows against it.
    void UndoableEditAndFrames(TWorldObject* object) {
        // Gives the object the name "renamed", so tests that look it up by name afterwards must
        // use that and not the name it was added with.
        auto rename = std::make_unique<StringAttributeChange>(1041, &doc.GetWorld(), true, FourCC(1041u), "renamed");
        rename->AddObject(object);
        CommitAction(std::move(rename));
        // An ASSERT in a helper leaves only the helper; the test goes on with the failure
        // recorded.
        ASSERT_TRUE(Actions()->CanUndo());
        ASSERT_TRUE(History()->RunTo(2, true));
        ASSERT_EQ(History()->GetCurrentFrame(), 2);
        // Cleared last, after the rename and the run, so a flag found set later comes from the
        // edit under test.
        doc.SetModifiedFlag(false);
    }
    // The committed edit that precedes a change: undo gone, run rewound, the
    // document modified.
    void ExpectAutomationEdit(const std::string& what) {
        // The rename was undoable before the call, so a false here means that the edit has emptied
        // the undo list and did not enter itself as an undoable step.
        EXPECT_FALSE(Actions()->CanUndo()) << what;
        // Back at frame 0, and the frames are gone with the change of model.
        EXPECT_EQ(Get(*document, "CurrentFrame"), Variant::FromI4(0)) << what;
        // Needed beside the frame number, because CurrentFrame reads 0 both at a stored frame 0
        // and with no frames at all.
        EXPECT_EQ(Get(*document, "NumFrames"), Variant::FromI4(0)) << what;
        EXPECT_TRUE(doc.IsModified()) << what;
    }
    void ExpectNothingChanged(const std::string& what) {
        EXPECT_TRUE(Actions()->CanUndo()) << what;
        // Frame 2 is asked of the history itself. Together with the undo step and the clear flag
        // it shows that a refused call stopped before its first side effect.
        EXPECT_EQ(History()->GetCurrentFrame(), 2) << what;
        EXPECT_FALSE(doc.IsModified()) << what;
    }

    // Held for the whole test. As a member of the derived class it is released before the doc in
    // the base is destroyed.
    DispatchRef<DDocument> document = DDocument::ForDocument(&doc);
};

TEST_F(CollectionsTest, BodiesAddMakesASphereOfRadiusOneThatCannotBeUndone) {
    UndoableEditAndFrames(Add(new TBoxBody, "crank"));
    DispatchPtr bodies = Collection("Bodies");
    ASSERT_EQ(CountOf(*bodies), 1);

    DispatchPtr made = Call(*bodies, "Add", {Variant::FromBStr("Sphere")}).GetDispatch();
    auto* sphere = dynamic_cast<DSphere*>(made.Get());
    ASSERT_NE(sphere, nullptr);
    EXPECT_EQ(Get(*made, "Radius"), Variant::FromR8(1.0));
    EXPECT_EQ(Get(*made, "BodyType"), Variant::FromI4(1));
    EXPECT_EQ(CountOf(*bodies), 2);
    // A new body goes to the end, so it is item 2, and Item hands out the very wrapper that Add
    // returned and not a second one for the same sphere.
    EXPECT_EQ(Get(*bodies, "Item", {Variant::FromI4(2)}).GetDispatch().Get(), made.Get());
    // The new sphere has an id of its own: not zero, and not that of the body already there.
    EXPECT_NE(sphere->GetSphere()->GetId(), 0);
    EXPECT_NE(sphere->GetSphere()->GetId(), Get(*Get(*bodies, "Item", {Variant::FromI4(1)}).GetDispatch(), "ID").GetI4());
    ExpectAutomationEdit("Add");
}

TEST_F(CollectionsTest, BodiesAddRefusesEveryOtherKindAndChangesNothing) {
    UndoableEditAndFrames(Add(new TBoxBody, "crank"));
    DispatchPtr bodies = Collection("Bodies");
    // The whole text must match, apart from letter case: a longer word, a leading blank and an
    // empty text all fail. The error quotes the text as given, so the third reads "The given body
    // type ( sphere) is not supported."
    for (const std::string kind : {"box", "spheres", " sphere", ""}) {
        std::string text;
        EXPECT_EQ(DispatchErrorOf([&] { Call(*bodies, "Add", {Variant::FromBStr(kind)}); }, &text), 1003) << kind;
        EXPECT_EQ(text, "The given body type (" + kind + ") is not supported.");
        EXPECT_EQ(CountOf(*bodies), 1) << kind;
        // Holds through all four rounds on one setup, since a refused Add leaves the undo step and
        // the frames for the next round to check.
        ExpectNothingChanged(kind);
    }
}

TEST_F(CollectionsTest, MetersAndInputsAddWithTheirFirstSettings) {
    auto* crank = Add(new TBoxBody, "crank");
    UndoableEditAndFrames(crank);
    DispatchPtr meters = Collection("Meters");
    DispatchPtr meter = Call(*meters, "Add").GetDispatch();
    ASSERT_TRUE(meter);
    EXPECT_EQ(CountOf(*meters), 1);
    EXPECT_EQ(Get(*meter, "NumColumns"), Variant::FromI4(2));
    // Columns count from 0, unlike the items of a collection, which count from 1. Column 0 is the
    // time column.
    DispatchPtr time = Get(*meter, "Column", {Variant::FromI4(0)}).GetDispatch();
    ASSERT_TRUE(time);
    EXPECT_EQ(Get(*time, "Formula"), Variant::FromBStr("time"));
    // Finds the meter in the world by its tag, to check the label there as well as the formula
    // through the script's object.
    auto* made = dynamic_cast<TMeter*>(doc.GetWorld().FindObjectByTag(FourCC("metr")));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetColumnLabel(0), "time");
    ExpectAutomationEdit("Meters.Add");

    // Set up again because adding the meter has used up the undo step and the frames that the next
    // check needs to see vanish.
    UndoableEditAndFrames(crank);
    DispatchPtr inputs = Collection("Inputs");
    DispatchPtr input = Call(*inputs, "Add").GetDispatch();
    ASSERT_TRUE(input);
    EXPECT_EQ(CountOf(*inputs), 1);
    EXPECT_EQ(Get(*input, "Min"), Variant::FromR8(0));
    EXPECT_EQ(Get(*input, "Max"), Variant::FromR8(100));
    EXPECT_EQ(Get(*input, "Steps"), Variant::FromI4(100));
    EXPECT_EQ(Get(*input, "Value"), Variant::FromR8(0));
    ExpectAutomationEdit("Inputs.Add");
}

TEST_F(CollectionsTest, ConstraintsCountForceElementsInTheOrderTheyCame) {
    // The force element is added before the joint, so a list that put joints first would give the
    // wrong item 1.
    auto* spring = Add(new TForce, "spring");
    auto* joint = Add(new TConstraint(kRevolute), "hinge");
    DispatchPtr constraints = Collection("Constraints");
    EXPECT_EQ(CountOf(*constraints), 2);
    DispatchPtr first = Get(*constraints, "Item", {Variant::FromI4(1)}).GetDispatch();
    DispatchPtr second = Get(*constraints, "Item", {Variant::FromI4(2)}).GetDispatch();
    // FindWrapper gives the wrapper that belongs to a model object, so this ties each position to
    // its object. Two nulls would also compare equal, which the ASSERT below rules out.
    EXPECT_EQ(first.Get(), DObject::FindWrapper(spring));
    EXPECT_EQ(second.Get(), DObject::FindWrapper(joint));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(Get(*Get(*constraints, "Item", {Variant::FromBStr("HINGE")}).GetDispatch(), "Name"),
              Variant::FromBStr("hinge"));
    // The default member is Item.
    EXPECT_EQ(constraints->Invoke(0, InvokeKind::PropertyGet, {Variant::FromI4(1)}).GetDispatch(), first);
    // One past the last item gives an empty object and no error.
    EXPECT_FALSE(Get(*constraints, "Item", {Variant::FromI4(3)}).GetDispatch());
}

TEST_F(CollectionsTest, RemoveByNameInOtherCaseLetsTheHeldWrapperGoAndRewindsTheRun) {
    auto* arm = Add(new TSphereBody, "Arm");
    Add(new TBoxBody, "Base");
    DispatchPtr bodies = Collection("Bodies");
    // Fetched while the body is still called Arm. The wrapper belongs to the object and not to the
    // name, so the rename that follows does not detach it.
    DispatchPtr held = Get(*bodies, "Item", {Variant::FromBStr("arm")}).GetDispatch();
    ASSERT_TRUE(held);
    UndoableEditAndFrames(arm);

    // Found nothing: nothing done, no error.
    for (const Variant& index : {Variant::FromBStr("Arm"), Variant::FromI4(0), Variant::FromI4(3), Variant::FromR8(1.5)}) {
        Call(*bodies, "Remove", {index});
        EXPECT_EQ(CountOf(*bodies), 2);
        ExpectNothingChanged("Remove of nothing");
    }

    // The body is called "renamed" by now and is found in capitals.
    Call(*bodies, "Remove", {Variant::FromBStr("RENAMED")});
    EXPECT_EQ(CountOf(*bodies), 1);
    EXPECT_EQ(Get(*Get(*bodies, "Item", {Variant::FromI4(1)}).GetDispatch(), "Name"), Variant::FromBStr("Base"));
    EXPECT_EQ(DispatchErrorOf([&] { Get(*held, "Name"); }), 1010);
    // Asked of the model's own list too, so the body has left the world's bodies and not just the
    // script's view.
    EXPECT_EQ(FindObjectLists(&doc.GetWorld())->GetBodies().GetCount(), 1);
    ExpectAutomationEdit("Remove");
}

TEST_F(CollectionsTest, EveryCollectionRemovesByPosition) {
    // Each case pairs a way to add an item with the count of the model's own list, so the removal
    // is checked on both sides.
    const struct {
        const char* collection;
        std::function<TWorldObject*()> add;
        std::function<long()> listed;
    } kCases[] = {
        {"Constraints", [this] { return Add(new TForce, "force"); },
         [this] { return FindObjectLists(&doc.GetWorld())->GetConstraints().GetCount(); }},
        {"Inputs", [this] { return Add(new TInput, "input"); },
         [this] { return FindObjectLists(&doc.GetWorld())->GetInputs().GetCount(); }},
        {"Meters", [this] { return Add(new TMeter, "meter"); },
         [this] { return FindObjectLists(&doc.GetWorld())->GetMeters().GetCount(); }},
    };
    for (const auto& c : kCases) {
        c.add();
        TWorldObject* second = c.add();
        const std::string name = std::string(c.collection) + " 2";
        // Only the second item gets this name. After position 1 is removed it must have moved up
        // to position 1, which shows that the right one went.
        second->SetName(name);
        DispatchPtr collection = Collection(c.collection);
        ASSERT_EQ(CountOf(*collection), 2) << c.collection;
        // Adding and naming are edits as well; with the flag down, the check below sees the
        // removal alone.
        doc.SetModifiedFlag(false);
        Call(*collection, "Remove", {Variant::FromI4(1)});
        EXPECT_EQ(CountOf(*collection), 1) << c.collection;
        EXPECT_EQ(c.listed(), 1) << c.collection;
        EXPECT_TRUE(doc.IsModified()) << c.collection;
        EXPECT_EQ(Get(*Get(*collection, "Item", {Variant::FromI4(1)}).GetDispatch(), "Name"), Variant::FromBStr(name));
    }
}

// A script's object of an item removes that item, as its position or name does; an
// object that is no item of the collection is refused, and one already removed raises
// 1010, neither changing anything.
TEST_F(CollectionsTest, EveryCollectionRemovesTheObjectItIsGiven) {
    // A coord belongs to none of the four collections, so one object serves as the stranger in
    // every case.
    DispatchPtr stranger = DCVObject::WrapObject(Add(new TCoord, "stranger"));
    const struct {
        const char* collection;
        std::function<TWorldObject*(const std::string&)> add;
    } kCases[] = {
        {"Bodies", [this](const std::string& name) { return Add(new TSphereBody, name); }},
        {"Constraints", [this](const std::string& name) { return Add(new TForce, name); }},
        {"Inputs", [this](const std::string& name) { return Add(new TInput, name); }},
        {"Meters", [this](const std::string& name) { return Add(new TMeter, name); }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.collection);
        const std::string prefix = c.collection;
        // The item to keep comes first, so the one removed is item 2, and code that ignored the
        // object and took the first item would fail. Items kept from earlier cases are of other
        // kinds and do not enter this count.
        c.add(prefix + " kept");
        TWorldObject* going = c.add(prefix + " removed");
        DispatchPtr removed = DCVObject::WrapObject(going);
        DispatchPtr collection = Collection(c.collection);
        // It goes under the name the edit gives it, which is free again for the next case.
        UndoableEditAndFrames(going);

        std::string text;
        // The error names the object by its own name, so a script's user can tell which one was
        // wrong.
        EXPECT_EQ(DispatchErrorOf([&] { Call(*collection, "Remove", {Variant::FromDispatch(stranger)}); }, &text),
                  1009);
        EXPECT_EQ(text, "Remove was given stranger, which is not an item of this collection.");
        EXPECT_EQ(CountOf(*collection), 2);
        ExpectNothingChanged("Remove of another collection's object");

        Call(*collection, "Remove", {Variant::FromDispatch(removed)});
        EXPECT_EQ(CountOf(*collection), 1);
        EXPECT_EQ(Get(*Get(*collection, "Item", {Variant::FromI4(1)}).GetDispatch(), "Name"),
                  Variant::FromBStr(prefix + " kept"));
        // The edit before it (an input leaves the frames computed as they were).
        EXPECT_FALSE(Actions()->CanUndo());
        // The frame count is not checked here, as it would not be the same for all four
        // collections.
        EXPECT_EQ(Get(*document, "CurrentFrame"), Variant::FromI4(0));
        EXPECT_TRUE(doc.IsModified());
        // The wrapper outlives its object. It gives 1010 for an object that is gone, apart from
        // 1009 for a live one that does not belong here.
        EXPECT_EQ(DispatchErrorOf([&] { Call(*collection, "Remove", {Variant::FromDispatch(removed)}); }), 1010);
        EXPECT_EQ(CountOf(*collection), 1);
    }
}

TEST_F(CollectionsTest, SelectSetCountsWhatItCannotWrap) {
    // The camera a view's camera tool put into the selection first.
    auto* camera = Add(new TCamera, "camera");
    auto* body = Add(new TBoxBody, "body");
    auto* selection = dynamic_cast<TSelectMgr*>(doc.GetWorld().GetObjectByTag(FourCC("Sele")));
    ASSERT_NE(selection, nullptr);
    // Put into the selection directly and before the body, so the camera holds position 1 and the
    // body position 2.
    selection->GetSelection().Add(camera);
    body->SetSelected(true);

    DispatchPtr selected = Collection("SelectSet");
    EXPECT_EQ(CountOf(*selected), 2);
    // The camera still takes up its position: it gives an empty object by number and by name, and
    // the body is not moved up to 1. A script looping from 1 to Count must expect such gaps.
    EXPECT_FALSE(Get(*selected, "Item", {Variant::FromI4(1)}).GetDispatch());
    EXPECT_FALSE(Get(*selected, "Item", {Variant::FromBStr("camera")}).GetDispatch());
    DispatchPtr second = Get(*selected, "Item", {Variant::FromI4(2)}).GetDispatch();
    ASSERT_TRUE(second);
    EXPECT_EQ(Get(*second, "Name"), Variant::FromBStr("body"));
    selection->DeselectAll();
    // The collection was fetched before the selection was cleared, so it reads the live selection
    // and holds no copy.
    EXPECT_EQ(CountOf(*selected), 0);
}

// The pendulum example, opened as a user opens it.
class PendulumCollectionsTest : public ::testing::Test {
protected:
    // The template keeps the document; the result is null if the example cannot be opened, which
    // the caller has to check first.
    C3DDoc* OpenPendulum() {
        return docTemplate.OpenDocumentFile((std::filesystem::path(PD3_EXAMPLES_DIR) / "pendulum.pd3").string());
    }

    RecordingMessageSink sink;
    ScopedUserMessageSink sinkScope{sink};
    C3DDocTemplate docTemplate;
};

TEST_F(PendulumCollectionsTest, RemovingTheBarLeavesTheJointAndItsCoordsAndTheDocumentSaves) {
    C3DDoc* document = OpenPendulum();
    ASSERT_NE(document, nullptr);
    DispatchRef<DDocument> object = DDocument::ForDocument(document);
    DispatchPtr bodies = Get(*object, "Bodies").GetDispatch();
    DispatchPtr constraints = Get(*object, "Constraints").GetDispatch();
    ASSERT_EQ(CountOf(*bodies), 1);
    ASSERT_EQ(CountOf(*constraints), 1);
    DispatchPtr bar = Get(*bodies, "Item", {Variant::FromI4(1)}).GetDispatch();
    ASSERT_TRUE(bar);
    // Computes frames first, so that the removal has a run to rewind.
    EXPECT_EQ(Call(*object, "RunTo", {Variant::FromI4(3)}), Variant::FromBool(true));

    Call(*bodies, "Remove", {Variant::FromBStr("PENDULUM")});
    EXPECT_EQ(CountOf(*bodies), 0);
    EXPECT_EQ(DispatchErrorOf([&] { Get(*bar, "Name"); }), 1010);
    ASSERT_EQ(CountOf(*constraints), 1);
    TObjectLists* lists = FindObjectLists(&document->GetWorld());
    // Both coords of the joint are still listed after the bar has gone, including the one that was
    // on it.
    EXPECT_EQ(lists->GetCoords().GetCount(), 2);
    // The model's lists count from 1, so this is the first and only constraint.
    auto* joint = dynamic_cast<TConstraint*>(lists->GetConstraints()[1]);
    ASSERT_NE(joint, nullptr);
    for (long i = 1; i <= 2; ++i) {
        ASSERT_NE(joint->GetAttachment(i), nullptr);
        // Each end of the joint keeps its coord, but no coord refers to a body any more; one still
        // pointing at the removed bar would dangle.
        EXPECT_EQ(joint->GetAttachment(i)->GetBody(), nullptr) << i;
    }
    EXPECT_EQ(Get(*object, "CurrentFrame"), Variant::FromI4(0));
    EXPECT_TRUE(document->IsModified());

    // Runs, saves and opens again without the bar.
    EXPECT_EQ(Call(*object, "RunTo", {Variant::FromI4(2)}), Variant::FromBool(true));
    test_files::TempFolder folder;
    const std::string path = folder.File("no bar.pd3");
    Call(*object, "SaveAs", {Variant::FromBStr(path)});
    C3DDoc* reopened = docTemplate.OpenDocumentFile(path);
    ASSERT_NE(reopened, nullptr);
    DispatchRef<DDocument> again = DDocument::ForDocument(reopened);
    // The reopened file must agree with the document in memory: no body, one joint and its two
    // coords, so the joint was written and read without the bar.
    EXPECT_EQ(CountOf(*Get(*again, "Bodies").GetDispatch()), 0);
    EXPECT_EQ(CountOf(*Get(*again, "Constraints").GetDispatch()), 1);
    EXPECT_EQ(FindObjectLists(&reopened->GetWorld())->GetCoords().GetCount(), 2);
    EXPECT_TRUE(sink.messages.empty());
}

}  // namespace
}  // namespace document_collections_test_cpp
