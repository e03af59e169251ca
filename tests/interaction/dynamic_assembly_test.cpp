// The dynamic assembly behind Retry in "Could not assemble": a four-bar the
// geometric solver cannot close, assembled by the scripted engine whose
// errors fall step by step (the progress window's title, bar and error
// lines, the main window switched off meanwhile, the loop joined); Stop,
// a close of the main window and a quit keep the poses reached with the
// loop split; Cancel and a failed run take everything back. Then the
// progress bar's scale, the pump's 300 ms spacing, the assembly flag of the
// description, and the real engine pulling a revolute together.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/CoordinateFrame.h"
#include "core/EngineApi.h"
#include "core/Orientation.h"
#include "core/StringTable.h"
#include "core/UnitSystemItem.h"
#include "core/linked/LinkedEngine.h"
#include "document/MainWindow.h"
#include "document/TActionMgr.h"
#include "document/TSelectMgr.h"
#include "document/dialogs/CAssemblingDlg.h"
#include "document/dialogs/CJoinOptionsDlg.h"
#include "document/export/TMeterExporter.h"
#include "document/run/TEngineSettings.h"
#include "interaction/TAssembleAction.h"
#include "interaction/TAssembler.h"
#include "interaction/TDynamicAssembler.h"
#include "model/TBoxBody.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TWorld.h"
#include "platform/Clock.h"
#include "platform/DialogDriver.h"
#include "platform/DialogTemplate.h"
#include "platform/Guard.h"
#include "platform/HeadlessLoop.h"
#include "platform/Loop.h"
#include "resources/CommandIds.h"
#include "scripted_engine.h"
#include "support/tool_harness.h"

namespace dynamic_assembly_test_cpp {
namespace {

using tool_test::Bytes;

constexpr uint32_t kJoin = TAssembler::kJoinCommand;
constexpr double kPi = 3.14159265358979323846;

CoordinateFrame Placed(double x, double y, double z, const Orientation& rotation = Orientation()) {
    const double origin[3] = {x, y, z};
    return CoordinateFrame(rotation, origin);
}

// Time that moves on by a step each time it is read, so that every pump of
// a long loop finds its interval past.
class SteppingClock : public ui::Clock {
public:
    explicit SteppingClock(uint64_t step) : step_(step) {}
    uint64_t Milliseconds() const override { return now_.fetch_add(step_); }
    ui::LocalDateTime LocalNow() const override { return {}; }
    bool IsManual() const override { return true; }

private:
    uint64_t step_;
    mutable std::atomic<uint64_t> now_{0};
};

// A main window that remembers whether it takes input.
class SwitchedMainWindow : public tool_test::RecordingMainWindow {
public:
    bool IsEnabled() const override { return enabled; }
    void Enable(bool on) override { enabled = on; }
    bool enabled = true;
};

// The body of record 42 in the first "KEng" block of a stream; empty when
// there is none.
Bytes EngineSettingsRecord(const std::vector<unsigned char>& bytes) {
    const unsigned char tag[4] = {'K', 'E', 'n', 'g'};
    const unsigned char header[8] = {0, 0, 0, 42, 0, 0, 0, 84};
    for (size_t i = 0; i + 4 <= bytes.size(); ++i) {
        if (std::memcmp(&bytes[i], tag, 4) != 0) continue;
        for (size_t k = i + 4; k + 8 + 84 <= bytes.size(); ++k)
            if (std::memcmp(&bytes[k], header, 8) == 0) return Bytes(bytes.begin() + long(k + 8), bytes.begin() + long(k + 92));
        break;
    }
    return {};
}

int32_t BigEndianLong(const Bytes& bytes, size_t at) {
    return int32_t(uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 |
                   uint32_t(bytes[at + 3]));
}

// What the progress window showed at one pump.
struct Snapshot {
    bool mainWindowEnabled = true;
    bool shown = false;
    std::string caption;
    int bar = -1;
    std::string positionLabel, positionValue, positionUnit;
    std::string angleLabel, angleValue, angleUnit;
    bool positionValueShown = false;
    bool angleValueShown = false;
};

// The impossible four-bar: the crank (0.3) stands up from A (0, 0, 0), the
// coupler (0.3) runs along x from its top, the rocker (0.2) stands up from
// D (1, 0, 0); the coupler's end and the rocker's lie 0.7 apart, which no
// pose of the links can close. Pin C between them is split.
class DynamicAssemblyTest : public tool_test::ToolFixture {
protected:
    DynamicAssemblyTest() {
        selection = dynamic_cast<TSelectMgr*>(World().FindObjectByTag(FourCC("Sele")));
        CJoinOptionsDlg::SetRememberedOption(CJoinOptionsDlg::kAssemble);
        crank = Body(Placed(0, 0.15, 0, Orientation(0, 0, kPi / 2)), 0.3);
        coupler = Body(Placed(0.15, 0.3, 0), 0.3);
        rocker = Body(Placed(1, 0.1, 0, Orientation(0, 0, kPi / 2)), 0.2);
        pivotA = Joint(CoordAt(nullptr, Vector3(0, 0, 0)), CoordAt(crank, Vector3(0, 0, 0)), true, "Pivot A");
        pinB = Joint(CoordAt(crank, Vector3(0, 0.3, 0)), CoordAt(coupler, Vector3(0, 0.3, 0)), true, "Pin B");
        pinC = Joint(CoordAt(coupler, Vector3(0.3, 0.3, 0)), CoordAt(rocker, Vector3(1, 0.2, 0)), false, "Pin C");
        pivotD = Joint(CoordAt(rocker, Vector3(1, 0, 0)), CoordAt(nullptr, Vector3(1, 0, 0)), true, "Pivot D");
        selection->DeselectAll();
        pinC->SetSelected(true);
    }

    TBoxBody* Body(const CoordinateFrame& frame, double length) {
        TBoxBody* box = AddBox(0, 0, 0, 0.04);
        const double size[3] = {length, 0.04, 0.04};
        box->SetSize(size);
        box->SetWorldFrame(frame);
        // Its mass properties settled (as any description for the engine
        // settles them) before any bytes are compared.
        box->UpdateMassProperties();
        return box;
    }
    TCoord* CoordAt(TBoxBody* body, const Vector3& at) {
        TCoord* coord = AddCoord(at.x, at.y, at.z);
        if (body) coord->SetBody(body, true);
        return coord;
    }
    TConstraint* Joint(TCoord* a, TCoord* b, bool joined, const char* name) {
        auto* joint = new TConstraint(2004);
        joint->SetId(World().NewObjectId());
        World().AddChild(joint);
        joint->AddAttachment(a);
        joint->AddAttachment(b);
        joint->SetActive(joined);
        joint->SetName(name);
        return joint;
    }
    long ActionCount() { return Actions() ? Actions()->GetCount() : 0; }
    void AnswerAssemble() {
        dialogs.AddScript(CJoinOptionsDlg::kTemplateId, [](ui::Dialog& dialog) {
            dialog.GetModel().UserClick(CJoinOptionsDlg::kAssembleButton);
            dialog.GetModel().UserClick(1);
        });
    }
    // Join with "Assemble", answering "Could not assemble" with Retry.
    void JoinAndRetry() {
        AnswerAssemble();
        messages.replyOverride = &retry;
        ui::CallGuarded([&] { EXPECT_TRUE(document->OnCmdMsg(kJoin, ui::kCommandCode, nullptr)); });
        messages.replyOverride = nullptr;
    }
    // The progress window while it is up.
    ui::Dialog* Progress() {
        for (ui::Dialog* dialog : dialogs.modeless)
            if (dialog->GetTemplate().id == CAssemblingDlg::kTemplateId) return dialog;
        return nullptr;
    }
    Snapshot Take() {
        Snapshot s;
        s.mainWindowEnabled = switched.enabled;
        ui::Dialog* dialog = Progress();
        if (!dialog) return s;
        s.shown = true;
        s.caption = dialog->GetModel().GetCaption();
        s.bar = dialog->GetControl(CAssemblingDlg::kProgressBar).GetPosition();
        s.positionLabel = dialog->GetControl(CAssemblingDlg::kPositionLabel).GetText();
        s.positionValue = dialog->GetControl(CAssemblingDlg::kPositionValue).GetText();
        s.positionUnit = dialog->GetControl(CAssemblingDlg::kPositionUnit).GetText();
        s.angleLabel = dialog->GetControl(CAssemblingDlg::kAngleLabel).GetText();
        s.angleValue = dialog->GetControl(CAssemblingDlg::kAngleValue).GetText();
        s.angleUnit = dialog->GetControl(CAssemblingDlg::kAngleUnit).GetText();
        s.positionValueShown = dialog->GetControl(CAssemblingDlg::kPositionValue).IsVisible();
        s.angleValueShown = dialog->GetControl(CAssemblingDlg::kAngleValue).IsVisible();
        return s;
    }
    // Every pump's idle round takes a snapshot first.
    void SnapshotEveryPump() {
        idleHook = loop.AddIdleHook([this](int count) {
            if (count == 0) snapshots.push_back(Take());
            return false;
        });
    }
    // Pose of every loop body in the record of frame f: moved along x and
    // turned about z by amounts that grow with f.
    static CoordinateFrame PoseOfFrame(int f) { return Placed(0.01 * f, 0.02, 0, Orientation(0, 0, 0.1 * f)); }
    static std::vector<double> RecordOfFrame(int f) {
        std::vector<double> values;
        for (int body = 0; body < 3; ++body) {
            const double half = 0.05 * f;
            const double pose[13] = {0.01 * f, 0.02, 0, std::cos(half), 0, 0, std::sin(half), 0, 0, 0, 0, 0, 0};
            values.insert(values.end(), pose, pose + 13);
        }
        return values;
    }
    // Step k (from 1) ends with frame k: its error is split 0.6 position
    // (Pin C) and 0.4 angle (Pivot D).
    scripted::Script ScriptOfErrors(const std::vector<double>& errors) {
        scripted::Script script;
        for (size_t i = 0; i < errors.size(); ++i) {
            const auto frame = static_cast<int32_t>(i + 1);
            script.assemblyAtFrame[frame] = {static_cast<int32_t>(pinC->GetId()), static_cast<int32_t>(pivotD->GetId()),
                                             0.6 * errors[i], 0.4 * errors[i], 0};
            script.recordAtFrame[frame] = RecordOfFrame(frame);
        }
        return script;
    }
    ::testing::AssertionResult LoopBodiesAt(const CoordinateFrame& pose) {
        for (TBoxBody* body : {crank, coupler, rocker}) {
            const CoordinateFrame frame = body->GetWorldFrame();
            for (const Vector3& p : {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)})
                if ((frame.TransformPoint(p) - pose.TransformPoint(p)).Length() > 1e-9)
                    return ::testing::AssertionFailure() << body->GetName() << " is not at the frame's pose";
        }
        return ::testing::AssertionSuccess();
    }

    TSelectMgr* selection = nullptr;
    ui::DialogDriver dialogs{[](const std::string& why) { ADD_FAILURE() << why; }};
    SwitchedMainWindow switched;
    ScopedMainWindow switchedInUse{switched};
    SteppingClock stepping{400};
    ui::ScopedClock steppingInUse{stepping};
    MessageReply retry = MessageReply::Retry;
    int idleHook = 0;
    std::vector<Snapshot> snapshots;
    TBoxBody* crank = nullptr;
    TBoxBody* coupler = nullptr;
    TBoxBody* rocker = nullptr;
    TConstraint* pivotA = nullptr;
    TConstraint* pinB = nullptr;
    TConstraint* pinC = nullptr;
    TConstraint* pivotD = nullptr;
};

TEST_F(DynamicAssemblyTest, RetryAssemblesTheLoopWhileTheProgressWindowShowsTheFallingError) {
    auto* units = dynamic_cast<UnitSystemItem*>(World().FindObjectByTag(FourCC("unit")));
    auto* settings = dynamic_cast<TEngineSettings*>(World().FindObjectByTag(FourCC("KEng")));
    ASSERT_NE(units, nullptr);
    ASSERT_NE(settings, nullptr);
    scripted::SetScript(ScriptOfErrors({1.0, 0.1, 0.01, 0.0005}));
    const int worlds = scripted::GetCalls().liveWorlds;
    SnapshotEveryPump();

    JoinAndRetry();
    loop.RemoveIdleHook(idleHook);

    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].buttons, MessageButtons::RetryCancel);
    // The loop closed: every constraint of it joined, the bodies where the
    // last step put them, one undo step, the window back.
    for (TConstraint* joint : {pivotA, pinB, pinC, pivotD}) EXPECT_TRUE(joint->IsActive()) << joint->GetName();
    EXPECT_TRUE(LoopBodiesAt(PoseOfFrame(4)));
    EXPECT_EQ(ActionCount(), 1);
    EXPECT_TRUE(switched.enabled);
    EXPECT_EQ(Progress(), nullptr);
    EXPECT_EQ(TAssembleAction::GetRunningAssembly(), nullptr);
    EXPECT_EQ(scripted::GetCalls().liveWorlds, worlds);

    // While it ran: the window off, the progress window up with its title.
    ASSERT_FALSE(snapshots.empty());
    for (const Snapshot& s : snapshots) {
        EXPECT_FALSE(s.mainWindowEnabled);
        EXPECT_TRUE(s.shown);
        EXPECT_EQ(s.caption, "Assembling Pin C...");
    }
    // The last pump came after the third step's update (error 0.01).
    const Snapshot& last = snapshots.back();
    EXPECT_EQ(last.bar, 66);
    EXPECT_EQ(last.positionLabel, "Pin C error:");
    EXPECT_EQ(last.angleLabel, "Pivot D error:");
    EXPECT_TRUE(last.positionValueShown);
    EXPECT_TRUE(last.angleValueShown);
    EXPECT_EQ(last.positionUnit, units->GetUnitLabel(kDimLength));
    EXPECT_EQ(last.angleUnit, units->GetUnitLabel(kDimAngle));
    EXPECT_FALSE(last.positionUnit.empty());
    EXPECT_FALSE(last.angleUnit.empty());
    // 0.006 m and 0.004 rad in the document's units.
    double metres = 0.006, radians = 0.004;
    units->ToDisplayUnits(kDimLength, metres);
    units->ToDisplayUnits(kDimAngle, radians);
    EXPECT_NEAR(std::stod(last.positionValue), metres, 0.01 * metres);
    EXPECT_NEAR(std::stod(last.angleValue), radians, 0.01 * radians);

    // The description the engine was given carries the assembly flag; the
    // settings and the document written afterwards do not.
    const std::vector<char> given = scripted::GetCalls().lastDescription;
    const Bytes description = EngineSettingsRecord(Bytes(given.begin(), given.end()));
    ASSERT_EQ(description.size(), 84u);
    EXPECT_EQ(BigEndianLong(description, 68), 1);
    EXPECT_EQ(settings->GetAssemblyFlag(), 0);
    const Bytes saved = EngineSettingsRecord(WorldBytes());
    ASSERT_EQ(saved.size(), 84u);
    EXPECT_EQ(BigEndianLong(saved, 68), 0);
}

// How an assembly is asked to end early, and the frame whose poses it keeps.
enum class Way { kStopButton, kCloseMainWindow, kQuit, kQuitInsideTheRun };
struct StopCase {
    const char* name;
    Way way;
    int posesOfFrame;
};

class DynamicStopTest : public DynamicAssemblyTest {
protected:
    // The assembly never closes; after the second step's run has started it
    // is asked to end: through a posted message that the pump after the step
    // delivers, or by a quit that the run's progress callback sees.
    void StopAndCheck(const StopCase& c) {
        SCOPED_TRACE(c.name);
        messages.messages.clear();
        scripted::SetScript(ScriptOfErrors(std::vector<double>(100, 0.5)));
        const tool_test::Blocks before = WorldBlocks();
        bool posted = false, delivered = false, closeKept = false;
        ui::MessageTarget target([&](const ui::Message&) {
            delivered = true;
            if (c.way == Way::kStopButton) {
                if (ui::Dialog* dialog = Progress()) dialog->GetModel().UserClick(1);
            } else if (c.way == Way::kCloseMainWindow) {
                closeKept = MainWindowBusyScope::RequestStop();
            } else {
                loop.Quit(0);
            }
        });
        idleHook = loop.AddIdleHook([&](int) {
            if (posted || scripted::GetCalls().runWorld < 3) return false;
            if (c.way == Way::kQuitInsideTheRun) {
                loop.Quit(0);
                posted = delivered = true;
            } else {
                posted = loop.Post(target.GetId(), ui::kUserMessage + 7);
            }
            return false;
        });

        JoinAndRetry();
        loop.RemoveIdleHook(idleHook);

        EXPECT_TRUE(delivered);
        EXPECT_EQ(scripted::GetCalls().runWorld, 3);
        EXPECT_TRUE(LoopBodiesAt(PoseOfFrame(c.posesOfFrame)));
        EXPECT_FALSE(pinC->IsActive());
        // One undo step (an undone one before it was dropped).
        EXPECT_EQ(ActionCount(), 1);
        EXPECT_TRUE(switched.enabled);
        EXPECT_EQ(Progress(), nullptr);
        EXPECT_EQ(messages.messages.size(), 1u);
        if (c.way == Way::kCloseMainWindow) {
            EXPECT_TRUE(closeKept);
        }
        // The quit stays asked, for the outermost loop.
        EXPECT_EQ(loop.IsQuitRequested(), c.way == Way::kQuit || c.way == Way::kQuitInsideTheRun);
        // Nothing is open any more: the window may close again.
        EXPECT_FALSE(MainWindowBusyScope::IsOpen());

        ui::CallGuarded([&] { EXPECT_TRUE(document->OnCmdMsg(cmd::kUndo, ui::kCommandCode, nullptr)); });
        EXPECT_TRUE(SameWorld(before));
    }
};

TEST_F(DynamicStopTest, StopOrACloseOfTheMainWindowKeepsThePosesReachedWithTheLoopSplit) {
    StopAndCheck({"Stop", Way::kStopButton, 2});
    StopAndCheck({"the main window closed", Way::kCloseMainWindow, 2});
}

TEST_F(DynamicStopTest, AQuitRequestStopsItTooAndStaysForTheOuterLoop) {
    StopAndCheck({"a quit request", Way::kQuit, 2});
}

TEST_F(DynamicStopTest, AQuitSeenDuringARunStopsTheRunAndKeepsThePreviousPoses) {
    StopAndCheck({"a quit request during a run", Way::kQuitInsideTheRun, 1});
}

// An assembly whose error never falls: it gives up after a bounded number
// of steps, names the constraint it could not close, and keeps the loop
// split with the poses reached; the bar went on moving meanwhile.
TEST_F(DynamicAssemblyTest, AnAssemblyThatCannotCloseStopsWithinItsBoundAndNamesTheConstraint) {
    const int steps = TAssembleAction::kStallSteps + 1;
    scripted::SetScript(ScriptOfErrors(std::vector<double>(TAssembleAction::kMostSteps + 10, 0.5)));
    SnapshotEveryPump();

    JoinAndRetry();
    loop.RemoveIdleHook(idleHook);

    ASSERT_EQ(messages.messages.size(), 2u);
    const UserMessage& shown = messages.messages[1];
    EXPECT_EQ(shown.text, "Could not close Pin C: the assembly stopped after " + std::to_string(steps) +
                              " steps without bringing it any closer.\n\nThe constraint stays split and the bodies "
                              "stay where the assembly left them.");
    EXPECT_EQ(shown.icon, MessageIcon::Warning);
    EXPECT_FALSE(pinC->IsActive());
    EXPECT_TRUE(LoopBodiesAt(PoseOfFrame(steps)));
    EXPECT_TRUE(switched.enabled);
    EXPECT_EQ(Progress(), nullptr);
    EXPECT_EQ(ActionCount(), 1);
    ASSERT_GE(snapshots.size(), 2u);
    EXPECT_GT(snapshots.back().bar, snapshots.front().bar);
    EXPECT_EQ(snapshots.back().bar, 100 * steps / TAssembleAction::kMostSteps);
}

TEST_F(DynamicAssemblyTest, CancelOrAFailedRunTakesEverythingBackAndGivesTheWindowBack) {
    struct Case {
        const char* name;
        bool cancel;
    } cases[] = {{"Cancel", true}, {"a failed run", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.messages.clear();
        scripted::Script script = ScriptOfErrors(std::vector<double>(100, 0.5));
        if (!c.cancel) {
            script.resultAtFrame[2] = 2402;
            script.objectsAtFrame[2] = {static_cast<int32_t>(pinC->GetId()), 0};
        }
        scripted::SetScript(script);
        const int worlds = scripted::GetCalls().liveWorlds;
        const tool_test::Blocks before = WorldBlocks();
        idleHook = loop.AddIdleHook([&](int count) {
            if (count == 0 && c.cancel && scripted::GetCalls().runWorld >= 3)
                if (ui::Dialog* dialog = Progress()) dialog->GetModel().UserCancel();
            return false;
        });

        JoinAndRetry();
        loop.RemoveIdleHook(idleHook);

        EXPECT_TRUE(SameWorld(before));
        EXPECT_FALSE(pinC->IsActive());
        EXPECT_EQ(ActionCount(), 0);
        EXPECT_TRUE(switched.enabled);
        EXPECT_EQ(Progress(), nullptr);
        EXPECT_EQ(TAssembleAction::GetRunningAssembly(), nullptr);
        EXPECT_FALSE(MainWindowBusyScope::IsOpen());
        EXPECT_EQ(scripted::GetCalls().liveWorlds, worlds);
        for (TBoxBody* body : {crank, coupler, rocker}) EXPECT_FALSE(body->IsAnchored());
        if (c.cancel) {
            EXPECT_EQ(messages.messages.size(), 1u);
        } else {
            ASSERT_EQ(messages.messages.size(), 2u);
            EXPECT_EQ(messages.messages[1].icon, MessageIcon::Warning);
            EXPECT_EQ(messages.messages[1].buttons, MessageButtons::Ok);
            EXPECT_EQ(messages.messages[1].text, "A simulation error has occurred (error code 2402).");
        }
    }
}

TEST_F(DynamicAssemblyTest, TheBarRisesLogarithmicallyFromTheFirstErrorToTheToleranceAndEmptyLinesHide) {
    TAssembleAction action(kJoin, &World(), TAssembleAction::kAssembleMode);
    ASSERT_DOUBLE_EQ(action.GetDynamicTolerance(), 0.001);
    CAssemblingDlg dialog(&action);
    dialog.Create();
    ui::Control& bar = dialog.GetControl(CAssemblingDlg::kProgressBar);
    EXPECT_EQ(bar.GetRangeMin(), 0);
    EXPECT_EQ(bar.GetRangeMax(), 100);
    struct Row {
        double error;
        int position;
    } rows[] = {{1.0, 0}, {0.1, 33}, {0.01, 66}, {0.001, 100}, {0.0001, 100}, {2.0, 0}};
    pd_terrors record{};
    for (const Row& row : rows) {
        action.UpdateProgress(record, row.error, dialog);
        EXPECT_EQ(bar.GetPosition(), row.position) << row.error;
    }
    // A record naming no constraint (or one that is gone) leaves the lines
    // empty, their values and units hidden.
    record.object1 = 999999;
    action.UpdateProgress(record, 0.5, dialog);
    EXPECT_EQ(dialog.GetControl(CAssemblingDlg::kPositionLabel).GetText(), "");
    EXPECT_FALSE(dialog.GetControl(CAssemblingDlg::kPositionValue).IsVisible());
    EXPECT_FALSE(dialog.GetControl(CAssemblingDlg::kPositionUnit).IsVisible());
    EXPECT_FALSE(dialog.GetControl(CAssemblingDlg::kAngleValue).IsVisible());

    // An error below the smallest normal double is rounding's leftover, not
    // a reading: it shows as none, never as "8.5e-322".
    auto* units = dynamic_cast<UnitSystemItem*>(World().FindObjectByTag(FourCC("unit")));
    ASSERT_NE(units, nullptr);
    record.object1 = static_cast<pd_long>(pinC->GetId());
    record.position_error = 0.002;
    record.object2 = static_cast<pd_long>(pivotD->GetId());
    record.angle_error = 1.48e-323;
    action.UpdateProgress(record, 0.002, dialog);
    std::string zero;
    units->FormatValue(&zero, kDimAngle, 0, 0, 0.0);
    EXPECT_EQ(dialog.GetControl(CAssemblingDlg::kAngleLabel).GetText(), "Pivot D error:");
    EXPECT_EQ(dialog.GetControl(CAssemblingDlg::kAngleValue).GetText(), zero);
    double metres = 0.002;
    units->ToDisplayUnits(kDimLength, metres);
    EXPECT_NEAR(std::stod(dialog.GetControl(CAssemblingDlg::kPositionValue).GetText()), metres, 0.01 * metres);

    // The buttons ask the action; the window stays until the loop ends.
    dialog.GetModel().UserClick(1);
    EXPECT_TRUE(action.IsStopRequested());
    EXPECT_FALSE(action.IsCancelRequested());
    dialog.GetModel().UserCancel();
    EXPECT_TRUE(action.IsCancelRequested());
    EXPECT_TRUE(dialog.IsCreated());
}

TEST_F(DynamicAssemblyTest, TheAssemblyWaitsForTheToleranceTheEngineWasGiven) {
    // The world's assembly error, else the engine's own default: never the
    // geometric solver's 1e-5, which the engine would never reach.
    auto* settings = dynamic_cast<TEngineSettings*>(World().FindObjectByTag(FourCC("KEng")));
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(settings->SetRealAttr(FourCC(1163u), 0.004));
    ASSERT_DOUBLE_EQ(settings->GetAssemblyError(), 0.004);
    TDynamicAssembler withSettings(&World(), {crank, coupler, rocker}, {pivotA, pinB, pinC, pivotD});
    EXPECT_DOUBLE_EQ(withSettings.GetTolerance(), settings->GetAssemblyError());
    World().RemoveChild(settings);
    TDynamicAssembler without(&World(), {crank, coupler, rocker}, {pivotA, pinB, pinC, pivotD});
    EXPECT_DOUBLE_EQ(without.GetTolerance(), 0.001);
    TAssembleAction action(kJoin, &World(), TAssembleAction::kAssembleMode);
    EXPECT_DOUBLE_EQ(action.GetTolerance(), 1e-5);
    World().AddChild(settings);
}

TEST(MessagePumpTest, WaitingMessagesAreDeliveredOnlyThreeHundredMillisecondsApart) {
    ui::ManualClock clock;
    ui::ScopedClock clockInUse(clock);
    ui::HeadlessLoop loop;
    int delivered = 0;
    ui::MessageTarget target([&](const ui::Message&) { ++delivered; });
    ThrottledMessagePump pump;
    struct Row {
        uint64_t at;
        bool delivers;
    } rows[] = {{1000, false}, {1299, false}, {1300, true}, {1599, false}, {1600, true}, {5000, true}};
    for (const Row& row : rows) {
        clock.SetMilliseconds(row.at);
        loop.Post(target.GetId(), ui::kUserMessage + 1);
        const int was = delivered;
        EXPECT_FALSE(pump.PumpWaitingMessages());
        EXPECT_EQ(delivered > was, row.delivers) << row.at;
        loop.PumpUntilIdle();
    }
    // A quit is answered at once, whatever the time, and stays asked.
    loop.Quit(0);
    EXPECT_TRUE(pump.PumpWaitingMessages());
    EXPECT_TRUE(loop.IsQuitRequested());
}

TEST(MeterExportPanelTest, TheMeterExportPanelHasAnIdOfItsOwn) {
    const auto panel = ui::FindDialogTemplate(CExportMetersDialog::kTemplate);
    const auto progress = ui::FindDialogTemplate(CAssemblingDlg::kTemplateId);
    ASSERT_TRUE(panel.has_value());
    ASSERT_TRUE(progress.has_value());
    EXPECT_NE(CExportMetersDialog::kTemplate, CAssemblingDlg::kTemplateId);
    EXPECT_EQ(progress->caption, "Assembling Selection...");
    EXPECT_EQ(panel->style, ui::DialogStyle::Child);
}

// The real engine: A anchored, B on a revolute to A, 0.05 off along x and
// turned 0.1 rad about x (which the revolute about z forbids).
TEST_F(DynamicAssemblyTest, TheEngineStepsARevoluteTogetherWithoutMovingTheAnchoredBody) {
    static const EngineApi linked = LinkedEngineApi();
    ScopedEngineApi engine(&linked);
    TBoxBody* a = Body(Placed(3, 0, 0), 0.5);
    a->SetAnchored(true);
    TBoxBody* b = Body(Placed(3.5, 0, 0), 0.5);
    TConstraint* joint = Joint(CoordAt(a, Vector3(3.25, 0, 0)), CoordAt(b, Vector3(3.25, 0, 0)), false, "Hinge");
    b->SetWorldFrame(Placed(3.55, 0, 0, Orientation(0.1, 0, 0)));
    ASSERT_FALSE(joint->IsConditionMet());
    const tool_test::Blocks before = WorldBlocks();

    TDynamicAssembler assembler(&World(), {a, b}, {joint});
    std::vector<double> errors;
    pd_terrors record{};
    ui::CallGuarded([&] {
        for (int step = 0; step < 200; ++step) {
            errors.push_back(assembler.Step(nullptr, record));
            if (errors.back() <= assembler.GetTolerance()) break;
        }
    });
    ASSERT_FALSE(errors.empty());
    EXPECT_LE(errors.back(), assembler.GetTolerance());
    for (size_t i = 1; i < errors.size(); ++i) EXPECT_LE(errors[i], errors[i - 1] + 1e-12) << i;
    EXPECT_TRUE(joint->IsConditionMet());
    const tool_test::Blocks after = WorldBlocks();
    EXPECT_EQ(after.at(a->GetId()), before.at(a->GetId()));

    EXPECT_NE(after.at(b->GetId()), before.at(b->GetId()));
    EXPECT_TRUE(messages.messages.empty());
}

}  // namespace
}  // namespace dynamic_assembly_test_cpp
