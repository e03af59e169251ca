// What a frame hands back: the frame record (bodies, coords, state values) and
// the run-parameter snapshot the formulas read.
#pragma once

#include <cstdint>
#include <vector>

#include "Dynamics.h"
#include "Model.h"

namespace pdeng {

// One copy of the input table taken on entry to a run; entries (id, value).
struct InputSnapshot {
    std::vector<std::pair<int32_t, double>> entries;
    // The value of input id; false when the snapshot has none.
    bool Find(int32_t id, double& value) const;
};

// The inputs of a run's parameter block (id and value, up to the first id 0).
InputSnapshot TakeInputSnapshot(const void* params);

// Puts the snapshot's values into the input slots; notes formulas that read a missing id.
void ApplyInputs(const Model& model, const InputSnapshot& inputs, std::vector<double>& slots,
                 std::vector<Condition>& missing);

// Evaluates the state objects' outputs and writes the whole record (frameSize bytes).
void WriteFrameRecord(const Model& model, const Dynamics& dyn, const std::vector<BodyState>& bodies,
                      const FormulaEnv& env, uint8_t* record);

}  // namespace pdeng
