// One engine world: the description it was given, the model compiled from it,
// the state of the last frame it computed and the warnings it has reported.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include "Description.h"
#include "Dynamics.h"
#include "Integrator.h"
#include "Model.h"
#include "State.h"
#include "pdeng3d.h"

namespace pdeng {

class World {
public:
    // The C API's calls on a world: forget the description; read one; run one frame.
    int32_t Clear();
    int32_t Read(const uint8_t* data, int32_t length);
    int32_t Run(const void* params, void* buffer, int32_t size, pd_progress_fn progress, pd_terrors* errors);

private:
    struct Frame;
    class Progress;

    // One frame: its stages in order, and the call's result.
    int32_t RunFrame(const void* params, uint8_t* buffer, int32_t size, pd_progress_fn progress,
                     pd_terrors& errors);
    // The model compiled from the description (once; its ask conditions queued then).
    const Model& CompiledModel();
    // Reads the buffer's header and the frame's times; false when the buffer is unusable.
    bool OpenBuffer(Frame& f, int32_t size);
    // The state the frame starts from; false when a seeded record is not finite.
    bool StartState(Frame& f);
    // The dynamics and the integrated state the frame starts with.
    void StartDynamics(Frame& f);
    // Assembly mode's bounded work towards closing the joints.
    void AssembleSome(Frame& f, pd_progress_fn progress);
    // Steps from the frame's start to its end; 0, or the code that stops the frame.
    int32_t IntegrateToFrameEnd(Frame& f, Progress& prog);
    // One step of the frame's integrator from t, on `state`.
    void Integrate(Frame& f, double t, double step, std::vector<double>& state);
    // The frame's steps of fixed length, and one of them cut at events.
    int32_t FixedSteps(Frame& f, Progress& prog);
    void FixedStep(Frame& f, double t, double h);
    // The frame's steps of a length the error estimate chooses.
    int32_t VariableSteps(Frame& f, Progress& prog);
    // The accelerations and loads at the frame's end, and its body states.
    void EvaluateAtFrameEnd(Frame& f);
    // PD_NOT_FINITE, naming the element, when a drive came out not finite or a body's
    // motion in `bodies` is not; 0 otherwise.
    int32_t NotFinite(Frame& f, const std::vector<BodyState>& bodies);
    // The record written and the state kept for the next frame.
    void RecordFrame(Frame& f);
    // What assembly mode reports.
    int32_t AssemblyResult(Frame& f);
    // The conditions of the frame and the accuracy checks of its bodies, queued.
    void QueueChecks(Frame& f);
    // The oldest queued condition as the call's result, or 0.
    int32_t NextResult(pd_terrors& errors);
    // Queues a condition unless its warning is off or it was reported or queued before.
    void Queue(const Condition& c);
    // Whether the settings turn the warning of this code off.
    bool Gated(int32_t code) const;

    bool hasDescription_ = false;
    Description description_;
    std::shared_ptr<const Model> model_;
    bool hasState_ = false;
    State state_;
    int32_t expectedCount_ = -1;
    std::set<std::tuple<int32_t, int32_t, int32_t>> reported_;
    std::deque<Condition> pending_;
    // The dynamics of the last frame computed in full, kept for the next frame of the
    // same run (count == expectedCount_): its collision world and buffers are costly
    // to build. Dropped whenever a frame does not complete.
    std::unique_ptr<Dynamics> dynamics_;
    // Buffers of a frame's integration (stages, state, trial step, rates at its end), kept so
    // that a run allocates them once.
    Integrator integrator_;
    std::vector<double> y_, trial_, rates_;
};

}  // namespace pdeng
