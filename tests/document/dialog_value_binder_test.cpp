// The dialog value binder through modeless value-edit dialogs on the headless
// control model: values merged over several objects, what each control kind
// shows and commits, deferred field commits, windows following each other,
// typed text that must not reach a new selection, and the binder outliving
// its document.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/CVException.h"
#include "core/TWorldObject.h"
#include "document/TActionMgr.h"
#include "document/dialogs/CValueEditDialog.h"
#include "document/dialogs/TListenerBase.h"
#include "model/TWorld.h"
#include "platform/DialogDriver.h"
#include "platform/HeadlessLoop.h"
#include "resources/CommandIds.h"
#include "support/document_fixture.h"
#include "support/edit_world.h"
#include "support/value_object.h"

namespace dialog_value_binder_test_cpp {
namespace {

using edit_test::ValueObject;
using K = ui::ControlKind;

// Drives value-edit dialogs as a user would and checks both sides of the transfer: what the
// controls show and what reaches the objects. The fixture puts two value objects, a and b, into
// one world; Modeless opens a dialog over chosen objects, and the tests act through its
// DialogModel. Clicks and list selections commit at once, while an edited field that loses the
// focus waits in the loop's queue, so a test pumps the loop before it looks at the object. Some
// tests use the dialog without a window, purely as a binder. ListHandler records what a binder
// passes to its handlers.
constexpr int kLength = 1500, kLocked = 1501, kCount = 1502, kLabel = 1503, kBump = 1504;
constexpr int kNobody = 1599;  // no object answers it
constexpr int kName = 1041;

ui::DialogTemplate Template(std::vector<ui::ControlTemplate> controls) {
    ui::DialogTemplate t;
    t.id = 9201;
    t.caption = "Values";
    t.controls = std::move(controls);
    return t;
}

// Takes the flags before the text because more callers need them; the aggregate wants them last,
// after an empty fourth member.
ui::ControlTemplate Control(K kind, int id, uint32_t flags = 0, std::string text = "") {
    return ui::ControlTemplate{id, kind, std::move(text), {}, flags};
}

class BinderTest : public doc_test::DocumentTest {
protected:
    static void SetUpTestSuite() { edit_test::UseStandInHistory(); }

    // Both objects start alike, with count 3, length 0.25, label "plain" and not locked. The
    // expected values in the tests build on that.
    void SetUp() override {
        a = edit_test::AddValueObject(World());
        b = edit_test::AddValueObject(World());
    }

    TWorld& World() { return w.World(); }
    TActionMgr* Actions() { return FindActionMgr(&World(), false); }
    // The manager may not exist yet, which counts as zero steps. Tests that use Actions() directly
    // do so after a step has been made.
    long Steps() { return Actions() ? Actions()->GetCount() : 0; }

    // A modeless dialog over the objects, made with its command id and given
    // its template when created, as the properties sheet is.
    std::unique_ptr<CValueEditDialog> Modeless(std::vector<ui::ControlTemplate> controls,
                                               std::vector<TWorldObject*> objects,
                                               const std::function<void(ui::DialogModel&)>& before = nullptr) {
        auto dialog = std::make_unique<CValueEditDialog>(cmd::kProperties);
        // The objects are added before Create, so the first refresh already has values to show.
        for (TWorldObject* object : objects) dialog->AddObject(object);
        if (!before) {
            dialog->Create(Template(std::move(controls)));
            return dialog;
        }
        // State the controls hold before the binder first shows them.
        dialog->GetModel().Reset(Template(std::move(controls)));
        // Runs after Reset, because the controls must exist, and before Create, which is called
        // without a template so that this state is still there when the binder first refreshes.
        before(dialog->GetModel());
        dialog->Create();
        return dialog;
    }

    // The dialogs are locals of the tests, so they are gone before these members are destroyed.
    ui::HeadlessLoop loop;
    edit_test::EditWorld w;
    ui::DialogDriver driver{[](const std::string& why) { ADD_FAILURE() << why; }};
    ValueObject* a = nullptr;
    ValueObject* b = nullptr;
};

TEST_F(BinderTest, EachControlKindShowsWhatTheObjectsAgreeOn) {
    enum Objects { kAgree, kDiffer, kNone };
    struct Case {
        // A case fills in the expectation for its own kind of control; the other columns hold
        // neutral values that are not compared.
        const char* what;
        ui::ControlTemplate control;
        Objects objects;
        std::string text;  // edits
        int check;         // check boxes and radio buttons
        int selection;     // drop-down lists
        bool enabled;
    };
    // Differing objects give an empty edit, check state 2 (indeterminate), list selection -1 and
    // an unchecked radio button, and the control stays enabled. A control is disabled when no
    // object answers its id.
    const Case cases[] = {
        {"edit, agreeing", Control(K::Edit, kCount), kAgree, "3", 0, -1, true},
        {"edit, differing", Control(K::Edit, kCount), kDiffer, "", 0, -1, true},
        {"edit, nobody answers", Control(K::Edit, kNobody), kNone, "", 0, -1, false},
        {"check, agreeing", Control(K::CheckBox, kLocked), kAgree, "", 1, -1, true},
        {"check, differing", Control(K::CheckBox, kLocked), kDiffer, "", 2, -1, true},
        {"check, nobody answers", Control(K::CheckBox, kNobody), kNone, "", 0, -1, false},
        {"combo, agreeing", Control(K::DropDownList, kCount), kAgree, "", 0, 3, true},
        {"combo, differing", Control(K::DropDownList, kCount), kDiffer, "", 0, -1, true},
        {"combo, nobody answers", Control(K::DropDownList, kNobody), kNone, "", 0, -1, false},
        {"radio, agreeing", Control(K::RadioButton, kLocked, ui::kControlManual), kAgree, "", 1, -1, true},
        {"radio, differing", Control(K::RadioButton, kLocked, ui::kControlManual), kDiffer, "", 0, -1, true},
        {"radio, nobody answers", Control(K::RadioButton, kNobody, ui::kControlManual), kNone, "", 0, -1, false},
    };
    for (const Case& c : cases) {
        // Both objects are reused by the cases, so what the previous case changed is set back
        // first.
        a->count = b->count = 3;
        a->locked = b->locked = true;
        if (c.objects == kDiffer) {
            b->count = 4;
            b->locked = false;
        }
        auto dialog = Modeless({c.control}, {a, b}, [&](ui::DialogModel& model) {
            // Something else than the answer, so that only the binder can
            // have put the answer there.
            ui::Control& control = model.Get(c.control.id);
            // The rows go in before the selection below, which needs them. A count of 3 selects
            // row 3.
            control.SetItems({"0", "1", "2", "3", "4", "5"});
            control.SetText("x");
            // An expected 1 starts from 0, and an expected 0 or 2 starts from 1, so the starting
            // state is wrong in either case.
            control.SetCheck(c.check == 1 ? 0 : 1);
            // The cases expect 3 or -1, so the selection starts at 2 and has to move.
            control.SetSelection(c.selection == 2 ? 1 : 2);
        });
        const ui::Control& shown = dialog->GetControl(c.control.id);
        switch (c.control.kind) {
            case K::Edit: EXPECT_EQ(shown.GetText(), c.text) << c.what; break;
            case K::DropDownList: EXPECT_EQ(shown.GetSelection(), c.selection) << c.what; break;
            default: EXPECT_EQ(shown.GetCheck(), c.check) << c.what; break;
        }
        EXPECT_EQ(shown.IsEnabled(), c.enabled) << c.what;
    }
}

TEST_F(BinderTest, RangesIntersectAndOneEditableObjectEnablesTheField) {
    // No window is created: merging the objects' answers works on the object list alone.
    CValueEditDialog binder(cmd::kProperties);
    binder.AddObject(a);
    binder.AddObject(b);
    a->lengthMin = 0.0;
    a->lengthMax = 10.0;
    b->lengthMin = 5.0;
    b->lengthMax = 20.0;
    double value = 0.0, min = 0.0, max = 0.0;
    TDimensionCode dimension;
    // mixed starts as true, so the false expected below must have been written by the call.
    bool enabled = false, mixed = true;
    ASSERT_TRUE(binder.GetRealValue(FourCC(kLength), &value, &min, &max, &dimension, &enabled, &mixed));
    // The ranges 0 to 10 and 5 to 20 overlap in 5 to 10.
    EXPECT_EQ(min, 5.0);
    EXPECT_EQ(max, 10.0);
    EXPECT_FALSE(mixed);
    // The shared value is reported as it is, although 0.25 lies below the merged minimum of 5.
    EXPECT_EQ(value, 0.25);

    // One unlocked object is enough to enable the field; it takes both locked to disable it. The
    // Bump operation follows the same rule.
    const struct {
        bool lockedA, lockedB, enabled;
    } cases[] = {{true, false, true}, {false, true, true}, {true, true, false}};
    for (const auto& c : cases) {
        a->locked = c.lockedA;
        b->locked = c.lockedB;
        ASSERT_TRUE(binder.GetRealValue(FourCC(kLength), &value, &min, &max, &dimension, &enabled, &mixed));
        EXPECT_EQ(enabled, c.enabled) << c.lockedA << c.lockedB;
        EXPECT_EQ(binder.IsActionAvailable(FourCC(kBump)), c.enabled) << c.lockedA << c.lockedB;
    }
    EXPECT_FALSE(binder.GetRealValue(FourCC(kNobody), &value, &min, &max, &dimension, &enabled, &mixed));
}

TEST_F(BinderTest, AnIndeterminateManualThreeStateBoxClickedSetsBothObjects) {
    a->locked = true;
    b->locked = false;
    auto dialog = Modeless({Control(K::CheckBox, kLocked, ui::kControlThreeState | ui::kControlManual)}, {a, b});
    // The two objects disagree, so the box has to start indeterminate for the click to mean
    // anything.
    ASSERT_EQ(dialog->GetControl(kLocked).GetCheck(), 2);
    dialog->GetModel().UserClick(kLocked);
    EXPECT_TRUE(a->locked);
    EXPECT_TRUE(b->locked);
    // The click goes from indeterminate to checked, and that one value is written to both objects.
    EXPECT_EQ(dialog->GetControl(kLocked).GetCheck(), 1);
    EXPECT_EQ(Steps(), 1);
    // The step carries the command id the dialog was constructed with.
    EXPECT_EQ(Actions()->GetUndoCommandId(), cmd::kProperties);
}

// A value object that would also answer the ids of OK and Cancel.
class ButtonIdObject : public ValueObject {
public:
    // Refuses the ids of OK and Cancel, so a binder that asked about them would disable the
    // buttons and the test would notice.
    bool GetDoAttr(FourCC attribute) override {
        return IsButtonId(attribute) ? false : ValueObject::GetDoAttr(attribute);
    }
    // Counts instead of acting, so a button click that wrongly reached the object shows up in
    // performed.
    bool SetDoAttr(FourCC attribute) override {
        if (!IsButtonId(attribute)) return ValueObject::SetDoAttr(attribute);
        ++performed;
        return true;
    }
    // Offers another text for the unit label's id. If the binder transferred that label, "UNITS"
    // would be overwritten.
    bool GetStringAttr(FourCC attribute, std::string* value, bool* editable) override {
        if (attribute != FourCC(1016u)) return ValueObject::GetStringAttr(attribute, value, editable);
        *value = "not a label";
        return true;
    }
    static bool IsButtonId(FourCC attribute) {
        return attribute == FourCC(static_cast<uint32_t>(ui::kIdOk)) ||
               attribute == FourCC(static_cast<uint32_t>(ui::kIdCancel));
    }
    int performed = 0;
};

TEST_F(BinderTest, AutomaticRadiosOkCancelAndUnitLabelsAreNeverTransferred) {
    auto* object = new ButtonIdObject();
    World().AddChild(object);
    // The radio button lacks the manual flag and is preset to checked while the object is not
    // locked, so a refresh from the object would clear it.
    auto dialog = Modeless({Control(K::RadioButton, kLocked, ui::kControlGroupStart),
                            Control(K::StaticText, 1016, 0, "UNITS"), Control(K::StaticText, kLabel),
                            Control(K::PushButton, ui::kIdOk, ui::kControlDefaultButton, "OK"),
                            Control(K::PushButton, ui::kIdCancel, 0, "Cancel")},
                           {object}, [](ui::DialogModel& model) { model.Get(kLocked).SetCheck(1); });
    ui::DialogModel& model = dialog->GetModel();
    EXPECT_EQ(model.Get(kLocked).GetCheck(), 1) << "not refreshed from the object";
    EXPECT_EQ(model.Get(1016).GetText(), "UNITS");
    EXPECT_EQ(model.Get(kLabel).GetText(), "plain") << "a static with an attribute shows it";
    EXPECT_TRUE(model.Get(ui::kIdOk).IsEnabled());
    EXPECT_TRUE(model.Get(ui::kIdCancel).IsEnabled());

    model.UserClick(kLocked);
    // Calls the binder's entry points directly for both buttons, once as a click and once as a
    // save, so that its own exclusion of these ids is what gets tested.
    for (int id : {ui::kIdOk, ui::kIdCancel}) {
        dialog->OnButtonClicked(&model.Get(id));
        dialog->ExchangeControl(&model.Get(id), true);
    }
    EXPECT_FALSE(object->locked);
    EXPECT_EQ(object->performed, 0);
    EXPECT_EQ(Steps(), 0);
}

TEST_F(BinderTest, ModelessCommitsAreOneUndoStepEachAndAFieldWaitsUntilItIsLeft) {
    auto dialog = Modeless({Control(K::Edit, kLabel), Control(K::Edit, kLength), Control(K::CheckBox, kLocked),
                            Control(K::DropDownList, kCount)},
                           {a, b}, [](ui::DialogModel& model) { model.Get(kCount).SetItems({"0", "1", "2", "3", "4", "5"}); });
    ui::DialogModel& model = dialog->GetModel();

    model.UserSetText(kLabel, "crank");
    // Moving the focus only queues the commit of the label.
    model.UserFocus(kLength);
    EXPECT_EQ(a->label, "plain") << "committed when the loop delivers it";
    loop.PumpUntilIdle();
    EXPECT_EQ(a->label, "crank");
    EXPECT_EQ(b->label, "crank");
    // Two objects changed, but it is one commit and so one step.
    EXPECT_EQ(Steps(), 1);
    // Leaving a field without typing commits nothing.
    model.UserFocus(kLabel);
    model.UserFocus(kLength);
    loop.PumpUntilIdle();
    EXPECT_EQ(Steps(), 1);

    model.UserClick(kLocked);
    EXPECT_TRUE(a->locked && b->locked);
    model.UserSelect(kCount, 5);
    EXPECT_EQ(a->count, 5);
    EXPECT_EQ(b->count, 5);
    // The label, the check box and the list selection make three steps.
    EXPECT_EQ(Steps(), 3);
    EXPECT_EQ(Actions()->GetUndoCommandId(), cmd::kProperties);
    EXPECT_TRUE(w.doc.IsModified());

    // One step each, over both objects.
    Actions()->Undo();
    // Undo took back the list selection alone, on both objects; the check box was an earlier step
    // and keeps its value.
    EXPECT_EQ(a->count, 3);
    EXPECT_EQ(b->count, 3);
    EXPECT_TRUE(a->locked && b->locked);
}

// Takes the list controls and list boxes it is offered and records each
// save; counts its own deletions.
class ListHandler : public TListenerBase {
public:
    ListHandler(DialogValueBinder* binder, int* deletions) : TListenerBase(binder), deletions_(deletions) {}
    ~ListHandler() override { ++*deletions_; }
    // Returning true claims the control for this handler, and false leaves it to others. Loads are
    // claimed too but not recorded.
    bool ExchangeControl(ui::Control* control, int controlId, bool save) override {
        if (control->GetKind() != K::ListControl && control->GetKind() != K::ListBox) return false;
        if (save) saves.push_back(controlId);
        return true;
    }
    // Records the world and then passes it on, because the base class has to keep its target up to
    // date for GetTarget.
    void SetTarget(TWorld* world) override {
        targets.push_back(world);
        TListenerBase::SetTarget(world);
    }
    std::vector<int> saves;
    std::vector<TWorld*> targets;

private:
    int* deletions_;
};

TEST_F(BinderTest, ANewlySelectedRowReachesTheHandlersADeselectionDoesNot) {
    int deletions = 0;
    auto dialog = Modeless({Control(K::ListControl, 1312, ui::kControlSingleSelection), Control(K::ListBox, 1313)},
                           {a}, [](ui::DialogModel& model) {
                               for (const char* row : {"Rigid", "Spherical", "Revolute"})
                                   model.Get(1312).InsertRow({{row}, -1, 0});
                               model.Get(1313).SetItems({"x", "y"});
                           });
    // Not deleted by the test: the binder owns its handlers, which the deletion count at the end
    // confirms.
    auto* handler = new ListHandler(dialog.get(), &deletions);
    ui::DialogModel& model = dialog->GetModel();
    model.UserSelectRows(1312, {1});
    model.UserSelectRows(1312, {2});  // row 1 off, row 2 on
    model.UserSelectRows(1312, {});
    model.UserSelect(1313, 1);
    // Going from row 1 to row 2 is one save, not two, and clearing the selection adds none. The
    // last entry comes from the list box.
    EXPECT_EQ(handler->saves, (std::vector<int>{1312, 1312, 1313}));
    dialog.reset();
    EXPECT_EQ(deletions, 1);
}

TEST_F(BinderTest, ACommitInOneWindowShowsInAnotherBeforeIdleTime) {
    auto first = Modeless({Control(K::CheckBox, kLocked), Control(K::Edit, kCount)}, {a});
    auto second = Modeless({Control(K::CheckBox, kLocked), Control(K::Edit, kCount)}, {a});
    first->GetModel().UserClick(kLocked);
    // Read without pumping the loop: the second window must already have followed.
    EXPECT_EQ(second->GetControl(kLocked).GetCheck(), 1);
    first->GetModel().UserSetText(kCount, "9");
    first->GetModel().UserClick(kLocked);  // commits the field first, then the box
    EXPECT_EQ(second->GetControl(kCount).GetText(), "9");
    EXPECT_EQ(second->GetControl(kLocked).GetCheck(), 0);
    EXPECT_TRUE(second->IsUpToDate());
    // The box, the field and the box again. The second click turned one user action into two
    // steps, since the typed count was still pending.
    EXPECT_EQ(Steps(), 3);
}

TEST_F(BinderTest, TypedTextReachesOnlyTheObjectsItWasTypedFor) {
    for (bool leftTheField : {false, true}) {
        // The first round leaves "typed" in a, so both labels are reset before the second.
        a->label = b->label = "plain";
        auto dialog = Modeless({Control(K::Edit, kLabel), Control(K::Edit, kCount)}, {a});
        dialog->GetModel().UserSetText(kLabel, "typed");
        // Focus in the field, or already on the next one with its commit
        // waiting in the queue: the selection changes first either way.
        if (leftTheField) dialog->GetModel().UserFocus(kCount);
        // The pending text has to be committed to a before a leaves the list; afterwards there
        // would be no right object for it.
        dialog->RemoveObject(a);
        dialog->AddObject(b);
        // A commit still waiting in the queue is delivered now, with b selected, and must not
        // write the text to b.
        loop.PumpUntilIdle();
        // Brings the field up to date with b, so that the check below sees b's label and not the
        // typed text.
        DialogValueBinder::RefreshStaleBinders();
        EXPECT_EQ(a->label, "typed") << leftTheField;
        EXPECT_EQ(b->label, "plain") << leftTheField;
        EXPECT_EQ(dialog->GetControl(kLabel).GetText(), "plain") << leftTheField;
    }
}

TEST_F(BinderTest, ATakenNameIsRefusedOnceAndTheNextEditCommits) {
    a->SetName("alpha");
    b->SetName("beta");
    auto dialog = Modeless({Control(K::Edit, kName), Control(K::Edit, kLabel)}, {a});
    ui::DialogModel& model = dialog->GetModel();
    model.UserSetText(kName, "beta");
    model.UserFocus(kLabel);
    loop.PumpUntilIdle();
    // Exactly one message, although the text was entered, left and put back. It is an ASSERT
    // because the next line reads the first message.
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].find("another object already has that name"), std::string::npos) << Messages()[0];
    EXPECT_EQ(model.Get(kName).GetText(), "alpha");
    // The refused commit must also end the busy state, so that the edit that follows can go
    // through.
    EXPECT_FALSE(dialog->IsBusy());
    EXPECT_EQ(Steps(), 0);

    model.UserSetText(kName, "gamma");
    model.UserFocus(kLabel);
    loop.PumpUntilIdle();
    EXPECT_EQ(a->GetName(), "gamma");
    EXPECT_EQ(Steps(), 1);
    // Still the one message from the refusal: the accepted name added none.
    EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(BinderTest, AModelessBinderOutlivesItsDocument) {
    // A document of its own, so that it can be destroyed while the fixture's world stays.
    auto doc = std::make_unique<C3DDoc>();
    ValueObject* object = edit_test::AddValueObject(doc->GetWorld());
    auto dialog = Modeless({Control(K::CheckBox, kLocked), Control(K::Edit, kLength)}, {object});
    ASSERT_EQ(dialog->GetWorld(), &doc->GetWorld());
    ASSERT_NE(dialog->GetUnitSystem(), nullptr);
    // Typed but not committed, so the document goes while an edit is pending.
    dialog->GetModel().UserSetText(kLength, "30");
    doc.reset();
    EXPECT_EQ(dialog->GetWorld(), nullptr);
    EXPECT_EQ(dialog->GetObjectList().GetCount(), 0);
    EXPECT_EQ(dialog->GetUnitSystem(), nullptr);
    // Losing the document made the binder stale; this refresh is what disables the controls.
    EXPECT_TRUE(dialog->RefreshIfStale());
    EXPECT_FALSE(dialog->GetControl(kLocked).IsEnabled());
    // Leaving the length field would now commit text for an object that no longer exists. This and
    // the direct button call below must do nothing.
    dialog->GetModel().UserFocus(kLocked);
    dialog->OnButtonClicked(&dialog->GetControl(kLocked));
    loop.PumpUntilIdle();

    // A world that goes while the edited object stays (an object outside
    // the world's children).
    auto world = std::make_unique<TWorld>();
    ValueObject loose;
    // Ties the object to the world without making it a child, so it survives when the world is
    // destroyed.
    loose.SetSubject(world.get());
    dialog->AddObject(&loose);
    ASSERT_EQ(dialog->GetWorld(), world.get());
    world.reset();
    EXPECT_EQ(dialog->GetWorld(), nullptr);
    EXPECT_EQ(dialog->GetUnitSystem(), nullptr);
    // The object is still listed, but with no world behind it the click must not change it.
    dialog->GetModel().UserClick(kLocked);
    EXPECT_FALSE(loose.locked);
    // loose was declared after dialog and is destroyed first, so it is taken off the list
    // beforehand.
    dialog->ClearObjects();
}

TEST_F(BinderTest, HandlersFollowTheWorldAndTheBinderDeletesThoseLeft) {
    int deletions = 0;
    {
        CValueEditDialog binder(cmd::kProperties);
        // Made before any object is added, so it is told of the world when a arrives.
        auto* early = new ListHandler(&binder, &deletions);
        binder.AddObject(a);
        // Made after the first object: it starts with the world all the same.
        auto* late = new ListHandler(&binder, &deletions);
        auto* dropped = new ListHandler(&binder, &deletions);
        EXPECT_EQ(late->GetTarget(), &World());
        EXPECT_EQ(late->GetObjectList(), &binder.GetObjectList());
        // A handler may also be deleted from outside; it then leaves the binder's list, and the
        // binder must not delete it again.
        delete dropped;
        EXPECT_EQ(binder.GetControlHandlers().GetCount(), 2);
        binder.RemoveObject(a);
        binder.AddObject(b);
        // The world comes with a, goes when the list becomes empty, and comes back with b.
        EXPECT_EQ(early->targets, (std::vector<TWorld*>{&World(), nullptr, &World()}));
        // Its starting world is missing here because a base class constructor cannot reach the
        // override that does the recording.
        EXPECT_EQ(late->targets, (std::vector<TWorld*>{nullptr, &World()}));
        // The last object destroyed: the binder lets go of the world too.
        b->Destroy();
        EXPECT_EQ(early->targets.back(), nullptr);
        EXPECT_EQ(binder.GetWorld(), nullptr);
        // So far only the handler the test deleted itself.
        EXPECT_EQ(deletions, 1);
    }
    // The binder deleted the remaining two when it went out of scope.
    EXPECT_EQ(deletions, 3);
}

}  // namespace
}  // namespace dialog_value_binder_test_cpp
