// The frame history's memory and scrubbing speed: a document of 50 balls,
// each hanging from its own revolute joint, is run for 10,000 frames in our
// engine; then the heap the recorded frames took is divided by the frames,
// and Google Benchmark times GoToFrame to frames drawn at random.
//
//   pd3_history_bench [--frames=N] [Google Benchmark flags...]

#include <malloc.h>

#include <benchmark/benchmark.h>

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
#include "document/DocumentClasses.h"
#include "document/run/KHistory.h"
#include "document/run/TEngineSettings.h"
#include "engine/linked/LinkedEngine.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TSphereBody.h"
#include "model/TWorld.h"

namespace {

constexpr int kBodies = 50;

// Blocks handed out from the heap and those mapped on their own (large
// histories grow past the mapping threshold).
size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Fifty 1 kg balls in a row, each 1 m below its own revolute joint about y,
// let go at angles from 0.1 to 0.6 rad.
void BuildBalls(TWorld& world) {
    for (int i = 0; i < kBodies; ++i) {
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

}  // namespace

int main(int argc, char** argv) {
    long frames = 10000;
    BenchOptions options("history bench");
    options.AddCount("--frames", &frames, 2);
    if (!options.Parse(argc, argv)) return BenchOptions::kBadCommandLine;

    StderrMessageSink messages;
    ScopedUserMessageSink sink(messages);
    RegisterDocumentClasses();
    auto doc = std::make_unique<Document>();
    TTemplateLoader(&doc->world, kManagersTemplate).Load(nullptr);
    doc->history = dynamic_cast<KHistory*>(doc->world.FindObjectByTag(FourCC("Hist")));
    BuildBalls(doc->world);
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
    return 0;
}
