// The cost of dragging the first body of a long chain with "Select and drag
// objects parallel to edit grid": 2,000 boxes in a row on the x axis, each
// joined to the next by a revolute (joined) at the point between them, in a
// top orthographic view without GL whose picks answer the first box. The
// press collects all 2,000 boxes and the 1,999 joints (the drag carries
// everything joined to the selection); each step moves every box and looks
// at every joint again.
//
//   Press       the button going down on the first box (selection, the
//               collection of the chain, the start frames);
//   FirstStep   the first move past the threshold: the edit's recording of
//               every box and joint, then the move;
//   Step        a later move, by 10 pixels (0.1).
//
// Targets: the press under 20 ms, each step under 16 ms. A run fails when the
// chain did not move as one or a joint came apart.
//
//   pd3_drag_chain_bench [Google Benchmark flags...]

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "QuietToolView.h"
#include "core/CoordinateFrame.h"
#include "core/EngineApi.h"
#include "core/linked/LinkedEngine.h"
#include "document/C3DDoc.h"
#include "interaction/InteractionClasses.h"
#include "interaction/TDragToolBase.h"
#include "interaction/TSpaceMgr.h"
#include "model/DocumentServices.h"
#include "model/TBoxBody.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TWorld.h"
#include "platform/Clock.h"
#include "render/camera/TCameraBase.h"
#include "render/views/C3DOpenGLView.h"

namespace {

constexpr int kBodies = 2000;
constexpr long kRevolute = 2004;
using quiet_tool_view::kWidth;
using quiet_tool_view::kHeight;

struct Chain {
    Chain() {
        RegisterInteractionClasses();
        TWorld& world = document->GetWorld();
        // Engine settings, as a document of the program has them (the joints
        // read their tolerances there).
        world.GetObjectByTag(FourCC("KEng"));
        TCoord* previous = nullptr;
        for (int i = 0; i < kBodies; ++i) {
            auto* box = new TBoxBody();
            box->SetId(world.NewObjectId());
            const double size[3] = {0.5, 0.5, 0.5};
            box->SetSize(size);
            const double at[3] = {double(i), 0.0, 0.0};
            box->SetLocalFrame(CoordinateFrame(at));
            world.AddChild(box);
            bodies.push_back(box);
            if (previous) joints.push_back(Join(world, previous, CoordOn(world, box, i - 0.5)));
            if (i + 1 < kBodies) previous = CoordOn(world, box, i + 0.5);
        }
        // Every pick answers the first box, hit in the middle of its top face.
        view.object = bodies.front();
        view.point = Vector3(0.0, 0.0, 0.25);
        view.secondName = 0;
        view.thirdName = 4;

        camera = new TCameraBase();
        camera->SetId(world.NewObjectId());
        world.AddChild(camera);
        const double eye[3] = {0.0, 0.0, 5.0};
        camera->SetLocalFrame(CoordinateFrame(eye));
        camera->SetPerspective(false, false);
        camera->SetIsoZoom(3.0);
        view.SetHost(&host);
        view.OnSize(kWidth, kHeight);
        document->AddView(&view);
        view.AttachWorld(&world);
        view.AttachCamera(camera);
        // Unsnapped: the grid follows the size of the model.
        if (auto* space = dynamic_cast<TSpaceMgr*>(FindSpaceManager(&world))) space->SetSnap(false);
    }
    ~Chain() { view.SetHost(nullptr); }

    static TCoord* CoordOn(TWorld& world, TBoxBody* box, double x) {
        auto* coord = new TCoord();
        coord->SetId(world.NewObjectId());
        world.AddChild(coord);
        coord->SetBody(box, false);
        const double at[3] = {x, 0.0, 0.0};
        coord->SetWorldFrame(CoordinateFrame(at));
        return coord;
    }
    static TConstraint* Join(TWorld& world, TCoord* a, TCoord* b) {
        auto* joint = new TConstraint(kRevolute);
        joint->SetId(world.NewObjectId());
        world.AddChild(joint);
        joint->AddAttachment(a);
        joint->AddAttachment(b);
        joint->SetActive(true);
        return joint;
    }

    // Every box moved by dx from its place and every joint still joined.
    bool MovedAsOne(double dx) const {
        for (int i = 0; i < kBodies; ++i)
            if (std::fabs(bodies[size_t(i)]->GetWorldFrame().GetOrigin().x - (i + dx)) > 1e-9) return false;
        for (TConstraint* joint : joints)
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
    std::vector<TBoxBody*> bodies;
    std::vector<TConstraint*> joints;
};

// The press point over the first box and points 0.1 apart right of it (100
// pixels to the unit).
constexpr ScreenPoint kPress{200, 150};
ScreenPoint StepsRight(int steps) { return ScreenPoint{kPress.x + 10 * steps, kPress.y}; }

// The gesture ended as the view ends it, without keeping the undo step.
void EndGesture(Chain& chain, std::unique_ptr<TDragToolBase>& tool, ScreenPoint at) {
    tool->HandleMouse(2, at, 0);
    tool->EndTracking(false, false);
    tool.reset();
    chain.bodies.front()->SetSelected(false);
}

void Press(benchmark::State& state) {
    Chain chain;
    size_t records = 0;
    for (auto _ : state) {
        auto tool = std::make_unique<TDragToolBase>(&chain.view, false);
        tool->HandleMouse(0, kPress, 1);
        state.PauseTiming();
        records = tool->GetDragRecords().size();
        EndGesture(chain, tool, kPress);
        state.ResumeTiming();
    }
    if (records != size_t(kBodies)) state.SkipWithError("the press did not collect the whole chain");
}

void FirstStep(benchmark::State& state) {
    Chain chain;
    bool moved = true;
    for (auto _ : state) {
        state.PauseTiming();
        auto tool = std::make_unique<TDragToolBase>(&chain.view, false);
        tool->HandleMouse(0, kPress, 1);
        chain.clock.Advance(200);
        state.ResumeTiming();
        tool->HandleMouse(1, StepsRight(3), 0);
        state.PauseTiming();
        moved = moved && chain.MovedAsOne(0.3);
        // Back where it started, for the next press.
        tool->HandleMouse(1, kPress, 0);
        EndGesture(chain, tool, kPress);
        state.ResumeTiming();
    }
    if (!moved) state.SkipWithError("the chain did not move as one");
}

void Step(benchmark::State& state) {
    Chain chain;
    auto tool = std::make_unique<TDragToolBase>(&chain.view, false);
    tool->HandleMouse(0, kPress, 1);
    chain.clock.Advance(200);
    tool->HandleMouse(1, StepsRight(1), 0);
    int step = 1;
    for (auto _ : state) {
        step = step == 1 ? 2 : 1;
        tool->HandleMouse(1, StepsRight(step), 0);
    }
    const bool moved = chain.MovedAsOne(0.1 * step);
    EndGesture(chain, tool, StepsRight(step));
    if (!moved) state.SkipWithError("the chain did not move as one");
}

}  // namespace

BENCHMARK(Press)->Unit(benchmark::kMillisecond);
BENCHMARK(FirstStep)->Unit(benchmark::kMillisecond);
BENCHMARK(Step)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
