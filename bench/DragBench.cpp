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
#include <cstdio>
#include <memory>
#include <vector>

#include "core/CoordinateFrame.h"
#include "document/run/TEngineSettings.h"
#include "interaction/InteractionClasses.h"
#include "interaction/TDimensionMgr.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TSphereBody.h"
#include "model/TWorld.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;
constexpr int kLoops = 17;
constexpr double kSpacing = 0.4, kCrank = 0.1, kCoupler = 0.35, kRocker = 0.3;

CoordinateFrame Placed(double x, double y, double angle = 0) {
    const double origin[3] = {x, y, 0};
    return CoordinateFrame(Orientation(0, 0, angle), origin);
}

// The rocker's angle of a loop whose crank (about the pivot at `x`) stands at
// `crank`, on the branch with the coupler-rocker pin left of B to D.
double RockerAngle(double crank) {
    const double bx = kCrank * std::cos(crank), by = kCrank * std::sin(crank);
    const double dx = kSpacing - bx, dy = -by, d = std::hypot(dx, dy);
    const double along = (kCoupler * kCoupler - kRocker * kRocker + d * d) / (2 * d);
    const double across = std::sqrt(kCoupler * kCoupler - along * along);
    const double cx = bx + (along * dx - across * dy) / d, cy = by + (along * dy + across * dx) / d;
    return std::atan2(cy, cx - kSpacing);
}

class Chain {
public:
    Chain() {
        RegisterInteractionClasses();
        auto* settings = new TEngineSettings();
        world.AddChild(settings);

        double crank = 90 * kDegree;
        // The first crank is a body of its own; later cranks are the rockers.
        TSphereBody* crankBody = AddBody(Placed(0.5 * kCrank * std::cos(crank), 0.5 * kCrank * std::sin(crank), crank));
        bodies.push_back(crankBody);
        first = crankBody;
        Joint(AddCoord(nullptr, 0, 0), AddCoord(crankBody, 0, 0));
        for (int i = 0; i < kLoops; ++i) {
            const double x = kSpacing * i;
            const double bx = x + kCrank * std::cos(crank), by = kCrank * std::sin(crank);
            const double rocker = RockerAngle(crank);
            const double cx = x + kSpacing + kRocker * std::cos(rocker), cy = kRocker * std::sin(rocker);
            const double coupler = std::atan2(cy - by, cx - bx);
            TSphereBody* couplerBody = AddBody(Placed(0.5 * (bx + cx), 0.5 * (by + cy), coupler));
            TSphereBody* rockerBody =
                AddBody(Placed(x + kSpacing + 0.5 * kRocker * std::cos(rocker), 0.5 * kRocker * std::sin(rocker), rocker));
            bodies.push_back(couplerBody);
            bodies.push_back(rockerBody);
            Joint(AddCoord(crankBody, bx, by), AddCoord(couplerBody, bx, by));
            Joint(AddCoord(couplerBody, cx, cy), AddCoord(rockerBody, cx, cy));
            Joint(AddCoord(rockerBody, x + kSpacing, 0), AddCoord(nullptr, x + kSpacing, 0));
            crankBody = rockerBody;
            crank = rocker;
            last = rockerBody;
        }
        manager = TDimensionMgr::Of(world);
        manager->BuildModel(joints, bodies);
        manager->Reset();
        grab = std::make_unique<DCMGeometryNode>(*manager, first, first->GetWorldFrame().GetOrigin());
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

    // How far the last rocker is from the angle the chain's closed position
    // gives for the first crank's angle.
    double LastRockerError() const {
        const Vector3 c = first->GetWorldFrame().GetOrigin();
        double angle = std::atan2(c.y, c.x);
        for (int i = 0; i < kLoops; ++i) angle = RockerAngle(angle);
        const Vector3 o = last->GetWorldFrame().GetOrigin();
        const double actual = std::atan2(o.y, o.x - kSpacing * kLoops);
        return std::fabs(std::remainder(actual - angle, 2 * kPi));
    }

    TWorld world;
    std::vector<TConstraint*> joints;
    std::vector<TBodyBase*> bodies;
    TSphereBody* first = nullptr;
    TSphereBody* last = nullptr;
    TDimensionMgr* manager = nullptr;
    std::unique_ptr<DCMGeometryNode> grab;

private:
    TSphereBody* AddBody(const CoordinateFrame& frame) {
        auto* body = new TSphereBody();
        body->SetRadius(0.01);
        world.AddChild(body);
        body->SetWorldFrame(frame);
        return body;
    }
    TCoord* AddCoord(TSphereBody* body, double x, double y) {
        auto* coord = new TCoord();
        world.AddChild(coord);
        coord->SetBody(body, false);
        coord->SetWorldFrame(Placed(x, y));
        return coord;
    }
    void Joint(TCoord* a, TCoord* b) {
        auto* joint = new TConstraint(2004);
        world.AddChild(joint);
        joint->AddAttachment(a);
        joint->AddAttachment(b);
        joints.push_back(joint);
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
    const double error = chain.LastRockerError();
    state.counters["moving_bodies"] = static_cast<double>(chain.bodies.size());
    state.counters["revolutes"] = static_cast<double>(chain.joints.size());
    state.counters["failed_steps"] = static_cast<double>(failures);
    state.counters["last_rocker_error_deg"] = error / kDegree;
    if (failures > 0 || error > 0.01 * kDegree) state.SkipWithError("a step failed or the chain left its closed position");
}

BENCHMARK(SoftStep)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
