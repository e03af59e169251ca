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
    int32_t Clear();
    int32_t Read(const uint8_t* data, int32_t length);
    int32_t Run(const void* params, void* buffer, int32_t size, pd_progress_fn progress, pd_terrors* errors);

private:
    int32_t RunFrame(const void* params, uint8_t* buffer, int32_t size, pd_progress_fn progress,
                     pd_terrors& errors);
    void Queue(const Condition& c);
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
