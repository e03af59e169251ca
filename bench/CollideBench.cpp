// The Collide and Penetrate All commands on 200 selected bodies of a
// document of 2,000: each command as its menu item commits it (the record of
// every body's collision setting, the pairs or defaults set, the after
// state captured) and each Undo (every body's setting read back). Collide
// makes the 19,900 pairs of the selection collide, 199 exceptions on each
// selected body; Penetrate All, given after it, takes them out again. Each
// must stay under 0.5 s. A fresh document is built, untimed, for each
// iteration; a run whose bodies do not end as the command says fails.
//
//   pd3_collide_bench [Google Benchmark flags...]

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/CoordinateFrame.h"
#include "core/EditRecorder.h"
#include "core/EngineApi.h"
#include "core/UserMessages.h"
#include "core/linked/LinkedEngine.h"
#include "document/C3DDoc.h"
#include "document/TActionMgr.h"
#include "document/TEditAction.h"
#include "interaction/InteractionClasses.h"
#include "interaction/TCollisionMgr.h"
#include "model/TSphereBody.h"
#include "model/TWorld.h"
#include "OneCore.h"

namespace {

constexpr int kBodies = 2000;
constexpr int kSelected = 200;

// The classes are registered before the document is made, so that it comes
// with its collision manager.
struct Registered {
    Registered() { RegisterInteractionClasses(); }
};

struct Document : private Registered {
    Document() {
        TWorld& world = doc->GetWorld();
        for (int i = 0; i < kBodies; ++i) {
            auto* ball = new TSphereBody();
            ball->SetId(world.NewObjectId());
            ball->SetRadius(0.1);
            const double origin[3] = {0.5 * (i % 50), 0.5 * (i / 50), 0.1};
            ball->SetLocalFrame(CoordinateFrame(Orientation(), origin));
            world.AddChild(ball);
            bodies.push_back(ball);
        }
        // Every tenth body.
        for (int i = 0; i < kBodies; i += kBodies / kSelected) bodies[static_cast<size_t>(i)]->SetSelected(true);
        manager = dynamic_cast<TCollisionMgr*>(world.FindObjectByTag(TCollisionMgr::kTag));
    }

    void Command(unsigned id) { CommitAction(manager->CreateCommandAction(id)); }
    void Undo() { FindActionMgr(&doc->GetWorld(), false)->Undo(); }
    // How many of the other selected bodies the first selected one collides
    // with.
    int PartnersOfFirst() const {
        int partners = 0;
        for (int i = kBodies / kSelected; i < kBodies; i += kBodies / kSelected)
            if (bodies[0]->CollidesWith(bodies[static_cast<size_t>(i)])) ++partners;
        return partners;
    }

    EngineApi api = LinkedEngineApi();
    ScopedEngineApi scope{&api};
    std::unique_ptr<C3DDoc> doc = std::make_unique<C3DDoc>();
    std::vector<TSphereBody*> bodies;
    TCollisionMgr* manager = nullptr;
};

enum class Step { kCollide, kUndoCollide, kPenetrateAll, kUndoPenetrateAll };

// Times one step; the steps before it run untimed on a fresh document.
void RunStep(benchmark::State& state, Step step) {
    PinToOneCore();
    RecordingMessageSink messages;
    ScopedUserMessageSink messagesInUse(messages);
    long wrong = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto d = std::make_unique<Document>();
        if (!d->manager) {
            state.SkipWithError("the document has no collision manager");
            return;
        }
        if (step != Step::kCollide) d->Command(TCollisionMgr::kCollideCommand);
        if (step == Step::kUndoPenetrateAll) d->Command(TCollisionMgr::kPenetrateAllCommand);
        state.ResumeTiming();
        switch (step) {
            case Step::kCollide:
                d->Command(TCollisionMgr::kCollideCommand);
                break;
            case Step::kPenetrateAll:
                d->Command(TCollisionMgr::kPenetrateAllCommand);
                break;
            case Step::kUndoCollide:
            case Step::kUndoPenetrateAll:
                d->Undo();
                break;
        }
        state.PauseTiming();
        // Collide, and the Undo of Penetrate All, leave the selection
        // colliding pair by pair; Penetrate All, and the Undo of Collide,
        // leave no pair.
        const bool colliding = step == Step::kCollide || step == Step::kUndoPenetrateAll;
        if (d->PartnersOfFirst() != (colliding ? kSelected - 1 : 0)) ++wrong;
        d.reset();
        state.ResumeTiming();
    }
    state.counters["bodies"] = kBodies;
    state.counters["selected"] = kSelected;
    state.counters["wrong"] = static_cast<double>(wrong);
    if (wrong > 0 || !messages.messages.empty()) state.SkipWithError("a command left the bodies wrong or spoke");
}

void CollideTwoHundredOfTwoThousand(benchmark::State& state) { RunStep(state, Step::kCollide); }
void UndoCollide(benchmark::State& state) { RunStep(state, Step::kUndoCollide); }
void PenetrateAllAfterCollide(benchmark::State& state) { RunStep(state, Step::kPenetrateAll); }
void UndoPenetrateAll(benchmark::State& state) { RunStep(state, Step::kUndoPenetrateAll); }

BENCHMARK(CollideTwoHundredOfTwoThousand)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(UndoCollide)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(PenetrateAllAfterCollide)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(UndoPenetrateAll)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
