// Constraint blocks and oriented coords for the engine tests, written from the
// documented record layouts on top of the test-side world writer.
#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "StreamWriter.h"

namespace enginetest {

// A term: group, index, kind and a value given as text or as a number.
struct TermSpec {
    int32_t group = 1, index = 0, kind = 0;
    std::string text;   // used when not empty
    double number = 0.0;
};

inline TermSpec Num(int32_t g, int32_t i, int32_t k, double v) { return {g, i, k, "", v}; }
inline TermSpec Txt(int32_t g, int32_t i, int32_t k, const std::string& t) { return {g, i, k, t, 0.0}; }

struct ConstraintSpec {
    int32_t id = 0;
    int32_t cls = 3;
    int32_t classObject = 0;
    std::vector<int32_t> coords;
    std::vector<TermSpec> terms;            // record 100001
    std::vector<TermSpec> assemblyTerms;    // record 100008, written when not empty
    bool writeTerms = true;
    std::optional<int32_t> optimized;       // record 100012
    const char* element = "Jont";
    std::string activationText;             // empty: the number 1.0
    std::vector<std::string> outputs;       // member texts after "constraint[N]."
    std::vector<std::string> extraOutputs;  // whole formula texts
};

inline void WriteTerms(StreamWriter& w, int32_t kind, const std::vector<TermSpec>& terms) {
    Rec t = w.NewRec();
    t.L(int32_t(terms.size()));
    for (const TermSpec& s : terms) {
        t.L(s.group).L(s.index).L(s.kind);
        if (s.text.empty()) t.Num(s.number); else t.Text(s.text);
    }
    w.Record(kind, t);
}

inline void AddConstraint(WorldWriter& ww, const ConstraintSpec& c) {
    StreamWriter& w = ww.stream();
    w.Begin(c.id, {"Cnst"});
    if (c.optimized) w.Record(100012, w.NewRec().L(*c.optimized));
    w.Record(1311, w.NewRec().L(c.cls).L(c.classObject));
    Rec coords = w.NewRec();
    coords.L(int32_t(c.coords.size()));
    for (int32_t id : c.coords) coords.L(id);
    w.Record(100002, coords);
    if (c.writeTerms) WriteTerms(w, 100001, c.terms);
    if (!c.assemblyTerms.empty()) WriteTerms(w, 100008, c.assemblyTerms);
    w.Record(100004, w.NewRec().L(1).Tag(c.element));
    if (c.writeTerms) {
        Rec a = w.NewRec();
        if (c.activationText.empty()) a.Num(1.0); else a.Text(c.activationText);
        w.Record(100010, a);
    }
    const size_t n = c.outputs.size() + c.extraOutputs.size();
    if (n > 0) {
        Rec o = w.NewRec();
        o.L(int32_t(n));
        for (const std::string& m : c.outputs) o.Text("constraint[" + std::to_string(c.id) + "]." + m);
        for (const std::string& m : c.extraOutputs) o.Text(m);
        w.Record(1600, o);
        ww.frameSize += 8 * n;
    }
    w.End();
}

// A coord with an orientation (quaternion w, x, y, z) relative to its body.
// Without state the block has no record 1600 (as in an assembly description).
inline void AddCoordFrame(WorldWriter& ww, int32_t id, int32_t body, const double pos[3], const double quat[4],
                          bool state = true) {
    StreamWriter& w = ww.stream();
    w.Begin(id, {"Poit"});
    w.Record(50001, w.NewRec().L(body));
    w.Record(50000, w.NewRec().Rs({pos[0], pos[1], pos[2], quat[0], quat[1], quat[2], quat[3]}));
    w.Record(100000, w.NewRec().L(body));
    if (state) w.Record(1600, w.NewRec().L(0));
    ww.frameSize += 56;
    w.End();
}

// Terms of the joints the tests use.
inline std::vector<TermSpec> Locks(std::initializer_list<int> freedoms) {
    std::vector<TermSpec> t;
    for (int i : freedoms) t.push_back(Num(1, i, 0, 0.0));
    return t;
}

// A world built in the program's order (settings, bodies, coords, the rest) with
// readers for the frame record: body states and the outputs of state objects.
// Engine settings with every warning switch and tolerance of record 42 given.
struct FullSettings {
    Settings base;
    double positionError = 0.01, assemblyError = 0.001;
    int32_t warnRedundant = 0, warnInconsistent = 1;
};

inline void AddFullSettings(WorldWriter& ww, const FullSettings& f, int32_t id = 900) {
    StreamWriter& w = ww.stream();
    const Settings& s = f.base;
    w.Begin(id, {"KEng"});
    w.Record(42, w.NewRec().L(s.integrator).L(s.variable).L(s.spf).R(s.h).R(f.positionError).R(s.tol)
                     .R(f.assemblyError).R(0.0).L(s.warnInaccurate).L(1).L(f.warnRedundant).L(f.warnInconsistent)
                     .L(0).L(2147483647).L(2147483647).L(2147483647));
    w.Record(44, w.NewRec().L(0).Num(0.0).Num(0.0).Num(-s.g));
    w.Record(1601, w.NewRec().R(0.01));
    w.End();
}

class Mechanism {
public:
    explicit Mechanism(const Settings& s) { w.AddSettings(s); }
    explicit Mechanism(const FullSettings& s) { AddFullSettings(w, s); }
    WorldWriter w;
    Harness h;

    void Body(const BodySpec& b) {
        if (b.outputs) counts_[b.id] = 6;
        w.AddBody(b);
        ++bodies_;
    }
    void Coord(int32_t id, int32_t body, std::initializer_list<double> pos, std::initializer_list<double> quat = {1, 0, 0, 0}) {
        std::vector<double> p(pos), q(quat);
        AddCoordFrame(w, id, body, p.data(), q.data());
        ++coords_;
    }
    void Constraint(const ConstraintSpec& c) {
        AddConstraint(w, c);
        size_t n = c.outputs.size() + c.extraOutputs.size();
        if (n > 0) counts_[c.id] = int(n);
    }
    void Meter(int32_t id, const std::vector<std::string>& columns) {
        w.AddMeter(id, columns);
        counts_[id] = int(columns.size());
    }
    // Reads the description and lays the buffer out; returns read_world's result.
    int32_t Start(int32_t ring = 1) {
        int32_t r = h.Read(w.Finish());
        h.Layout(w.frameSize, ring);
        return r;
    }
    int32_t Run() { return h.Run(); }
    // Component k (0..12) of body i (description order) in a frame.
    double BodyValue(int32_t frame, int i, int k) { return h.Value(frame, size_t(13 * i + k)); }
    // Output k of the state object with this id.
    double Out(int32_t frame, int32_t id, int k) {
        size_t index = size_t(13 * bodies_ + 7 * coords_);
        for (const auto& [oid, n] : counts_) {
            if (oid == id) break;
            index += size_t(n);
        }
        return h.Value(frame, index + size_t(k));
    }

private:
    int bodies_ = 0, coords_ = 0;
    std::map<int32_t, int> counts_;
};

}  // namespace enginetest
