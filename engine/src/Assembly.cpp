/*
 * Moves bodies until their constraints hold, and searches a constraint set for three troublesome
 * setups. Both assembly routines refresh the constraint memory, project positions through rows
 * rebuilt on demand, then refresh the memory again for the resulting pose. One finishes by
 * projecting velocities onto the constraints, while the other zeroes them and reports the
 * remaining error. The searches change nothing and stop at the first match.
 */
#include "Assembly.h"

#include <algorithm>
#include <cmath>

namespace pdeng {

namespace {

// The callable holds references, not copies, so all four arguments must outlive it. Here it is
// passed as a temporary straight into ProjectPositions.
RowBuilder PositionRows(const ConstraintSet& set, const std::vector<char>& active,
                        const std::vector<std::vector<DriveValue>>& values,
                        const std::vector<ConstraintMemory>& memory) {
    return [&set, &active, &values, &memory](const std::vector<BodyMotion>& b, bool errorsOnly,
                                             std::vector<ConstraintRow>& rows) {
        set.BuildRows(b, active, values, memory, 1, rows, errorsOnly);
    };
}

}  // namespace

InitialAssembly AssembleInitialState(const ConstraintSet& set, const std::vector<char>& active,
                                     const std::vector<std::vector<DriveValue>>& values,
                                     const std::vector<MassInverse>& minv, double assemblyError,
                                     std::vector<ConstraintMemory>& memory, std::vector<BodyMotion>& bodies) {
    InitialAssembly out;
    set.UpdateMemory(bodies, values, memory, true);
    // Close the joints far tighter than the assembly error so that the run starts
    // on the constraint manifold; the assembly error only decides failure.
    const double tight = std::min(1e-12, assemblyError * 1e-9);
    // Projecting a copy keeps the starting pose in bodies, which the failure branch needs for its
    // comparison.
    std::vector<BodyMotion> trial = bodies;
    out.positions = ProjectPositions(PositionRows(set, active, values, memory), minv, tight, tight, 50, trial, 0.0);
    if (out.positions.positionError <= assemblyError && out.positions.angleError <= assemblyError) {
        bodies = trial;
    } else {
        // Keep the better of the two states.
        std::vector<ConstraintRow> rows;
        set.BuildRows(bodies, active, values, memory, 1, rows);
        ProjectionResult before = MeasureViolation(rows);
        // Compares summed errors, and a tie goes to the projected state. A NaN error fails both
        // this test and the one above, so the starting pose stays.
        if (before.positionError + before.angleError >= out.positions.positionError + out.positions.angleError)
            bodies = trial;
        else
            out.positions = before;
        out.ok = false;
    }
    // The memory still describes the starting pose, so refresh it before building the velocity
    // rows. This also runs after a failed assembly, with whichever pose was kept.
    set.UpdateMemory(bodies, values, memory, true);
    std::vector<ConstraintRow> rows;
    set.BuildRows(bodies, active, values, memory, 2, rows);
    out.velocities = ProjectVelocities(rows, minv, ContactTolerance{}, bodies);
    return out;
}

AssemblyReport AssemblyIterate(const ConstraintSet& set, const std::vector<char>& active,
                               const std::vector<std::vector<DriveValue>>& values,
                               const std::vector<MassInverse>& minv, double assemblyError, int iterations,
                               double maxStep, std::vector<ConstraintMemory>& memory,
                               std::vector<BodyMotion>& bodies) {
    set.UpdateMemory(bodies, values, memory, true);
    // Each error alone must leave room for the other: aim well inside the sum.
    const double aim = assemblyError * 0.1;
    // Works on bodies directly, without a trial copy, so a repeated call continues from the pose
    // reached here.
    ProjectionResult pr =
        ProjectPositions(PositionRows(set, active, values, memory), minv, aim, aim, iterations, bodies, maxStep);
    set.UpdateMemory(bodies, values, memory, true);
    AssemblyReport rep;
    rep.positionError = pr.positionError;
    rep.angleError = pr.angleError;
    // The index is negative when there is no constraint to name, so check it before indexing
    // defs().
    if (pr.positionConstraint >= 0 && pr.positionError > 0.0) rep.positionId = set.defs()[pr.positionConstraint].id;
    if (pr.angleConstraint >= 0 && pr.angleError > 0.0) rep.angleId = set.defs()[pr.angleConstraint].id;
    // Missing the aim can still count as done: with assemblyError 1e-3 the aim is 1e-4, yet errors
    // of 6e-4 and 3e-4 pass.
    rep.done = rep.positionError + rep.angleError <= assemblyError;
    for (auto& b : bodies) { b.v = {}; b.w = {}; }
    return rep;
}

// Returns an index into defs(), not a constraint id, or -1 if none matches. A negative body marks
// a mount as fixed.
int FindGroundedConstraint(const ConstraintSet& set) {
    const auto& defs = set.defs();
    for (size_t c = 0; c < defs.size(); ++c) {
        const ConstraintDef& d = defs[c];
        if (d.coords.size() < 2) continue;
        bool holds = d.cls == 3;
        // Class 2 qualifies only through a term in groups 1 to 3; one with group 0 terms alone is
        // skipped.
        if (d.cls == 2)
            for (const auto& t : d.terms) holds = holds || (t.group >= 1 && t.group <= 3);
        if (!holds) continue;
        bool allFixed = true;
        for (int m : d.coords) allFixed = allFixed && set.mounts()[m].body < 0;
        if (allFixed) return int(c);
    }
    return -1;
}

int FindCoincidentLine(const ConstraintSet& set, const std::vector<BodyMotion>& bodies,
                       const std::vector<std::vector<DriveValue>>& values) {
    (void)values;
    const auto& defs = set.defs();
    for (size_t c = 0; c < defs.size(); ++c) {
        const ConstraintDef& d = defs[c];
        if (d.cls != 2 || d.coords.size() < 2) continue;
        bool directed = false;
        for (const auto& t : d.terms) directed = directed || (t.group == 0 && t.index == 0);
        if (!directed) continue;
        // Only neighbouring coords are compared, so a first and third that coincide go unnoticed.
        // The result depends on the current pose.
        for (size_t j = 0; j + 1 < d.coords.size(); ++j) {
            Vec3 a = set.Coord(d.coords[j], bodies).o, b = set.Coord(d.coords[j + 1], bodies).o;
            if (Norm(b - a) < 1e-12) return int(c);
        }
    }
    return -1;
}

BodyPair FindMassRatio(const ConstraintSet& set, const std::vector<double>& masses) {
    for (const ConstraintDef& d : set.defs()) {
        for (size_t i = 0; i < d.coords.size(); ++i) {
            for (size_t j = i + 1; j < d.coords.size(); ++j) {
                int a = set.mounts()[d.coords[i]].body, b = set.mounts()[d.coords[j]].body;
                if (a < 0 || b < 0 || a == b) continue;
                double ma = masses[a], mb = masses[b];
                // Written as a negated comparison so that NaN masses are skipped along with zero
                // and negative ones.
                if (!(ma > 0.0) || !(mb > 0.0)) continue;
                // The limit is strict: masses 1 and 1e6 pass, 1 and 2e6 are reported. The pair
                // follows coords order, not heavier first.
                if (std::max(ma, mb) > 1e6 * std::min(ma, mb)) return {a, b};
            }
        }
    }
    return {};
}

}  // namespace pdeng
