// A script walking a large document through the automation layer: the
// document's Bodies, then for each position Item(i), the body's Name and its
// GetConfig, every member called by name as a late-bound script calls it,
// over a world of 5,000 bodies (spheres and boxes in turn). Each wrapper is
// let go before the next is asked for, as a loop in a script lets it go. The
// walk must take under 0.1 s.
//
// Then what one call costs a Python script in the program itself
// (`pendula3d --automation`, windowless): GetConfig on a body of a still
// document, and NumFrames polled while a run started without waiting goes
// on. The script times its own loop; the counters are calls (and frames)
// per second.
//
//   pd3_automation_bench [--bodies=N] [--calls=N] [--frames=N] [--program=FILE]
//                        [Google Benchmark flags...]

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "BenchOptions.h"
#include "OneCore.h"
#include "app/automation/AutomationClasses.h"
#include "app/automation/DDocument.h"
#include "core/CoordinateFrame.h"
#include "core/EngineApi.h"
#include "core/UserMessages.h"
#include "core/linked/LinkedEngine.h"
#include "document/C3DDoc.h"
#include "model/TBoxBody.h"
#include "model/TSphereBody.h"
#include "model/TWorld.h"
#include "platform/dispatch/Variant.h"
#include "render/RenderClasses.h"

namespace {

int bodyCount = 5000;
int scriptCalls = 20000;
int runFrames = 300;
std::string program = PD3_PROGRAM;

struct Document {
    EngineApi api = LinkedEngineApi();
    ScopedEngineApi scope{&api};
    std::unique_ptr<C3DDoc> doc = std::make_unique<C3DDoc>();
};

void Fill(Document& d) {
    TWorld& world = d.doc->GetWorld();
    for (int i = 0; i < bodyCount; ++i) {
        T3DObject* body = nullptr;
        if (i % 2 == 0)
            body = new TSphereBody();
        else
            body = new TBoxBody();
        body->SetId(world.NewObjectId());
        world.AddChild(body);
        const double at[3] = {0.1 * i, 0.05 * (i % 7), 0};
        body->SetWorldFrame(CoordinateFrame(at));
    }
}

void WalkBodies(benchmark::State& state) {
    Document d;
    Fill(d);
    DispatchRef<DDocument> document = DDocument::ForDocument(d.doc.get());
    long walked = 0;
    double checksum = 0;
    for (auto _ : state) {
        DispatchPtr bodies = document->Invoke("Bodies", InvokeKind::PropertyGet).GetDispatch();
        const int32_t count = bodies->Invoke("Count", InvokeKind::PropertyGet).GetI4();
        for (int32_t i = 1; i <= count; ++i) {
            DispatchPtr body = bodies->Invoke("Item", InvokeKind::PropertyGet, {Variant::FromI4(i)}).GetDispatch();
            const Variant name = body->Invoke("Name", InvokeKind::PropertyGet);
            double x = 0, y = 0, z = 0, rx = 0, ry = 0, rz = 0;
            body->Invoke("GetConfig", InvokeKind::Method,
                         {Variant::RefR8(&x), Variant::RefR8(&y), Variant::RefR8(&z), Variant::RefR8(&rx),
                          Variant::RefR8(&ry), Variant::RefR8(&rz)});
            checksum += x + static_cast<double>(name.GetBStr().size());
            ++walked;
        }
        benchmark::DoNotOptimize(checksum);
    }
    state.counters["bodies"] = static_cast<double>(bodyCount);
    state.counters["per_body"] =
        benchmark::Counter(static_cast<double>(walked), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Every walk saw every body.
    if (walked != static_cast<long>(state.iterations()) * bodyCount) state.SkipWithError("a body was not reached");
}

// A folder of its own for the script and the program's settings.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "pd3-script-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code error;
        if (!path_.empty()) std::filesystem::remove_all(path_, error);
    }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Runs the script in the program, windowless, with the pendulum example and
// the count as its arguments; what it printed, empty when it failed.
std::string RunScriptInProgram(const ScratchFolder& folder, const std::string& script, int count) {
    const std::filesystem::path file = folder.Path() / "calls.py", out = folder.Path() / "out.txt";
    std::ofstream(file) << script;
    const std::string command = "QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME='" + folder.Path().string() + "' '" +
                                program + "' --automation '" + file.string() + "' '" + PD3_EXAMPLES_DIR +
                                "/pendulum.pd3' " + std::to_string(count) + " >'" + out.string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) return std::string();
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// GetConfig on the pendulum's bar, the document still.
constexpr const char* kStillCalls = R"(import sys, time
doc = Application.Documents.Open(sys.argv[1])
bar = doc.Bodies[0]
count = int(sys.argv[2])
bar.GetConfig()
start = time.perf_counter()
for i in range(count):
    bar.GetConfig()
print(time.perf_counter() - start, count, 0)
)";

// NumFrames polled while the run computes the frames asked for, unwaited.
constexpr const char* kPollsOfARun = R"(import sys, time
doc = Application.Documents.Open(sys.argv[1])
frames = int(sys.argv[2])
start = time.perf_counter()
doc.RunTo(frames, False)
calls = 0
while doc.NumFrames <= frames:
    calls += 1
print(time.perf_counter() - start, calls, doc.NumFrames - 1)
)";

void ScriptCalls(benchmark::State& state, const char* script, int count) {
    ScratchFolder folder;
    double seconds = 0, calls = 0, frames = 0;
    for (auto _ : state) {
        std::istringstream printed(RunScriptInProgram(folder, script, count));
        double elapsed = 0, called = 0, computed = 0;
        if (!(printed >> elapsed >> called >> computed) || elapsed <= 0) {
            state.SkipWithError("the script did not run in the program");
            return;
        }
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        calls += called;
        frames += computed;
    }
    state.counters["calls_per_s"] = calls / seconds;
    if (frames > 0) state.counters["frames_per_s"] = frames / seconds;
}

}  // namespace

int main(int argc, char** argv) {
    BenchOptions options("automation bench");
    options.AddCount("--bodies", &bodyCount, 1);
    options.AddCount("--calls", &scriptCalls, 1);
    options.AddCount("--frames", &runFrames, 1);
    options.AddText("--program", &program, "the program (build/app/pendula3d)");
    if (!options.Parse(argc, argv)) return BenchOptions::kBadCommandLine;
    const int core = PinToOneCore();
    if (core >= 0) std::fprintf(stderr, "automation bench: pinned to core %d\n", core);
    StderrMessageSink messages;
    ScopedUserMessageSink sink(messages);
    RegisterRenderClasses();
    RegisterAutomationClasses();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RegisterBenchmark("automation/WalkBodies(Item,Name,GetConfig)", WalkBodies)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("automation/ScriptCalls(GetConfig,still)", ScriptCalls, kStillCalls, scriptCalls)
        ->UseManualTime()
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("automation/ScriptCalls(NumFrames,run unwaited)", ScriptCalls, kPollsOfARun,
                                 runFrames)
        ->UseManualTime()
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
