// The cost of a rubber band over many boxes laid out on a grid of a view's
// pixels (no GL: the view's picks come from that layout), a band of "Select
// objects" dragged from an empty corner.
//
// BandStepOverFiveThousandObjects: with the band over all 5,000 boxes, the
// pointer moves by one pixel with every object staying inside. Each step
// picks inside the rectangle and works out which objects entered or left;
// it must stay under 2 ms, so nothing may search the band's objects one by
// one for each object.
//
// BandSweepOverObjects/N: the one step that takes the band from the corner
// over all N boxes, selecting every one of them; timed at several N so that
// a cost growing faster than the selection shows.
//
//   pd3_band_bench [Google Benchmark flags...]

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "core/CoordinateFrame.h"
#include "core/EngineApi.h"
#include "core/linked/LinkedEngine.h"
#include "document/C3DDoc.h"
#include "interaction/InteractionClasses.h"
#include "interaction/TTrackingAction.h"
#include "model/TBoxBody.h"
#include "model/TWorld.h"
#include "platform/Clock.h"
#include "render/views/C3DOpenGLView.h"

#include "QuietToolView.h"

namespace {

constexpr int kObjects = 5000;
constexpr int kColumns = 100;
constexpr int kCell = 8;
constexpr int kMargin = 20;
constexpr int kWidth = kMargin * 2 + kColumns * kCell;

int HeightFor(int objects) { return kMargin * 2 + (objects + kColumns - 1) / kColumns * kCell; }

// Each object answers picks in its own cell of 6 x 6 pixels.
class LaidOutView : public C3DOpenGLView {
public:
    // As the GL view fills its hits: counted first, then made in one go.
    void PickObjects(int left, int top, int right, int bottom, PickHitList& hits, int, int,
                     const PickHitList* restrict) override {
        std::vector<TWorldObject*> inside;
        for (size_t i = 0; i < objects.size(); ++i) {
            const int x = kMargin + int(i % kColumns) * kCell + 1, y = kMargin + int(i / kColumns) * kCell + 1;
            if (!(x < right && left < x + 6 && y < bottom && top < y + 6)) continue;
            if (restrict && restrict->ContainsObject(objects[i])) continue;
            inside.push_back(objects[i]);
        }
        hits.Resize(long(inside.size()));
        for (size_t i = 0; i < inside.size(); ++i) {
            hits[long(i)].object = inside[i];
            hits[long(i)].filled = true;
        }
    }
    std::vector<TWorldObject*> objects;
};

struct Scene {
    explicit Scene(int objects) : height(HeightFor(objects)), host(kWidth, height) {
        RegisterInteractionClasses();
        TWorld& world = document->GetWorld();
        for (int i = 0; i < objects; ++i) {
            auto* box = new TBoxBody();
            box->SetId(world.NewObjectId());
            const double at[3] = {0.5 * (i % kColumns), 0.5 * (i / kColumns), 0.0};
            box->SetLocalFrame(CoordinateFrame(at));
            world.AddChild(box);
            view.objects.push_back(box);
        }
        view.SetHost(&host);
        view.OnSize(kWidth, height);
        document->AddView(&view);
        view.AttachWorld(&world);
    }
    ~Scene() { view.SetHost(nullptr); }

    EngineApi api = LinkedEngineApi();
    ScopedEngineApi scope{&api};
    ui::ManualClock clock;
    ui::ScopedClock clockInUse{clock};
    std::unique_ptr<C3DDoc> document = std::make_unique<C3DDoc>();
    int height;
    quiet_tool_view::QuietHost host;
    LaidOutView view;
};

long SelectedCount(const Scene& scene) {
    long selected = 0;
    for (TWorldObject* object : scene.view.objects) selected += object->IsSelected() ? 1 : 0;
    return selected;
}

void BandStepOverFiveThousandObjects(benchmark::State& state) {
    Scene scene(kObjects);
    auto tool = std::make_unique<TClickSelectTracker>(&scene.view);
    // From the empty corner over everything; then the pointer moves by a
    // pixel at a time beyond the last object.
    tool->HandleMouse(0, ScreenPoint{2, 2}, 1);
    scene.clock.Advance(200);
    const ScreenPoint ends[2] = {{kWidth - 4, scene.height - 4}, {kWidth - 3, scene.height - 3}};
    tool->HandleMouse(1, ends[0], 0);
    int step = 0;
    long changes = 0;
    for (auto _ : state) {
        tool->HandleMouse(1, ends[++step % 2], 0);
        changes += tool->HasSelectionChanged() ? 1 : 0;
    }

    if (SelectedCount(scene) != kObjects || long(tool->GetBandObjects().size()) != kObjects)
        state.SkipWithError("the band does not hold every object");
    else if (changes != 0)
        state.SkipWithError("a step over objects that stayed inside changed the selection");
    tool->HandleMouse(2, ends[step % 2], 0);
}

void BandSweepOverObjects(benchmark::State& state) {
    const int objects = int(state.range(0));
    Scene scene(objects);
    const ScreenPoint corner{2, 2}, end{kWidth - 4, scene.height - 4};
    std::unique_ptr<TClickSelectTracker> tool;
    for (auto _ : state) {
        state.PauseTiming();
        // The press on the empty corner clears what the last sweep selected.
        tool = std::make_unique<TClickSelectTracker>(&scene.view);
        tool->HandleMouse(0, corner, 1);
        scene.clock.Advance(200);
        const bool clear = SelectedCount(scene) == 0;
        state.ResumeTiming();

        tool->HandleMouse(1, end, 0);

        state.PauseTiming();
        if (!clear || SelectedCount(scene) != objects || long(tool->GetBandObjects().size()) != objects)
            state.SkipWithError("the sweep did not select every object, and nothing else");
        tool->HandleMouse(2, end, 0);
        tool.reset();
        state.ResumeTiming();
    }
    state.counters["objects"] = objects;
}

}  // namespace

BENCHMARK(BandStepOverFiveThousandObjects)->Unit(benchmark::kMillisecond);
BENCHMARK(BandSweepOverObjects)->Arg(1000)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
