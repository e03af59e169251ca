// The speed of "Select and move object without breaking constraints" on the
// drag benchmark's chain of seventeen four-bar loops (52 revolutes, 35 moving
// bodies), through the tool in a top orthographic 3D view without GL whose
// picks answer the first crank at its middle, 10,000 pixels to the unit so
// that the pointer can follow the crank's middle round in whole pixels.
//
//   Step   one mouse move that takes the pointer 1 degree further round
//          the first crank's middle: the pick ray, the solver's step, the
//          solved frames written to the 35 bodies and the 52 joints looked
//          at again, as the view runs it for every move of a drag.
//
// Target: under 16 ms a step. A run fails when a step did not follow the
// pointer, the chain left its closed position or a joint came apart.
//
//   pd3_constrained_drag_bench [Google Benchmark flags...]

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "FourBarChain.h"
#include "QuietToolView.h"
#include "core/CoordinateFrame.h"
#include "core/EngineApi.h"
#include "core/linked/LinkedEngine.h"
#include "document/C3DDoc.h"
#include "interaction/InteractionClasses.h"
#include "interaction/TDimensionMgr.h"
#include "interaction/TDragTool.h"
#include "model/TConstraint.h"
#include "model/TSphereBody.h"
#include "model/TWorld.h"
#include "platform/Clock.h"
#include "render/camera/TCameraBase.h"

namespace {

using four_bar_chain::kCrank;
using four_bar_chain::kDegree;
using four_bar_chain::kPi;

constexpr double kPixelsPerUnit = 10000.0;
// The crank's middle comes within twice the solver's length resolution (1e-4)
// of the pointer's ray: an angle of 0.004 radian at its 0.05 from the pivot.
constexpr double kFollowed = 2e-4 / (0.5 * kCrank);

struct Scene {
    Scene() {
        RegisterInteractionClasses();
        TWorld& world = document->GetWorld();
        // Engine settings, as a document of the program has them.
        world.GetObjectByTag(FourCC("KEng"));
        links = std::make_unique<four_bar_chain::FourBarChain>(world);
        view.object = links->first;
        view.point = links->first->GetWorldFrame().GetOrigin();

        camera = new TCameraBase();
        camera->SetId(world.NewObjectId());
        world.AddChild(camera);
        const double eye[3] = {0.0, 0.0, 5.0};
        camera->SetLocalFrame(CoordinateFrame(eye));
        camera->SetPerspective(false, false);
        camera->SetIsoZoom(quiet_tool_view::kHeight / kPixelsPerUnit);
        view.SetHost(&host);
        view.OnSize(quiet_tool_view::kWidth, quiet_tool_view::kHeight);
        document->AddView(&view);
        view.AttachWorld(&world);
        view.AttachCamera(camera);
    }
    ~Scene() { view.SetHost(nullptr); }

    // The pointer over the first crank's middle turned to `degrees`.
    static ScreenPoint CrankMiddleAt(int degrees) {
        const double r = 0.5 * kCrank * kPixelsPerUnit, a = degrees * kDegree;
        return ScreenPoint{int(std::lround(quiet_tool_view::kWidth / 2 + r * std::cos(a))),
                           int(std::lround(quiet_tool_view::kHeight / 2 - r * std::sin(a)))};
    }
    // The direction of the pointer's place from the first crank's pivot.
    static double AngleOf(ScreenPoint p) {
        return std::atan2(quiet_tool_view::kHeight / 2 - p.y, p.x - quiet_tool_view::kWidth / 2);
    }
    double FirstCrankAngle() const {
        const Vector3 middle = links->first->GetWorldFrame().GetOrigin();
        return std::atan2(middle.y, middle.x);
    }
    bool AllJoined() const {
        for (TConstraint* joint : links->joints)
            if (!joint->IsActive()) return false;
        return true;
    }

    EngineApi api = LinkedEngineApi();
    ScopedEngineApi scope{&api};
    ui::ManualClock clock;
    ui::ScopedClock clockInUse{clock};
    std::unique_ptr<C3DDoc> document = std::make_unique<C3DDoc>();
    quiet_tool_view::QuietHost host;
    quiet_tool_view::OneHitView view;
    TCameraBase* camera = nullptr;
    std::unique_ptr<four_bar_chain::FourBarChain> links;
};

void Step(benchmark::State& state) {
    Scene scene;
    auto tool = std::make_unique<TDragTool>(&scene.view);
    int degrees = 90;
    tool->HandleMouse(0, Scene::CrankMiddleAt(degrees), 1);
    scene.clock.Advance(200);
    // The first move past the threshold builds the model.
    tool->HandleMouse(1, Scene::CrankMiddleAt(++degrees), 0);
    TDimensionMgr* manager = TDimensionMgr::Of(scene.document->GetWorld());
    const bool built = tool->IsConstrained() && manager && manager->IsBuilt();
    long missed = 0;
    for (auto _ : state) {
        const ScreenPoint p = Scene::CrankMiddleAt(++degrees);
        tool->HandleMouse(1, p, 0);
        state.PauseTiming();
        if (std::fabs(std::remainder(scene.FirstCrankAngle() - Scene::AngleOf(p), 2 * kPi)) > kFollowed) ++missed;
        state.ResumeTiming();
    }
    const double error = scene.links->LastRockerError();
    const bool joined = scene.AllJoined();
    tool->HandleMouse(2, Scene::CrankMiddleAt(degrees), 0);
    tool->EndTracking(false, false);
    state.counters["moving_bodies"] = static_cast<double>(scene.links->bodies.size());
    state.counters["revolutes"] = static_cast<double>(scene.links->joints.size());
    state.counters["missed_steps"] = static_cast<double>(missed);
    state.counters["last_rocker_error_deg"] = error / kDegree;
    if (!built) state.SkipWithError("the drag built no model");
    if (missed > 0) state.SkipWithError("a step did not follow the pointer");
    if (error > 0.01 * kDegree || !joined) state.SkipWithError("the chain left its closed position or came apart");
}

}  // namespace

BENCHMARK(Step)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
