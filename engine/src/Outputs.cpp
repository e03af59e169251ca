/*
 * Carries run parameters into the formulas and results back out as a flat run of doubles.
 * TakeInputSnapshot copies the caller's table once, and ApplyInputs then looks up each bound input
 * in that copy, so later changes to the table do not reach the slots it fills. WriteFrameRecord
 * emits bodies, then coords, then state objects with no padding, so the write order alone fixes
 * every offset.
 */
#include "Outputs.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace pdeng {

namespace {

// Entries beyond this many are not looked at: a table without its end marker stops here.
constexpr size_t kMaxInputs = 1u << 16;

// NaN must be tested first: it fails both comparisons and would pass through unchanged. Infinities
// end up at plus or minus limit.
double Recordable(double v, double limit) {
    if (std::isnan(v)) return 0.0;
    if (v > limit) return limit;
    if (v < -limit) return -limit;
    return v;
}

// An input's value may be rewritten by the program's user-interface thread
// while a run reads the table: it is read as one indivisible load.
double LoadInputValue(const uint8_t* at) {
    if (reinterpret_cast<uintptr_t>(at) % alignof(double) == 0)
        return std::atomic_ref<double>(*const_cast<double*>(reinterpret_cast<const double*>(at)))
            .load(std::memory_order_relaxed);
    double value;
    std::memcpy(&value, at, 8);
    return value;
}

void PutDouble(uint8_t*& out, double v) {
    std::memcpy(out, &v, 8);
    out += 8;
}

}  // namespace

// The first entry wins when an id occurs twice. On failure value is left untouched, which
// ApplyInputs relies on to get 0.
bool InputSnapshot::Find(int32_t id, double& value) const {
    for (const auto& [key, v] : entries)
        if (key == id) {
            value = v;
            return true;
        }
    return false;
}

InputSnapshot TakeInputSnapshot(const void* params) {
    InputSnapshot snap;
    if (!params) return snap;
    const uint8_t* p = static_cast<const uint8_t*>(params);
    // Each entry takes 16 bytes: the id at offset 0 and the value at offset 8; bytes 4 to 7 are
    // not read.
    for (size_t i = 0; i < kMaxInputs; ++i, p += 16) {
        int32_t id;
        std::memcpy(&id, p, 4);
        if (id == 0) break;
        snap.entries.emplace_back(id, LoadInputValue(p + 8));
    }
    return snap;
}

void ApplyInputs(const Model& model, const InputSnapshot& inputs, std::vector<double>& slots,
                 std::vector<Condition>& missing) {
    for (const InputBinding& in : model.inputs) {
        double v = 0.0;
        if (!inputs.Find(in.inputId, v)) {
            // A missing input still sets its slot to 0. Each non-zero owner gets its own
            // condition, carrying the input id as a double.
            for (int32_t owner : in.owners)
                if (owner != 0) missing.push_back(Condition{PD_FORMULA_UNREADABLE, owner, 0, 0.0, double(in.inputId)});
        }
        slots[size_t(in.slot)] = v;
    }
}

void WriteFrameRecord(const Model& model, const Dynamics& dyn, const std::vector<BodyState>& bodies,
                      const FormulaEnv& env, uint8_t* record) {
    uint8_t* out = record;
    const auto& motions = dyn.Motions();
    for (size_t i = 0; i < model.bodies.size(); ++i) {
        const BodyKinematics& m = motions[i];
        const BodyState& s = bodies[i];
        Quat q = Normalized(s.q);
        Vec3 omegaBody = TransposeTimes(m.R, m.omegaWorld);
        // Thirteen doubles make 104 bytes per body, with the angular velocity turned into the
        // body's own axes.
        const double values[13] = {m.origin.x, m.origin.y, m.origin.z, q.w, q.x, q.y, q.z,
                                   m.velocity.x, m.velocity.y, m.velocity.z, omegaBody.x, omegaBody.y, omegaBody.z};
        for (double v : values) PutDouble(out, Recordable(v, 1e10));
    }
    for (size_t i = 0; i < model.coords.size(); ++i) {
        const CoordModel& cm = model.coords[i];
        Vec3 origin = cm.origin;
        Quat q = dyn.CoordQuats()[i];
        // A negative body index leaves the coord's own origin and quaternion as they are;
        // otherwise both are carried along by the body's pose.
        if (cm.body >= 0) {
            const BodyKinematics& m = motions[size_t(cm.body)];
            origin = m.origin + m.R * cm.origin;
            q = Normalized(Normalized(bodies[size_t(cm.body)].q) * q);
        }
        const double values[7] = {origin.x, origin.y, origin.z, q.w, q.x, q.y, q.z};
        for (double v : values) PutDouble(out, Recordable(v, 1e10));
    }
    for (const StateObjectModel& s : model.stateObjects) {
        for (const Formula& f : s.outputs) PutDouble(out, f.Eval(env));
        // Keeps the object's width at count values: with count 5 and 3 outputs, the missing
        // formula is evaluated once and written twice.
        if (size_t(s.count) > s.outputs.size()) {
            double rest = s.missing.Eval(env);
            for (size_t k = s.outputs.size(); k < size_t(s.count); ++k) PutDouble(out, rest);
        }
    }
}

}  // namespace pdeng
