// A script runs a document: the pendulum example in our engine computed up to
// a frame while the script waits, then on the run thread while the message
// loop turns (as the main window turns it), stopped, stepped, reset, erased
// and with its history switched off; and a CAD merge, which stops the run
// before the world's CAD object gets the path.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/automation/DDocument.h"
#include "core/ClassRegistry.h"
#include "core/CVException.h"
#include "core/EngineApi.h"
#include "core/StringTable.h"
#include "core/TWorldObject.h"
#include "core/UserMessages.h"
#include "core/linked/LinkedEngine.h"
#include "document/C3DDoc.h"
#include "document/C3DDocTemplate.h"
#include "document/DocumentMergeServices.h"
#include "document/run/KHistory.h"
#include "document/run/RunThreadControl.h"
#include "model/TBoxBody.h"
#include "platform/HeadlessLoop.h"
#include "platform/dispatch/Variant.h"
#include "support/automation_fixture.h"

namespace document_run_test_cpp {
namespace {

using automation_test::DispatchErrorOf;

Variant Get(DispatchObject& object, const std::string& name) { return object.Invoke(name, InvokeKind::PropertyGet); }

void Put(DispatchObject& object, const std::string& name, Variant value) {
    object.Invoke(name, InvokeKind::PropertyPut, {std::move(value)});
}

Variant Call(DispatchObject& object, const std::string& name, std::vector<Variant> args = {}) {
    return object.Invoke(name, InvokeKind::Method, args);
}

int32_t NumFrames(DispatchObject& document) { return Get(document, "NumFrames").GetI4(); }

// The run messages go to a target that hands them to the histories, and
// idle processing releases the run thread, as the main window and the
// application wire them.
class RunLoop {
public:
    RunLoop() {
        RegisterRunMessages();
        target_ = std::make_unique<ui::MessageTarget>([](const ui::Message& message) { HandleRunMessage(message); },
                                                      &loop);
        SetRunMessageTarget(target_->GetId());
        idleHook_ = loop.AddIdleHook([](int) {
            KHistory::ResumePendingRun();
            return false;
        });
    }
    ~RunLoop() {
        // Nothing of a run may outlive the loop it posts to.
        RunThreadControl::Global().Stop();
        SetRunMessageTarget(0);
        loop.RemoveIdleHook(idleHook_);
    }
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    bool PumpUntilStopped() {
        return loop.PumpUntil([] { return RunThreadControl::Global().GetRunningHistory() == nullptr; });
    }

    ui::HeadlessLoop loop;

private:
    std::unique_ptr<ui::MessageTarget> target_;
    int idleHook_ = 0;
};

class PendulumRunTest : public ::testing::Test {
protected:
    RecordingMessageSink sink;
    ScopedUserMessageSink sinkScope{sink};
    EngineApi api{LinkedEngineApi()};
    ScopedEngineApi engineScope{&api};
    RunLoop run;
    C3DDocTemplate docTemplate;
};

TEST_F(PendulumRunTest, RunsWaitingAndOnTheRunThreadStopsStepsResetsAndErases) {
    C3DDoc* document =
        docTemplate.OpenDocumentFile((std::filesystem::path(PD3_EXAMPLES_DIR) / "pendulum.pd3").string());
    ASSERT_NE(document, nullptr);
    DispatchRef<DDocument> object = DDocument::ForDocument(document);

    EXPECT_EQ(Call(*object, "RunTo", {Variant::FromI4(50)}), Variant::FromBool(true));
    EXPECT_EQ(NumFrames(*object), 51);
    EXPECT_EQ(Get(*object, "CurrentFrame"), Variant::FromI4(50));
    EXPECT_EQ(Get(*object, "IsRunning"), Variant::FromBool(false));

    // Not waiting: true at once, the run thread on its way.
    EXPECT_EQ(Call(*object, "RunTo", {Variant::FromI4(100), Variant::FromBool(false)}), Variant::FromBool(true));
    EXPECT_EQ(Get(*object, "IsRunning"), Variant::FromBool(true));
    EXPECT_LT(NumFrames(*object), 101);
    ASSERT_TRUE(run.PumpUntilStopped());
    EXPECT_EQ(Get(*object, "IsRunning"), Variant::FromBool(false));
    EXPECT_EQ(NumFrames(*object), 101);
    EXPECT_EQ(Get(*object, "CurrentFrame"), Variant::FromI4(100));

    // Run goes on until stopped.
    Call(*object, "Run");
    EXPECT_EQ(Get(*object, "IsRunning"), Variant::FromBool(true));
    ASSERT_TRUE(run.loop.PumpUntil([&] { return NumFrames(*object) >= 105; }));
    Call(*object, "Stop");
    EXPECT_EQ(Get(*object, "IsRunning"), Variant::FromBool(false));
    const int32_t stoppedAt = NumFrames(*object);
    EXPECT_GE(stoppedAt, 105);
    run.loop.PumpUntilIdle();
    EXPECT_EQ(NumFrames(*object), stoppedAt);

    // A step on the run thread computes the one frame after the current one.
    Put(*object, "CurrentFrame", Variant::FromI4(stoppedAt - 1));
    EXPECT_EQ(Call(*object, "Step", {Variant::FromBool(false)}), Variant::FromBool(true));
    ASSERT_TRUE(run.PumpUntilStopped());
    EXPECT_EQ(NumFrames(*object), stoppedAt + 1);
    EXPECT_EQ(Get(*object, "CurrentFrame"), Variant::FromI4(stoppedAt));

    Call(*object, "Reset");
    EXPECT_EQ(Get(*object, "CurrentFrame"), Variant::FromI4(0));
    EXPECT_EQ(NumFrames(*object), stoppedAt + 1);
    Call(*object, "EraseHistory");
    EXPECT_EQ(NumFrames(*object), 0);

    EXPECT_EQ(Call(*object, "RunTo", {Variant::FromI4(5)}), Variant::FromBool(true));
    EXPECT_EQ(NumFrames(*object), 6);
    EXPECT_EQ(Get(*object, "MaintainHistory"), Variant::FromBool(true));
    Call(*object, "Reset");
    Put(*object, "MaintainHistory", Variant::FromBool(false));
    EXPECT_EQ(Get(*object, "MaintainHistory"), Variant::FromBool(false));
    EXPECT_EQ(NumFrames(*object), 0);
    EXPECT_TRUE(sink.messages.empty());
}

// Where the pendulum's bar is: the six numbers of its GetConfig.
std::vector<double> ConfigOf(DDocument& document) {
    DispatchPtr bodies = Get(document, "Bodies").GetDispatch();
    DispatchPtr bar = bodies->Invoke("Item", InvokeKind::PropertyGet, {Variant::FromI4(1)}).GetDispatch();
    std::vector<double> out(6, 0.0);
    std::vector<Variant> args;
    for (double& value : out) args.push_back(Variant::RefR8(&value));
    bar->Invoke("GetConfig", InvokeKind::Method, args);
    return out;
}

// The same place within rounding: after an erase the objects start from frame 0 as it was
// computed, not from the positions the file gave.
void ExpectSamePlace(const std::vector<double>& actual, const std::vector<double>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-9) << i;
}

// Without a maintained history the one frame kept is the newest, under its own number
// and time: switching is refused away from frame 0 (whose state would become the start
// without a word), Reset cannot go back to a start that is gone, and only the frame kept
// can be gone to.
TEST_F(PendulumRunTest, WithoutAHistoryFrameTimeAndStateAgree) {
    C3DDoc* document =
        docTemplate.OpenDocumentFile((std::filesystem::path(PD3_EXAMPLES_DIR) / "pendulum.pd3").string());
    ASSERT_NE(document, nullptr);
    DispatchRef<DDocument> object = DDocument::ForDocument(document);
    // The frames as a maintained history has them.
    ASSERT_EQ(Call(*object, "RunTo", {Variant::FromI4(30)}), Variant::FromBool(true));
    std::map<int32_t, std::pair<std::vector<double>, double>> kept;
    for (int32_t frame : {10, 11, 12}) {
        Put(*object, "CurrentFrame", Variant::FromI4(frame));
        kept[frame] = {ConfigOf(*object), Get(*object, "Time").GetR8()};
    }
    Put(*object, "CurrentFrame", Variant::FromI4(30));
    const std::vector<double> at30 = ConfigOf(*object);

    std::string text;
    EXPECT_EQ(DispatchErrorOf([&] { Put(*object, "MaintainHistory", Variant::FromBool(false)); }, &text), 1009);
    EXPECT_NE(text.find("frame 30"), std::string::npos) << text;
    EXPECT_EQ(Get(*object, "MaintainHistory"), Variant::FromBool(true));
    EXPECT_EQ(NumFrames(*object), 31);
    ExpectSamePlace(ConfigOf(*object), at30);

    Call(*object, "Reset");
    Put(*object, "MaintainHistory", Variant::FromBool(false));
    EXPECT_EQ(NumFrames(*object), 0);
    EXPECT_EQ(Get(*object, "CurrentFrame"), Variant::FromI4(0));
    EXPECT_EQ(Get(*object, "Time"), Variant::FromR8(0.0));

    EXPECT_EQ(Call(*object, "RunTo", {Variant::FromI4(10)}), Variant::FromBool(true));
    EXPECT_EQ(Get(*object, "CurrentFrame"), Variant::FromI4(10));
    // The frames computed so far, as with a history: a script that waits
    // for NumFrames to pass a frame sees it pass.
    EXPECT_EQ(NumFrames(*object), 11);
    EXPECT_NEAR(Get(*object, "Time").GetR8(), kept[10].second, 1e-12);
    ExpectSamePlace(ConfigOf(*object), kept[10].first);
    // Only the frame kept can be shown.
    EXPECT_EQ(Call(*object, "GoTo", {Variant::FromI4(0)}), Variant::FromBool(false));
    EXPECT_EQ(Call(*object, "GoTo", {Variant::FromI4(9)}), Variant::FromBool(false));
    EXPECT_EQ(Call(*object, "GoTo", {Variant::FromI4(10)}), Variant::FromBool(true));
    EXPECT_EQ(DispatchErrorOf([&] { Put(*object, "CurrentFrame", Variant::FromI4(0)); }), 1007);
    EXPECT_EQ(Get(*object, "CurrentFrame"), Variant::FromI4(10));
    EXPECT_EQ(Call(*object, "Step"), Variant::FromBool(true));
    ExpectSamePlace(ConfigOf(*object), kept[11].first);
    EXPECT_EQ(Call(*object, "RunTo", {Variant::FromI4(12)}), Variant::FromBool(true));
    EXPECT_EQ(NumFrames(*object), 13);
    EXPECT_NEAR(Get(*object, "Time").GetR8(), kept[12].second, 1e-12);
    ExpectSamePlace(ConfigOf(*object), kept[12].first);

    // The start is gone: Reset says so and leaves everything as it was.
    EXPECT_EQ(DispatchErrorOf([&] { Call(*object, "Reset"); }, &text), 1007);
    EXPECT_NE(text.find("(12)"), std::string::npos) << text;
    EXPECT_EQ(Get(*object, "CurrentFrame"), Variant::FromI4(12));
    ExpectSamePlace(ConfigOf(*object), kept[12].first);
    EXPECT_EQ(DispatchErrorOf([&] { Put(*object, "MaintainHistory", Variant::FromBool(true)); }), 1009);
    EXPECT_EQ(Get(*object, "MaintainHistory"), Variant::FromBool(false));

    // Erasing makes the state shown the start, at frame 0; then the history can be kept again.
    Call(*object, "EraseHistory");
    EXPECT_EQ(Get(*object, "CurrentFrame"), Variant::FromI4(0));
    EXPECT_EQ(NumFrames(*object), 0);
    EXPECT_EQ(Get(*object, "Time"), Variant::FromR8(0.0));
    ExpectSamePlace(ConfigOf(*object), kept[12].first);
    Put(*object, "MaintainHistory", Variant::FromBool(true));
    EXPECT_EQ(Get(*object, "MaintainHistory"), Variant::FromBool(true));
    EXPECT_TRUE(sink.messages.empty());
}

// GoTo and CurrentFrame during a run that was started without waiting stop the run and
// show the frame asked for; a frame out of range changes nothing, the run included.
TEST_F(PendulumRunTest, GoingToAFrameStopsARunThatGoesOn) {
    C3DDoc* document =
        docTemplate.OpenDocumentFile((std::filesystem::path(PD3_EXAMPLES_DIR) / "pendulum.pd3").string());
    ASSERT_NE(document, nullptr);
    DispatchRef<DDocument> object = DDocument::ForDocument(document);
    const struct {
        const char* how;
        std::function<void(int32_t)> go;
    } ways[] = {
        {"GoTo", [&](int32_t frame) { EXPECT_EQ(Call(*object, "GoTo", {Variant::FromI4(frame)}), Variant::FromBool(true)); }},
        {"CurrentFrame", [&](int32_t frame) { Put(*object, "CurrentFrame", Variant::FromI4(frame)); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        Call(*object, "EraseHistory");
        EXPECT_EQ(Call(*object, "RunTo", {Variant::FromI4(100000), Variant::FromBool(false)}), Variant::FromBool(true));
        ASSERT_TRUE(run.loop.PumpUntil([&] { return NumFrames(*object) >= 5; }));
        EXPECT_EQ(Call(*object, "GoTo", {Variant::FromI4(NumFrames(*object) + 5)}), Variant::FromBool(false));
        EXPECT_EQ(Get(*object, "IsRunning"), Variant::FromBool(true));
        way.go(2);
        EXPECT_EQ(Get(*object, "IsRunning"), Variant::FromBool(false));
        // Nothing of the run comes after.
        run.loop.PumpUntilIdle();
        EXPECT_EQ(Get(*object, "CurrentFrame"), Variant::FromI4(2));
    }
}

// A drive that comes to no number stops the run with the engine's message naming the
// motor, waiting or on the run thread (where the program shows it in a box): never a
// run that reports success with the drive taken as 0.
TEST_F(PendulumRunTest, ARunWhoseDriveIsNoNumberStopsNamingTheMotor) {
    C3DDoc* document =
        docTemplate.OpenDocumentFile((std::filesystem::path(PD3_EXAMPLES_DIR) / "fourbar.pd3").string());
    ASSERT_NE(document, nullptr);
    DispatchRef<DDocument> object = DDocument::ForDocument(document);
    DispatchPtr constraints = Get(*object, "Constraints").GetDispatch();
    DispatchPtr motor = constraints->Invoke("Item", InvokeKind::PropertyGet, {Variant::FromBStr("motor")}).GetDispatch();
    ASSERT_TRUE(motor);
    Put(*Get(*motor, "MotorValue").GetDispatch(), "Formula", Variant::FromBStr("1+time*1e308*1e308"));
    const std::string stopped = FormatStringResource(2405, {"motor"});

    EXPECT_EQ(Call(*object, "RunTo", {Variant::FromI4(20)}), Variant::FromBool(false));
    EXPECT_EQ(NumFrames(*object), 1);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].text, stopped);

    EXPECT_EQ(Call(*object, "RunTo", {Variant::FromI4(20), Variant::FromBool(false)}), Variant::FromBool(true));
    ASSERT_TRUE(run.PumpUntilStopped());
    EXPECT_EQ(NumFrames(*object), 1);
    ASSERT_EQ(sink.messages.size(), 2u);
    EXPECT_EQ(sink.messages[1].text, stopped);
}

// The CAD object as the CAD layer makes it, standing in: it keeps what it
// was handed and whether a run was going then, and fails for one path.
class StandInMerger : public TWorldObject, public DocumentMergeServices {
public:
    static constexpr int32_t kRefusal = 1841;

    const ClassTagEntry& GetClassEntry() const override { return ClassEntryFor(kMergeTag); }
    void MergeDocument(const std::string& path) override {
        paths.push_back(path);
        runningWhenMerged.push_back(RunThreadControl::Global().GetRunningHistory() != nullptr);
        if (path.ends_with("/unreadable.pd3")) ThrowCVException(kRefusal);
        if (path.ends_with("/refused.pd3")) ThrowCVException(kModelRefused);
    }

    std::vector<std::string> paths;
    std::vector<bool> runningWhenMerged;
};

class MergeTest : public ::testing::Test {
protected:
    RecordingMessageSink sink;
    ScopedUserMessageSink sinkScope{sink};
    RunLoop run;
    C3DDoc doc;
};

TEST_F(MergeTest, StopsTheRunFirstThenHandsThePathToTheCadObject) {
    AttachClassFactory(DocumentMergeServices::kMergeTag, &MakeTaggedObject<StandInMerger>);
    doc.GetWorld().AddChild(new TBoxBody);
    DispatchRef<DDocument> object = DDocument::ForDocument(&doc);
    EXPECT_EQ(Call(*object, "RunTo", {Variant::FromI4(100000), Variant::FromBool(false)}), Variant::FromBool(true));
    ASSERT_EQ(Get(*object, "IsRunning"), Variant::FromBool(true));

    Call(*object, "Merge", {Variant::FromBStr("/models/arm.pd3")});
    auto* merger = dynamic_cast<StandInMerger*>(doc.GetWorld().FindObjectByTag(DocumentMergeServices::kMergeTag));
    ASSERT_NE(merger, nullptr);
    EXPECT_EQ(merger->paths, std::vector<std::string>{"/models/arm.pd3"});
    EXPECT_EQ(merger->runningWhenMerged, std::vector<bool>{false});
    EXPECT_EQ(Get(*object, "IsRunning"), Variant::FromBool(false));

    // The merge's failure reaches the script as a failed open, with the
    // file (made full, as scripts give paths relative to where they run)
    // and the reason in the words an open shows.
    std::string text;
    EXPECT_EQ(DispatchErrorOf([&] { Call(*object, "Merge", {Variant::FromBStr("unreadable.pd3")}); }, &text), 1002);
    ASSERT_EQ(merger->paths.size(), 2u);
    const std::string full = merger->paths[1];
    EXPECT_EQ(full, DDocument::FullPath("unreadable.pd3"));
    EXPECT_EQ(text, LoadStringResource(1841).value_or("?") + "\n" +
                        FormatStringResource(61711, {full, LoadStringResource(StandInMerger::kRefusal).value_or("?")}));

    // A file that was read and whose model the merge refuses: the model's reason alone.
    EXPECT_EQ(DispatchErrorOf([&] { Call(*object, "Merge", {Variant::FromBStr("/models/refused.pd3")}); }, &text), 1002);
    EXPECT_EQ(text, "Could not merge \"/models/refused.pd3\": " +
                        LoadStringResource(DocumentMergeServices::kModelRefused).value_or("?") + ".");
    EXPECT_TRUE(sink.messages.empty());
}

}  // namespace
}  // namespace document_run_test_cpp
