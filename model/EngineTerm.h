#pragma once
// One term of a constraint's description for the physics engine: what
// quantity is driven (a load given as a formula, or a position, velocity or
// acceleration), along which freedom or component, and whether the value is
// an equality or a limit. Elements append them to the constraint's lists;
// the lists own them.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/TFormulaField.h"

struct EngineTerm {
    // The driven quantity.
    enum Group : int32_t { kLoad = 0, kPosition = 1, kVelocity = 2, kAcceleration = 3 };
    // How the value binds.
    enum Kind : int32_t { kEqual = 0, kLowerLimit = 1, kUpperLimit = 2 };

    EngineTerm() = default;
    EngineTerm(int32_t group, int32_t index, int32_t kind, const TFormulaField& value)
        : group(group), index(index), kind(kind), value(value) {}

    int32_t group = kLoad;
    // Translation along x, y, z (0..2), then rotation about x, y, z (3..5),
    // in the frame of the constraint's first attached coord.
    int32_t index = 0;
    int32_t kind = kEqual;
    TFormulaField value;
};

using EngineTermList = std::vector<std::unique_ptr<EngineTerm>>;
