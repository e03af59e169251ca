// The Grid menu's Grid Settings and Snap to Grid, the View menu's Vector
// Display and the World menu's Ground Plane: the two dialogs on the headless
// control model (their controls, lengths in display units, edits enabled as
// their check boxes say at once, Reset, Cancel leaving the space manager as
// it was, OK as one undo step, the Color... buttons of each row setting that
// row's colour), snap toggling that leaves no step and no modified document,
// the snap commands of the space manager's command source, the ground's
// toggle that cannot be undone and the coords it leaves on the background,
// and vector settings that leave a computed run where it is.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ColorRGB.h"
#include "core/CoordinateFrame.h"
#include "core/EditRecorder.h"
#include "core/EngineApi.h"
#include "core/UnitSystemItem.h"
#include "core/linked/LinkedEngine.h"
#include "document/CUndoRedoHandler.h"
#include "document/TActionMgr.h"
#include "document/TEditAction.h"
#include "document/run/KHistory.h"
#include "document/run/TEngineSettings.h"
#include "interaction/CGridSnapHandler.h"
#include "interaction/CGroundPlaneHandler.h"
#include "interaction/TSpaceMgr.h"
#include "model/BodyFrameRecord.h"
#include "model/TBoxBody.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TFloorMgr.h"
#include "model/TGravity.h"
#include "model/TSphereBody.h"
#include "model/TWorld.h"
#include "platform/CommandTarget.h"
#include "platform/DialogDriver.h"
#include "platform/DialogModel.h"
#include "platform/FilePicker.h"
#include "platform/Guard.h"
#include "support/tool_harness.h"

namespace space_commands_test_cpp {
namespace {

using tool_test::ToolFixture;
using ui::ControlKind;

constexpr uint32_t kGridSettings = CGridSnapHandler::kGridSettingsCommand;
constexpr uint32_t kSnap = CGridSnapHandler::kSnapCommand;
constexpr uint32_t kVectorDisplay = CGridSnapHandler::kVectorDisplayCommand;
constexpr uint32_t kGroundPlane = CGroundPlaneHandler::kCommand;

// Grid Settings.
constexpr int kWorldSize = 1265, kSnapOn = 1014, kSpacing = 1013, kAutoSymbol = 1186, kSymbolSize = 1187;
// kAutoClip and kAutoSymbol serve twice: as control ids in the dialog and, passed through FourCC,
// as attribute codes of the space manager in the Reset test.
constexpr int kAutoClip = 1185, kFront = 1183, kBack = 1184, kReset = 1371;

// A control's kind and id. Lists of these are compared position by position, so they also pin the
// order of the controls in the dialog.
struct Expected {
    ControlKind kind;
    int id;
};

void ExpectControls(ui::DialogModel& model, const std::vector<Expected>& expected) {
    // Labels and frames (id -1) aside.
    std::vector<Expected> actual;
    for (const auto& control : model.GetControls())
        if (control->GetId() != ui::kIdNone) actual.push_back({control->GetKind(), control->GetId()});
    // Stops before the loop when the counts differ, since the loop indexes `actual` by the length
    // of `expected`. It leaves this helper alone; the calling script goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].kind, expected[i].kind) << i;
        EXPECT_EQ(actual[i].id, expected[i].id) << i;
    }
}

// The id of the first control of the kind after the label with the text.
int ControlOfRow(ui::DialogModel& model, const std::string& label, ControlKind kind) {
    // Once the label is met the flag stays set, so a row that lacks the wanted kind would yield a
    // control of a later row. The label itself is never returned, because the test for it comes
    // first; asking for StaticText therefore gives the unit label behind it. Without the label the
    // result is kIdNone.
    bool inRow = false;
    for (const auto& control : model.GetControls()) {
        if (control->GetKind() == ControlKind::StaticText && control->GetText() == label) inRow = true;
        else if (inRow && control->GetKind() == kind) return control->GetId();
    }
    return ui::kIdNone;
}

// Types into an edit field and leaves it, as a user does.
void TypeInto(ui::DialogModel& m, ui::HeadlessLoop& loop, int id, const std::string& text) {
    m.UserSetText(id, text);
    // Tab moves the focus off the field, and pumping lets the work this queues finish. Callers
    // read the space manager straight afterwards and depend on both steps.
    m.UserKey(id, {ui::KeyPress::kTab});
    loop.PumpUntilIdle();
}

// The real engine: edit fields read numbers through its formula parser. A
// base of its own, so the table outlives the document that uses it.
struct LinkedEngineInUse {
    EngineApi linked = LinkedEngineApi();
};

// Drives the menu commands through the document and plays the user's part in the dialogs with
// scripts. LinkedEngineInUse is listed first because bases are built in the order listed and
// destroyed in reverse, which is what keeps the engine table alive until ToolFixture has gone.
class SpaceCommandsTest : private LinkedEngineInUse, public ToolFixture {
protected:
    SpaceCommandsTest() {
        // Runs after the ToolFixture base is complete, so a document made by that base was created
        // with whatever engine was current before. SettingsRunTest makes a new document for this
        // reason.
        EngineApi::SetCurrent(&linked);
        // Each lookup gives null when the tag is absent or the object has another type, which is
        // why some tests assert the pointer before using it.
        space = dynamic_cast<TSpaceMgr*>(World().FindObjectByTag(FourCC("SMgr")));
        floor = dynamic_cast<TFloorMgr*>(World().FindObjectByTag(FourCC("tile")));
        units = dynamic_cast<UnitSystemItem*>(World().FindObjectByTag(FourCC("unit")));
        previousPicker = ui::SetColorPicker(&picker);
    }
    // The destructor body runs before the members are destroyed, so the global picker no longer
    // points at `picker` when that goes away.
    ~SpaceCommandsTest() override { ui::SetColorPicker(previousPicker); }

    // Asks the document for the command's menu state, the same route a menu takes before it is
    // shown. A command that nobody handles fails the expectation, and the default state is
    // returned.
    ui::CmdUI State(uint32_t id) {
        ui::CmdUI state(id);
        EXPECT_TRUE(document->OnCmdMsg(id, ui::kUpdateCode, &state)) << id;
        return state;
    }
    // Runs a command as if chosen from the menu. For a dialog command the script has to be added
    // to the driver beforehand, because the dialog opens and closes inside this call; the tests
    // check the results as soon as it returns.
    void Choose(uint32_t id) {
        ui::CallGuarded([&] { EXPECT_TRUE(document->OnCmdMsg(id, ui::kCommandCode, nullptr)) << id; });
    }
    // The "?" stands in when the handler sets no text, so a comparison fails with a readable value
    // instead of reading an empty optional.
    std::string UndoText() { return State(CUndoRedoHandler::kUndoCommand).text.value_or("?"); }
    // No action manager counts as nothing to undo, and likewise as zero steps in StepCount.
    bool CanUndo() { return Actions() && Actions()->CanUndo(); }
    long StepCount() { return Actions() ? Actions()->GetCount() : 0; }
    // The space manager's block out of the world's blocks, looked up by object id. Comparing two
    // of these covers all the state the block holds, without naming each attribute.
    tool_test::Bytes SpaceBlock() { return WorldBlocks()[space->GetId()]; }

    // A complaint from the driver becomes a test failure that carries its reason.
    ui::DialogDriver driver{[](const std::string& why) { ADD_FAILURE() << why; }};
    ui::ScriptedColorPicker picker;
    ui::ColorPicker* previousPicker = nullptr;
    TSpaceMgr* space = nullptr;
    TFloorMgr* floor = nullptr;
    UnitSystemItem* units = nullptr;
};

// --- Snap

TEST_F(SpaceCommandsTest, SnapToGridTogglesAtOnceWithoutAStepOrAModifiedDocument) {
    ASSERT_NE(space, nullptr);
    ASSERT_TRUE(space->IsSnapOn());
    EXPECT_TRUE(State(kSnap).IsEnabled());
    EXPECT_EQ(State(kSnap).check, 1);
    // Compared with the count after two toggles, so the test does not depend on how many steps a
    // new document starts with.
    const long steps = StepCount();

    Choose(kSnap);
    EXPECT_FALSE(space->IsSnapOn());
    EXPECT_EQ(State(kSnap).check, 0);
    Choose(kSnap);
    EXPECT_TRUE(space->IsSnapOn());
    EXPECT_EQ(State(kSnap).check, 1);
    EXPECT_EQ(StepCount(), steps);
    EXPECT_FALSE(document->IsModified());
}

// Commits the actions made by the space manager's own command source, bypassing the menu handler.
// Both kinds must stay out of the undo list and leave the document unmodified.
TEST_F(SpaceCommandsTest, TheCommandSourceTogglesSnapOnlyForItsToggleAndNeverModifies) {
    ui::CallGuarded([&] { CommitAction(space->CreateCommandAction(TSpaceMgr::kToggleSnapCommand)); });
    EXPECT_FALSE(space->IsSnapOn());
    // Sent while snap is off, so a command that switched snap on, or toggled it, would show in the
    // next line.
    ui::CallGuarded([&] { CommitAction(space->CreateCommandAction(TSpaceMgr::kKeepSnapCommand)); });
    EXPECT_FALSE(space->IsSnapOn());
    ui::CallGuarded([&] { CommitAction(space->CreateCommandAction(TSpaceMgr::kToggleSnapCommand)); });
    EXPECT_TRUE(space->IsSnapOn());
    EXPECT_FALSE(document->IsModified());
    EXPECT_FALSE(CanUndo());
    // The menu's command id is not one the space manager's source knows, and it answers an unknown
    // id with null instead of an empty action.
    EXPECT_EQ(space->CreateCommandAction(kSnap), nullptr);
}

// --- Grid Settings

TEST_F(SpaceCommandsTest, GridSettingsShowsLengthsInDisplayUnitsBesideTheirUnitLabels) {
    // Centimetres make display and stored values differ by a factor of 100, so a missing
    // conversion cannot pass unnoticed.
    units->ApplyPreset(2);  // CGS
    EXPECT_TRUE(State(kGridSettings).IsEnabled());
    driver.AddScript(CGridSnapHandler::kGridSettingsDialog, [&](ui::Dialog& dialog) {
        ui::DialogModel& m = dialog.GetModel();
        EXPECT_EQ(m.GetTemplate().caption, "Grid Settings");
        ExpectControls(m, {{ControlKind::Edit, kWorldSize},
                           {ControlKind::StaticText, 1299},
                           {ControlKind::CheckBox, kSnapOn},
                           {ControlKind::Edit, kSpacing},
                           {ControlKind::StaticText, 1016},
                           {ControlKind::CheckBox, kAutoSymbol},
                           {ControlKind::Edit, kSymbolSize},
                           {ControlKind::StaticText, 1267},
                           {ControlKind::CheckBox, kAutoClip},
                           {ControlKind::Edit, kFront},
                           {ControlKind::StaticText, 1266},
                           {ControlKind::Edit, kBack},
                           {ControlKind::StaticText, 1263},
                           {ControlKind::PushButton, ui::kIdOk},
                           {ControlKind::PushButton, ui::kIdCancel},
                           {ControlKind::PushButton, kReset}});
        // A new document: 1 m of world with a 0.02 m step.
        EXPECT_EQ(m.Get(kWorldSize).GetText(), "100");
        // 0.02 m shown in centimetres.
        EXPECT_EQ(m.Get(kSpacing).GetText(), "2");
        for (int label : {1299, 1016, 1267, 1266, 1263}) EXPECT_EQ(m.Get(label).GetText(), "cm") << label;
        // Typed in centimetres, stored in metres.
        TypeInto(m, loop, kWorldSize, "300");
        // Checked while the dialog is still open: the edit reaches the space manager before OK is
        // clicked.
        EXPECT_DOUBLE_EQ(space->GetWorldSize(), 3.0);
        m.UserClick(ui::kIdOk);
    });
    Choose(kGridSettings);
    // The list of template ids the driver has run: the dialog came up exactly once.
    EXPECT_EQ(driver.runs, (std::vector<uint32_t>{142}));
    EXPECT_DOUBLE_EQ(space->GetWorldSize(), 3.0);
}

TEST_F(SpaceCommandsTest, GridSettingsEditsFollowTheirCheckBoxesAtOnce) {
    driver.AddScript(CGridSnapHandler::kGridSettingsDialog, [&](ui::Dialog& dialog) {
        ui::DialogModel& m = dialog.GetModel();
        // The spacing field is enabled while its box is ticked. The clipping and symbol size
        // fields work the other way round: a ticked box means automatic, so the typed value is
        // disabled.
        EXPECT_EQ(m.Get(kSnapOn).GetCheck(), 1);
        EXPECT_TRUE(m.Get(kSpacing).IsEnabled());
        EXPECT_EQ(m.Get(kAutoClip).GetCheck(), 1);
        EXPECT_FALSE(m.Get(kFront).IsEnabled());
        EXPECT_FALSE(m.Get(kBack).IsEnabled());
        EXPECT_EQ(m.Get(kAutoSymbol).GetCheck(), 1);
        EXPECT_FALSE(m.Get(kSymbolSize).IsEnabled());

        // Each click is checked without pumping the loop, so the enabling has to happen within the
        // click itself.
        m.UserClick(kSnapOn);
        EXPECT_FALSE(space->IsSnapOn());
        EXPECT_FALSE(m.Get(kSpacing).IsEnabled());
        m.UserClick(kAutoClip);
        EXPECT_TRUE(m.Get(kFront).IsEnabled());
        EXPECT_TRUE(m.Get(kBack).IsEnabled());
        m.UserClick(kAutoSymbol);
        EXPECT_TRUE(m.Get(kSymbolSize).IsEnabled());
        // Ticking the boxes again takes the fields back to their first states, so the link works
        // in both directions.
        m.UserClick(kSnapOn);
        EXPECT_TRUE(m.Get(kSpacing).IsEnabled());
        m.UserClick(kAutoClip);
        EXPECT_FALSE(m.Get(kFront).IsEnabled());
        EXPECT_FALSE(m.Get(kBack).IsEnabled());
        m.UserCancel();
    });
    Choose(kGridSettings);
}

TEST_F(SpaceCommandsTest, ResetTicksBothAutomaticBoxesAndFitsTheGridToTheModel) {
    // A ball of radius 2 at the origin: a model 4 m across.
    auto* ball = new TSphereBody();
    // The ball gets its id before it joins the world, the same order as for the other objects
    // these tests create.
    ball->SetId(World().NewObjectId());
    ball->SetRadius(2.0);
    World().AddChild(ball);
    // Both flags are cleared first; they are on in a new document, and Reset would otherwise have
    // nothing to tick.
    space->SetBoolAttr(FourCC(static_cast<uint32_t>(kAutoClip)), false);
    space->SetBoolAttr(FourCC(static_cast<uint32_t>(kAutoSymbol)), false);

    driver.AddScript(CGridSnapHandler::kGridSettingsDialog, [&](ui::Dialog& dialog) {
        ui::DialogModel& m = dialog.GetModel();
        EXPECT_EQ(m.Get(kAutoClip).GetCheck(), 0);
        EXPECT_EQ(m.Get(kAutoSymbol).GetCheck(), 0);
        // Adding the ball has not resized the grid, so the change to 4 further down comes from
        // Reset.
        EXPECT_EQ(m.Get(kWorldSize).GetText(), "1");
        m.UserClick(kReset);
        EXPECT_EQ(m.Get(kAutoClip).GetCheck(), 1);
        EXPECT_EQ(m.Get(kAutoSymbol).GetCheck(), 1);
        EXPECT_FALSE(m.Get(kFront).IsEnabled());
        EXPECT_FALSE(m.Get(kSymbolSize).IsEnabled());
        // Twice the radius of 2, in the default display units.
        EXPECT_EQ(m.Get(kWorldSize).GetText(), "4");
        m.UserClick(ui::kIdOk);
    });
    Choose(kGridSettings);
    // Reset's values have to survive OK as well as show in the dialog.
    EXPECT_DOUBLE_EQ(space->GetWorldSize(), 4.0);
    EXPECT_TRUE(space->IsAutoClipping());
    EXPECT_TRUE(space->IsAutoSymbolSize());
}

TEST_F(SpaceCommandsTest, GridSettingsCancelLeavesTheSpaceManagerAsItWas) {
    // Taken before the dialog opens, as the state that Cancel has to bring back byte for byte.
    const tool_test::Bytes before = SpaceBlock();
    driver.AddScript(CGridSnapHandler::kGridSettingsDialog, [&](ui::Dialog& dialog) {
        ui::DialogModel& m = dialog.GetModel();
        TypeInto(m, loop, kWorldSize, "5");
        m.UserClick(kSnapOn);
        // Shows that the edits did reach the space manager while the dialog was open. Without this
        // the comparison after Cancel would also hold for a dialog that never applied anything.
        ASSERT_DOUBLE_EQ(space->GetWorldSize(), 5.0);
        ASSERT_FALSE(space->IsSnapOn());
        m.UserCancel();
    });
    Choose(kGridSettings);
    EXPECT_EQ(SpaceBlock(), before);
    EXPECT_TRUE(space->IsSnapOn());
    // A cancelled dialog leaves no trace: no step, and no modified mark from the edits made in
    // between.
    EXPECT_FALSE(CanUndo());
    EXPECT_FALSE(document->IsModified());
}

TEST_F(SpaceCommandsTest, GridSettingsOkIsOneStepThatUndoTakesBack) {
    const tool_test::Bytes before = SpaceBlock();
    driver.AddScript(CGridSnapHandler::kGridSettingsDialog, [&](ui::Dialog& dialog) {
        ui::DialogModel& m = dialog.GetModel();
        TypeInto(m, loop, kWorldSize, "5");
        m.UserClick(kSnapOn);
        m.UserClick(ui::kIdOk);
    });
    Choose(kGridSettings);
    EXPECT_DOUBLE_EQ(space->GetWorldSize(), 5.0);
    EXPECT_FALSE(space->IsSnapOn());
    EXPECT_TRUE(document->IsModified());
    // A typed size and a clicked box are two edits, yet they are gathered into a single step when
    // OK is clicked.
    EXPECT_EQ(StepCount(), 1);
    EXPECT_EQ(UndoText(), "Undo Grid Settings\tCtrl+Z");
    Choose(CUndoRedoHandler::kUndoCommand);
    // One undo takes back both edits, compared over the whole block and not just the two values.
    EXPECT_EQ(SpaceBlock(), before);
}

// --- Vector Settings

const std::vector<std::string> kRows = {"Velocity",      "Acceleration",      "Force",
                                        "Rot. Velocity", "Rot. Acceleration", "Torque"};

TEST_F(SpaceCommandsTest, VectorSettingsHasALengthAndAColorButtonInEachRow) {
    EXPECT_TRUE(State(kVectorDisplay).IsEnabled());
    driver.AddScript(TVectorSettingsAction::kDialogTemplate, [&](ui::Dialog& dialog) {
        ui::DialogModel& m = dialog.GetModel();
        EXPECT_EQ(m.GetTemplate().caption, "Vector Settings");
        // This array and the two below run in the order of kRows, so index 0 is Velocity and index
        // 5 is Torque.
        const int lengths[] = {1415, 1409, 1407, 1410, 1406, 1408};
        const int unitLabels[] = {1299, 1016, 1065, 1079, 1302, 1266};
        // Each row's button is the colour of the row's quantity.
        const int buttons[] = {1397, 1393, 1411, 1398, 1413, 1395};
        for (size_t row = 0; row < kRows.size(); ++row) {
            EXPECT_EQ(ControlOfRow(m, kRows[row], ControlKind::Edit), lengths[row]) << kRows[row];
            // The first static text after the row's label is its unit label; see ControlOfRow.
            EXPECT_EQ(ControlOfRow(m, kRows[row], ControlKind::StaticText), unitLabels[row]) << kRows[row];
            EXPECT_EQ(ControlOfRow(m, kRows[row], ControlKind::PushButton), buttons[row]) << kRows[row];
            EXPECT_EQ(m.Get(buttons[row]).GetText(), "Color...");
            EXPECT_TRUE(m.Get(buttons[row]).IsEnabled()) << kRows[row];
        }
        m.UserCancel();
    });
    Choose(kVectorDisplay);
    // The template id of the vector dialog, run once.
    EXPECT_EQ(driver.runs, (std::vector<uint32_t>{1323}));
}

TEST_F(SpaceCommandsTest, TheSixScalesRoundTripThroughTheDialog) {
    units->ApplyPreset(1);  // SI with radians: every scale shows as stored
    // Six different values, so two scales swapped between rows would be caught. All are exact in
    // binary and survive the trip through text unchanged.
    const char* const typed[] = {"0.25", "0.5", "0.75", "1.5", "2.5", "3.5"};
    driver.AddScript(TVectorSettingsAction::kDialogTemplate, [&](ui::Dialog& dialog) {
        ui::DialogModel& m = dialog.GetModel();
        for (size_t row = 0; row < kRows.size(); ++row)
            TypeInto(m, loop, ControlOfRow(m, kRows[row], ControlKind::Edit), typed[row]);
        m.UserClick(ui::kIdOk);
    });
    Choose(kVectorDisplay);
    // One index serves both the enum and the typed list, so TSpaceMgr::Vector has to keep the
    // order of the dialog's rows.
    for (int v = 0; v < TSpaceMgr::kVectorCount; ++v)
        EXPECT_DOUBLE_EQ(space->GetVectorScale(static_cast<TSpaceMgr::Vector>(v)), std::stod(typed[v])) << v;
    // A second dialog reads the stored scales afresh, which covers the way from value to text
    // after the way from text to value.
    driver.AddScript(TVectorSettingsAction::kDialogTemplate, [&](ui::Dialog& dialog) {
        ui::DialogModel& m = dialog.GetModel();
        for (size_t row = 0; row < kRows.size(); ++row)
            EXPECT_EQ(m.Get(ControlOfRow(m, kRows[row], ControlKind::Edit)).GetText(), typed[row]) << kRows[row];
        m.UserCancel();
    });
    Choose(kVectorDisplay);
}

TEST_F(SpaceCommandsTest, EachRowsColorButtonSetsThatRowsColorAndOkIsOneStep) {
    // Held in row order, which is also the order of TSpaceMgr::Vector; the loop at the end
    // compares by that index after the undo.
    const ColorRGB before[] = {space->GetVelocityColor(),    space->GetAccelerationColor(),
                               space->GetForceColor(),       space->GetRotVelocityColor(),
                               space->GetRotAccelerationColor(), space->GetTorqueColor()};
    // 0x00BBGGRR words: a different colour for each row.
    const uint32_t answers[] = {0x00000080, 0x00008000, 0x00800000, 0x00008080, 0x00800080, 0x00808000};
    driver.AddScript(TVectorSettingsAction::kDialogTemplate, [&](ui::Dialog& dialog) {
        ui::DialogModel& m = dialog.GetModel();
        for (size_t row = 0; row < kRows.size(); ++row) {
            // The answer has to be queued before the click, because the chooser asks for it while
            // the click is being handled.
            picker.Answer(answers[row]);
            m.UserClick(ControlOfRow(m, kRows[row], ControlKind::PushButton));
        }
        // A cancelled chooser changes nothing.
        picker.Answer(std::nullopt);
        // Torque already has its new colour, 0x00808000, and must keep it although the chooser was
        // opened once more.
        m.UserClick(ControlOfRow(m, "Torque", ControlKind::PushButton));
        m.UserClick(ui::kIdOk);
    });
    // Clears the flag so that the modified mark found later can be put down to this dialog.
    document->SetModifiedFlag(false);
    Choose(kVectorDisplay);
    // Six answered requests and the cancelled one.
    ASSERT_EQ(picker.requests.size(), 7u);
    // The chooser opens at the row's colour: red for velocity.
    EXPECT_EQ(picker.requests[0].initial, 0x000000FFu);
    EXPECT_EQ(space->GetVelocityColor(), ColorRGB(answers[0]));
    EXPECT_EQ(space->GetAccelerationColor(), ColorRGB(answers[1]));
    EXPECT_EQ(space->GetForceColor(), ColorRGB(answers[2]));
    EXPECT_EQ(space->GetRotVelocityColor(), ColorRGB(answers[3]));
    EXPECT_EQ(space->GetRotAccelerationColor(), ColorRGB(answers[4]));
    EXPECT_EQ(space->GetTorqueColor(), ColorRGB(answers[5]));
    EXPECT_TRUE(document->IsModified());
    // All the colour changes of one visit to the dialog make a single step.
    EXPECT_EQ(StepCount(), 1);
    EXPECT_EQ(UndoText(), "Undo Vector settings\tCtrl+Z");

    Choose(CUndoRedoHandler::kUndoCommand);
    // The single undo restores all six colours, not just the last one set.
    for (int v = 0; v < TSpaceMgr::kVectorCount; ++v)
        EXPECT_EQ(space->GetVectorColor(static_cast<TSpaceMgr::Vector>(v)), before[v]) << v;
}

// --- Ground Plane

TEST_F(SpaceCommandsTest, GroundPlaneIsCheckedWhileTheGroundExistsAndEachToggleEmptiesTheUndoList) {
    ASSERT_NE(floor, nullptr);
    AddBox(0, 0, 0.5, 1);
    EXPECT_TRUE(State(kGroundPlane).IsEnabled());
    EXPECT_EQ(State(kGroundPlane).check, 0);
    // A step to undo before the ground comes.
    driver.AddScript(CGridSnapHandler::kGridSettingsDialog, [&](ui::Dialog& dialog) {
        TypeInto(dialog.GetModel(), loop, kWorldSize, "5");
        dialog.GetModel().UserClick(ui::kIdOk);
    });
    Choose(kGridSettings);
    ASSERT_TRUE(CanUndo());
    // Cleared so that the flag seen after the toggle comes from the ground and not from the grid
    // step above.
    document->SetModifiedFlag(false);

    Choose(kGroundPlane);
    TBoxBody* ground = floor->GetFloor();
    ASSERT_NE(ground, nullptr);
    EXPECT_EQ(ground->GetName(), "Ground");
    EXPECT_EQ(World().FindObjectByName("Ground"), ground);
    EXPECT_EQ(State(kGroundPlane).check, 1);
    EXPECT_TRUE(document->IsModified());
    // The grid step could be undone a moment ago. The toggle adds no step of its own and also
    // drops the ones before it.
    EXPECT_FALSE(CanUndo());

    // Cleared again, to show that removing the ground marks the document just as adding it does.
    document->SetModifiedFlag(false);
    Choose(kGroundPlane);
    EXPECT_EQ(floor->GetFloor(), nullptr);
    // The ground has to leave the world as well as the floor manager.
    EXPECT_EQ(World().FindObjectByName("Ground"), nullptr);
    EXPECT_EQ(State(kGroundPlane).check, 0);
    EXPECT_TRUE(document->IsModified());
    EXPECT_FALSE(CanUndo());
}

TEST_F(SpaceCommandsTest, ACoordOnTheGroundStaysWhereItWasOnTheBackgroundWhenTheGroundGoes) {
    TBoxBody* box = AddBox(1, 0, 0.5, 1);
    Choose(kGroundPlane);
    TBoxBody* ground = floor->GetFloor();
    ASSERT_NE(ground, nullptr);
    // A revolute between the ground and the box, at the box's lower face.
    TCoord* onGround = AddCoord(1, 0, 0);
    onGround->SetBody(ground, true);
    TCoord* onBox = AddCoord(1, 0, 0);
    onBox->SetBody(box, true);
    auto* joint = new TConstraint(2004);
    joint->SetId(World().NewObjectId());
    World().AddChild(joint);
    // Attachments are numbered from 1 in the order they are added, so the ground's coord is
    // attachment 1 and the box's is 2. The checks below rely on this.
    joint->AddAttachment(onGround);
    joint->AddAttachment(onBox);
    ASSERT_EQ(joint->GetAttachedBody(1), ground);

    Choose(kGroundPlane);
    ASSERT_EQ(floor->GetFloor(), nullptr);
    // The world is searched by pointer before the coord or the joint is read. Had either been
    // deleted along with the ground, reading it would touch freed memory.
    ASSERT_TRUE(World().GetChildren().FindObservable(onGround));
    ASSERT_TRUE(World().GetChildren().FindObservable(joint));
    // A null body is how a coord on the background is represented.
    EXPECT_EQ(onGround->GetBody(), nullptr);
    // The position is read in world coordinates, so the coord must have kept its place when the
    // body it was attached to went away.
    const Vector3 at = onGround->GetWorldFrame().GetOrigin();
    EXPECT_NEAR(at.x, 1.0, 1e-12);
    EXPECT_NEAR(at.y, 0.0, 1e-12);
    EXPECT_NEAR(at.z, 0.0, 1e-12);
    // The joint keeps both attachments, and its first side now reaches the background: a revolute
    // to the ground becomes a revolute to the world.
    ASSERT_EQ(joint->GetAttachmentCount(), 2);
    EXPECT_EQ(joint->GetAttachment(1), onGround);
    EXPECT_EQ(joint->GetAttachment(2), onBox);
    EXPECT_EQ(joint->GetAttachedBody(1), nullptr);
    EXPECT_EQ(joint->GetAttachedBody(2), box);
}

// --- With a run

class SettingsRunTest : public SpaceCommandsTest {
protected:
    // Replaces the fixture's document while the linked engine is current and prepares a run with
    // one ball. `space` is looked up again because the old pointer belonged to the old document.
    // `floor` and `units` are not, so tests on this fixture must stay off them.
    SettingsRunTest() {
        // The frame history takes the engine current when its document is
        // made: a document of its own, without a view.
        view.reset();
        // A plain pointer left over from the view that was just dropped, cleared so it cannot be
        // followed.
        camera = nullptr;
        document = std::make_unique<C3DDoc>();
        space = dynamic_cast<TSpaceMgr*>(World().FindObjectByTag(FourCC("SMgr")));
        history = dynamic_cast<KHistory*>(World().FindObjectByTag(FourCC("Hist")));
        auto* settings = dynamic_cast<TEngineSettings*>(World().FindObjectByTag(FourCC("KEng")));
        EXPECT_NE(settings, nullptr);
        // EXPECT_NE reports a null pointer but carries on, and ASSERT macros cannot be used in a
        // constructor, so the settings are guarded by hand.
        if (settings) {
            EXPECT_TRUE(settings->SetBoolAttr(FourCC(1154u), true));
            EXPECT_TRUE(settings->SetRealAttr(FourCC(201u), 0.01));
            EXPECT_TRUE(settings->SetLongAttr(FourCC(1327u), 10));
        }
        ball = new TSphereBody();
        ball->SetId(World().NewObjectId());
        ball->SetRadius(0.5);
        World().AddChild(ball);
    }

    KHistory* history = nullptr;
    TSphereBody* ball = nullptr;
};

TEST_F(SettingsRunTest, VectorSettingsLeaveTheComputedFramesWhereTheyAre) {
    ASSERT_NE(history, nullptr);
    // The frames have to exist before the dialog opens; without a run there would be nothing for
    // the change to discard.
    ASSERT_TRUE(history->RunTo(30, false));
    ASSERT_EQ(history->GetCurrentFrame(), 30);
    driver.AddScript(TVectorSettingsAction::kDialogTemplate, [&](ui::Dialog& dialog) {
        ui::DialogModel& m = dialog.GetModel();
        // 1415 is the length field of the Velocity row and 1397 its colour button, as listed in
        // the test of the rows above.
        TypeInto(m, loop, 1415, "0.2");
        picker.Answer(0x0000FF00);
        m.UserClick(1397);
        m.UserClick(ui::kIdOk);
    });
    Choose(kVectorDisplay);
    EXPECT_DOUBLE_EQ(space->GetVelocityScale(), 0.2);
    // The word 0x0000FF00 has green as its one full byte, which becomes 1 on the scale from 0 to
    // 1.
    EXPECT_EQ(space->GetVelocityColor(), ColorRGB(0, 1, 0));
    EXPECT_EQ(UndoText(), "Undo Vector settings\tCtrl+Z");
    EXPECT_EQ(history->GetCurrentFrame(), 30);
    // The frame number alone could stay at 30 while the data was thrown away, so the ball's own
    // record is checked too.
    EXPECT_NE(ball->GetFrameRecord(30), nullptr);
}

TEST_F(SettingsRunTest, GridSettingsLeaveTheComputedFramesWhereTheyAre) {
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(history->RunTo(30, false));
    // Covers the ways a dialog can end that might touch the history. The case that commits a
    // change comes last, so its step is the one undone after the loop.
    const struct {
        const char* how;
        bool change;
        bool ok;
    } cases[] = {{"cancelled after a change", true, false}, {"OK without a change", false, true},
                 {"OK after a change", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // Puts each case at the same starting frame, whatever the case before it did.
        history->GoToFrame(30);
        driver.AddScript(CGridSnapHandler::kGridSettingsDialog, [&](ui::Dialog& dialog) {
            ui::DialogModel& m = dialog.GetModel();
            if (c.change) TypeInto(m, loop, kWorldSize, "5");
            m.UserClick(c.ok ? ui::kIdOk : ui::kIdCancel);
        });
        Choose(kGridSettings);
        EXPECT_EQ(history->GetCurrentFrame(), 30);
        // The last frame shows that the end of the run was not cut off, which the current frame
        // would not reveal by itself.
        EXPECT_EQ(history->GetLastFrame(), 30);
        EXPECT_NE(ball->GetFrameRecord(30), nullptr);
    }
    // The change is one step, and taking it back keeps the frames too.
    EXPECT_EQ(UndoText(), "Undo Grid Settings\tCtrl+Z");
    // Undo writes the old world size back, a change to the space manager in its own right, and
    // this too must not discard the run.
    Choose(CUndoRedoHandler::kUndoCommand);
    EXPECT_EQ(history->GetLastFrame(), 30);
    EXPECT_NE(ball->GetFrameRecord(30), nullptr);
}

}  // namespace
}  // namespace space_commands_test_cpp
