// The cost of one step of a rubber band that holds many objects: 5,000 boxes
// laid out on a grid of a view's pixels (no GL: the view's picks come from
// that layout), a band of "Select objects" dragged over all of them, and the
// pointer moving by one pixel with every object staying inside. Each step
// picks inside the rectangle and works out which objects entered or left;
// it must stay under 2 ms, so nothing may search the band's objects one by
// one for each object.
//
//   pd3_band_bench [Google Benchmark flags...]

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "core/CoordinateFrame.h"
#include "core/EngineApi.h"
#include "document/C3DDoc.h"
#include "engine/linked/LinkedEngine.h"
#include "interaction/InteractionClasses.h"
#include "interaction/TTrackingAction.h"
#include "model/TBoxBody.h"
#include "model/TWorld.h"
#include "platform/Clock.h"
#include "render/views/C3DOpenGLView.h"

namespace {

constexpr int kObjects = 5000;
constexpr int kColumns = 100;
constexpr int kCell = 8;
constexpr int kMargin = 20;
constexpr int kWidth = kMargin * 2 + kColumns * kCell;
constexpr int kHeight = kMargin * 2 + (kObjects / kColumns) * kCell;

// A window that records nothing and draws nothing.
class QuietHost : public ViewHost {
public:
    void Invalidate(bool) override {}
    void SetCapture() override { captured_ = true; }
    void ReleaseCapture() override { captured_ = false; }
    bool HasCapture() const override { return captured_; }
    void ApplyCursor(CursorHandle) override {}
    CursorHandle LoadCursorResource(int) override { return nullptr; }
    bool IsShown() const override { return true; }
    void GetClientSize(int& w, int& h) const override {
        w = kWidth;
        h = kHeight;
    }
    void SetStatusText(const std::string&) override {}
    gl::SurfaceHandle GetSurfaceHandle() const override { return nullptr; }
    gl::ContextHandle GetContextHandle() const override { return nullptr; }
    int GetScreenDepth() const override { return 24; }

private:
    bool captured_ = false;
};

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
    Scene() {
        RegisterInteractionClasses();
        TWorld& world = document->GetWorld();
        for (int i = 0; i < kObjects; ++i) {
            auto* box = new TBoxBody();
            box->SetId(world.NewObjectId());
            const double at[3] = {0.5 * (i % kColumns), 0.5 * (i / kColumns), 0.0};
            box->SetLocalFrame(CoordinateFrame(at));
            world.AddChild(box);
            view.objects.push_back(box);
        }
        view.SetHost(&host);
        view.OnSize(kWidth, kHeight);
        document->AddView(&view);
        view.AttachWorld(&world);
    }
    ~Scene() { view.SetHost(nullptr); }

    EngineApi api = LinkedEngineApi();
    ScopedEngineApi scope{&api};
    ui::ManualClock clock;
    ui::ScopedClock clockInUse{clock};
    std::unique_ptr<C3DDoc> document = std::make_unique<C3DDoc>();
    QuietHost host;
    LaidOutView view;
};

void BandStepOverFiveThousandObjects(benchmark::State& state) {
    Scene scene;
    auto tool = std::make_unique<TClickSelectTracker>(&scene.view);
    // From the empty corner over everything; then the pointer moves by a
    // pixel at a time beyond the last object.
    tool->HandleMouse(0, ScreenPoint{2, 2}, 1);
    scene.clock.Advance(200);
    const ScreenPoint ends[2] = {{kWidth - 4, kHeight - 4}, {kWidth - 3, kHeight - 3}};
    tool->HandleMouse(1, ends[0], 0);
    int step = 0;
    long changes = 0;
    for (auto _ : state) {
        tool->HandleMouse(1, ends[++step % 2], 0);
        changes += tool->HasSelectionChanged() ? 1 : 0;
    }

    long selected = 0;
    for (TWorldObject* object : scene.view.objects) selected += object->IsSelected() ? 1 : 0;
    if (selected != kObjects || long(tool->GetBandObjects().size()) != kObjects)
        state.SkipWithError("the band does not hold every object");
    else if (changes != 0)
        state.SkipWithError("a step over objects that stayed inside changed the selection");
    tool->HandleMouse(2, ends[step % 2], 0);
}

}  // namespace

BENCHMARK(BandStepOverFiveThousandObjects)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
