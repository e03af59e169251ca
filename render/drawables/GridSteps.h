#pragma once
// The steps of the construction grid: a minor step m for the ticks along the
// axes and a major step M for the lines, grown from the grid spacing g in
// the sequence g, 2g, 10g, 20g, 100g, ... until the world size W holds at
// most 300 minor and 30 major steps.

struct GridSteps {
    double minor = 0.0;
    double major = 0.0;
};

// False (steps left at 0) when the spacing or the world size is not a
// positive finite number: no grid can be drawn then.
bool ChooseGridSteps(double spacing, double worldSize, GridSteps* steps);
