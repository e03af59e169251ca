// Times Select All over a document of 5,000 boxes while the properties
// window is up (Google Benchmark): every box joins the sheet's objects and
// counts its pages up as its selected flag changes, and the pages and their
// fields then settle in one refresh, as idle time does after the command.
// DeselectAllWithTheWindowUp times the way back, every box leaving the
// sheet last first.
// The sheet's window is the headless one: what is timed is the sheet's and
// the binder's own work, not the toolkit's painting. Each run checks the
// pages and the title. The process is pinned to one core.
//   pd3_properties_bench [--bodies=N] [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "BenchOptions.h"
#include "OneCore.h"
#include "app/ProgramWiring.h"
#include "core/CoordinateFrame.h"
#include "core/EngineApi.h"
#include "core/linked/LinkedEngine.h"
#include "document/C3DDoc.h"
#include "document/TSelectMgr.h"
#include "document/dialogs/CPropertiesSheet.h"
#include "document/dialogs/PropertiesWindowItem.h"
#include "document/dialogs/PropertiesWindowServices.h"
#include "model/TBoxBody.h"
#include "model/TWorld.h"

namespace {

int bodyCount = 5000;

// A document of `bodyCount` boxes, the first one selected, with the
// properties window up and settled.
struct WindowUp {
    bool Make(benchmark::State& state) {
        doc->LoadTemplate(215);
        TWorld& world = doc->GetWorld();
        item = dynamic_cast<PropertiesWindowItem*>(FindPropertiesWindow(&world));
        selection = dynamic_cast<TSelectMgr*>(world.FindObjectByTag(FourCC("Sele")));
        if (!item || !selection) {
            state.SkipWithError("the document has no properties item or selection");
            return false;
        }
        for (int i = 0; i < bodyCount; ++i) {
            auto* box = new TBoxBody();
            box->SetId(world.NewObjectId());
            const double size[3] = {0.1, 0.1, 0.1};
            box->SetSize(size);
            const double origin[3] = {0.2 * i, 0, 0.05};
            box->SetLocalFrame(CoordinateFrame(Orientation(), origin));
            world.AddChild(box);
            if (i == 0) selection->SelectOnly(box);
        }
        item->Activate(true);
        item->ShowWindow();
        sheet = CPropertiesSheet::Get();
        DialogValueBinder::RefreshStaleBinders();
        return sheet != nullptr;
    }
    // The pages settled on the whole selection.
    bool ShowsEverything() const {
        const std::string title = "Properties of " + std::to_string(bodyCount) + " Objects";
        return sheet->GetObjectList().GetCount() == bodyCount && sheet->GetTitle() == title &&
               sheet->GetTabIds().size() == 9 && sheet->GetActiveId() == 1066;
    }

    std::unique_ptr<C3DDoc> doc = std::make_unique<C3DDoc>();
    PropertiesWindowItem* item = nullptr;
    TSelectMgr* selection = nullptr;
    CPropertiesSheet* sheet = nullptr;
};

void SelectAllWithTheWindowUp(benchmark::State& state) {
    WindowUp window;
    if (!window.Make(state)) return;
    for (auto _ : state) {
        window.selection->SelectAll();
        DialogValueBinder::RefreshStaleBinders();
        state.PauseTiming();
        if (!window.ShowsEverything()) state.SkipWithError("the pages did not settle on the whole selection");
        window.selection->DeselectAll();
        DialogValueBinder::RefreshStaleBinders();
        state.ResumeTiming();
    }
    state.counters["bodies"] = bodyCount;
}

// The way back: everything selected, then a click on empty space.
void DeselectAllWithTheWindowUp(benchmark::State& state) {
    WindowUp window;
    if (!window.Make(state)) return;
    for (auto _ : state) {
        state.PauseTiming();
        window.selection->SelectAll();
        DialogValueBinder::RefreshStaleBinders();
        const bool everything = window.ShowsEverything();
        state.ResumeTiming();
        window.selection->DeselectAll();
        DialogValueBinder::RefreshStaleBinders();
        state.PauseTiming();
        if (!everything || window.sheet->GetObjectList().GetCount() != 0 ||
            window.selection->GetSelection().GetCount() != 0)
            state.SkipWithError("the sheet did not let go of the whole selection");
        state.ResumeTiming();
    }
    state.counters["bodies"] = bodyCount;
}

}  // namespace

BENCHMARK(SelectAllWithTheWindowUp)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(DeselectAllWithTheWindowUp)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
    BenchOptions options("properties bench");
    options.AddCount("--bodies", &bodyCount, 1);
    if (!options.Parse(argc, argv)) return BenchOptions::kBadCommandLine;
    const int core = PinToOneCore();
    if (core < 0) {
        std::fprintf(stderr, "properties bench: cannot pin the process to one core\n");
        return 1;
    }
    std::fprintf(stderr, "properties bench: pinned to core %d\n", core);
    WireClasses();
    const EngineApi engine = LinkedEngineApi();
    ScopedEngineApi engineScope(&engine);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CPropertiesSheet::DeleteSheet();
    return 0;
}
