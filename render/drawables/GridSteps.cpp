#include "render/drawables/GridSteps.h"

#include <cmath>

namespace {

bool PositiveFinite(double value) { return std::isfinite(value) && value > 0.0; }

// Grows the step by 2, then 5, ... while `count` steps do not span the size.
double Grow(double step, double count, double size) {
    while (step * count < size) {
        step *= 2.0;
        if (!(step * count < size)) break;
        step *= 5.0;
    }
    return step;
}

}  // namespace

bool ChooseGridSteps(double spacing, double worldSize, GridSteps* steps) {
    *steps = GridSteps{};
    if (!PositiveFinite(spacing) || !PositiveFinite(worldSize)) return false;
    steps->minor = Grow(spacing, 300.0, worldSize);
    steps->major = Grow(steps->minor, 30.0, worldSize);
    return true;
}
