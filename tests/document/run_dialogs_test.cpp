// The Simulation Accuracy and Pause Control dialogs on the headless control
// model, through their commands: the templates' controls in order with the
// units of their values, the settings' rules as the dialog shows them, and
// one committed edit that Undo takes back (Accuracy) or that cannot be
// undone (Pause Control), and the computed frames that Accuracy keeps unless
// OK keeps a change.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/TActionMgr.h"
#include "document/run/CAccuracyHandler.h"
#include "document/run/CPauseControlHandler.h"
#include "platform/DialogDriver.h"
#include "platform/DialogModel.h"
#include "support/run_control_fixture.h"

namespace run_dialogs_test_cpp {
namespace {

namespace {

using run_control_test::RunControlTest;
using ui::ControlKind;

struct Expected {
    ControlKind kind;
    int id;
    const char* text;  // the template's
};

// A failed size check leaves only this helper, and the script that called it carries on.
void ExpectControls(ui::DialogModel& model, const std::vector<Expected>& expected) {
    const auto& controls = model.GetControls();
    ASSERT_EQ(controls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(controls[i]->GetKind(), expected[i].kind);
        EXPECT_EQ(controls[i]->GetId(), expected[i].id);
        // Texts are compared with the template, not with the control as it stands, since the
        // dialog replaces some: a UNITS label shows s or m once it is open. A null text skips the
        // comparison, while an empty one demands an empty text.
        if (expected[i].text) {
            EXPECT_EQ(controls[i]->GetTemplate().text, expected[i].text);
        }
    }
}

class RunDialogsTest : public RunControlTest {
protected:
    // May be null, so tests check that before asking it about Undo.
    TActionMgr* Actions() { return FindActionMgr(&doc->GetWorld(), false); }

    // Scripts are added before the command that opens the dialog, one for each time it opens. What
    // the driver complains about becomes a test failure.
    ui::DialogDriver driver{[](const std::string& why) { ADD_FAILURE() << why; }};
};

// The order is part of the check. The unit labels share the id 1016, so tests reach one as the
// next sibling of its edit field; a control put between the two would break that lookup. 1327,
// 1354 and 1164 have no label.
const std::vector<Expected> kAccuracyControls = {
    {ControlKind::Edit, 201, ""},
    {ControlKind::StaticText, 1016, "UNITS"},
    {ControlKind::Edit, 211, ""},
    {ControlKind::StaticText, 1016, "UNITS"},
    {ControlKind::Edit, 221, ""},
    {ControlKind::StaticText, 1016, "UNITS"},
    {ControlKind::Edit, 231, ""},
    {ControlKind::StaticText, 1016, "UNITS"},
    {ControlKind::Edit, 1322, ""},
    {ControlKind::StaticText, 1016, "UNITS"},
    {ControlKind::Edit, 1327, ""},
    {ControlKind::Edit, 1354, ""},
    {ControlKind::Edit, 1163, ""},
    {ControlKind::StaticText, 1016, "UNITS"},
    {ControlKind::Edit, 1164, ""},
    {ControlKind::CheckBox, 1165, "Inaccurate integration"},
    {ControlKind::CheckBox, 1166, "Initial body overlap"},
    {ControlKind::CheckBox, 1341, "Redundant constraints"},
    {ControlKind::CheckBox, 1168, "Inconsistent constraints"},
    {ControlKind::PushButton, 1, "OK"},
    {ControlKind::PushButton, 2, "Cancel"},
    {ControlKind::PushButton, 1353, "Default"},
    {ControlKind::RadioButton, 1152, "Euler (approximate, fast)"},
    {ControlKind::RadioButton, 1153, "Kutta-Merson (accurate)"},
    {ControlKind::RadioButton, 1154, "Fixed"},
    {ControlKind::RadioButton, 1155, "Variable"},
    {ControlKind::StaticText, ui::kIdNone, "Overlap Factor:"},
    {ControlKind::StaticText, ui::kIdNone, "Assembly Error:"},
    {ControlKind::StaticText, ui::kIdNone, "Significant Digits:"},
    {ControlKind::GroupBox, ui::kIdNone, "Animation Step"},
    {ControlKind::GroupBox, ui::kIdNone, "Configuration Error"},
    {ControlKind::GroupBox, ui::kIdNone, "Integrator"},
    {ControlKind::GroupBox, ui::kIdNone, "Integration Step"},
    {ControlKind::StaticText, ui::kIdNone, "Integration Step:"},
    {ControlKind::StaticText, ui::kIdNone, "Steps per Frame:"},
    {ControlKind::GroupBox, ui::kIdNone, "Warnings"},
    {ControlKind::StaticText, ui::kIdNone, "Position:"},
    {ControlKind::StaticText, ui::kIdNone, "Orientation:"},
};

TEST_F(RunDialogsTest, AccuracyShowsTheSettingsWithTheirUnitsAndTheirRules) {
    // Gives the check after OK something to erase.
    MakeFrames(5, 5);
    driver.AddScript(CAccuracyHandler::kDialogTemplate, [&](ui::Dialog& dialog) {
        ui::DialogModel& m = dialog.GetModel();
        EXPECT_EQ(m.GetTemplate().caption, "Simulation Accuracy");
        ExpectControls(m, kAccuracyControls);
        // The document's units (SI with degrees) after each value.
        EXPECT_EQ(m.NextSibling(201)->GetText(), "s");
        EXPECT_EQ(m.NextSibling(211)->GetText(), "/s");  // a reciprocal composed from s
        EXPECT_EQ(m.NextSibling(221)->GetText(), "m");
        EXPECT_EQ(m.NextSibling(231)->GetText(), "deg");
        EXPECT_EQ(m.NextSibling(1322)->GetText(), "s");
        EXPECT_EQ(m.NextSibling(1163)->GetText(), "m");
        EXPECT_EQ(m.Get(201).GetText(), "0.02");
        // The reciprocal of the animation step above: 1 / 0.02 = 50.
        EXPECT_EQ(m.Get(211).GetText(), "50");
        EXPECT_EQ(m.Get(231).GetText(), "1");
        EXPECT_EQ(m.Get(1327).GetText(), "2");
        EXPECT_EQ(m.Get(1153).GetCheck(), 1);
        EXPECT_EQ(m.Get(1155).GetCheck(), 1);

        // Euler takes fixed steps only.
        m.UserClick(1152);
        EXPECT_EQ(m.Get(1154).GetCheck(), 1);
        EXPECT_FALSE(m.Get(1155).IsEnabled());
        m.UserClick(1153);
        EXPECT_TRUE(m.Get(1155).IsEnabled());

        // The integration step is the animation step over the steps.
        m.UserSetText(1322, "0.005");
        // Two steps of 0.005 s make a frame time of 0.01 s. The settings have it while the dialog
        // is still open, so changes are applied at once and not held back until OK.
        m.UserFocus(1327);
        runLoop.loop.PumpUntilIdle();  // the field is committed once it is left
        EXPECT_EQ(m.Get(201).GetText(), "0.01");
        EXPECT_EQ(settings->GetFrameTime(), 0.01);

        // Default is offered only off the defaults.
        m.UserClick(1153);
        EXPECT_TRUE(m.Get(1353).IsEnabled());
        // Default takes back the frame time of 0.01 along with the rest, so the overlap factor
        // typed next is the only difference left when Enter closes the dialog.
        m.UserClick(1353);
        EXPECT_FALSE(m.Get(1353).IsEnabled());
        m.UserSetText(1354, "0.02");
        m.UserFocus(1164);
        runLoop.loop.PumpUntilIdle();
        EXPECT_TRUE(m.Get(1353).IsEnabled());
        m.UserPressEnter();
    });
    Command(CAccuracyHandler::kCommand);
    EXPECT_EQ(driver.runs, (std::vector<uint32_t>{169}));
    EXPECT_EQ(settings->GetOverlapFactor(), 0.02);
    EXPECT_EQ(history->GetLastFrame(), -1);

    // One edit, which Undo takes back; that erases the history again.
    ASSERT_NE(Actions(), nullptr);
    // Several settings changed while the dialog was open, yet OK leaves a single edit.
    EXPECT_EQ(Actions()->GetCount(), 1);
    ASSERT_TRUE(Actions()->CanUndo());
    EXPECT_EQ(Actions()->GetUndoCommandId(), CAccuracyHandler::kCommand);
    // OK has emptied the history, so new frames are needed to see Undo erase them.
    MakeFrames(5, 5);
    Actions()->Undo();
    EXPECT_TRUE(settings->IsAtDefaults());
    EXPECT_EQ(history->GetLastFrame(), -1);
    EXPECT_TRUE(Enabled(CAccuracyHandler::kCommand));
}

TEST_F(RunDialogsTest, AccuracyRefusesStepsPerFrameThatAreNoNumberAndShowsThemAgain) {
    driver.AddScript(CAccuracyHandler::kDialogTemplate, [&](ui::Dialog& dialog) {
        ui::DialogModel& m = dialog.GetModel();
        // Plain letters, a digit followed by the letter O, which a parser stopping at the first
        // bad character would read as 1, and a number too large for 32 bits. All three are refused
        // alike.
        for (const char* text : {"abc", "1O", "99999999999"}) {
            m.UserSetText(1327, text);
            // The answer is set up before Tab, because leaving the field is what raises the
            // question.
            Reply(MessageReply::Yes);
            m.UserKey(1327, {ui::KeyPress::kTab});
            runLoop.loop.PumpUntilIdle();
            ASSERT_FALSE(sink.messages.empty()) << text;
            EXPECT_EQ(sink.messages.back().text,
                      "The value you have entered is not a number.  Substitute previous value?");
            // Yes puts back the 2 and lets the focus move on to the next field.
            EXPECT_EQ(m.Get(1327).GetText(), "2") << text;
            EXPECT_EQ(m.GetFocus(), 1354) << text;
        }
        EXPECT_EQ(settings->GetStepsPerFrame(), TEngineSettings::kDefaultStepsPerFrame);
        m.UserCancel();
    });
    Command(CAccuracyHandler::kCommand);
    // One question for each text; Cancel does not raise another.
    EXPECT_EQ(sink.messages.size(), 3u);
    EXPECT_TRUE(settings->IsAtDefaults());
}

TEST_F(RunDialogsTest, AccuracyCancelledLeavesNoEdit) {
    driver.AddScript(CAccuracyHandler::kDialogTemplate, [](ui::Dialog& dialog) { dialog.GetModel().UserCancel(); });
    Command(CAccuracyHandler::kCommand);
    EXPECT_EQ(driver.runs.size(), 1u);
    // Without an edit there may be no action manager at all, so null passes too.
    EXPECT_TRUE(Actions() == nullptr || !Actions()->CanUndo());
    EXPECT_TRUE(settings->IsAtDefaults());
}

TEST_F(RunDialogsTest, AccuracyLeavesTheComputedFramesAloneUnlessOkKeepsAChange) {
    const struct {
        const char* how;
        const char* overlap;  // typed into the overlap factor, or nothing
        int button;
    } cases[] = {{"cancelled", nullptr, ui::kIdCancel},
                 {"cancelled after a change", "0.5", ui::kIdCancel},
                 {"OK without a change", nullptr, ui::kIdOk},
                 {"OK after a change typed back", "0.01", ui::kIdOk}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // Each round starts with fresh frames and stands at frame 5 of 8, so that both a lost
        // history and a mere rewind would show.
        MakeFrames(8, 5);
        driver.AddScript(CAccuracyHandler::kDialogTemplate, [&](ui::Dialog& dialog) {
            ui::DialogModel& m = dialog.GetModel();
            if (c.overlap) {
                m.UserSetText(1354, c.overlap);
                m.UserFocus(1164);
                runLoop.loop.PumpUntilIdle();
                // The typed value reaches the settings before the dialog closes. In the second
                // case 0.5 is in force until Cancel puts 0.01 back, and the frames have to survive
                // that; erasing them as soon as a setting changes would fail here.
                EXPECT_EQ(settings->GetOverlapFactor(), std::stod(c.overlap));
            }
            m.UserClick(c.button);
        });
        Command(CAccuracyHandler::kCommand);
        // The settings end where they began in all four cases, including OK on 0.01, which is the
        // value they started with. What decides is the value on closing, not that something was
        // typed.
        EXPECT_TRUE(settings->IsAtDefaults());
        EXPECT_EQ(history->GetCurrentFrame(), 5);
        EXPECT_EQ(history->GetLastFrame(), 8);
    }

    // A change kept by OK is one the engine must compute with: the frames go.
    driver.AddScript(CAccuracyHandler::kDialogTemplate, [&](ui::Dialog& dialog) {
        ui::DialogModel& m = dialog.GetModel();
        m.UserSetText(1327, "4");
        // Leaving the field commits the 4 before OK is clicked.
        m.UserFocus(1164);
        runLoop.loop.PumpUntilIdle();
        m.UserClick(ui::kIdOk);
    });
    Command(CAccuracyHandler::kCommand);
    EXPECT_EQ(settings->GetStepsPerFrame(), 4);
    EXPECT_EQ(history->GetLastFrame(), -1);
    // Frames computed with the new settings go with its Undo, and with Redo.
    MakeFrames(8, 5);
    Actions()->Undo();
    EXPECT_TRUE(settings->IsAtDefaults());
    EXPECT_EQ(history->GetLastFrame(), -1);
    // Undo has emptied the history, so Redo needs frames of its own to erase.
    MakeFrames(8, 5);
    Actions()->Redo();
    EXPECT_EQ(settings->GetStepsPerFrame(), 4);
    EXPECT_EQ(history->GetLastFrame(), -1);
}

TEST_F(RunDialogsTest, PauseControlEditsTheRunControlAsAnEditThatCannotBeUndone) {
    driver.AddScript(CPauseControlHandler::kDialogTemplate, [&](ui::Dialog& dialog) {
        ui::DialogModel& m = dialog.GetModel();
        EXPECT_EQ(m.GetTemplate().caption, "Pause Control");
        ExpectControls(m, {{ControlKind::CheckBox, 1419,
                            "Perform an action when the following formula is greater than 0:"},
                           {ControlKind::Edit, 1418, ""},
                           {ControlKind::RadioButton, 1421, "Pause / Stop"},
                           {ControlKind::RadioButton, 1422, "Reset"},
                           {ControlKind::RadioButton, 1423, "Loop"},
                           {ControlKind::GroupBox, ui::kIdNone, "Action"},
                           {ControlKind::PushButton, 1, "OK"},
                           {ControlKind::PushButton, 2, "Cancel"}});
        // With action 0 the box is clear, and the condition is shown but cannot be edited until
        // the box is ticked.
        EXPECT_EQ(m.Get(1419).GetCheck(), 0);
        EXPECT_EQ(m.Get(1418).GetText(), "frame()>=10");
        EXPECT_FALSE(m.Get(1418).IsEnabled());
        EXPECT_FALSE(m.Get(1421).IsEnabled());

        // Ticking the box chooses Loop until another action is chosen.
        m.UserClick(1419);
        EXPECT_EQ(m.Get(1423).GetCheck(), 1);
        EXPECT_TRUE(m.Get(1421).IsEnabled());
        EXPECT_TRUE(m.Get(1418).IsEnabled());
        // The choices exclude one another, and moving from Loop to Pause / Stop leaves the check
        // box ticked, because an action is still chosen.
        m.UserClick(1421);
        EXPECT_EQ(m.Get(1423).GetCheck(), 0);
        EXPECT_EQ(m.Get(1419).GetCheck(), 1);
        // OK follows without the field being left first, so closing the dialog has to take the
        // typed condition along.
        m.UserSetText(1418, "time>=1.5");
        m.UserClick(1);
    });
    MakeFrames(3, 3);
    EXPECT_TRUE(Enabled(CPauseControlHandler::kCommand));
    Command(CPauseControlHandler::kCommand);
    EXPECT_EQ(driver.runs, (std::vector<uint32_t>{179}));
    EXPECT_EQ(runControl->GetAction(), TRunControl::kStop);
    EXPECT_EQ(runControl->GetCondition().GetText(), "time>=1.5");
    // Both an action switched on and a new condition call for erasing the frames.
    EXPECT_EQ(history->GetLastFrame(), -1);
    // The document counts as modified although there is nothing to undo, so unsaved changes cannot
    // be judged by the undo list.
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(Actions() == nullptr || !Actions()->CanUndo());
}

}  // namespace

}  // namespace
}  // namespace run_dialogs_test_cpp
