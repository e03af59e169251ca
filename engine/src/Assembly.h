// Bringing a mechanism together: the initial assembly of frame 0 (positions and
// velocities made consistent with the position-level terms) and the bounded
// iterations of assembly mode, which only move bodies until the joints close.
#pragma once

#include <cstdint>
#include <vector>

#include "Constraints.h"
#include "Solver.h"

namespace pdeng {

struct InitialAssembly {
    ProjectionResult positions;
    ImpulseResult velocities;
    bool ok = true;   // both errors within the assembly error
};

// Frame 0: positions projected onto the active group-1 rows (limits only where violated)
// with the mass-weighted least motion, the free-axis angles restarted in (-pi, pi],
// then velocities projected onto the position and velocity rows.
InitialAssembly AssembleInitialState(const ConstraintSet& set, const std::vector<char>& active,
                                     const std::vector<std::vector<DriveValue>>& values,
                                     const std::vector<MassInverse>& minv, double assemblyError,
                                     std::vector<ConstraintMemory>& memory, std::vector<BodyMotion>& bodies);

// What one call of assembly mode reports: the constraints with the largest position and
// angle errors (id 0 when no row of that sort is violated) and those errors.
struct AssemblyReport {
    int32_t positionId = 0, angleId = 0;
    double positionError = 0.0, angleError = 0.0;
    bool done = false;   // the sum of both errors is within the assembly error
};

// A bounded amount of assembly work: at most `iterations` Gauss-Newton steps on the
// group-1 rows, each limited to `maxStep` metres or radians per body.
AssemblyReport AssemblyIterate(const ConstraintSet& set, const std::vector<char>& active,
                               const std::vector<std::vector<DriveValue>>& values,
                               const std::vector<MassInverse>& minv, double assemblyError, int iterations,
                               double maxStep, std::vector<ConstraintMemory>& memory,
                               std::vector<BodyMotion>& bodies);

// Checks made once when a world is set up.
// Index of a constraint whose every coord sits on a fixed body and that holds
// positions (class 3, or class 2 with a group 1-3 term), -1 when none.
int FindGroundedConstraint(const ConstraintSet& set);
// Index of a point-to-point constraint with a load term whose consecutive coords
// coincide, -1 when none.
int FindCoincidentLine(const ConstraintSet& set, const std::vector<BodyMotion>& bodies,
                       const std::vector<std::vector<DriveValue>>& values);

// Two movable bodies joined directly by a constraint whose masses differ by more than
// a factor 1e6 (body indices), {-1, -1} when none.
struct BodyPair { int a = -1, b = -1; };
BodyPair FindMassRatio(const ConstraintSet& set, const std::vector<double>& masses);

}  // namespace pdeng
