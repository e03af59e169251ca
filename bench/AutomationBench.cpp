// A script walking a large document through the automation layer: the
// document's Bodies, then for each position Item(i), the body's Name and its
// GetConfig, every member called by name as a late-bound script calls it,
// over a world of 5,000 bodies (spheres and boxes in turn). Each wrapper is
// let go before the next is asked for, as a loop in a script lets it go. The
// walk must take under 0.1 s.
//
//   pd3_automation_bench [--bodies=N] [Google Benchmark flags...]

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "BenchOptions.h"
#include "OneCore.h"
#include "app/automation/AutomationClasses.h"
#include "app/automation/DDocument.h"
#include "core/CoordinateFrame.h"
#include "core/EngineApi.h"
#include "core/UserMessages.h"
#include "document/C3DDoc.h"
#include "engine/linked/LinkedEngine.h"
#include "model/TBoxBody.h"
#include "model/TSphereBody.h"
#include "model/TWorld.h"
#include "platform/dispatch/Variant.h"
#include "render/RenderClasses.h"

namespace {

int bodyCount = 5000;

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

}  // namespace

int main(int argc, char** argv) {
    BenchOptions options("automation bench");
    options.AddCount("--bodies", &bodyCount, 1);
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
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
