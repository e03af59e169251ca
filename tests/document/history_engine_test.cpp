// The frame history and the run thread with our real engine: a pendulum's
// frames swing as the analytic answer says, replays show recorded frames
// exactly without the engine, an erased history starts from the pose shown,
// a saved and reopened document goes on as an uninterrupted run, a stop in
// the middle of a long frame ends within one integration step and leaves the
// frame to be computed again in full, and an engine that cannot keep its
// accuracy ends the run with its message.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/CoordinateFrame.h"
#include "core/MemoryBlock.h"
#include "core/TFormulaField.h"
#include "core/TMemoryStream.h"
#include "core/linked/LinkedEngine.h"
#include "document/C3DDoc.h"
#include "document/DocumentClasses.h"
#include "document/run/RunThreadControl.h"
#include "document/run/TEngineSettings.h"
#include "model/BodyFrameRecord.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TForce.h"
#include "model/TSphereBody.h"
#include "support/run_fixture.h"

namespace history_engine_test_cpp {
namespace {

using run_test::NoticeRecorder;
using run_test::RunLoop;

namespace {

constexpr double kPi = 3.14159265358979323846;
// Seconds for one small swing: 2 pi sqrt(1.001 / 9.80665) = 2.007412, where 1.001 is the ball's
// moment of inertia per kilogram about the joint, 1 m squared plus 2/5 of 0.05 squared. Changing
// the length or the radius in BuildPendulum needs a new value here.
constexpr double kPendulumPeriod = 2.007412;
// Small enough that the swing follows a plain cosine, which the period above takes for granted.
constexpr double kTilt = 0.02;

// The real engine, with its frame computation counted and its progress
// callback watched: how far the frame in hand has come, and how many
// integration steps the engine still takes once it was asked to stop.
struct EngineWatch {
    std::atomic<int> runs{0};
    std::atomic<pd_progress_fn> forwarded{nullptr};
    std::atomic<double> frameStart{-1.0};
    std::atomic<double> fraction{0.0};
    std::atomic<bool> stopAnswered{false};
    std::atomic<double> nowAtStop{0.0};
    std::atomic<int> stepsAfterStop{0};
};
// Global because the callback's signature has no room for a context pointer. The fields are atomic
// since the run's thread writes them while the test's thread reads them.
EngineWatch watch;

void WatchedCallback(pd_long* stop, double* start, double* now, double* end) {
    // The real callback goes first, because it is what may raise *stop; read earlier, the flag
    // would show the request one call late.
    if (pd_progress_fn f = watch.forwarded.load()) f(stop, start, now, end);
    watch.frameStart.store(*start);
    if (*end > *start) watch.fraction.store((*now - *start) / (*end - *start));
    if (watch.stopAnswered.load()) {
        // A step counts only when time has moved on: with the stop answered at 0.27000, calls at
        // 0.27001 and again at 0.27001 add one, not two.
        if (*now > watch.nowAtStop.load()) {
            ++watch.stepsAfterStop;
            watch.nowAtStop.store(*now);
        }
    } else if (*stop) {
        // The time is stored before the flag, so that whoever sees stopAnswered set also finds the
        // matching nowAtStop.
        watch.nowAtStop.store(*now);
        watch.stopAnswered.store(true);
    }
}

// Notes the caller's callback, then runs the real engine with WatchedCallback in both callback
// places. When the caller gives two callbacks, the first is the one forwarded; when it gives none,
// the engine gets null as well.
pd_long WatchedRunWorld(void* world, void* params, void* buffer, pd_long size, pd_progress_fn progress,
                        pd_progress_fn progress2, pd_terrors* errors) {
    ++watch.runs;
    watch.forwarded.store(progress ? progress : progress2);
    pd_progress_fn wrapped = watch.forwarded.load() ? &WatchedCallback : nullptr;
    return run_world(world, params, buffer, size, wrapped, wrapped, errors);
}

EngineApi WatchedEngineApi() {
    EngineApi api = LinkedEngineApi();
    api.run_world = &WatchedRunWorld;
    return api;
}


KHistory* HistoryOf(TWorld& world) { return dynamic_cast<KHistory*>(world.FindObjectByTag(FourCC("Hist"))); }

TEngineSettings* SettingsOf(TWorld& world) {
    return dynamic_cast<TEngineSettings*>(world.FindObjectByTag(FourCC("KEng")));
}

// Fixed-step Kutta-Merson with `steps` steps in a frame of `frameTime`.
void SetFixedStep(TWorld& world, double frameTime, int32_t steps) {
    TEngineSettings* settings = SettingsOf(world);
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(settings->SetBoolAttr(FourCC(1154u), true));   // fixed step
    ASSERT_TRUE(settings->SetRealAttr(FourCC(201u), frameTime));
    // The step is the frame time divided by this count: 0.02 s / 20 gives 1 ms, 0.2 s / 20000
    // gives 10 microseconds.
    ASSERT_TRUE(settings->SetLongAttr(FourCC(1327u), steps));
    ASSERT_TRUE(settings->SetRealAttr(FourCC(221u), 1e-7));    // position error
}

// A 1 kg ball of radius 0.05 hanging 1 m below a revolute joint about y,
// let go 0.02 rad from the vertical; frames of 20 ms in steps of 1 ms.
TSphereBody* BuildPendulum(TWorld& world) {
    auto* ball = new TSphereBody();
    ball->SetId(100001);
    world.AddChild(ball);
    EXPECT_TRUE(ball->SetBoolAttr(FourCC(1018u), true));  // mass given
    ball->SetMass(TFormulaField(1.0));
    ball->SetRadius(0.05);
    const double below[3] = {0, 0, -1};
    ball->SetWorldFrame(CoordinateFrame(below));
    auto* pivot = new TCoord();
    pivot->SetId(100010);
    world.AddChild(pivot);
    auto* hook = new TCoord();
    hook->SetId(100011);
    world.AddChild(hook);
    // The hook joins the ball while the ball still hangs straight down, so it marks the ball's
    // point 1 m above the centre.
    hook->SetBody(ball, true);
    auto* joint = new TConstraint(2002);
    joint->SetId(100020);
    world.AddChild(joint);
    joint->AddAttachment(pivot);
    joint->AddAttachment(hook);
    // Turning the ball's point (0, 0, 1) by 0.02 about y gives (sin 0.02, 0, cos 0.02); added to
    // this centre it lands on the origin. Position and orientation must change together, or the
    // joint would start pulled apart.
    const double start[3] = {-std::sin(kTilt), 0, -std::cos(kTilt)};
    ball->SetWorldFrame(CoordinateFrame(Orientation(0, kTilt, 0), start));
    SetFixedStep(world, 0.02, 20);
    return ball;
}

// Angle from the vertical about the origin, taken from the recorded frame and not from the pose
// shown: a centre at (-sin a, 0, -cos a) gives back a. The frame must have been recorded.
double AngleAt(const TSphereBody* ball, long frame) {
    const Vector3& p = ball->GetFrameRecord(frame)->frame.GetOrigin();
    return std::atan2(-p.x, -p.z);
}

// The document saved and read again as a new document reads its file.
std::unique_ptr<C3DDoc> SaveAndReopen(C3DDoc& document) {
    MemoryBlock block;
    TMemoryStream saved(block);
    document.Serialize(saved, C3DDoc::ArchiveDirection::Store);
    // The reading stream gets a block of its own with exactly the saved length, and takes the
    // handle over.
    MemoryHandle copy = NewMemoryHandle(saved.GetLength());
    std::memcpy(copy->Data(), block.Data(), static_cast<size_t>(saved.GetLength()));
    TMemoryStream input(std::move(copy));
    auto reopened = std::make_unique<C3DDoc>();
    reopened->Serialize(input, C3DDoc::ArchiveDirection::Load);
    return reopened;
}

class EngineRunTest : public ::testing::Test {
protected:
    EngineRunTest() {
        // The classes are registered before the document is built, and the document is built in
        // the constructor body, when the engine and message scopes below are already in force.
        RegisterDocumentClasses();
        // The watch outlives a single test, so the counts of the previous one are cleared.
        watch.runs = 0;
        watch.stopAnswered = false;
        watch.stepsAfterStop = 0;
        document = std::make_unique<C3DDoc>();
        world = &document->GetWorld();
        history = HistoryOf(*world);
    }

    // scope_ is given the address of api_, so api_ comes first. Members are destroyed in reverse,
    // which takes the document down while the engine, the sinks and the run loop still exist.
    EngineApi api_ = WatchedEngineApi();
    ScopedEngineApi scope_{&api_};
    RecordingMessageSink sink;
    ScopedUserMessageSink sinkScope_{sink};
    RunLoop run;
    std::unique_ptr<C3DDoc> document;
    TWorld* world = nullptr;
    KHistory* history = nullptr;
};

TEST_F(EngineRunTest, APendulumRunOnTheThreadSwingsAndReplaysShowItsFramesExactlyWithoutTheEngine) {
    TSphereBody* ball = BuildPendulum(*world);
    history->StartRun(200);
    ASSERT_TRUE(run.PumpUntilStopped());
    ASSERT_EQ(history->GetLastFrame(), 200);
    EXPECT_EQ(watch.runs.load(), 201);
    for (long f = 0; f <= 200; ++f) {
        const double t = 0.02 * static_cast<double>(f);
        EXPECT_NEAR(AngleAt(ball, f), kTilt * std::cos(2 * kPi * t / kPendulumPeriod), 2e-4) << f;
    }

    // Back with skip 4, forward with skip 8: each frame shown is the one recorded.
    NoticeRecorder notices(history);
    long mismatches = 0;
    notices.onNotice = [&](const std::string& tag) {
        if (tag != "dFRM") return;
        const long f = history->GetCurrentFrame();
        TVelocity velocity;
        ball->GetVelocity(velocity);
        if (ball->GetWorldFrame() != ball->GetFrameRecord(f)->frame ||
            velocity != ball->GetFrameRecord(f)->velocity)
            ++mismatches;
    };
    history->SetSkipCount(4);
    history->StartRun(0);
    ASSERT_TRUE(run.PumpUntilStopped());
    history->SetSkipCount(8);
    history->StartRun(200);
    ASSERT_TRUE(run.PumpUntilStopped());
    // Back from 200 by fours shows 196, 192 ... 0, which is 50 frames; forward by eights shows 8,
    // 16 ... 200, which is 25. The starting frame is not shown again.
    EXPECT_EQ(notices.shown.size(), 50u + 25u);
    EXPECT_EQ(notices.shown.back(), 200);
    EXPECT_EQ(mismatches, 0);
    // The count from the first run is unchanged: replaying asked the engine for nothing.
    EXPECT_EQ(watch.runs.load(), 201);

    history->Reset();
    EXPECT_EQ(history->GetCurrentFrame(), 0);
    EXPECT_EQ(history->GetLastFrame(), 200);
    EXPECT_EQ(ball->GetWorldFrame(), ball->GetFrameRecord(0)->frame);
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(EngineRunTest, AfterErasingAtAFrameTheNextThreadedRunStartsFromThePoseShown) {
    TSphereBody* ball = BuildPendulum(*world);
    ASSERT_TRUE(history->RunTo(60, false));
    // Frame 50 is t = 1 s, about half a period, so the ball is near the far turning point at
    // roughly -0.02 rad and almost at rest.
    history->GoToFrame(50);
    const CoordinateFrame pose = ball->GetFrameRecord(50)->frame;
    history->EraseHistory();
    ASSERT_EQ(history->GetLastFrame(), -1);
    history->StartRun(3);
    ASSERT_TRUE(run.PumpUntilStopped());
    ASSERT_EQ(history->GetLastFrame(), 3);
    const CoordinateFrame& first = ball->GetFrameRecord(0)->frame;
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(first.GetOrigin()[i], pose.GetOrigin()[i], 1e-9);
        EXPECT_NEAR(first.GetOrientation().GetAngle(i), pose.GetOrientation().GetAngle(i), 1e-9);
    }
    // It swings on from rest there: back towards the bottom.
    EXPECT_LT(std::abs(AngleAt(ball, 3)), std::abs(AngleAt(ball, 0)));
}

TEST_F(EngineRunTest, AReopenedDocumentGoesOnFromItsLastFrameAsAnUninterruptedRun) {
    C3DDoc reference;
    TSphereBody* referenceBall = BuildPendulum(reference.GetWorld());
    ASSERT_TRUE(HistoryOf(reference.GetWorld())->RunTo(100, false));

    BuildPendulum(*world);
    ASSERT_TRUE(history->RunTo(50, false));
    std::unique_ptr<C3DDoc> reopened = SaveAndReopen(*document);
    KHistory* reopenedHistory = HistoryOf(reopened->GetWorld());
    ASSERT_EQ(reopenedHistory->GetLastFrame(), 50);
    auto* ball = dynamic_cast<TSphereBody*>(reopened->GetWorld().FindObjectById(100001));
    ASSERT_NE(ball, nullptr);
    // Shows an early frame on purpose: the run must go on from frame 50, the last one, and not
    // from the pose on show.
    reopenedHistory->GoToFrame(10);
    ASSERT_TRUE(reopenedHistory->RunTo(100, false));
    EXPECT_EQ(reopenedHistory->GetCurrentFrame(), 100);
    for (long f = 51; f <= 100; ++f) {
        const BodyFrameRecord* expected = referenceBall->GetFrameRecord(f);
        const BodyFrameRecord* got = ball->GetFrameRecord(f);
        ASSERT_NE(got, nullptr) << f;
        for (int i = 0; i < 3; ++i) {
            const double p = expected->frame.GetOrigin()[i], v = expected->velocity.linear[i];
            const double w = expected->velocity.angular[i];
            // The allowance is 1e-9 for values up to 1 and grows in proportion above that.
            EXPECT_NEAR(got->frame.GetOrigin()[i], p, 1e-9 * std::max(1.0, std::abs(p))) << f;
            EXPECT_NEAR(got->velocity.linear[i], v, 1e-9 * std::max(1.0, std::abs(v))) << f;
            EXPECT_NEAR(got->velocity.angular[i], w, 1e-9 * std::max(1.0, std::abs(w))) << f;
        }
    }
}

TEST_F(EngineRunTest, AThreadStoppedInsideALongFrameEndsWithinOneStepAndTheFrameIsComputedAgainInFull) {
    // Frames of 0.2 s in 20000 steps.
    C3DDoc reference;
    TSphereBody* referenceBall = BuildPendulum(reference.GetWorld());
    SetFixedStep(reference.GetWorld(), 0.2, 20000);
    ASSERT_TRUE(HistoryOf(reference.GetWorld())->RunTo(3, false));
    TSphereBody* ball = BuildPendulum(*world);
    SetFixedStep(*world, 0.2, 20000);

    history->StartRun(3);
    // Frame 2 (from t = 0.2 s) is under way, a third of it done.
    ASSERT_TRUE(run.loop.PumpUntil([] {
        // Frames 1, 2 and 3 start at 0, 0.2 and 0.4 s, so this window picks frame 2. The upper
        // bound of 0.9 leaves about 2000 steps or more to go, so the stop falls inside the frame.
        const double start = watch.frameStart.load(), done = watch.fraction.load();
        return start > 0.1 && start < 0.3 && done > 0.3 && done < 0.9;
    }));
    history->StopRun();
    EXPECT_TRUE(watch.stopAnswered.load());
    EXPECT_LE(watch.stepsAfterStop.load(), 1);
    EXPECT_EQ(history->GetLastFrame(), 1);

    history->StartRun(3);
    ASSERT_TRUE(run.PumpUntilStopped());
    ASSERT_EQ(history->GetLastFrame(), 3);
    // Frame 2 must match the reference, which it would not if partial state from the stopped
    // attempt carried over into the second one.
    for (long f = 2; f <= 3; ++f)
        for (int i = 0; i < 3; ++i) {
            const double p = referenceBall->GetFrameRecord(f)->frame.GetOrigin()[i];
            EXPECT_NEAR(ball->GetFrameRecord(f)->frame.GetOrigin()[i], p, 1e-9 * std::max(1.0, std::abs(p))) << f;
        }
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(EngineRunTest, AForceGrowingWithoutBoundEndsTheThreadedRunWithTheStepSizeMessageAndKeepsTheFrames) {
    auto* body = new TSphereBody();
    body->SetId(100001);
    world->AddChild(body);
    ASSERT_TRUE(body->SetBoolAttr(FourCC(1018u), true));
    body->SetMass(TFormulaField(1.0));
    body->SetRadius(0.1);
    auto* at = new TCoord();
    at->SetId(100010);
    world->AddChild(at);
    at->SetBody(body, false);
    auto* force = new TForce();
    force->SetId(100020);
    world->AddChild(force);
    force->AddAttachment(at);
    // With a mass of 1 kg the acceleration equals this force, which has no bound as time nears 1
    // s, the time of frame 50.
    const TFormulaField push("1/(1-time)^3");
    ASSERT_TRUE(force->SetFormulaAttr(FourCC(1187u), &push));
    TEngineSettings* settings = SettingsOf(*world);
    ASSERT_TRUE(settings->SetBoolAttr(FourCC(1155u), true));   // variable step
    ASSERT_TRUE(settings->SetBoolAttr(FourCC(1165u), false));  // no inaccuracy warning

    history->StartRun(1000000);
    ASSERT_TRUE(run.PumpUntilStopped());
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].text,
              "Unable to achieve the desired accuracy with variable time step integration.  The time step has "
              "become too small.");
    const long last = history->GetLastFrame();
    ASSERT_GT(last, 10);
    // The last frame kept lies before the singularity, so it is frame 49 at the latest.
    EXPECT_LT(0.02 * static_cast<double>(last), 1.0);
    // From rest: x = 1 / (2 (1 - t)) - t / 2 - 1 / 2.
    for (long f = 0; f <= last; ++f) {
        const double t = 0.02 * static_cast<double>(f);
        // The push integrated twice, with speed and position zero at t = 0; at t = 0.5 it gives 1
        // - 0.25 - 0.5 = 0.25 m.
        const double x = 1 / (2 * (1 - t)) - t / 2 - 0.5;
        EXPECT_NEAR(body->GetFrameRecord(f)->frame.GetOrigin().x, x, 1e-4 * std::max(1.0, x)) << f;
    }
}

}  // namespace

}  // namespace
}  // namespace history_engine_test_cpp
