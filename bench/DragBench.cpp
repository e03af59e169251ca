// The speed of dragging under the geometric solver: seventeen four-bar loops
// in a chain (crank 0.1, coupler 0.35, rocker 0.3, ground pivots 0.4 apart on
// the x axis, revolutes about z), each rocker serving as the next loop's
// crank through a pin 0.1 from its pivot: 52 revolutes, 35 moving bodies.
// Google Benchmark times one soft drag step of the first crank by 1 degree
// (TransformAndEvaluate, ApplyResults, UndoEvaluation), as a constraint-
// keeping drag runs it for each mouse move; every step must succeed, and the
// last loop's rocker is checked against the linkage's closed position.
//
//   pd3_drag_bench [Google Benchmark flags...]

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "FourBarChain.h"
#include "document/run/TEngineSettings.h"
#include "interaction/DimensionNodes.h"
#include "interaction/InteractionClasses.h"
#include "interaction/TDimensionMgr.h"
#include "model/TSphereBody.h"
#include "model/TWorld.h"

namespace {

using four_bar_chain::kCrank;
using four_bar_chain::kDegree;

// The chain in a world of its own, with its model built and a grab on the
// first crank's middle.
class Chain {
public:
    Chain() : links((RegisterInteractionClasses(), AddSettings(world))) {
        manager = TDimensionMgr::Of(world);
        std::vector<TConstraint*> joints = links.joints;
        manager->BuildModel(joints, links.bodies);
        manager->Reset();
        grab = std::make_unique<DCMGeometryNode>(*manager, links.first, links.first->GetWorldFrame().GetOrigin());
    }
    ~Chain() {
        grab.reset();
        manager->ClearModel();
    }

    // One soft step of the first crank's middle to the angle; false when it
    // failed.
    bool Step(double angle) {
        const double target[3] = {0.5 * kCrank * std::cos(angle), 0.5 * kCrank * std::sin(angle), 1};
        const double down[3] = {0, 0, -1};
        const bool done = manager->TransformAndEvaluate(grab.get(), target, down, false) == 0;
        if (done) manager->ApplyResults();
        manager->UndoEvaluation();
        return done;
    }

    TWorld world;
    four_bar_chain::FourBarChain links;
    TDimensionMgr* manager = nullptr;
    std::unique_ptr<DCMGeometryNode> grab;

private:
    static TWorld& AddSettings(TWorld& world) {
        world.AddChild(new TEngineSettings());
        return world;
    }
};

void SoftStep(benchmark::State& state) {
    Chain chain;
    int degrees = 90;
    long failures = 0;
    for (auto _ : state) {
        ++degrees;
        if (!chain.Step(degrees * kDegree)) ++failures;
    }
    const double error = chain.links.LastRockerError();
    state.counters["moving_bodies"] = static_cast<double>(chain.links.bodies.size());
    state.counters["revolutes"] = static_cast<double>(chain.links.joints.size());
    state.counters["failed_steps"] = static_cast<double>(failures);
    state.counters["last_rocker_error_deg"] = error / kDegree;
    if (failures > 0 || error > 0.01 * kDegree) state.SkipWithError("a step failed or the chain left its closed position");
}

BENCHMARK(SoftStep)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
