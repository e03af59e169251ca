// The World menu's settings commands through their dialogs on the headless
// control model: Gravity (kinds, magnitude, directions, Reset, one undo
// step named "Gravity", Cancel leaving the object as it was, a body falling
// under the gravity chosen) and Numbers & Units (the preset list and its
// preset numbers, unit boxes that follow a preset at once, single units
// stored by their resource index, a preset without an entry shown as
// "Custom", one undo step for preset, units and number format); with a
// run, which of them keep the computed frames.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/CoordinateFrame.h"
#include "core/EngineApi.h"
#include "core/UnitSystemItem.h"
#include "core/linked/LinkedEngine.h"
#include "document/CUndoRedoHandler.h"
#include "document/TActionMgr.h"
#include "document/run/CAccuracyHandler.h"
#include "document/run/KHistory.h"
#include "document/run/TEngineSettings.h"
#include "interaction/CGravityHandler.h"
#include "interaction/CNumbersUnitsHandler.h"
#include "model/BodyFrameRecord.h"
#include "model/TGravity.h"
#include "model/TSphereBody.h"
#include "model/TWorld.h"
#include "platform/CommandTarget.h"
#include "platform/DialogDriver.h"
#include "platform/DialogModel.h"
#include "platform/Guard.h"
#include "support/tool_harness.h"

namespace world_settings_commands_test_cpp {
namespace {

using tool_test::ToolFixture;
using ui::ControlKind;

// Control ids of the Gravity dialog. The scripts look controls up and click them by these numbers,
// so each must match the dialog template; ExpectControls in the first gravity test compares them
// with it.
constexpr int kNone = 1082, kUniform = 1081, kMagnitude = 1083, kReset = 3;
constexpr int kPlusX = 1085, kPlusY = 1086, kPlusZ = 1087, kMinusX = 1088, kMinusY = 1089, kMinusZ = 1090;
// The loops over this list check all six buttons, so a wrong second checked direction fails as
// surely as a missing one.
constexpr int kDirections[] = {kPlusX, kPlusY, kPlusZ, kMinusX, kMinusY, kMinusZ};

constexpr int kPresetList = 1112, kFixed = 1114, kFloating = 1318, kAutomatic = 1093, kDigits = 1321;
constexpr int kDistanceBox = 1326, kRotationBox = 1335;

struct Expected {
    ControlKind kind;
    int id;
};

// Order counts: the controls must come in the order listed, each with its kind and id. The size
// check returns early from this helper, so the loop cannot index past the end of the actual list;
// the calling script still goes on.
void ExpectControls(ui::DialogModel& model, const std::vector<Expected>& expected) {
    // Labels and frames (id -1) aside.
    std::vector<Expected> actual;
    for (const auto& control : model.GetControls())
        if (control->GetId() != ui::kIdNone) actual.push_back({control->GetKind(), control->GetId()});
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].kind, expected[i].kind) << i;
        EXPECT_EQ(actual[i].id, expected[i].id) << i;
    }
}

// The tolerance is absolute, 1e-12, which leaves room for rounding when a vector is rebuilt from a
// magnitude and a direction, yet still tells 9.80665 from the 9.81 the dialog shows.
void ExpectVector(const Vector3& v, double x, double y, double z) {
    EXPECT_NEAR(v.x, x, 1e-12);
    EXPECT_NEAR(v.y, y, 1e-12);
    EXPECT_NEAR(v.z, z, 1e-12);
}

// Types a number into an edit field and leaves it, as a user does.
void TypeInto(ui::DialogModel& m, ui::HeadlessLoop& loop, int id, const std::string& text) {
    // The three steps belong together in this order: set the text, leave the field with Tab, then
    // let the loop run dry so that whatever leaving the field queued has happened before the
    // caller checks the object.
    m.UserSetText(id, text);
    m.UserKey(id, {ui::KeyPress::kTab});
    loop.PumpUntilIdle();
}

// The real engine: edit fields read numbers through its formula parser. A
// base of its own, so the table outlives the document that uses it.
struct LinkedEngineInUse {
    EngineApi linked = LinkedEngineApi();
};

// Bases are built in the order written and destroyed in reverse. LinkedEngineInUse must therefore
// stay first, or the function table would go away while the fixture's document still exists.
class SettingsCommandsTest : private LinkedEngineInUse, public ToolFixture {
protected:
    SettingsCommandsTest() {
        // This runs after ToolFixture has made its document, so that document was created before
        // the linked engine became current. RunSettingsTest makes a new document for this reason.
        EngineApi::SetCurrent(&linked);
        // Starts every test from an unmodified document, so a later IsModified tells what the test
        // itself did. Tests that change objects before opening a dialog and then check the flag
        // clear it once more.
        document->SetModifiedFlag(false);
        // Both pointers are borrowed from the document's world and hold only as long as that
        // document. The cast gives null when the object has another type.
        gravity = dynamic_cast<TGravity*>(World().FindObjectByTag(FourCC("Grav")));
        units = dynamic_cast<UnitSystemItem*>(World().FindObjectByTag(FourCC("unit")));
    }

    // Asks the document for the menu state of a command: the handler fills the CmdUI with the
    // enabled flag and the text, and a command that nobody handles fails the expectation with its
    // id.
    ui::CmdUI State(C3DDoc& doc, uint32_t id) {
        ui::CmdUI state(id);
        EXPECT_TRUE(doc.OnCmdMsg(id, ui::kUpdateCode, &state)) << id;
        return state;
    }
    ui::CmdUI State(uint32_t id) { return State(*document, id); }
    // Sends the command as a menu choice would. The dialog runs inside this call, driven by the
    // script added beforehand, so AddScript must come first and the checks after Choose see the
    // state once the dialog has closed.
    void Choose(C3DDoc& doc, uint32_t id) {
        ui::CallGuarded([&] { EXPECT_TRUE(doc.OnCmdMsg(id, ui::kCommandCode, nullptr)) << id; });
    }
    void Choose(uint32_t id) { Choose(*document, id); }
    // A state without text reads as "?", so a missing menu text shows up as a failed comparison
    // instead of an exception from an empty optional.
    std::string UndoText() { return State(CUndoRedoHandler::kUndoCommand).text.value_or("?"); }
    std::string RedoText() { return State(CUndoRedoHandler::kRedoCommand).text.value_or("?"); }

    // What the driver complains about becomes a test failure, but not a fatal one, so the rest of
    // the test still runs.
    ui::DialogDriver driver{[](const std::string& why) { ADD_FAILURE() << why; }};
    TGravity* gravity = nullptr;
    UnitSystemItem* units = nullptr;
};

// --- Gravity

TEST_F(SettingsCommandsTest, GravityDialogSetsKindMagnitudeAndDirectionAsOneUndoStep) {
    ASSERT_NE(gravity, nullptr);
    gravity->SetGravityType(TGravity::kNone);
    // The vector is stored although the kind is None. It gives the dialog something to bring back:
    // once Uniform is clicked, (0, 5, 0) must show as magnitude 5 with the +Y button checked.
    gravity->SetGravityVector(0, 5, 0);
    EXPECT_TRUE(State(CGravityHandler::kCommand).IsEnabled());
    driver.AddScript(CGravityHandler::kDialogTemplate, [&](ui::Dialog& dialog) {
        ui::DialogModel& m = dialog.GetModel();
        EXPECT_EQ(m.GetTemplate().caption, "Gravity");
        ExpectControls(m, {{ControlKind::RadioButton, kNone},
                           {ControlKind::RadioButton, kUniform},
                           {ControlKind::Edit, kMagnitude},
                           {ControlKind::StaticText, 1016},
                           {ControlKind::RadioButton, kPlusX},
                           {ControlKind::RadioButton, kPlusY},
                           {ControlKind::RadioButton, kPlusZ},
                           {ControlKind::RadioButton, kMinusX},
                           {ControlKind::RadioButton, kMinusY},
                           {ControlKind::RadioButton, kMinusZ},
                           {ControlKind::PushButton, ui::kIdOk},
                           {ControlKind::PushButton, ui::kIdCancel},
                           {ControlKind::PushButton, kReset}});
        // No gravity: neither the magnitude nor a direction can be chosen.
        EXPECT_EQ(m.Get(kNone).GetCheck(), 1);
        EXPECT_EQ(m.Get(kUniform).GetCheck(), 0);
        EXPECT_FALSE(m.Get(kMagnitude).IsEnabled());
        for (int id : kDirections) EXPECT_FALSE(m.Get(id).IsEnabled()) << id;

        m.UserClick(kUniform);
        EXPECT_EQ(m.Get(kNone).GetCheck(), 0);
        EXPECT_TRUE(m.Get(kMagnitude).IsEnabled());
        EXPECT_EQ(m.Get(kMagnitude).GetText(), "5");
        EXPECT_EQ(m.Get(1016).GetText(), "m/s^2");
        for (int id : kDirections) EXPECT_EQ(m.Get(id).GetCheck(), id == kPlusY ? 1 : 0) << id;

        // The edit reaches the object at once, before OK, and changes the length but not the
        // direction: (0, 5, 0) becomes (0, 1.62, 0). The click on -Z then turns the same length to
        // (0, 0, -1.62).
        TypeInto(m, loop, kMagnitude, "1.62");
        ExpectVector(gravity->GetStoredVector(), 0, 1.62, 0);
        m.UserClick(kMinusZ);
        for (int id : kDirections) EXPECT_EQ(m.Get(id).GetCheck(), id == kMinusZ ? 1 : 0) << id;
        m.UserClick(ui::kIdOk);
    });
    // The setup above changed the object directly, so the flag is cleared here; the modified state
    // checked below then comes from the dialog.
    document->SetModifiedFlag(false);
    Choose(CGravityHandler::kCommand);
    EXPECT_EQ(driver.runs, (std::vector<uint32_t>{153}));
    EXPECT_EQ(gravity->GetGravityType(), TGravity::kUniform);
    ExpectVector(gravity->GetGravityVector(), 0, 0, -1.62);
    EXPECT_TRUE(document->IsModified());
    EXPECT_EQ(UndoText(), "Undo Gravity\tCtrl+Z");

    Choose(CUndoRedoHandler::kUndoCommand);
    EXPECT_EQ(gravity->GetGravityType(), TGravity::kNone);
    // Kind and vector come back together. GetStoredVector is read because the kind is None again,
    // and the value must be the 5 along +Y from before the dialog, not the 1.62 of a step in
    // between.
    ExpectVector(gravity->GetStoredVector(), 0, 5, 0);
    // An undo text without a name means nothing is left to undo: typing and clicking in the dialog
    // made a single step, not one each.
    EXPECT_EQ(UndoText(), "Undo\tCtrl+Z");
    EXPECT_EQ(RedoText(), "Redo Gravity\tCtrl+Y");
    Choose(CUndoRedoHandler::kRedoCommand);
    ExpectVector(gravity->GetGravityVector(), 0, 0, -1.62);
}

TEST_F(SettingsCommandsTest, GravityCancelLeavesTheObjectAndTheHistoryAsTheyWere) {
    // The object's saved bytes are compared rather than single getters, so a change left behind in
    // any stored field is noticed.
    const tool_test::Bytes before = WorldBlocks()[gravity->GetId()];
    driver.AddScript(CGravityHandler::kDialogTemplate, [&](ui::Dialog& dialog) {
        ui::DialogModel& m = dialog.GetModel();
        TypeInto(m, loop, kMagnitude, "3");
        m.UserClick(kPlusX);
        m.UserClick(kNone);
        // Proves that the edits had reached the live object before Cancel; otherwise the
        // comparison below would pass without anything having been restored.
        ASSERT_EQ(gravity->GetGravityType(), TGravity::kNone);
        m.UserCancel();
    });
    Choose(CGravityHandler::kCommand);
    EXPECT_EQ(WorldBlocks()[gravity->GetId()], before);
    // A null action manager counts as an empty history, just like one that has nothing to undo.
    EXPECT_TRUE(Actions() == nullptr || !Actions()->CanUndo());
}

TEST_F(SettingsCommandsTest, GravityResetGivesStandardGravityDownwards) {
    gravity->SetGravityType(TGravity::kNone);
    // Starts with another kind, direction and magnitude than Reset gives, so each of the three has
    // to change for the test to pass.
    gravity->SetGravityVector(4, 0, 0);
    driver.AddScript(CGravityHandler::kDialogTemplate, [&](ui::Dialog& dialog) {
        ui::DialogModel& m = dialog.GetModel();
        m.UserClick(kReset);
        EXPECT_EQ(m.Get(kUniform).GetCheck(), 1);
        EXPECT_EQ(m.Get(kNone).GetCheck(), 0);
        EXPECT_EQ(m.Get(kMinusZ).GetCheck(), 1);
        // The field shows 9.80665 rounded to 9.81, while the object must hold the full value after
        // OK. If OK read the untouched text back, the vector would end up as -9.81 and the check
        // below would fail.
        EXPECT_EQ(m.Get(kMagnitude).GetText(), "9.81");
        m.UserClick(ui::kIdOk);
    });
    Choose(CGravityHandler::kCommand);
    EXPECT_EQ(gravity->GetGravityType(), TGravity::kUniform);
    ExpectVector(gravity->GetGravityVector(), 0, 0, -9.80665);
}

TEST_F(SettingsCommandsTest, MutualAttractionShowsNeitherKindAndOkKeepsIt) {
    // Mutual attraction is a third kind for which the dialog has no button, so both radio buttons
    // stay clear. OK must then leave the kind alone instead of storing None or Uniform, and must
    // not mark the document as modified.
    gravity->SetGravityType(TGravity::kMutual);
    driver.AddScript(CGravityHandler::kDialogTemplate, [&](ui::Dialog& dialog) {
        ui::DialogModel& m = dialog.GetModel();
        EXPECT_EQ(m.Get(kNone).GetCheck(), 0);
        EXPECT_EQ(m.Get(kUniform).GetCheck(), 0);
        EXPECT_FALSE(m.Get(kMagnitude).IsEnabled());
        m.UserClick(ui::kIdOk);
    });
    document->SetModifiedFlag(false);
    Choose(CGravityHandler::kCommand);
    EXPECT_EQ(gravity->GetGravityType(), TGravity::kMutual);
    EXPECT_FALSE(document->IsModified());
}

class RunSettingsTest : public SettingsCommandsTest {
protected:
    RunSettingsTest() {
        // The frame history takes the engine current when its document is
        // made: a document of its own, without a view.
        view.reset();
        camera = nullptr;
        document = std::make_unique<C3DDoc>();
        // Replacing the document destroyed the world that the base constructor took its pointers
        // from, so they are looked up again in the new one.
        gravity = dynamic_cast<TGravity*>(World().FindObjectByTag(FourCC("Grav")));
        units = dynamic_cast<UnitSystemItem*>(World().FindObjectByTag(FourCC("unit")));
        history = dynamic_cast<KHistory*>(World().FindObjectByTag(FourCC("Hist")));
        // Fixed steps of 1 ms in frames of 10 ms.
        auto* settings = dynamic_cast<TEngineSettings*>(World().FindObjectByTag(FourCC("KEng")));
        // A constructor cannot use the fatal ASSERT macros, hence a plain expectation and an early
        // return, which keeps the null pointer from being used below.
        EXPECT_NE(settings, nullptr);
        if (!settings) return;
        EXPECT_TRUE(settings->SetBoolAttr(FourCC(1154u), true));
        EXPECT_TRUE(settings->SetRealAttr(FourCC(201u), 0.01));
        // With 0.01 s per frame, 10 steps make each step 0.001 s, and frame 100 lies at t = 1 s.
        // This is the value GetStepsPerFrame returns and the Accuracy case later changes from 10
        // to 5.
        EXPECT_TRUE(settings->SetLongAttr(FourCC(1327u), 10));
    }

    KHistory* history = nullptr;
};

TEST_F(RunSettingsTest, ABallFallsWithTheGravityChosenInTheDialog) {
    ASSERT_NE(gravity, nullptr);
    ASSERT_NE(history, nullptr);
    auto* ball = new TSphereBody();
    ball->SetId(World().NewObjectId());
    ball->SetRadius(0.5);
    const double origin[3] = {0, 0, 10};
    ball->SetLocalFrame(CoordinateFrame(Orientation(), origin));
    World().AddChild(ball);

    // The Moon's 1.62 m/s^2, downwards.
    driver.AddScript(CGravityHandler::kDialogTemplate, [&](ui::Dialog& dialog) {
        ui::DialogModel& m = dialog.GetModel();
        m.UserClick(kUniform);
        TypeInto(m, loop, kMagnitude, "1.62");
        m.UserClick(kMinusZ);
        m.UserClick(ui::kIdOk);
    });
    Choose(CGravityHandler::kCommand);
    ExpectVector(gravity->GetGravityVector(), 0, 0, -1.62);

    ASSERT_TRUE(history->RunTo(100, false));
    // With half of 1.62, which is 0.81, the heights expected are 9.949375 at 0.25 s, 9.7975 at 0.5
    // s and 9.19 at 1 s. The lag at 1 s is at most 1.62 * 0.001 * 1 / 2 = 0.00081, just inside the
    // tolerance of 0.001.
    for (long frame : {25L, 50L, 100L}) {
        const double t = 0.01 * static_cast<double>(frame);
        const BodyFrameRecord* record = ball->GetFrameRecord(frame);
        ASSERT_NE(record, nullptr) << frame;
        // z = 10 - g t^2 / 2; the fixed step lags by at most g dt t / 2.
        EXPECT_NEAR(record->frame.GetOrigin().z, 10.0 - 0.81 * t * t, 1e-3) << frame;
        EXPECT_NEAR(record->frame.GetOrigin().x, 0.0, 1e-12) << frame;
    }
    EXPECT_NEAR(ball->GetFrameRecord(100)->frame.GetOrigin().z, 9.19, 1e-3);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(RunSettingsTest, NumbersAndUnitsLeaveTheComputedFramesWhereTheyAre) {
    // Units and number formats change only how values are shown.
    ASSERT_NE(history, nullptr);
    auto* ball = new TSphereBody();
    ball->SetId(World().NewObjectId());
    ball->SetRadius(0.5);
    World().AddChild(ball);
    ASSERT_TRUE(history->RunTo(30, false));
    // The cases share one document and run in this order. The first three must leave the preset at
    // 7; only the last keeps its change, so the checks after the loop find preset 2 and one step
    // to undo.
    const struct {
        const char* how;
        bool change;
        int button;
    } cases[] = {{"cancelled", false, ui::kIdCancel},
                 {"cancelled after a change", true, ui::kIdCancel},
                 {"OK without a change", false, ui::kIdOk},
                 {"OK after a change", true, ui::kIdOk}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // Frame 20 lies between the start and the last frame, 30, so a jump to either end would be
        // noticed, as would a loss of the frames.
        history->GoToFrame(20);
        driver.AddScript(TUnitsDialogAction::kDialogTemplate, [&](ui::Dialog& dialog) {
            ui::DialogModel& m = dialog.GetModel();
            if (c.change) {
                m.UserSelect(kPresetList, 2);  // CGS
                m.UserClick(kFloating);
            }
            m.UserClick(c.button);
        });
        Choose(CNumbersUnitsHandler::kCommand);
        EXPECT_EQ(history->GetCurrentFrame(), 20);
        EXPECT_EQ(history->GetLastFrame(), 30);
        EXPECT_NE(ball->GetFrameRecord(30), nullptr);
    }
    EXPECT_EQ(units->GetPresetId(), 2);
    // Taking the change back keeps the frames too.
    EXPECT_EQ(UndoText(), "Undo Numbers & Units\tCtrl+Z");
    // Undo restores the preset a new document has, 7, and must not move the current frame or drop
    // the 30 computed ones.
    Choose(CUndoRedoHandler::kUndoCommand);
    EXPECT_EQ(units->GetPresetId(), 7);
    EXPECT_EQ(history->GetCurrentFrame(), 20);
    EXPECT_EQ(history->GetLastFrame(), 30);
}

// Both settings reach the engine: their dialogs keep the computed frames
// until OK keeps a change.
TEST_F(RunSettingsTest, AccuracyAndGravityKeepTheFramesUntilOkKeepsAChangeThenStartFromTheFirstFrame) {
    ASSERT_NE(history, nullptr);
    auto* settings = dynamic_cast<TEngineSettings*>(World().FindObjectByTag(FourCC("KEng")));
    ASSERT_NE(settings, nullptr);
    ASSERT_NE(gravity, nullptr);
    auto* ball = new TSphereBody();
    ball->SetId(World().NewObjectId());
    ball->SetRadius(0.5);
    const double origin[3] = {0, 0, 10};
    ball->SetLocalFrame(CoordinateFrame(Orientation(), origin));
    World().AddChild(ball);
    // Reads where the ball is now, not a frame record, so it shows whether the body itself went
    // back to its start when the frames were dropped.
    auto z = [&] { return ball->GetWorldFrame().GetOrigin().z; };
    // Frame 30 is t = 0.3 s. Gravity of 9.80665 drops the ball by about 0.44 and gravity of 5 by
    // about 0.225, so z is below 9.9 in both cases and differs clearly from the starting height of
    // 10.
    auto runTo30 = [&] {
        ASSERT_TRUE(history->RunTo(30, false));
        history->GoToFrame(30);
        ASSERT_LT(z(), 9.9);
    };
    // The value is a function because it has to be read afresh after each dialog, Undo and Redo.
    // In the Gravity case typing 5 changes only the length, so z goes from -9.80665 to -5.
    const struct {
        const char* name;
        uint32_t command;
        uint32_t dialog;
        int field;
        const char* typed;
        std::function<double()> value;
        double before, after;
    } cases[] = {
        {"Accuracy", CAccuracyHandler::kCommand, CAccuracyHandler::kDialogTemplate, 1327, "5",
         [&] { return static_cast<double>(settings->GetStepsPerFrame()); }, 10, 5},
        {"Gravity", CGravityHandler::kCommand, CGravityHandler::kDialogTemplate, kMagnitude, "5",
         [&] { return gravity->GetGravityVector().z; }, -9.80665, -5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Opens the case's dialog, types the new value and leaves by the given button. The script
        // runs within Choose, while the references to the case are still valid.
        auto type = [&](int button) {
            driver.AddScript(c.dialog, [&, button](ui::Dialog& dialog) {
                ui::DialogModel& m = dialog.GetModel();
                TypeInto(m, loop, c.field, c.typed);
                m.UserClick(button);
            });
            Choose(c.command);
        };
        runTo30();
        const double fallen = z();
        type(ui::kIdCancel);
        EXPECT_NEAR(c.value(), c.before, 1e-12);
        EXPECT_EQ(history->GetCurrentFrame(), 30);
        EXPECT_EQ(history->GetLastFrame(), 30);
        // Compared exactly: after Cancel the ball must stand where it was, not at a position
        // computed again that is merely close.
        EXPECT_EQ(z(), fallen);

        // The frames go, and the ball is where the run starts, not where it
        // fell; Undo and Redo do the same.
        type(ui::kIdOk);
        EXPECT_NEAR(c.value(), c.after, 1e-12);
        // A last frame of -1 means that no computed frames are left.
        EXPECT_EQ(history->GetLastFrame(), -1);
        EXPECT_EQ(z(), 10.0);
        // Runs again so that Undo has frames to drop; without this the last frame would already be
        // -1 and the checks after Undo would prove nothing. The same holds before Redo.
        runTo30();
        Choose(CUndoRedoHandler::kUndoCommand);
        EXPECT_NEAR(c.value(), c.before, 1e-12);
        EXPECT_EQ(history->GetLastFrame(), -1);
        EXPECT_EQ(z(), 10.0);
        runTo30();
        Choose(CUndoRedoHandler::kRedoCommand);
        EXPECT_NEAR(c.value(), c.after, 1e-12);
        EXPECT_EQ(history->GetLastFrame(), -1);
        EXPECT_EQ(z(), 10.0);
    }
}

// --- Numbers & Units

const std::vector<std::string> kPresetNames = {"Astronomical",     "Atomic",          "CGS",
                                               "Custom",           "English (pounds)", "English (slugs)",
                                               "SI (degrees)",     "SI (radians)"};

// Reads one stored integer of the unit system by its four-character tag. The value starts at -1,
// so a failed read does not pass for a unit number; the editable flag is not looked at.
int32_t LongOf(UnitSystemItem& item, const char* tag) {
    int32_t value = -1;
    bool editable = true;
    EXPECT_TRUE(item.GetLongAttr(FourCC(tag), &value, &editable)) << tag;
    return value;
}

TEST_F(SettingsCommandsTest, PresetListGivesEachEntrysPresetAndTheUnitBoxesFollowAtOnce) {
    ASSERT_NE(units, nullptr);
    EXPECT_TRUE(State(CNumbersUnitsHandler::kCommand).IsEnabled());
    driver.AddScript(TUnitsDialogAction::kDialogTemplate, [&](ui::Dialog& dialog) {
        ui::DialogModel& m = dialog.GetModel();
        EXPECT_EQ(m.GetTemplate().caption, "Numbers & Units");
        ExpectControls(m, {{ControlKind::ListBox, kPresetList},
                           {ControlKind::RadioButton, kFixed},
                           {ControlKind::RadioButton, kFloating},
                           {ControlKind::RadioButton, kAutomatic},
                           {ControlKind::Edit, kDigits},
                           {ControlKind::DropDownList, 1326},
                           {ControlKind::DropDownList, 1328},
                           {ControlKind::DropDownList, 1332},
                           {ControlKind::DropDownList, 1335},
                           {ControlKind::DropDownList, 1108},
                           {ControlKind::DropDownList, 1104},
                           {ControlKind::DropDownList, 1106},
                           {ControlKind::DropDownList, 1337},
                           {ControlKind::DropDownList, 1110},
                           {ControlKind::DropDownList, 1339},
                           {ControlKind::PushButton, ui::kIdOk},
                           {ControlKind::PushButton, ui::kIdCancel}});
        EXPECT_EQ(m.Get(kPresetList).GetItems(), kPresetNames);
        // A new document: SI (degrees), automatic format with 3 digits.
        EXPECT_EQ(m.Get(kPresetList).GetSelection(), 6);
        EXPECT_EQ(m.Get(kAutomatic).GetCheck(), 1);
        EXPECT_EQ(m.Get(kDigits).GetText(), "3");
        // Fatal on purpose: the two lines below index the list directly and need at least two
        // entries.
        ASSERT_GE(m.Get(kDistanceBox).GetItems().size(), 2u);
        EXPECT_EQ(m.Get(kDistanceBox).GetItems()[0], "m");
        EXPECT_EQ(m.Get(kDistanceBox).GetItems()[1], "cm");
        EXPECT_EQ(m.Get(kDistanceBox).GetSelection(), 0);

        // Preset numbers by list position. The list is alphabetical, so the position is not the
        // number: position 2, CGS, gives preset 2, but position 6, SI (degrees), gives 7 and
        // Custom at position 3 gives 0.
        const int presets[] = {4, 5, 2, 0, 9, 8, 7, 1};
        for (int position = 0; position < 8; ++position) {
            m.UserSelect(kPresetList, position);
            EXPECT_EQ(units->GetPresetId(), presets[position]) << position;
            EXPECT_EQ(m.Get(kPresetList).GetSelection(), position) << position;
        }
        // CGS: centimetres in the Distance box before OK.
        m.UserSelect(kPresetList, 2);
        // Centimetres are stored as 2 while they stand at place 1 in the box, so the stored number
        // and the selection are checked separately.
        EXPECT_EQ(LongOf(*units, "un_D"), 2);
        EXPECT_EQ(m.Get(kDistanceBox).GetSelection(), 1);
        // Taking the selection away counts as choosing Custom: the preset becomes 0 and the list
        // selects position 3 again.
        m.UserSelect(kPresetList, -1);
        EXPECT_EQ(units->GetPresetId(), 0);
        EXPECT_EQ(m.Get(kPresetList).GetSelection(), 3);
        m.UserSelect(kPresetList, 6);
        m.UserClick(ui::kIdOk);
    });
    Choose(CNumbersUnitsHandler::kCommand);
    EXPECT_EQ(driver.runs, (std::vector<uint32_t>{159}));
    EXPECT_EQ(units->GetPresetId(), 7);
}

TEST_F(SettingsCommandsTest, UnitsOkIsOneStepThatUndoTakesBackWhole) {
    units->ApplyPreset(1);
    units->SetFormatMode(UnitSystemItem::kGeneral);
    units->SetDigits(3);
    // Read after preset 1 has been applied, so it is whatever number that preset stores for
    // rotation. The test compares against it and does not depend on the number itself.
    const int32_t radiansIndex = LongOf(*units, "unRt");
    document->SetModifiedFlag(false);
    driver.AddScript(TUnitsDialogAction::kDialogTemplate, [&](ui::Dialog& dialog) {
        ui::DialogModel& m = dialog.GetModel();
        EXPECT_EQ(m.Get(kPresetList).GetSelection(), 7);
        m.UserSelect(kPresetList, 6);  // SI (degrees)
        // With no selection, -1 turns into a huge index and at() throws, where operator[] would
        // read outside the list.
        EXPECT_EQ(m.Get(kRotationBox).GetItems().at(static_cast<size_t>(m.Get(kRotationBox).GetSelection())), "deg");
        m.UserClick(kFixed);
        TypeInto(m, loop, kDigits, "5");
        m.UserClick(ui::kIdOk);
    });
    Choose(CNumbersUnitsHandler::kCommand);
    EXPECT_EQ(units->GetPresetId(), 7);
    EXPECT_NE(LongOf(*units, "unRt"), radiansIndex);
    EXPECT_EQ(units->GetFormatMode(), UnitSystemItem::kFixed);
    EXPECT_EQ(units->GetDigits(), 5);
    EXPECT_TRUE(document->IsModified());
    EXPECT_EQ(UndoText(), "Undo Numbers & Units\tCtrl+Z");

    // A single Undo has to bring back preset, rotation unit, number format and digits, although
    // the dialog changed them one after another.
    Choose(CUndoRedoHandler::kUndoCommand);
    EXPECT_EQ(units->GetPresetId(), 1);
    EXPECT_EQ(LongOf(*units, "unRt"), radiansIndex);
    EXPECT_EQ(units->GetFormatMode(), UnitSystemItem::kGeneral);
    EXPECT_EQ(units->GetDigits(), 3);
    EXPECT_EQ(RedoText(), "Redo Numbers & Units\tCtrl+Y");
}

TEST_F(SettingsCommandsTest, UnitsCancelLeavesTheUnitSystemAsItWas) {
    // Takes the blocks of the whole world, so a change that the dialog leaves in any other object
    // would show as well.
    const tool_test::Blocks before = WorldBlocks();
    driver.AddScript(TUnitsDialogAction::kDialogTemplate, [&](ui::Dialog& dialog) {
        ui::DialogModel& m = dialog.GetModel();
        m.UserSelect(kPresetList, 2);
        m.UserClick(kFloating);
        ASSERT_EQ(units->GetPresetId(), 2);
        m.UserCancel();
    });
    Choose(CNumbersUnitsHandler::kCommand);
    EXPECT_TRUE(SameWorld(before));
    EXPECT_EQ(units->GetPresetId(), 7);
    EXPECT_FALSE(document->IsModified());
}

TEST_F(SettingsCommandsTest, ASingleUnitIsStoredByItsResourceIndexAndMakesTheSystemCustom) {
    driver.AddScript(TUnitsDialogAction::kDialogTemplate, [&](ui::Dialog& dialog) {
        ui::DialogModel& m = dialog.GetModel();
        // The Rotation box lists rad, deg, ... while degrees are unit 3 of
        // their resources: the box's place is not the stored number.
        const std::vector<std::string>& rotations = m.Get(kRotationBox).GetItems();
        ASSERT_GE(rotations.size(), 2u);
        EXPECT_EQ(rotations[1], "deg");
        EXPECT_EQ(m.Get(kRotationBox).GetSelection(), 1);
        m.UserSelect(kDistanceBox, 1);  // cm
        EXPECT_EQ(LongOf(*units, "un_D"), 2);
        // Changing one unit by hand means the set no longer matches a named preset, so the number
        // becomes 0 and the list moves to Custom at once.
        EXPECT_EQ(units->GetPresetId(), 0);
        EXPECT_EQ(m.Get(kPresetList).GetSelection(), 3);  // "Custom"
        EXPECT_EQ(m.Get(kDistanceBox).GetSelection(), 1);
        m.UserSelect(kDistanceBox, 0);  // back to m
        EXPECT_EQ(LongOf(*units, "un_D"), 1);
        m.UserClick(ui::kIdOk);
    });
    Choose(CNumbersUnitsHandler::kCommand);
    EXPECT_EQ(LongOf(*units, "un_D"), 1);
    // The rotation unit was not touched and must still be 3. Storing the box's place instead would
    // have left 1 here.
    EXPECT_EQ(LongOf(*units, "unRt"), 3);
}

TEST_F(SettingsCommandsTest, AStoredPresetWithoutAnEntryShowsAsCustom) {
    // A document saved with preset 6, which has no unit set of its own.
    const std::string path =
        ::testing::TempDir() + "units-preset6-" + std::to_string(::getpid()) + ".pd3";
    ASSERT_TRUE(document->OnSaveDocument(path));
    std::vector<unsigned char> bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Record 10000 of the "unit" block: digits, format, preset.
    const std::string unitTag = "unit";
    auto block = std::search(bytes.begin(), bytes.end(), unitTag.begin(), unitTag.end());
    ASSERT_NE(block, bytes.end());
    // These four bytes are 10000 (0x2710) with the highest byte first. The search starts at the
    // block's tag, so an equal byte sequence earlier in the file is not picked up.
    const unsigned char recordHead[] = {0x00, 0x00, 0x27, 0x10};
    auto record = std::search(block, bytes.end(), std::begin(recordHead), std::end(recordHead));
    ASSERT_NE(record, bytes.end());
    // Skips the 8 bytes of the record's head, then 8 more for digits and format at 4 bytes each,
    // which leads to the first byte of the preset.
    auto preset = record + 8 + 8;
    // Guards the offset: a new document holds preset 7, so these bytes must read 7 before one is
    // overwritten. If the layout changes, the test stops here instead of patching some other
    // value.
    ASSERT_EQ(std::vector<unsigned char>(preset, preset + 4), (std::vector<unsigned char>{0, 0, 0, 7}));
    preset[3] = 6;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    C3DDoc opened;
    ASSERT_TRUE(opened.OnOpenDocument(path));
    // Removed as soon as the document has been read, so a failure further down does not leave the
    // file behind.
    std::filesystem::remove(path);
    auto* openedUnits = dynamic_cast<UnitSystemItem*>(opened.GetWorld().FindObjectByTag(FourCC("unit")));
    ASSERT_NE(openedUnits, nullptr);
    ASSERT_EQ(openedUnits->GetPresetId(), 6);

    driver.AddScript(TUnitsDialogAction::kDialogTemplate, [&](ui::Dialog& dialog) {
        ui::DialogModel& m = dialog.GetModel();
        EXPECT_EQ(m.Get(kPresetList).GetSelection(), 3);
        m.UserClick(ui::kIdOk);
    });
    // The command goes to the opened document, not to the fixture's own, whose unit system still
    // has its usual preset.
    Choose(opened, CNumbersUnitsHandler::kCommand);
    EXPECT_EQ(driver.runs, (std::vector<uint32_t>{159}));
    // Nothing was chosen: the stored preset stays.
    EXPECT_EQ(openedUnits->GetPresetId(), 6);
}

}  // namespace
}  // namespace world_settings_commands_test_cpp
