// Objects that serve a document: the item lookup every collection shares,
// the edit commit that precedes an automation change, a document that goes
// while a script still holds them, and the texts of the automation errors.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/automation/AutomationErrors.h"
#include "app/automation/DCVObject.h"
#include "app/automation/DDocDispatchers.h"
#include "app/automation/ItemLookup.h"
#include "app/automation/ObjectWrapperMap.h"
#include "document/AttributeChangeRecord.h"
#include "document/TActionMgr.h"
#include "document/TEditAction.h"
#include "document/run/KHistory.h"
#include "model/TBoxBody.h"
#include "model/TCoord.h"
#include "model/TObjectLists.h"
#include "model/TSphereBody.h"
#include "platform/dispatch/Variant.h"
#include "support/automation_fixture.h"

namespace document_dispatchers_test_cpp {
namespace {

using automation_test::AutomationTest;

// A collection of the document's bodies, as the real ones are built.
class BodyList : public DDocDispatchers {
public:
    // The list keeps only the address of the caller's counter, so the counter has to outlive every
    // reference to the list, including one still held after the document has gone.
    BodyList(C3DDoc* document, int* ends) : DDocDispatchers(document), ends_(ends) {}
    // Counting destructions lets a test tell a collection that was really freed from one that is
    // merely detached from its document.
    ~BodyList() override { ++*ends_; }

    // The table is built once, on first use, and chains to the base class's table. The trailing
    // "Item" makes that member the default one, which a caller reaches with id 0 instead of a
    // name.
    static const MemberTable& ClassMembers() {
        static const MemberTable table("BodyList", &DDocDispatchers::ClassMembers(),
                                       {
                                           DispatchMember::PropertyWithArgs("Item", &BodyList::Item),
                                           DispatchMember::Property("Count", &BodyList::Count),
                                       },
                                       "Item");
        return table;
    }
    const MemberTable& GetMemberTable() const override { return ClassMembers(); }

    // The position or name is resolved by the shared lookup and the body found is wrapped for the
    // script. An index that matches nothing gives no object, which the caller receives as an empty
    // Variant and not as an error.
    DispatchPtr Item(const Variant& index) {
        return DCVObject::WrapObject(FindListItem(GetObjectLists()->GetBodies(), index));
    }
    // The count is read from the document's lists at each call, so nothing is cached here. Once
    // the document is gone GetObjectLists throws, and that ends this call too.
    int32_t Count() { return GetObjectLists()->GetBodies().GetCount(); }

private:
    int* ends_;
};

// Adds to the shared fixture a document state in which all effects of an edit commit are visible:
// something to undo, a current frame other than 0 and a cleared modified flag.
class DocumentDispatchersTest : public AutomationTest {
protected:
    // A committed undoable rename of a new body, then frames up to 2.
    TSphereBody* UndoableEditAndFrames(C3DDoc& document) {
        // The world takes over the body with AddChild and destroys it with the document, so the
        // pointer returned is good only while that document lives.
        auto* body = new TSphereBody;
        document.GetWorld().AddChild(body);
        auto rename = std::make_unique<StringAttributeChange>(1041, &document.GetWorld(), true, FourCC(1041u), "bob");
        rename->AddObject(body);
        CommitAction(std::move(rename));
        EXPECT_EQ(body->GetName(), "bob");
        EXPECT_TRUE(FindActionMgr(&document.GetWorld(), false)->CanUndo());
        KHistory* history = HistoryOf(document);
        // The run has to leave frame 0, otherwise a later check for a rewind to frame 0 would pass
        // without any rewind.
        EXPECT_TRUE(history->RunTo(2, true));
        EXPECT_EQ(history->GetCurrentFrame(), 2);
        // The steps above may have marked the document. Clearing the flag last means that a
        // modified document seen afterwards was marked by the code under test.
        document.SetModifiedFlag(false);
        return body;
    }
    // Gives null when the world holds no object with this tag or when the object is not a
    // KHistory.
    static KHistory* HistoryOf(C3DDoc& document) {
        return dynamic_cast<KHistory*>(document.GetWorld().FindObjectByTag(FourCC("Hist")));
    }
};

TEST_F(DocumentDispatchersTest, ItemsAreFoundByPositionOrNameAsTheVariantSays) {
    // This body is named "3" but stands at position 1, while position 3 belongs to "slider". An
    // index of "3" therefore shows by its result whether it was taken as a name or as a position.
    auto* first = Add(new TBoxBody, "3");
    auto* second = Add(new TBoxBody, "Connecting Rod");
    Add(new TCoord, "crankpin");  // not a body
    auto* third = Add(new TSphereBody, "slider");
    const TObjectLists::List& bodies = FindObjectLists(&doc.GetWorld())->GetBodies();
    ASSERT_EQ(bodies.GetCount(), 3);

    // The values from here to the name are handed to the table by address, so they are declared
    // ahead of it and stay alive through the loop.
    Variant text3 = Variant::FromBStr("3");
    // Given directly, a real finds nothing, not even 2.0. Inside a referenced VARIANT the value is
    // turned into a position first, so 2.5 finds the body at position 2, just as the text "3"
    // there finds position 3.
    Variant realHalf = Variant::FromR8(2.5);
    Variant missing = Variant::Missing();
    int32_t two = 2;
    int16_t one = 1;
    double twoReal = 2.0;
    std::string name = "SLIDER";
    const struct {
        const char* what;
        Variant index;
        TWorldObject* found;
    } cases[] = {
        {"I4 2", Variant::FromI4(2), second},
        {"I2 1", Variant::FromI2(1), first},
        {"the second name in other letter case", Variant::FromBStr("connecting rod"), second},
        {"I4 0", Variant::FromI4(0), nullptr},
        {"I4 -1", Variant::FromI4(-1), nullptr},
        {"I4 past the count", Variant::FromI4(4), nullptr},
        {"R8 2.5", Variant::FromR8(2.5), nullptr},
        {"R8 2", Variant::FromR8(2.0), nullptr},
        {"reference to a VARIANT holding \"3\"", Variant::RefVariant(&text3), third},
        {"BSTR \"3\"", text3, first},
        {"reference to a VARIANT holding R8 2.5", Variant::RefVariant(&realHalf), second},
        {"reference to an I4", Variant::RefI4(&two), second},
        {"reference to an I2", Variant::RefI2(&one), first},
        {"reference to an R8", Variant::RefR8(&twoReal), nullptr},
        {"reference to a BSTR", Variant::RefBStr(&name), third},
        {"a name nobody has", Variant::FromBStr("flywheel"), nullptr},
        {"a reference to a missing argument", Variant::RefVariant(&missing), nullptr},
        {"empty", Variant(), nullptr},
        {"true", Variant::FromBool(true), nullptr},
    };
    for (const auto& c : cases) EXPECT_EQ(FindListItem(bodies, c.index), c.found) << c.what;

    // Through a collection's default member.
    int ends = 0;
    DispatchRef<BodyList> list = MakeDispatch<BodyList>(&doc, &ends);
    EXPECT_EQ(list->Invoke("Count", InvokeKind::PropertyGet), Variant::FromI4(3));
    // Id 0 stands for the default member, so this goes through Item without naming it, and again
    // ignores letter case.
    Variant item = list->Invoke(0, InvokeKind::PropertyGet, {Variant::FromBStr("CONNECTING ROD")});
    ASSERT_EQ(item.GetType(), VarType::Dispatch);
    EXPECT_EQ(item.GetDispatch()->Invoke("Name", InvokeKind::PropertyGet), Variant::FromBStr("Connecting Rod"));
    // Position 9 is past the three bodies: the script gets an empty value and no exception.
    EXPECT_EQ(list->Invoke("Item", InvokeKind::PropertyGet, {Variant::FromI4(9)}), Variant());
}

TEST_F(DocumentDispatchersTest, CommittingAnEditEmptiesTheUndoListRewindsTheRunAndMarksTheDocument) {
    // From a wrapper of a world object and from a document's collection.
    int ends = 0;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "wrapper" : "collection");
        // Each round needs its own document, because the first commit already uses up the undo
        // list and the frames.
        C3DDoc document;
        TSphereBody* body = UndoableEditAndFrames(document);
        TActionMgr* actions = FindActionMgr(&document.GetWorld(), false);
        if (round == 0) {
            DispatchPtr wrapper = DCVObject::WrapObject(body);
            ASSERT_NE(wrapper, nullptr);
            dynamic_cast<DCVObject*>(wrapper.Get())->CommitEdit();
        } else {
            // The collection is a temporary that lives just to the end of this statement; what
            // CommitEdit did has to remain in the document.
            MakeDispatch<BodyList>(&document, &ends)->CommitEdit();
        }
        EXPECT_FALSE(actions->CanUndo());
        EXPECT_FALSE(actions->CanRedo());
        EXPECT_EQ(HistoryOf(document)->GetCurrentFrame(), 0);
        EXPECT_TRUE(document.IsModified());
        // The undo list is emptied without being undone, so the rename stays in effect.
        EXPECT_EQ(body->GetName(), "bob");
    }
}

// The counterpart of the test above: from the same starting state, a name set through the wrapper
// leaves the undo list and the current frame alone.
TEST_F(DocumentDispatchersTest, SettingANameCommitsNoEdit) {
    TSphereBody* body = UndoableEditAndFrames(doc);
    DispatchPtr wrapper = DCVObject::WrapObject(body);
    ASSERT_NE(wrapper, nullptr);
    wrapper->Invoke("Name", InvokeKind::PropertyPut, {Variant::FromBStr("pendulum")});
    EXPECT_EQ(body->GetName(), "pendulum");
    EXPECT_TRUE(FindActionMgr(&doc.GetWorld(), false)->CanUndo());
    EXPECT_EQ(HistoryOf(doc)->GetCurrentFrame(), 2);
}

TEST_F(DocumentDispatchersTest, ADocumentThatGoesLeavesItsDispatchersDetachedForTheirHolders) {
    int ends = 0;
    // Held by pointer so that the document can be destroyed in mid-test while the script side
    // still has its references.
    auto document = std::make_unique<C3DDoc>();
    auto* body = new TBoxBody;
    document->GetWorld().AddChild(body);
    DispatchRef<BodyList> list = MakeDispatch<BodyList>(document.get(), &ends);
    DispatchPtr released = MakeDispatch<BodyList>(document.get(), &ends);
    DispatchPtr wrapper = list->Invoke("Item", InvokeKind::PropertyGet, {Variant::FromI4(1)}).GetDispatch();
    ASSERT_NE(wrapper, nullptr);
    // Just the two collections are counted; the wrapper of the body is not among the document's
    // dispatchers.
    EXPECT_EQ(document->GetDispatcherCount(), 2);
    // This was the last reference, so the collection is destroyed at once and drops out of the
    // document's count, which goes from 2 to 1.
    released.Reset();
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(document->GetDispatcherCount(), 1);

    document.reset();
    EXPECT_TRUE(list->IsDetached());
    // Item is called without its index on purpose: the answer is still 1010, so being detached is
    // reported ahead of the missing argument.
    for (const char* member : {"Count", "Item"}) {
        SCOPED_TRACE(member);
        try {
            list->Invoke(member, InvokeKind::PropertyGet, {});
            ADD_FAILURE() << "a detached collection answered";
        } catch (const DispatchException& e) {
            EXPECT_EQ(e.GetCode(), 1010);
            EXPECT_EQ(e.GetDescription(), "The object no longer exists.");
        }
    }
    EXPECT_THROW(list->CommitEdit(), DispatchException);
    EXPECT_THROW(list->GetObjectLists(), DispatchException);
    // The body went with the document's world: its wrapper is detached too.
    try {
        wrapper->Invoke("Name", InvokeKind::PropertyGet);
        ADD_FAILURE() << "a detached wrapper answered";
    } catch (const DispatchException& e) {
        EXPECT_EQ(e.GetCode(), 1010);
    }

    // The list outlived its document, and its destructor runs only now, bringing the counter from
    // 1 to 2.
    list.Reset();
    EXPECT_EQ(ends, 2);
    wrapper.Reset();
    // The map of wrappers exists only while there are wrappers; releasing the last one removes it.
    EXPECT_EQ(ObjectWrapperMap::Instance(), nullptr);
}

TEST(AutomationErrorTest, ErrorsCarryTheirCodeAndTheirFormattedText) {
    const struct {
        AutomationError error;
        std::string argument;
        int32_t code;
        const char* text;
    } cases[] = {
        {AutomationError::NoSuchColumn, "2", 1004, "The meter does not yet have the specified column 2."},
        {AutomationError::InvalidParameter, "1", 1009, "Parameter 1 is invalid."},
        {AutomationError::BodyTypeNotSupported, "box", 1003, "The given body type (box) is not supported."},
        // What the script wrote stays as written.
        {AutomationError::FormulaSyntax, "x%d+%1", 1005,
         "The formula language entered as \"x%d+%1\" has a syntax error."},
        {AutomationError::NegativeExtent, "", 1006, "A body cannot have a negative bounding box extent."},
        {AutomationError::FrameBeyondHistory, "", 1001,
         "The frame number specified exceeds the available simulation history.  Please run the simulation up to "
         "the specified frame and try again."},
        {AutomationError::FileOpenFailed, "", 1002,
         "File open failed.  Please make sure that the pathname and filename are correct and that this is a valid "
         "Pendula 3D document."},
        {AutomationError::FrameOutOfRange, "", 1007,
         "The frame number is out of range.  Use Run or RunTo method to compute up to the frame first."},
        {AutomationError::NoGLContext, "", 1008,
         "You forgot to call SetGLContext or the draw mode is out of range (0,1,2)"},
        {AutomationError::ObjectGone, "", 1010, "The object no longer exists."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The exception is returned here and not thrown, so code, text and source can be compared
        // directly for each row.
        DispatchException e = MakeAutomationError(c.error, c.argument);
        EXPECT_EQ(e.GetCode(), c.code);
        EXPECT_EQ(e.GetDescription(), c.text);
        EXPECT_EQ(e.GetSource(), "Pendula 3D");
    }
    try {
        // The throwing form is given a number here, and it must come out in the text just as the
        // string "2" does in the table.
        ThrowAutomationError(AutomationError::NoSuchColumn, 2L);
        ADD_FAILURE() << "nothing thrown";
    } catch (const DispatchException& e) {
        EXPECT_EQ(e.GetCode(), 1004);
        EXPECT_EQ(e.GetDescription(), "The meter does not yet have the specified column 2.");
    }
}

}  // namespace
}  // namespace document_dispatchers_test_cpp
