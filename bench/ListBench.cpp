// The object list of a large document (Google Benchmark): 5,000 objects
// (1,250 boxes, 1,250 coords on them, 1,250 revolutes, 1,250 meters each
// reading one box). Timed: filling and sorting the list when its row model
// arrives in the world; re-sorting by each column; mirroring Select All into
// both lists. Each runs twice: on the headless list control alone and with
// the lists' Qt views over it (offscreen). Targets: fill and sort under
// 0.2 s, a re-sort under 0.05 s, Select All under 0.2 s.
//
//   pd3_list_bench [Google Benchmark flags...]

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/ProgramWiring.h"
#include "app/C3DListView.h"
#include "core/CoordinateFrame.h"
#include "core/EngineApi.h"
#include "core/TFormulaField.h"
#include "core/linked/LinkedEngine.h"
#include "document/C3DDoc.h"
#include "document/lists/ListRowModel.h"
#include "document/lists/ListRowView.h"
#include "document/meters/TMeter.h"
#include "model/TBoxBody.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TWorld.h"

namespace list_bench_cpp {

constexpr int kGroups = 1250;  // four objects each
constexpr long kRevolute = 2002;

QApplication& Application() {
    static int argc = 1;
    static char name[] = "pd3_list_bench";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(argc, argv);
    return app;
}

struct Document {
    EngineApi api = LinkedEngineApi();
    ScopedEngineApi scope{&api};
    std::unique_ptr<C3DDoc> doc = std::make_unique<C3DDoc>();
    std::vector<TWorldObject*> objects;

    Document() {
        WireClasses();
        TWorld& world = doc->GetWorld();
        for (int i = 0; i < kGroups; ++i) {
            auto* box = new TBoxBody();
            world.AddChild(box);
            const double centre[3] = {double(i), 0, 0};
            box->SetWorldFrame(CoordinateFrame(centre));
            auto* coord = new TCoord();
            world.AddChild(coord);
            coord->SetBody(box, false);
            auto* joint = new TConstraint(kRevolute);
            world.AddChild(joint);
            joint->AddAttachment(coord);
            auto* meter = new TMeter();
            world.AddChild(meter);
            std::string formula = "[";
            formula += std::to_string(box->GetId());
            formula += "].p.x";
            meter->SetColumnFormula(0, TFormulaField(formula.c_str()));
            objects.insert(objects.end(), {box, coord, joint, meter});
        }
    }
};

// The two lists of a window, headless or shown by the Qt views.
struct Lists {
    explicit Lists(bool qt) {
        if (qt) {
            Application();
            auto* main = new CMain3DListView();
            auto* connections = new CConnectionListView();
            objects.reset(main);
            this->connections.reset(connections);
        } else {
            objects = std::make_unique<ListRowView>();
            connections = std::make_unique<ListRowView>(false);
            objects->GetList().SetColumns(ListRowView::ObjectListColumns());
            connections->GetList().SetColumns(ListRowView::ConnectionListColumns());
        }
    }
    // The views go before the document: they take their model with them.
    std::unique_ptr<ListRowView> objects;
    std::unique_ptr<ListRowView> connections;
};

ListRowModel* Attach(Document& d, Lists& lists) {
    auto* model = new ListRowModel(lists.objects.get(), lists.connections.get());
    d.doc->GetWorld().AddChild(model);
    model->Flush();
    return model;
}

void FillAndSort(benchmark::State& state, bool qt) {
    Document d;
    for (auto _ : state) {
        Lists lists(qt);
        Attach(d, lists);
        // The views fit their columns to the rows once the burst is over.
        if (qt) QCoreApplication::processEvents();
        benchmark::DoNotOptimize(lists.objects->GetList().RawRows().size());
        if (lists.objects->GetList().RawRows().size() != d.objects.size()) state.SkipWithError("rows missing");
        state.PauseTiming();
        lists = Lists(false);  // the model goes with the views, untimed
        state.ResumeTiming();
    }
}

void Resort(benchmark::State& state, bool qt) {
    Document d;
    Lists lists(qt);
    ListRowModel* model = Attach(d, lists);
    int column = 0;
    for (auto _ : state) {
        lists.objects->SortByColumn(column);
        model->Flush();
        column = (column + 1) % 3;
    }
}

void SelectAll(benchmark::State& state, bool qt) {
    Document d;
    Lists lists(qt);
    ListRowModel* model = Attach(d, lists);
    for (auto _ : state) {
        for (TWorldObject* object : d.objects) object->SetSelected(true);
        model->Flush();
        state.PauseTiming();
        if (lists.objects->GetList().GetSelectedRows().size() != d.objects.size()) state.SkipWithError("not mirrored");
        for (TWorldObject* object : d.objects) object->SetSelected(false);
        model->Flush();
        state.ResumeTiming();
    }
}

void BM_FillAndSort(benchmark::State& state) { FillAndSort(state, false); }
void BM_FillAndSortQt(benchmark::State& state) { FillAndSort(state, true); }
void BM_Resort(benchmark::State& state) { Resort(state, false); }
void BM_ResortQt(benchmark::State& state) { Resort(state, true); }
void BM_SelectAll(benchmark::State& state) { SelectAll(state, false); }
void BM_SelectAllQt(benchmark::State& state) { SelectAll(state, true); }

BENCHMARK(BM_FillAndSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillAndSortQt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Resort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResortQt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectAllQt)->Unit(benchmark::kMillisecond);

}  // namespace list_bench_cpp

BENCHMARK_MAIN();
