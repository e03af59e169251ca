// One integration step over the packed body states: semi-implicit Euler, or
// Kutta-Merson with its embedded error estimate.
#pragma once

#include <cstdint>
#include <vector>

#include "Dynamics.h"

namespace pdeng {

class Integrator {
public:
    // Stage buffers for states of `size` values, cleared. A world keeps its integrator from
    // frame to frame, so that a run allocates them once.
    void Reset(int size);

    // v += h a, then x += h v, orientation turned by the new angular velocity.
    void EulerStep(Dynamics& dyn, double t, int32_t frame, double h, std::vector<double>& y);

    // Advances y by h. Returns the scaled error max|E_i| / (tol (|y_i| + 1)), which is
    // infinite when a stage met a non-finite value.
    double KuttaMersonStep(Dynamics& dyn, double t, int32_t frame, double h, double tolerance,
                           std::vector<double>& y);

private:
    std::vector<double> k1_, k2_, k3_, k4_, k5_, tmp_, out_;
};

}  // namespace pdeng
