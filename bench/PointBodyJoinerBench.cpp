// The point-body joiner and the typed move that carries joined bodies along.
//
// - Select All, and Deselect All, over a document of 5,000 objects (2,500
//   coords and 2,500 boxes), each followed by the question the Object menu
//   asks the joiner (is Attach Coord enabled?), once with the document's
//   joiner and once with it taken out. The difference is the joiner's share;
//   it must stay under 20 ms each. The joiner's first answer after each
//   change is also timed alone (the walk it put off while the notices came).
// - X of the end body of a chain of 2,000 boxes joined by revolutes typed as
//   the position fields do: one commit of the record (its Do, the snapshots
//   and its Apply, and the undo manager dropping its oldest step once it
//   holds as many as it keeps), which moves the whole chain. Target under
//   0.2 s.
//
//   pd3_point_body_joiner_bench [Google Benchmark flags...]

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/CoordinateFrame.h"
#include "core/EngineApi.h"
#include "core/UserMessages.h"
#include "core/linked/LinkedEngine.h"
#include "document/AttributeChangeRecord.h"
#include "document/C3DDoc.h"
#include "document/TSelectMgr.h"
#include "interaction/InteractionClasses.h"
#include "interaction/TPointBodyJoiner.h"
#include "interaction/TPositionChangeAction.h"
#include "model/TBoxBody.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TWorld.h"
#include "resources/CommandIds.h"

namespace {

constexpr int kObjects = 5000;
constexpr int kChainBodies = 2000;
constexpr long kRevolute = 2004;
const FourCC kX(1279u);

struct Document {
    EngineApi api = LinkedEngineApi();
    ScopedEngineApi scope{&api};
    std::unique_ptr<C3DDoc> doc = std::make_unique<C3DDoc>();
    TWorld& World() { return doc->GetWorld(); }
};

template <class T>
T* Add(TWorld& world, double x) {
    auto* object = new T();
    object->SetId(world.NewObjectId());
    world.AddChild(object);
    const double at[3] = {x, 0, 0};
    object->SetWorldFrame(CoordinateFrame(at));
    return object;
}

// --- Select All and Deselect All

enum class Step { kSelectAll, kDeselectAll };

// With `answerOnly` only the joiner's first answer after the change is
// timed: the walk over the selection it put off while the notices came.
void SelectionStep(benchmark::State& state, Step step, bool withJoiner, bool answerOnly) {
    Document d;
    for (int i = 0; i < kObjects; ++i) {
        if (i % 2 == 0)
            Add<TCoord>(d.World(), 0.1 * i);
        else
            Add<TBoxBody>(d.World(), 0.1 * i);
    }
    auto* selection = dynamic_cast<TSelectMgr*>(d.World().FindObjectByTag(FourCC("Sele")));
    auto* joiner = dynamic_cast<TPointBodyJoiner*>(d.World().FindObjectByTag(TPointBodyJoiner::kTag));
    if (!selection || !joiner) {
        state.SkipWithError("the document has no selection or no point-body joiner");
        return;
    }
    if (!withJoiner) {
        d.World().RemoveChild(joiner);
        joiner->Destroy();
        joiner = nullptr;
    }
    auto ask = [&] {
        if (joiner) benchmark::DoNotOptimize(joiner->IsCommandEnabled(TPointBodyJoiner::kAttachCommand));
    };
    for (auto _ : state) {
        state.PauseTiming();
        if (step == Step::kSelectAll)
            selection->DeselectAll();
        else
            selection->SelectAll();
        ask();
        if (!answerOnly) state.ResumeTiming();
        if (step == Step::kSelectAll)
            selection->SelectAll();
        else
            selection->DeselectAll();
        if (answerOnly) state.ResumeTiming();
        ask();
    }
    state.counters["selected"] = static_cast<double>(selection->GetSelection().GetCount());
    if (joiner) state.counters["listed_coords"] = static_cast<double>(joiner->GetCoords().GetCount());
}

// --- The chain

void MoveChainEnd(benchmark::State& state) {
    Document d;
    TWorld& world = d.World();
    TBoxBody* previous = nullptr;
    TBoxBody* first = nullptr;
    TBoxBody* end = nullptr;
    for (int i = 0; i < kChainBodies; ++i) {
        TBoxBody* box = Add<TBoxBody>(world, i);
        if (previous) {
            TCoord* a = Add<TCoord>(world, i - 0.5);
            TCoord* b = Add<TCoord>(world, i - 0.5);
            a->SetBody(previous, true);
            b->SetBody(box, true);
            auto* joint = new TConstraint(kRevolute);
            joint->SetId(world.NewObjectId());
            world.AddChild(joint);
            joint->AddAttachment(a);
            joint->AddAttachment(b);
            joint->SetActive(true);
        }
        if (!first) first = box;
        previous = end = box;
    }
    double step = 1.0;
    long failed = 0;
    for (auto _ : state) {
        const double firstBefore = first->GetWorldFrame().GetOrigin().x;
        const double x = end->GetWorldFrame().GetOrigin().x + step;
        std::unique_ptr<AttachmentAttributeChange> record =
            MakePositionChange(cmd::kProperties, &world, true, kX, x, nullptr);
        record->AddObject(end);
        try {
            record.release()->Commit();
        } catch (...) {
            ++failed;
        }
        state.PauseTiming();
        // The whole chain went along: its first body as far as the end.
        if (first->GetWorldFrame().GetOrigin().x != firstBefore + step) ++failed;
        step = -step;
        state.ResumeTiming();
    }
    state.counters["failed_moves"] = static_cast<double>(failed);
}

}  // namespace

int main(int argc, char** argv) {
    StderrMessageSink messages;
    ScopedUserMessageSink sink(messages);
    RegisterInteractionClasses();
    benchmark::Initialize(&argc, argv);
    for (bool withJoiner : {true, false}) {
        const char* suffix = withJoiner ? "(with joiner)" : "(without joiner)";
        benchmark::RegisterBenchmark((std::string("point_body_joiner/SelectAll") + suffix).c_str(), SelectionStep,
                                     Step::kSelectAll, withJoiner, false)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("point_body_joiner/DeselectAll") + suffix).c_str(), SelectionStep,
                                     Step::kDeselectAll, withJoiner, false)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("point_body_joiner/AnswerAfterSelectAll", SelectionStep, Step::kSelectAll, true, true)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("point_body_joiner/AnswerAfterDeselectAll", SelectionStep, Step::kDeselectAll, true,
                                 true)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("point_body_joiner/TypeXOfChainEnd(2000 bodies)", MoveChainEnd)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
