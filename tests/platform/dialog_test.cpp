/*
 * Drives dialogs, single controls and a dialog bar through their models and checks what the
 * program sees afterwards. Modal tests queue a script under the template's id before DoModal, and
 * the script plays the user until something ends the dialog. Control tests build a DialogModel
 * from a small template and attach a log as its handler, so that the order of notifications can be
 * compared. The User calls stand for input and can send notifications, while setters such as
 * SetText and SetItemCheck are the program's own and send none.
 */
#include "platform/Dialog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/UserMessages.h"
#include "platform/DialogDriver.h"
#include "platform/FilePicker.h"
#include "platform/HeadlessLoop.h"
#include "support/test_dialogs.h"

namespace dialog_test_cpp {
namespace {

namespace {

using namespace test_dialogs;

TEST(DialogTemplates, ExportingIsCompiledAsWritten) {
    std::optional<ui::DialogTemplate> t = ui::FindDialogTemplate(ui::kExportingTemplate);
    // An ASSERT leaves the test at once, which matters here because the checks below read through
    // t. The size check further down guards the indexing in the same way.
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->caption, "Exporting...");
    EXPECT_EQ(t->width, 210);
    EXPECT_EQ(t->height, 61);
    EXPECT_EQ(t->fontName, "MS Sans Serif");
    EXPECT_EQ(t->fontSize, 8);
    EXPECT_EQ(t->style, ui::DialogStyle::Modal);
    ASSERT_EQ(t->controls.size(), 3u);
    EXPECT_EQ(t->controls[0].id, ui::kIdOk);
    EXPECT_EQ(t->controls[0].kind, ui::ControlKind::PushButton);
    EXPECT_EQ(t->controls[0].text, "Stop");
    EXPECT_EQ(t->controls[0].rect, (ui::DialogRect{153, 40, 50, 14}));
    EXPECT_EQ(t->controls[1].id, 1345);
    EXPECT_EQ(t->controls[1].kind, ui::ControlKind::ProgressBar);
    EXPECT_EQ(t->controls[1].rect, (ui::DialogRect{7, 7, 196, 11}));
    EXPECT_EQ(t->controls[2].id, 1352);
    EXPECT_EQ(t->controls[2].kind, ui::ControlKind::StaticText);
    EXPECT_EQ(t->controls[2].text, "%d of %d frames");
    EXPECT_EQ(t->controls[2].rect, (ui::DialogRect{7, 25, 196, 8}));
    // Looking up an id that has no template gives an empty optional; Dialog::Create throws for the
    // same id.
    EXPECT_FALSE(ui::FindDialogTemplate(899).has_value());
}

// Gives each test its own driver and message sink, so scripts and recorded messages do not carry
// over from one test to the next.
class HeadlessDialogTest : public ::testing::Test {
protected:
    // Whatever the driver complains about, such as a dialog without a script, becomes a failure of
    // the running test.
    ui::DialogDriver driver{[](const std::string& why) { ADD_FAILURE() << why; }};
    RecordingMessageSink sink;
    // Declared after sink because it is built from it; members are destroyed in reverse order, so
    // the scope ends while the sink still exists.
    ScopedUserMessageSink sinkScope{sink};
};

TEST_F(HeadlessDialogTest, ScriptSetsControlsAndTheDialogReadsThemBack) {
    SettingsDialog dialog;
    // This only queues the script under the template id 901. It runs inside DoModal, once the
    // dialog has loaded its fields.
    driver.AddScript(901, [](ui::Dialog& d) {
        ui::DialogModel& m = d.GetModel();
        // What OnInitDialog loaded.
        EXPECT_EQ(m.Get(kName).GetText(), "pendulum");
        EXPECT_EQ(m.Get(kMass).GetText(), "1.5");
        EXPECT_EQ(m.Get(kVisible).GetCheck(), 2);
        EXPECT_EQ(m.Get(kEuler).GetCheck(), 1);
        EXPECT_EQ(m.Get(kShape).GetSelection(), 1);
        EXPECT_EQ(m.NextSibling(kMass)->GetText(), "kg");

        m.UserSetText(kName, "four-bar");
        m.UserSetText(kMass, "0.25");
        m.UserClick(kVisible);  // indeterminate -> clear
        // One click has two effects: the radio group takes the check away from kEuler, and the
        // dialog's handler disables the mass field.
        m.UserClick(kKutta);
        EXPECT_FALSE(m.Get(kMass).IsEnabled()) << "the handler disables it at once";
        EXPECT_EQ(m.Get(kEuler).GetCheck(), 0);
        m.UserSetText(kMass, "9");  // disabled: takes no input
        EXPECT_EQ(m.Get(kMass).GetText(), "0.25");
        m.UserSelect(kShape, 2);
        m.UserClick(ui::kIdOk);
    });
    // DoModal returns the id of the button that ended the dialog. The members compared below hold
    // what OK read back from the controls.
    EXPECT_EQ(dialog.DoModal(), ui::kIdOk);
    EXPECT_EQ(dialog.name, "four-bar");
    // Still the value typed before the field was disabled; the later "9" was ignored, and a
    // disabled field is read back all the same.
    EXPECT_DOUBLE_EQ(dialog.mass, 0.25);
    EXPECT_EQ(dialog.visible, 0);
    EXPECT_EQ(dialog.integrator, 1);
    EXPECT_EQ(dialog.shape, 2);
    // Leaving the name field committed it once.
    EXPECT_EQ(dialog.nameCommits, 1);
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(HeadlessDialogTest, CheckBoxesCycleThroughTheirStates) {
    SettingsDialog dialog;
    driver.AddScript(901, [](ui::Dialog& d) {
        ui::DialogModel& m = d.GetModel();
        std::vector<int> seen;
        // The box starts at 2, indeterminate, so the first click wraps to 0 and the fourth arrives
        // at 0 again.
        for (int i = 0; i < 4; ++i) {
            m.UserClick(kVisible);
            seen.push_back(m.Get(kVisible).GetCheck());
        }
        EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 0}));
        // The script has to end the dialog itself, otherwise the driver reports that it was left
        // open and the test fails.
        m.UserCancel();
    });
    EXPECT_EQ(dialog.DoModal(), ui::kIdCancel);
}

TEST_F(HeadlessDialogTest, OkCancelAndTheCloseBoxEndTheDialog) {
    const struct {
        const char* how;
        std::function<void(ui::DialogModel&)> act;
        int result;
    } cases[] = {
        {"OK button", [](ui::DialogModel& m) { m.UserClick(ui::kIdOk); }, ui::kIdOk},
        {"Enter", [](ui::DialogModel& m) { m.UserPressEnter(); }, ui::kIdOk},
        {"Cancel button", [](ui::DialogModel& m) { m.UserClick(ui::kIdCancel); }, ui::kIdCancel},
        {"close box", [](ui::DialogModel& m) { m.UserCancel(); }, ui::kIdCancel},
    };
    for (const auto& c : cases) {
        SettingsDialog dialog;
        // Capturing c by reference works because DoModal, on the next line, runs the script before
        // the loop moves on.
        driver.AddScript(901, [&](ui::Dialog& d) { c.act(d.GetModel()); });
        EXPECT_EQ(dialog.DoModal(), c.result) << c.how;
    }
}

TEST_F(HeadlessDialogTest, AFieldOutOfRangeKeepsTheDialogOpenWithTheFocusOnIt) {
    // Accepted text is a whole number from 0 to 9, and blanks around it are allowed, as in " 9 ".
    // Empty text is refused and does not count as 0. The value column matters only in accepted
    // rows.
    const struct {
        const char* text;
        bool accepted;
        long value;
    } cases[] = {{"12", false, 0}, {"-1", false, 0}, {"seven", false, 0}, {"", false, 0},
                 {"7", true, 7},   {" 9 ", true, 9}, {"0", true, 0}};
    for (const auto& c : cases) {
        // The sink is shared by all rounds, so it is emptied for the message count to belong to
        // this case alone.
        sink.messages.clear();
        SettingsDialog dialog;
        driver.AddScript(901, [&](ui::Dialog& d) {
            ui::DialogModel& m = d.GetModel();
            m.UserSetText(kFrame, c.text);
            // The focus is moved away first, so that finding it on kFrame later shows that the
            // failed check put it there.
            m.UserFocus(kName);
            m.UserClick(ui::kIdOk);
            // For accepted text OK has already ended the dialog, so the checks for a dialog that
            // is still open must not run.
            if (c.accepted) return;
            EXPECT_FALSE(m.HasEnded()) << c.text;
            EXPECT_EQ(m.GetFocus(), kFrame) << c.text;
            // The user corrects it.
            m.UserSetText(kFrame, "7");
            m.UserClick(ui::kIdOk);
        });
        EXPECT_EQ(dialog.DoModal(), ui::kIdOk) << c.text;
        // A refused case ends with the 7 typed as the correction.
        EXPECT_EQ(dialog.frame, c.accepted ? c.value : 7) << c.text;
        if (c.accepted) {
            EXPECT_TRUE(sink.messages.empty()) << c.text;
        } else {
            // Exactly one message: the first OK was refused with it, and the second, after the
            // correction, added none.
            ASSERT_EQ(sink.messages.size(), 1u) << c.text;
            EXPECT_EQ(sink.messages[0].text, "Enter a whole number from 0 to 9.");
        }
    }
}

TEST_F(HeadlessDialogTest, APanelBesideTheSavePickerChecksItsFieldsBeforeAccepting) {
    ui::ScriptedFilePicker picker;
    RangePanel panel;
    panel.first = 2;
    ui::FileRequest request;
    request.mode = ui::FileRequest::Mode::Save;
    request.defaultExtension = "txt";
    // The request holds a pointer to the panel, so the panel has to live until Pick has returned.
    request.panel = &panel;
    picker.Answer([](const ui::FileRequest& r) {
        EXPECT_EQ(r.panel->GetModel().Get(1324).GetText(), "2") << "loaded when the picker opened";
        // 12 is out of range, so the path returned next is not accepted and the picker asks for a
        // second answer.
        r.panel->GetModel().UserSetText(1324, "12");
        return std::optional<std::string>("/tmp/meters");
    });
    // The second answer finds the focus on the faulty field, corrects it to 7 and gives the same
    // path again.
    picker.Answer([](const ui::FileRequest& r) {
        EXPECT_EQ(r.panel->GetModel().GetFocus(), 1324);
        r.panel->GetModel().UserSetText(1324, "7");
        return std::optional<std::string>("/tmp/meters");
    });
    // The answered path has no extension, so the request's default is added: "/tmp/meters" becomes
    // "/tmp/meters.txt".
    EXPECT_EQ(picker.Pick(request), "/tmp/meters.txt");
    EXPECT_EQ(panel.first, 7);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].text, "Enter a whole number from 0 to 9.");
}

TEST_F(HeadlessDialogTest, AThrowingHandlerIsReportedOnceAndTheDialogGoesOn) {
    SettingsDialog dialog;
    driver.AddScript(901, [](ui::Dialog& d) {
        ui::DialogModel& m = d.GetModel();
        m.UserClick(kThrow);
        // This line is reached only if the exception thrown for kThrow did not escape from
        // UserClick. The click then shows that the dialog still runs its handlers.
        m.UserClick(kKutta);
        EXPECT_FALSE(m.Get(kMass).IsEnabled());
        m.UserClick(ui::kIdOk);
    });
    EXPECT_EQ(dialog.DoModal(), ui::kIdOk);
    EXPECT_EQ(dialog.throws, 1);
    ASSERT_EQ(sink.messages.size(), 1u);
    // Only part of the text is compared, as the message may say more than the exception did.
    EXPECT_NE(sink.messages[0].text.find("the button broke"), std::string::npos);
}

TEST(DialogDriver, UnscriptedOrUnfinishedModalDialogsFailAndAnswerCancel) {
    std::vector<std::string> failures;
    // This test makes its own driver instead of using the fixture, because the complaints are the
    // expected result here and must be collected without failing the test.
    ui::DialogDriver driver([&](const std::string& why) { failures.push_back(why); });
    SettingsDialog dialog;
    EXPECT_EQ(dialog.DoModal(), ui::kIdCancel);
    // The script types something and returns without ending the dialog. DoModal then answers
    // Cancel instead of waiting for more input.
    driver.AddScript(901, [](ui::Dialog& d) { d.GetModel().UserSetText(kName, "left open"); });
    EXPECT_EQ(dialog.DoModal(), ui::kIdCancel);
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_NE(failures[0].find("without a script"), std::string::npos);
    EXPECT_NE(failures[1].find("left it open"), std::string::npos);
    // The run that had no script is recorded as well.
    EXPECT_EQ(driver.runs, (std::vector<uint32_t>{901, 901}));
}

// Records every notification its model sends, with the row change of an
// item-changed one.
class NotificationLog : public ui::CommandTarget {
public:
    // Hands its own address to the model as the handler, so the log has to stay in place while the
    // test makes User calls on that model.
    explicit NotificationLog(ui::DialogModel& model) : model_(model) { model.SetHandler(this); }
    bool OnCmdMsg(uint32_t id, int code, ui::CmdUI* /*state*/, bool probe) override {
        // A probe only asks whether a handler exists. Leaving it out keeps the entries to
        // notifications that were really sent.
        if (probe) return false;
        Entry entry{static_cast<int>(id), code, {}};
        // The change is fetched during the notification because one selection can send several,
        // and each has to be kept with its own row and states.
        if (code == ui::notify::kItemChanged) entry.change = model_.Get(entry.id).GetItemChange();
        entries.push_back(entry);
        return true;
    }
    struct Entry {
        int id;
        int code;
        ui::ListItemChange change;
    };
    std::vector<Entry> entries;

private:
    ui::DialogModel& model_;
};

// Makes two controls of the same kind. Control 1 gets all the flags, while control 2 keeps only
// the manual bit: kControlThreeState | kControlManual leaves it with kControlManual. Control 2 is
// the neighbour that a radio button may take the check from.
ui::DialogTemplate OneControlTemplate(ui::ControlKind kind, uint32_t flags) {
    ui::DialogTemplate t;
    t.id = 904;
    t.controls = {{1, kind, "", {}, flags}, {2, kind, "", {}, flags & ui::kControlManual}};
    return t;
}

TEST(ControlModel, ButtonsMoveThemselvesUnlessTheyAreManual) {
    using K = ui::ControlKind;
    using S = ui::ButtonStyle;
    // Each row gives the check of control 1 before and after one click. With three states an
    // automatic box goes from 2 to 0, while a manual one stays at 2.
    const struct {
        K kind;
        uint32_t flags;
        S style;
        int before, after;
    } cases[] = {
        {K::PushButton, 0, S::Push, 0, 0},
        {K::PushButton, ui::kControlDefaultButton, S::DefaultPush, 0, 0},
        {K::CheckBox, 0, S::AutoCheckBox, 1, 0},
        {K::CheckBox, ui::kControlThreeState, S::AutoThreeState, 2, 0},
        {K::CheckBox, ui::kControlThreeState | ui::kControlManual, S::ThreeState, 2, 2},
        {K::RadioButton, 0, S::AutoRadio, 0, 1},
        {K::RadioButton, ui::kControlManual, S::Radio, 0, 0},
        {K::GroupBox, 0, S::GroupBox, 0, 0},
        {K::Edit, 0, S::None, 0, 0},
    };
    for (const auto& c : cases) {
        ui::DialogModel model(OneControlTemplate(c.kind, c.flags));
        NotificationLog log(model);
        ui::Control& control = model.Get(1);
        EXPECT_EQ(control.GetButtonStyle(), c.style) << int(c.kind) << " " << c.flags;
        control.SetCheck(c.before);
        // Checked beforehand so that an automatic radio button has a check to take away.
        model.Get(2).SetCheck(1);
        model.UserClick(1);
        EXPECT_EQ(control.GetCheck(), c.after) << int(c.kind) << " " << c.flags;
        // An automatic radio button takes the check from its group; a manual
        // one leaves the group alone.
        if (c.kind == K::RadioButton) {
            EXPECT_EQ(model.Get(2).GetCheck(), c.style == S::AutoRadio ? 0 : 1);
        }
        ASSERT_FALSE(log.entries.empty());
        // Every kind in the table reports the click, even where the check did not move. Only the
        // last entry is compared, since focus notifications may come before it.
        EXPECT_EQ(log.entries.back().code, ui::notify::kClicked);
    }
}

TEST(ControlModel, EditsTellWhenTheUserTypedAndWhenTheFocusComesAndGoes) {
    ui::DialogTemplate t;
    t.id = 905;
    t.controls = {{10, ui::ControlKind::Edit, "", {}, 0}, {11, ui::ControlKind::Edit, "", {}, 0},
                  {12, ui::ControlKind::CheckBox, "", {}, 0}};
    ui::DialogModel model(t);
    NotificationLog log(model);
    ui::Control& field = model.Get(10);
    // Typing brings the focus to the field first, which is why focus-gained stands ahead of
    // text-changed in the list below.
    model.UserSetText(10, "typed");
    EXPECT_TRUE(field.IsModified());
    // Clears the modified flag and sends nothing, so the list below has two text-changed entries,
    // one for each UserSetText.
    field.SetText("typed");  // the program's text, even the same
    EXPECT_FALSE(field.IsModified());
    model.UserSetText(10, "again");
    model.UserFocus(11);
    model.UserClick(12);
    std::vector<std::pair<int, int>> seen;
    for (const auto& e : log.entries) seen.emplace_back(e.id, e.code);
    // The click on the check box takes the focus from edit 11 but adds no focus-gained entry for
    // 12.
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{10, ui::notify::kFocusGained},
                                                      {10, ui::notify::kTextChanged},
                                                      {10, ui::notify::kTextChanged},
                                                      {10, ui::notify::kFocusLost},
                                                      {11, ui::notify::kFocusGained},
                                                      {11, ui::notify::kFocusLost},
                                                      {12, ui::notify::kClicked}}));
    EXPECT_TRUE(field.IsModified()) << "leaving a field keeps what was typed";
}

// Takes Tab and Shift+Enter over; records what it hears.
class RecordingHook : public ui::ControlHook {
public:
    // Returning true takes the key, and the dialog does nothing more with it. Tab is taken with or
    // without Shift, Enter only with Shift; a plain Enter is recorded and then left to the dialog.
    bool OnKey(ui::Control& control, const ui::KeyPress& key) override {
        // Any key other than Tab is written down as "enter".
        heard.push_back(std::to_string(control.GetId()) + (key.key == ui::KeyPress::kTab ? " tab" : " enter"));
        return key.key == ui::KeyPress::kTab || key.shift;
    }
    void OnFocusGained(ui::Control& control) override { heard.push_back(std::to_string(control.GetId()) + " in"); }
    void OnFocusLost(ui::Control& control) override { heard.push_back(std::to_string(control.GetId()) + " out"); }
    // Detaches itself after recording, so the vanishing control no longer refers to the hook.
    void OnControlGone(ui::Control& control) override {
        heard.push_back(std::to_string(control.GetId()) + " gone");
        control.SetHook(nullptr);
    }
    std::vector<std::string> heard;
};

TEST(ControlModel, KeysReachTheHookFirstAndTheDialogTakesTheRest) {
    using K = ui::ControlKind;
    ui::DialogTemplate t;
    t.id = 906;
    t.controls = {{10, K::Edit, "", {}, 0},
                  {ui::kIdNone, K::StaticText, "units", {}, 0},
                  {11, K::Edit, "", {}, 0},
                  {12, K::CheckBox, "", {}, ui::kControlDisabled},
                  {13, K::Edit, "", {}, ui::kControlMultiLine | ui::kControlWantReturn},
                  {ui::kIdOk, K::PushButton, "OK", {}, ui::kControlDefaultButton}};
    // Held by pointer so that the test can destroy the model while log and hook, declared after
    // it, are still alive. OnControlGone then still has a hook to write to.
    auto model = std::make_unique<ui::DialogModel>(t);
    NotificationLog log(*model);
    RecordingHook hook;
    model->Get(10).SetHook(&hook);
    // Counts the clicks on OK alone, adding 1 for each matching entry.
    auto clicks = [&] {
        int count = 0;
        for (const auto& e : log.entries) count += e.id == ui::kIdOk && e.code == ui::notify::kClicked;
        return count;
    };

    // Taken by the hook: nothing else happens.
    EXPECT_TRUE(model->UserKey(10, {ui::KeyPress::kTab}));
    EXPECT_TRUE(model->UserKey(10, {ui::KeyPress::kReturn, true}));
    EXPECT_EQ(model->GetFocus(), 10);
    EXPECT_EQ(clicks(), 0);
    // Left by it: Enter presses the default button.
    EXPECT_FALSE(model->UserKey(10, {ui::KeyPress::kReturn}));
    EXPECT_EQ(clicks(), 1);
    // The first key brought the focus in, and pressing the default button took it out again. The
    // two "10 enter" entries are the Shift+Enter that was taken and the plain Enter that was not.
    EXPECT_EQ(hook.heard, (std::vector<std::string>{"10 in", "10 tab", "10 enter", "10 enter", "10 out"}));
    // An edit that wants Return keeps it.
    model->UserKey(13, {ui::KeyPress::kReturn});
    // Still 1, so this Enter did not press the default button.
    EXPECT_EQ(clicks(), 1);

    // Tab skips labels and disabled controls, both ways, around the ends.
    const struct {
        int from;
        bool shift;
        int to;
    } tabs[] = {{11, false, 13}, {13, false, ui::kIdOk}, {ui::kIdOk, false, 10}, {11, true, 10}, {13, true, 11}};
    model->Get(11).SetText("0.25");
    // No row starts at 10, because the hook there would take the Tab. From 11, Tab passes the
    // disabled 12 and lands on 13; with Shift it passes the label and lands on 10. From OK it
    // wraps round to 10.
    for (const auto& tab : tabs) {
        model->UserFocus(tab.from);
        model->UserKey(tab.from, {ui::KeyPress::kTab, tab.shift});
        EXPECT_EQ(model->GetFocus(), tab.to) << tab.from << tab.shift;
    }
    // The edit tabbed into last has its text selected.
    EXPECT_EQ(model->Get(11).GetSelectionStart(), 0);
    // The end is 4, the length of "0.25", so the whole text is selected.
    EXPECT_EQ(model->Get(11).GetSelectionEnd(), 4);

    // A posted move waits for the loop.
    {
        ui::HeadlessLoop loop;
        model->UserFocus(11);
        // True means backwards: from 11 past the label to 10. The focus is still on 11 until the
        // loop is pumped.
        model->PostFocusMove(true);
        EXPECT_EQ(model->GetFocus(), 11);
        loop.PumpUntilIdle();
        EXPECT_EQ(model->GetFocus(), 10);
        model->PostFocusMove(false);
        model.reset();  // the queued move goes with the model
        // The model is gone by now, so a move left in the queue would act on a destroyed object.
        loop.PumpUntilIdle();
    }
    EXPECT_EQ(hook.heard.back(), "10 gone");
}

TEST(ControlModel, AnEditShowsItsTextAlignedAndSelectedAsTheProgramSays) {
    ui::DialogTemplate t;
    t.id = 907;
    t.controls = {{10, ui::ControlKind::Edit, "", {}, 0}};
    ui::DialogModel model(t);
    ui::Control& field = model.Get(10);
    field.SetText("0.25");
    // Setting the text leaves the caret behind its last character with nothing selected, so start
    // and end are both 4.
    EXPECT_EQ(field.GetSelectionStart(), 4);
    EXPECT_EQ(field.GetSelectionEnd(), 4);
    field.SelectAllText();
    EXPECT_EQ(field.GetSelectionStart(), 0);
    EXPECT_EQ(field.GetSelectionEnd(), 4);
    model.UserSetText(10, "0.5");
    EXPECT_EQ(field.GetSelectionStart(), 3) << "typing leaves the caret at the end";
    EXPECT_FALSE(field.IsRightAligned());
    field.SetRightAligned(true);
    EXPECT_TRUE(field.IsRightAligned());
}

TEST(ControlModel, ListControlRowsReportEachChangeDeselectionsFirst) {
    // The same steps run once with multiple and once with single selection; only the expected
    // changes differ.
    for (bool single : {false, true}) {
        ui::DialogTemplate t;
        t.id = 906;
        t.controls = {{20, ui::ControlKind::ListControl, "", {}, single ? ui::kControlSingleSelection : 0u},
                      {21, ui::ControlKind::ListBox, "", {}, 0}};
        ui::DialogModel model(t);
        NotificationLog log(model);
        ui::Control& list = model.Get(20);
        for (const char* name : {"rod", "rope", "spring"}) list.InsertRow({{name}, 0, 0});
        list.SetRowState(0, ui::kRowSelected);  // the program's: no notice
        EXPECT_TRUE(log.entries.empty());

        // Row 0 is still selected here, so the user's choice has to deselect it as well as select
        // the new rows.
        model.UserSelectRows(20, {1, 2});
        std::vector<std::tuple<int, uint32_t, uint32_t>> changes;
        for (const auto& e : log.entries)
            if (e.code == ui::notify::kItemChanged) changes.emplace_back(e.change.row, e.change.oldState, e.change.newState);
        using Change = std::tuple<int, uint32_t, uint32_t>;
        const uint32_t on = ui::kRowSelected;
        // Asked for rows 1 and 2, a single-selection list ends with the last one, 2, and sends
        // nothing about row 1. In both modes the deselection of row 0 comes first.
        if (single) {
            EXPECT_EQ(changes, (std::vector<Change>{{0, on, 0}, {2, 0, on}}));
            EXPECT_EQ(list.GetSelectedRows(), (std::vector<int>{2}));
        } else {
            EXPECT_EQ(changes, (std::vector<Change>{{0, on, 0}, {1, 0, on}, {2, 0, on}}));
            EXPECT_EQ(list.GetSelectedRows(), (std::vector<int>{1, 2}));
        }
    }
    // A list box chooses like a drop-down list.
    ui::DialogTemplate t;
    t.id = 907;
    t.controls = {{21, ui::ControlKind::ListBox, "", {}, 0}};
    ui::DialogModel model(t);
    NotificationLog log(model);
    model.Get(21).SetItems({"one", "two"});
    model.UserSelect(21, 1);
    EXPECT_EQ(model.Get(21).GetSelection(), 1);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].code, ui::notify::kSelectionChanged);
}

TEST(ControlModel, ACheckListTicksLinesByIndexAndListsWithoutSelectionChooseNothing) {
    ui::DialogTemplate t;
    t.id = 908;
    t.controls = {{22, ui::ControlKind::CheckListBox, "", {}, 0},
                  {23, ui::ControlKind::ListBox, "", {}, ui::kControlNoSelection}};
    ui::DialogModel model(t);
    NotificationLog log(model);
    ui::Control& checks = model.Get(22);
    checks.SetItems({"Crank", "Link", "Base"});
    EXPECT_FALSE(checks.GetItemCheck(0));
    checks.SetItemCheck(2, true);  // the program's: no notice
    EXPECT_TRUE(log.entries.empty());

    model.UserCheckItem(22, 1, true);
    model.UserCheckItem(22, 1, true);   // no change, no notice
    model.UserCheckItem(22, 2, false);
    model.UserCheckItem(22, 3, true);   // no such line
    model.UserCheckItem(22, -1, true);
    EXPECT_EQ(std::vector<bool>({checks.GetItemCheck(0), checks.GetItemCheck(1), checks.GetItemCheck(2)}),
              (std::vector<bool>{false, true, false}));
    // Asking about a line that does not exist gives false.
    EXPECT_FALSE(checks.GetItemCheck(3));
    ASSERT_EQ(log.entries.size(), 2u);
    for (const auto& entry : log.entries) {
        EXPECT_EQ(entry.id, 22);
        EXPECT_EQ(entry.code, ui::notify::kCheckChanged);
    }
    // Ticking moves the focus to the list, though the log holds no focus entry for it.
    EXPECT_EQ(model.GetFocus(), 22);
    // A line added later starts unchecked; new lines start over.
    checks.AddItem("Hand");
    // Index 3 was ticked above when no such line existed; false shows that the attempt left
    // nothing behind for the new line.
    EXPECT_FALSE(checks.GetItemCheck(3));
    checks.SetItems({"Arm"});
    EXPECT_FALSE(checks.GetItemCheck(0));

    // Neither list lets a line be chosen, by the user or the program.
    model.Get(23).SetItems({"one", "two"});
    // Emptied so that the check after the loop covers only the attempts to select.
    log.entries.clear();
    for (int id : {22, 23}) {
        model.UserSelect(id, 0);
        model.Get(id).SetSelection(0);
        // -1 means that no line is chosen.
        EXPECT_EQ(model.Get(id).GetSelection(), -1) << id;
        EXPECT_FALSE(model.Get(id).TakesSelection()) << id;
    }
    EXPECT_TRUE(log.entries.empty());
    // Only a check list has check boxes to tick.
    model.UserCheckItem(23, 0, true);
    EXPECT_FALSE(model.Get(23).GetItemCheck(0));
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(HeadlessDialogTest, ADialogMadeWithoutATemplateTakesItsOwnWhenCreated) {
    ui::Dialog dialog(ui::DialogTemplate{});
    EXPECT_FALSE(dialog.HasWindow());
    // Create takes an id or a template. An unknown id throws and leaves the dialog uncreated, so
    // the same object can be created properly afterwards.
    EXPECT_THROW(dialog.Create(899u), std::invalid_argument);
    EXPECT_FALSE(dialog.IsCreated());
    dialog.Create(SettingsTemplate());
    EXPECT_TRUE(dialog.HasWindow());
    EXPECT_EQ(dialog.GetTemplate().id, 901u);
    EXPECT_NE(dialog.GetModel().Find(kMass), nullptr);
    // The driver keeps the address of the dialog itself, which is how a test can find one that was
    // opened without DoModal.
    EXPECT_EQ(driver.modeless, (std::vector<ui::Dialog*>{&dialog}));
    dialog.Destroy();
    EXPECT_FALSE(dialog.HasWindow());
}

// The run-control bar's route: the slider's update sets its range and
// position through the bar control, or takes its thumb away.
class RunControlRoute : public ui::CommandTarget {
public:
    static const ui::CommandTable& ClassCommandTable() {
        static const ui::CommandTable table(&ui::CommandTarget::ClassCommandTable(),
                                            {
                                                ui::Update(32878, &RunControlRoute::OnUpdateSlider),
                                                ui::Update(32879, &RunControlRoute::OnUpdateFrame),
                                                ui::Command(32800, &RunControlRoute::OnReset),
                                            });
        return table;
    }
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }

    long current = 4;
    long last = 10;
    int resets = 0;

private:
    // The enabled state is set before the test for a control, because an update may come without
    // one. With last at 0 the thumb goes and the old range and position stay as they were.
    void OnUpdateSlider(ui::CmdUI& state) {
        bool enabled = last > 0;
        state.Enable(enabled);
        if (!state.control) return;
        // Set on both paths, so the thumb comes back once last rises above 0 again.
        state.control->SetNoThumb(!enabled);
        if (enabled) {
            state.control->SetRange(0, static_cast<int>(last));
            state.control->SetPosition(static_cast<int>(current));
        }
    }
    void OnUpdateFrame(ui::CmdUI& state) {
        // The limit differs from the slider's: with last at 0 the slider is disabled, but this
        // field stays enabled and shows the current frame.
        state.Enable(last >= 0);
        state.SetText(last >= 0 ? std::to_string(current) : "");
    }
    void OnReset() { ++resets; }
};

// The control ids are also the command ids the route is asked about. RunControlRoute has no entry
// for 32801, which is what leaves that button disabled.
inline ui::DialogTemplate RunBarTemplate() {
    ui::DialogTemplate t;
    t.id = 903;
    t.width = 300;
    t.height = 20;
    t.style = ui::DialogStyle::Child;
    using K = ui::ControlKind;
    t.controls = {
        {32800, K::PushButton, "Reset", {2, 3, 20, 14}, 0},
        {32801, K::PushButton, "Stop", {24, 3, 20, 14}, 0},
        {32878, K::Slider, "", {50, 3, 200, 14}, 0},
        {32879, K::Edit, "", {255, 3, 40, 12}, ui::kControlReadOnly},
    };
    return t;
}

TEST(DialogBar, ControlsTakeTheirStateFromRoutedUpdates) {
    RunControlRoute route;
    ui::DialogBar bar(RunBarTemplate());
    bar.SetRoute(&route);
    bar.Create();
    // Later changes to the route show in the controls only after another call of this. With
    // current at 4 and last at 10 the slider gets the range 0 to 10 and position 4.
    bar.UpdateControls();
    ui::Control& slider = bar.GetControl(32878);
    EXPECT_TRUE(slider.IsEnabled());
    EXPECT_FALSE(slider.HasNoThumb());
    EXPECT_EQ(slider.GetRangeMin(), 0);
    EXPECT_EQ(slider.GetRangeMax(), 10);
    EXPECT_EQ(slider.GetPosition(), 4);
    EXPECT_EQ(bar.GetControl(32879).GetText(), "4");
    // The route has no update entry for 32800, so the button is enabled on the strength of its
    // command entry.
    EXPECT_TRUE(bar.GetControl(32800).IsEnabled());
    EXPECT_FALSE(bar.GetControl(32801).IsEnabled()) << "nobody handles Stop";

    route.last = 0;
    bar.UpdateControls();
    EXPECT_FALSE(slider.IsEnabled());
    EXPECT_TRUE(slider.HasNoThumb());

    // A button of the bar is a command of the route.
    bar.GetModel().UserClick(32800);
    EXPECT_EQ(route.resets, 1);
    bar.Destroy();
}

}  // namespace

}  // namespace
}  // namespace dialog_test_cpp
