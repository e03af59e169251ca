// What following the selection costs the body builder: Select All and
// Deselect All over a document of 5,000 objects (2,500 coords and 2,500
// boxes), once with the document's body builder and once with it taken out,
// each followed by the question the Object menu asks it (are there two ends?).
// The difference of the two is the builder's share; it must stay under
// 20 ms.
//
//   pd3_selection_bench [Google Benchmark flags...]

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "core/CoordinateFrame.h"
#include "core/EngineApi.h"
#include "core/UserMessages.h"
#include "core/linked/LinkedEngine.h"
#include "document/C3DDoc.h"
#include "document/TSelectMgr.h"
#include "interaction/InteractionClasses.h"
#include "interaction/TBodyBldr.h"
#include "model/TBoxBody.h"
#include "model/TCoord.h"
#include "model/TWorld.h"

namespace {

constexpr int kObjects = 5000;

struct Document {
    EngineApi api = LinkedEngineApi();
    ScopedEngineApi scope{&api};
    std::unique_ptr<C3DDoc> doc = std::make_unique<C3DDoc>();
    TSelectMgr* selection = nullptr;
    TBodyBldr* builder = nullptr;
};

void Fill(Document& d) {
    TWorld& world = d.doc->GetWorld();
    for (int i = 0; i < kObjects; ++i) {
        const double at[3] = {0.1 * i, 0, 0};
        TWorldObject* object = nullptr;
        if (i % 2 == 0)
            object = new TCoord();
        else
            object = new TBoxBody();
        object->SetId(world.NewObjectId());
        world.AddChild(object);
        if (auto* placed = dynamic_cast<T3DObject*>(object)) placed->SetWorldFrame(CoordinateFrame(at));
    }
    d.selection = dynamic_cast<TSelectMgr*>(world.FindObjectByTag(FourCC("Sele")));
    d.builder = dynamic_cast<TBodyBldr*>(world.FindObjectByTag(FourCC("mkbd")));
}

void SelectAllAndNone(benchmark::State& state, bool withBuilder) {
    Document d;
    Fill(d);
    if (!d.selection || !d.builder) {
        state.SkipWithError("the document has no selection or no body builder");
        return;
    }
    if (!withBuilder) {
        d.doc->GetWorld().RemoveChild(d.builder);
        d.builder->Destroy();
        d.builder = nullptr;
    }
    for (auto _ : state) {
        d.selection->SelectAll();
        if (d.builder) benchmark::DoNotOptimize(d.builder->HasTwoEnds());
        d.selection->DeselectAll();
        if (d.builder) benchmark::DoNotOptimize(d.builder->HasTwoEnds());
    }
    state.counters["selected"] = static_cast<double>(d.selection->GetSelectableObjects().GetCount());
}

}  // namespace

int main(int argc, char** argv) {
    StderrMessageSink messages;
    ScopedUserMessageSink sink(messages);
    RegisterInteractionClasses();
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("selection/SelectAll+None(with body builder)", SelectAllAndNone, true)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("selection/SelectAll+None(without body builder)", SelectAllAndNone, false)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
