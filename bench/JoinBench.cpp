// The speed of Join on a large closed mechanism: forty four-bar loops in a
// chain (crank 0.1, coupler 0.35, rocker 0.3, ground pivots 0.4 apart on the
// x axis, revolutes about z), each rocker serving as the next loop's crank
// through a pin 0.1 from its pivot, with the last coupler-rocker pin split
// 0.02 apart and selected: 121 revolutes, 81 moving bodies, one block of the
// constraint graph (the ground pivots tie every loop to the others).
// Google Benchmark times one Join with "Assemble" as the command commits it
// (the loop search, the side walks, the geometric solve of the whole block,
// the moves and the undo snapshots); a fresh world is built, untimed, for
// each. Every join must close the pin without a message. The target is under
// a second.
//
// Beside it, the joiner's share of a large Delete: 5,000 to 80,000 coords and
// bodies it lists destroyed one after the other.
//
//   pd3_join_bench [Google Benchmark flags...]

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

#include "core/CoordinateFrame.h"
#include "core/UserMessages.h"
#include "document/run/TEngineSettings.h"
#include "interaction/InteractionClasses.h"
#include "interaction/TAssembleAction.h"
#include "model/Joiner.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TSphereBody.h"
#include "model/TWorld.h"
#include "resources/CommandIds.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kLoops = 40;
constexpr double kSpacing = 0.4, kCrank = 0.1, kCoupler = 0.35, kRocker = 0.3, kGap = 0.02;

CoordinateFrame Placed(double x, double y, double angle = 0) {
    const double origin[3] = {x, y, 0};
    return CoordinateFrame(Orientation(0, 0, angle), origin);
}

// The rocker's angle of a loop whose crank stands at `crank`, on the branch
// with the coupler-rocker pin left of B to D.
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
        world.AddChild(new TEngineSettings());
        double crank = kPi / 2;
        TSphereBody* crankBody = AddBody(Placed(0.5 * kCrank * std::cos(crank), 0.5 * kCrank * std::sin(crank), crank));
        Joint(AddCoord(nullptr, 0, 0), AddCoord(crankBody, 0, 0), true);
        for (int i = 0; i < kLoops; ++i) {
            const double x = kSpacing * i;
            const double bx = x + kCrank * std::cos(crank), by = kCrank * std::sin(crank);
            double rocker = RockerAngle(crank);
            const double cx = x + kSpacing + kRocker * std::cos(rocker), cy = kRocker * std::sin(rocker);
            const bool open = i == kLoops - 1;
            if (open) rocker += 2 * std::asin(kGap / (2 * kRocker));
            const double ex = x + kSpacing + kRocker * std::cos(rocker), ey = kRocker * std::sin(rocker);
            TSphereBody* couplerBody = AddBody(Placed(0.5 * (bx + cx), 0.5 * (by + cy), std::atan2(cy - by, cx - bx)));
            TSphereBody* rockerBody =
                AddBody(Placed(x + kSpacing + 0.5 * kRocker * std::cos(rocker), 0.5 * kRocker * std::sin(rocker), rocker));
            Joint(AddCoord(crankBody, bx, by), AddCoord(couplerBody, bx, by), true);
            last = Joint(AddCoord(couplerBody, cx, cy), AddCoord(rockerBody, ex, ey), !open);
            Joint(AddCoord(rockerBody, x + kSpacing, 0), AddCoord(nullptr, x + kSpacing, 0), true);
            crankBody = rockerBody;
            crank = RockerAngle(crank);
        }
        last->SetSelected(true);
    }

    TWorld world;
    std::vector<TConstraint*> joints;
    int bodies = 0;
    TConstraint* last = nullptr;

private:
    TSphereBody* AddBody(const CoordinateFrame& frame) {
        auto* body = new TSphereBody();
        body->SetRadius(0.01);
        body->SetId(world.NewObjectId());
        world.AddChild(body);
        body->SetWorldFrame(frame);
        ++bodies;
        return body;
    }
    TCoord* AddCoord(TSphereBody* body, double x, double y) {
        auto* coord = new TCoord();
        coord->SetId(world.NewObjectId());
        world.AddChild(coord);
        coord->SetBody(body, false);
        coord->SetWorldFrame(Placed(x, y));
        return coord;
    }
    TConstraint* Joint(TCoord* a, TCoord* b, bool joined) {
        auto* joint = new TConstraint(2004);
        joint->SetId(world.NewObjectId());
        world.AddChild(joint);
        joint->AddAttachment(a);
        joint->AddAttachment(b);
        joint->SetActive(joined);
        joints.push_back(joint);
        return joint;
    }
};

void JoinFortyLoops(benchmark::State& state) {
    RecordingMessageSink messages;
    ScopedUserMessageSink messagesInUse(messages);
    long failures = 0;
    int bodies = 0;
    size_t joints = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto chain = std::make_unique<Chain>();
        auto action = std::make_unique<TAssembleAction>(cmd::kJoin, &chain->world, TAssembleAction::kAssembleMode);
        state.ResumeTiming();
        try {
            CommitAction(std::move(action));
        } catch (...) {
            ++failures;
        }
        state.PauseTiming();
        if (!chain->last->IsActive() || !chain->last->IsConditionMet()) ++failures;
        bodies = chain->bodies;
        joints = chain->joints.size();
        chain.reset();
        state.ResumeTiming();
    }
    state.counters["moving_bodies"] = bodies;
    state.counters["revolutes"] = static_cast<double>(joints);
    state.counters["failed_joins"] = static_cast<double>(failures);
    if (failures > 0 || !messages.messages.empty()) state.SkipWithError("a join failed or showed a message");
}

BENCHMARK(JoinFortyLoops)->Unit(benchmark::kMillisecond);

// Deleting many objects at once, as the joiner sees it: 10,000 coords and
// 10,000 bodies that a joiner lists (the objects in no world, so that only
// the joiner follows them) destroyed one after the other, in the order they
// were made and in the opposite order. The time must grow in proportion to
// the objects deleted.
void DeleteListedObjects(benchmark::State& state) {
    const int each = static_cast<int>(state.range(0));
    const bool firstFirst = state.range(1) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto joiner = std::make_unique<Joiner>();
        std::vector<TWorldObject*> objects;
        for (int i = 0; i < each; ++i) {
            for (TWorldObject* object : {static_cast<TWorldObject*>(new TCoord()), static_cast<TWorldObject*>(new TSphereBody())}) {
                joiner->OnObjectAdded(object);
                objects.push_back(object);
            }
        }
        // The first made first: the joiner finds each at the front of its
        // list; the last made first: at the end.
        if (!firstFirst) std::reverse(objects.begin(), objects.end());
        state.ResumeTiming();
        for (TWorldObject* object : objects) object->Destroy();
        state.PauseTiming();
        joiner.reset();
        state.ResumeTiming();
    }
    state.counters["deleted"] = 2 * each;
}

BENCHMARK(DeleteListedObjects)
    ->ArgsProduct({{2500, 10000, 40000}, {1, 0}})
    ->ArgNames({"each", "first_made_first"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
