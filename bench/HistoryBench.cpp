// The frame history's memory and scrubbing speed: a document of 50 balls,
// each hanging from its own revolute joint, is run for 10,000 frames in our
// engine; then the heap the recorded frames took is divided by the frames,
// and Google Benchmark times GoToFrame to frames drawn at random. Then one
// ball is run for a long history, 400,000 frames by default, timed in blocks
// of 50,000 (with a meter of three columns recording it too): recording a
// frame should cost the same at the end as at the start.
//
//   pd3_history_bench [--frames=N] [--long-frames=N] [Google Benchmark flags...]

#include <malloc.h>
#include <time.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "BenchOptions.h"
#include "core/CoordinateFrame.h"
#include "core/EngineApi.h"
#include "core/TFormulaField.h"
#include "core/TTemplateLoader.h"
#include "core/UserMessages.h"
#include "core/linked/LinkedEngine.h"
#include "document/DocumentClasses.h"
#include "document/meters/TMeter.h"
#include "document/run/KHistory.h"
#include "document/run/TEngineSettings.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TSphereBody.h"
#include "model/TWorld.h"

namespace {

constexpr int kBodies = 50;

// A column formula as the user types it.
TFormulaField Formula(const std::string& text) {
    TFormulaField field;
    field.SetFormula(text);
    return field;
}

// Blocks handed out from the heap and those mapped on their own (large
// histories grow past the mapping threshold).
size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// `count` 1 kg balls in a row, each 1 m below its own revolute joint about
// y, let go at angles from 0.1 rad up by 0.01 rad.
void BuildBalls(TWorld& world, int count) {
    for (int i = 0; i < count; ++i) {
        const double x = 3.0 * i, tilt = 0.1 + 0.01 * i;
        auto* ball = new TSphereBody();
        world.AddChild(ball);
        ball->SetBoolAttr(FourCC(1018u), true);  // mass given
        ball->SetMass(TFormulaField(1.0));
        ball->SetRadius(0.05);
        const double below[3] = {x, 0, -1};
        ball->SetWorldFrame(CoordinateFrame(below));
        auto* pivot = new TCoord();
        world.AddChild(pivot);
        const double top[3] = {x, 0, 0};
        pivot->SetWorldFrame(CoordinateFrame(top));
        auto* hook = new TCoord();
        world.AddChild(hook);
        hook->SetBody(ball, false);
        hook->SetWorldFrame(CoordinateFrame(top));
        auto* joint = new TConstraint(2002);
        world.AddChild(joint);
        joint->AddAttachment(pivot);
        joint->AddAttachment(hook);
        const double start[3] = {x - std::sin(tilt), 0, -std::cos(tilt)};
        ball->SetWorldFrame(CoordinateFrame(Orientation(0, tilt, 0), start));
    }
}

struct Document {
    EngineApi api = LinkedEngineApi();
    ScopedEngineApi scope{&api};
    TWorld world;
    KHistory* history = nullptr;
    long frames = 0;
    double bytesPerFrame = 0;
    double computeSeconds = 0;
};

Document* document = nullptr;

void GoToRandomFrames(benchmark::State& state) {
    std::mt19937 random(12345);
    std::uniform_int_distribution<long> frame(0, document->frames - 1);
    for (auto _ : state) document->history->GoToFrame(frame(random));
    state.counters["bytes/frame"] = document->bytesPerFrame;
    state.counters["frames"] = static_cast<double>(document->frames);
}

constexpr long kBlockFrames = 50000;

// This thread's processor time: on a shared machine the wall time of a block
// says more about the other programs than about this one.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// One ball run to `frames` frames in blocks: the wall time per frame of
// each block and the heap per frame kept. False when the run stops early.
bool RunLongHistory(long frames) {
    auto doc = std::make_unique<Document>();
    TTemplateLoader(&doc->world, kManagersTemplate).Load(nullptr);
    auto* history = dynamic_cast<KHistory*>(doc->world.FindObjectByTag(FourCC("Hist")));
    if (!history) return false;
    BuildBalls(doc->world, 1);
    // A meter records every frame too: the ball's x and its speed along it.
    auto* meter = new TMeter();
    doc->world.AddChild(meter);
    TWorldObject* ball = nullptr;
    const ObservableList& children = doc->world.GetChildren();
    for (long i = 1; i <= children.GetCount() && !ball; ++i)
        if (dynamic_cast<TSphereBody*>(children[i])) ball = children[i];
    const std::string id = std::to_string(ball ? ball->GetId() : 0);
    std::string position = "Body[", speed = "Body[";
    position.append(id).append("].p.x");
    speed.append(id).append("].v.x");
    meter->SetColumnCount(3);
    meter->SetColumnFormula(0, Formula("time"));
    meter->SetColumnFormula(1, Formula(position));
    meter->SetColumnFormula(2, Formula(speed));
    history->Load();
    const size_t before = HeapInUse();
    std::printf("\n| frames | us per frame (processor) | us per frame (wall) |\n|---|---|---|\n");
    double first = 0, last = 0;
    for (long end = std::min(frames, kBlockFrames); ; end = std::min(frames, end + kBlockFrames)) {
        const long start = history->GetLastFrame() + 1;
        const auto t0 = std::chrono::steady_clock::now();
        const double cpu0 = ThreadSeconds();
        if (!history->RunTo(end - 1, false)) {
            std::fprintf(stderr, "the long run stopped at frame %ld\n", history->GetLastFrame());
            return false;
        }
        const double cpu = ThreadSeconds() - cpu0;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double count = static_cast<double>(end - start);
        const double perFrame = 1e6 * cpu / count;
        if (start == 0) first = perFrame;
        last = perFrame;
        std::printf("| %ld-%ld | %.2f | %.2f |\n", start, end, perFrame, 1e6 * seconds / count);
        if (end >= frames) break;
    }
    const double bytes = static_cast<double>(HeapInUse() - before) / static_cast<double>(frames);
    std::printf("\nlast block / first block (processor time): %.2f; %.0f bytes per frame kept\n", last / first,
                bytes);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    long frames = 10000;
    BenchOptions options("history bench");
    options.AddCount("--frames", &frames, 2);
    long longFrames = 400000;
    options.AddCount("--long-frames", &longFrames, 0);
    if (!options.Parse(argc, argv)) return BenchOptions::kBadCommandLine;

    StderrMessageSink messages;
    ScopedUserMessageSink sink(messages);
    RegisterDocumentClasses();
    auto doc = std::make_unique<Document>();
    TTemplateLoader(&doc->world, kManagersTemplate).Load(nullptr);
    doc->history = dynamic_cast<KHistory*>(doc->world.FindObjectByTag(FourCC("Hist")));
    BuildBalls(doc->world, kBodies);
    if (!doc->history) {
        std::fprintf(stderr, "no frame history\n");
        return 1;
    }

    std::fprintf(stderr, "history bench: computing %ld frames of %d bodies and %d joints\n", frames, kBodies,
                 kBodies);
    doc->history->Load();
    const size_t before = HeapInUse();
    const auto start = std::chrono::steady_clock::now();
    if (!doc->history->RunTo(frames - 1, false)) {
        std::fprintf(stderr, "the run stopped at frame %ld\n", doc->history->GetLastFrame());
        return 1;
    }
    doc->computeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    doc->frames = doc->history->GetLastFrame() + 1;
    doc->bytesPerFrame = static_cast<double>(HeapInUse() - before) / static_cast<double>(doc->frames);
    document = doc.get();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RegisterBenchmark("history/GoToFrame(random)", GoToRandomFrames)->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("| bodies | joints | frames | bytes per frame | computed in |\n|---|---|---|---|---|\n");
    std::printf("| %d | %d | %ld | %.0f | %.1f s |\n", kBodies, kBodies, doc->frames, doc->bytesPerFrame,
                doc->computeSeconds);
    document = nullptr;
    doc.reset();
    if (longFrames > 0 && !RunLongHistory(longFrames)) return 1;
    return 0;
}
