// The dialog edit action over the value-edit dialog, run by scripted
// dialogs: OK without changes leaves no trace, Cancel puts the object back,
// several changed fields are one step; the dialog shows reals in display
// units with their unit label and follows what the object allows.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "core/CVException.h"
#include "core/UnitSystemItem.h"
#include "document/dialogs/CValueEditDialog.h"
#include "document/TActionMgr.h"
#include "document/TDialogEditAction.h"
#include "model/DocumentServices.h"
#include "model/TWorld.h"
#include "platform/DialogDriver.h"
#include "platform/HeadlessLoop.h"
#include "support/document_fixture.h"
#include "support/edit_world.h"
#include "support/value_object.h"

namespace dialog_edit_action_test_cpp {
namespace {

namespace {

using edit_test::SameBytes;
using edit_test::ValueObject;
using edit_test::WorldBytes;

// Edits a test object through a modal dialog that a script operates in the user's place. A
// scripted test first queues a closure under the template id with driver_, then calls
// CommitValues, whose ValuesAction builds the dialog and runs it. The closure acts through the
// DialogModel while the dialog is open and copies what it sees into locals of the test. Once
// CommitValues returns, the test compares the object, the world's bytes, the count of undo entries
// and the reported messages. The last two tests use no script: one swaps the dialog backend, the
// other only makes an action.
constexpr uint32_t kTemplateId = 9101;
// The unit label has the id the templates give "UNITS" statics.
constexpr int kLength = 1500, kLocked = 1501, kCount = 1502, kLabel = 1503, kBump = 1504, kUnitLabel = 1016;

// The id has to be the one the scripts are queued under, since the driver is told which dialog to
// operate by template id.
ui::DialogTemplate ValuesTemplate() {
    ui::DialogTemplate t;
    t.id = kTemplateId;
    t.caption = "Values";
    auto add = [&](int id, ui::ControlKind kind, const char* text, uint32_t flags = 0) {
        ui::ControlTemplate c;
        c.id = id;
        c.kind = kind;
        c.text = text;
        c.flags = flags;
        t.controls.push_back(c);
    };
    add(kLength, ui::ControlKind::Edit, "");
    add(kUnitLabel, ui::ControlKind::StaticText, "");
    add(kLocked, ui::ControlKind::CheckBox, "Locked");
    add(kCount, ui::ControlKind::Edit, "");
    add(kLabel, ui::ControlKind::Edit, "");
    add(kBump, ui::ControlKind::PushButton, "Bump");
    // The default flag makes OK the button that Enter presses, which the scripts rely on when they
    // call UserPressEnter.
    add(ui::kIdOk, ui::ControlKind::PushButton, "OK", ui::kControlDefaultButton);
    add(ui::kIdCancel, ui::ControlKind::PushButton, "Cancel");
    return t;
}

// The dialog action with the test's template in place of a compiled one.
class ValuesAction : public TDialogEditAction {
public:
    explicit ValuesAction(ValueObject* target) : TDialogEditAction(32799, kTemplateId, target, true, true) {}
    // Checks that the base class hands over the template id given to its constructor, then builds
    // the template in code, so no resource is needed for it.
    std::unique_ptr<CValueEditDialog> CreateDialog(uint32_t templateId, unsigned /*commandId*/) override {
        EXPECT_EQ(templateId, kTemplateId);
        return std::make_unique<CValueEditDialog>(ValuesTemplate(), GetCommandId(), GetTarget());
    }
};

class DialogEditActionTest : public doc_test::DocumentTest {
protected:
    // Runs once, before the first fixture object and therefore before any w_ member is
    // constructed.
    static void SetUpTestSuite() { edit_test::UseStandInHistory(); }

    void SetUp() override {
        object_ = edit_test::AddValueObject(World());
        // Lengths in centimetres.
        auto* units = dynamic_cast<UnitSystemItem*>(World().FindObjectByTag(FourCC("unit")));
        ASSERT_NE(units, nullptr);
        // Under this preset 0.25 m reads as 25 in the length field, and a typed 30 is stored as
        // 0.30.
        units->ApplyPreset(2);
        // Comes last, so that adding the object and changing the units cannot count as a
        // modification in the tests that check IsModified.
        w_.doc.SetModifiedFlag(false);
    }

    TWorld& World() { return w_.World(); }
    long Entries() {
        TActionMgr* manager = FindActionMgr(&World(), false);
        // No manager counts as no entries, so a test can ask before anything has been recorded.
        return manager ? manager->GetCount() : 0;
    }
    // Commits a dialog action; the code of the failure, or 1 when it went
    // through.
    int32_t CommitValues() {
        // Cancel leaves Commit as a CVException with code 0, so 0 means cancelled and 1 means
        // finished. An exception of another type passes through and fails the test.
        try {
            (new ValuesAction(object_))->Commit();
            return 1;
        } catch (const CVException& e) {
            return e.GetCode();
        }
    }

    // Members are destroyed in reverse order: the driver goes first, then the world, and the loop
    // outlasts both.
    ui::HeadlessLoop loop_;
    edit_test::EditWorld w_;
    ValueObject* object_ = nullptr;
    ui::DialogDriver driver_{[](const std::string& why) { ADD_FAILURE() << why; }};
};

TEST_F(DialogEditActionTest, OkWithoutChangesLeavesNoTrace) {
    const auto before = WorldBytes(World());
    driver_.AddScript(kTemplateId, [](ui::Dialog& dialog) { dialog.GetModel().UserPressEnter(); });
    EXPECT_EQ(CommitValues(), 1);
    // Without this check the test would also pass if the dialog had not opened at all.
    EXPECT_EQ(driver_.runs.size(), 1u);
    EXPECT_EQ(Entries(), 0);
    EXPECT_FALSE(w_.doc.IsModified());
    EXPECT_TRUE(SameBytes(WorldBytes(World()), before));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(DialogEditActionTest, CancelAfterLiveChangesPutsTheObjectBack) {
    const auto before = WorldBytes(World());
    bool changedWhileOpen = false;
    driver_.AddScript(kTemplateId, [&](ui::Dialog& dialog) {
        ui::DialogModel& model = dialog.GetModel();
        model.UserSetText(kLabel, "changed");
        model.UserFocus(kCount);
        // The click lets the pending label edit through before the box's own change, so both are
        // visible on the next line without pumping the loop.
        model.UserClick(kLocked);
        // Has to be read while the dialog is open, because Cancel undoes it. It shows that there
        // really was something to put back.
        changedWhileOpen = object_->label == "changed" && object_->locked;
        model.UserCancel();
    });
    EXPECT_EQ(CommitValues(), 0);
    EXPECT_TRUE(changedWhileOpen);
    EXPECT_EQ(object_->label, "plain");
    EXPECT_FALSE(object_->locked);
    // The byte comparison also covers state of the world that the two field checks above do not
    // look at.
    EXPECT_TRUE(SameBytes(WorldBytes(World()), before));
    EXPECT_EQ(Entries(), 0);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(DialogEditActionTest, ThreeChangedFieldsAreOneStep) {
    const auto before = WorldBytes(World());
    driver_.AddScript(kTemplateId, [](ui::Dialog& dialog) {
        ui::DialogModel& model = dialog.GetModel();
        model.UserSetText(kLength, "30");
        model.UserSetText(kCount, "7");
        model.UserSetText(kLabel, "Hello");
        // The label still has the focus here, so OK has to commit it along with the two fields
        // already left.
        model.UserPressEnter();
    });
    EXPECT_EQ(CommitValues(), 1);
    EXPECT_DOUBLE_EQ(object_->length, 0.30);
    EXPECT_EQ(object_->count, 7);
    EXPECT_EQ(object_->label, "Hello");
    EXPECT_EQ(Entries(), 1);
    EXPECT_TRUE(w_.doc.IsModified());
    // Taken before Undo, so that Redo can be held against the exact state the dialog left.
    const auto after = WorldBytes(World());

    TActionMgr* manager = FindActionMgr(&World(), false);
    manager->Undo();
    EXPECT_TRUE(SameBytes(WorldBytes(World()), before));
    manager->Redo();
    EXPECT_TRUE(SameBytes(WorldBytes(World()), after));
}

TEST_F(DialogEditActionTest, ControlsShowDisplayUnitsAndFollowWhatTheObjectAllows) {
    struct Seen {
        std::string length, unit, count;
        bool lengthEnabled = false, bumpEnabled = false, lockedChecked = false;
    };
    Seen opened, bumped, locked;
    // Copies the values out, since the same controls change with the next click.
    auto see = [](ui::Dialog& dialog) {
        Seen s;
        s.length = dialog.GetControl(kLength).GetText();
        s.unit = dialog.GetControl(kUnitLabel).GetText();
        s.count = dialog.GetControl(kCount).GetText();
        s.lengthEnabled = dialog.GetControl(kLength).IsEnabled();
        s.bumpEnabled = dialog.GetControl(kBump).IsEnabled();
        s.lockedChecked = dialog.GetControl(kLocked).GetCheck() == 1;
        return s;
    };
    driver_.AddScript(kTemplateId, [&](ui::Dialog& dialog) {
        opened = see(dialog);
        dialog.GetModel().UserClick(kBump);
        bumped = see(dialog);
        dialog.GetModel().UserClick(kLocked);
        locked = see(dialog);
        dialog.GetModel().UserPressEnter();
    });
    EXPECT_EQ(CommitValues(), 1);

    // 0.25 m in centimetres.
    EXPECT_EQ(opened.length, "25");
    EXPECT_EQ(opened.unit, "cm");
    EXPECT_EQ(opened.count, "3");
    EXPECT_TRUE(opened.lengthEnabled);
    EXPECT_TRUE(opened.bumpEnabled);
    EXPECT_FALSE(opened.lockedChecked);
    // The operation changed the count, and its field shows it.
    EXPECT_EQ(bumped.count, "4");
    // Locked: the length is read-only and the operation withdrawn.
    EXPECT_TRUE(locked.lockedChecked);
    EXPECT_FALSE(locked.lengthEnabled);
    EXPECT_FALSE(locked.bumpEnabled);
    // The bump and the lock were two commits to the object, yet they end up as one entry.
    EXPECT_EQ(Entries(), 1);
}

TEST_F(DialogEditActionTest, RefusedEntriesAreReportedAndTheFieldShowsTheValueAgain) {
    std::string shownAfterRefusal;
    bool openAfterBadText = false;
    driver_.AddScript(kTemplateId, [&](ui::Dialog& dialog) {
        ui::DialogModel& model = dialog.GetModel();
        // The object refuses a negative length.
        model.UserSetText(kLength, "-5");
        model.UserFocus(kLabel);
        // Leaving the field only queues its commit; the loop has to deliver it before the refusal
        // can show in the text.
        loop_.PumpUntilIdle();
        shownAfterRefusal = dialog.GetControl(kLength).GetText();
        // Text that is no number keeps the dialog open on OK.
        model.UserSetText(kCount, "many");
        model.UserPressEnter();
        openAfterBadText = !model.HasEnded();
        // The refused OK left the dialog running, so the script has to end it itself.
        model.UserCancel();
    });
    EXPECT_EQ(CommitValues(), 0);
    EXPECT_EQ(shownAfterRefusal, "25");
    EXPECT_TRUE(openAfterBadText);
    EXPECT_EQ(object_->length, 0.25);
    EXPECT_EQ(object_->count, 3);
    // One message for the negative length, one for the text. It is an ASSERT because the next line
    // indexes the second.
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_EQ(Messages()[1], "The value you have entered is not a number.  Substitute previous value?");
}

TEST_F(DialogEditActionTest, CommitsWhileModalLeaveNoEntryOfTheirOwnAndOkTakesTheFocusedField) {
    bool modalWhileOpen = false;
    // Starts at -1 so that a script that did not run cannot pass for zero entries.
    long entriesWhileOpen = -1;
    driver_.AddScript(kTemplateId, [&](ui::Dialog& dialog) {
        auto& edit = dynamic_cast<CValueEditDialog&>(dialog);
        modalWhileOpen = edit.IsModal();
        dialog.GetModel().UserClick(kLocked);
        entriesWhileOpen = Entries();
        // Enter in a field: OK with the focus still in it.
        dialog.GetModel().UserSetText(kLabel, "typed");
        edit.Confirm();
    });
    EXPECT_EQ(CommitValues(), 1);
    EXPECT_TRUE(modalWhileOpen);
    EXPECT_EQ(entriesWhileOpen, 0);
    EXPECT_TRUE(object_->locked);
    EXPECT_EQ(object_->label, "typed");
    EXPECT_EQ(Entries(), 1);
}

// A backend whose modal run ends by an exception.
class ThrowingBackend : public ui::DialogBackend {
public:
    int RunModal(ui::Dialog&) override { throw std::runtime_error("the window system went away"); }
    void CreateModeless(ui::Dialog&) override {}
    void DestroyModeless(ui::Dialog&) override {}
    void ShowModeless(ui::Dialog&, bool) override {}
};

TEST_F(DialogEditActionTest, AModalRunThatThrowsLeavesTheDialogModelessAgain) {
    CValueEditDialog dialog(ValuesTemplate(), 32799, object_);
    ThrowingBackend backend;
    // The backend is global state and this one is a local. EXPECT_THROW catches the exception, so
    // the previous backend is put back before the local goes out of scope.
    ui::DialogBackend* previous = ui::SetDialogBackend(&backend);
    EXPECT_THROW(dialog.DoModal(), std::runtime_error);
    ui::SetDialogBackend(previous);
    EXPECT_FALSE(dialog.IsModal());
    EXPECT_FALSE(dialog.HasWindow());
}

TEST_F(DialogEditActionTest, TheModelsDialogMakerMakesTheDialogAction) {
    // The action is examined and destroyed without Commit, so no dialog is run.
    std::unique_ptr<EditRecorder> made = MakeDialogEditAction(32799, 153, object_, true, true);
    auto* action = dynamic_cast<TDialogEditAction*>(made.get());
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->GetDialogTemplateId(), 153u);
    EXPECT_EQ(action->GetTarget(), object_);
    EXPECT_TRUE(action->IsUndoable());
    EXPECT_TRUE(action->GetModifies());
    EXPECT_TRUE(action->RewindsRun());
}

}  // namespace

}  // namespace
}  // namespace dialog_edit_action_test_cpp
