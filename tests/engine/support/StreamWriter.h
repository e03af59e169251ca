// Writes world descriptions for the engine tests byte by byte from the documented
// layouts (big-endian numbers, padded strings, tagged blocks).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pdeng3d.h"

namespace enginetest {

// One record body.
class Rec {
public:
    explicit Rec(bool ie32 = false, bool oldKind = true) : ie32_(ie32), textFlag_(oldKind ? 0 : 1) {}
    Rec& L(int32_t v);
    Rec& R(double v);
    Rec& Rs(std::initializer_list<double> vs) { for (double v : vs) R(v); return *this; }
    Rec& S(const std::string& s);
    Rec& Tag(const char* t);
    Rec& Text(const std::string& s) { L(textFlag_); return S(s); }   // formula field holding a text
    Rec& Num(double v) { L(1 - textFlag_); return R(v); }            // formula field holding a number
    const std::vector<uint8_t>& bytes() const { return b_; }

private:
    bool ie32_;
    int32_t textFlag_;
    std::vector<uint8_t> b_;
};

class StreamWriter {
public:
    explicit StreamWriter(const std::string& kind = "Pd3D", const std::string& version = "3",
                          const std::string& format = "IE64");
    // A record body builder matching this stream's number format and formula flag.
    Rec NewRec() const { return Rec(ie32_, oldKind_); }
    StreamWriter& Begin(int32_t id, std::initializer_list<const char*> tags);
    StreamWriter& Record(int32_t kind, const Rec& body);
    StreamWriter& End();
    std::vector<uint8_t> Finish();

    void PutI32(int32_t v);
    void PutTag(const char* t);
    void PutString(const std::string& s);

private:
    bool ie32_ = false, oldKind_ = true;
    std::vector<uint8_t> out_;
};

// Builds the worlds of the engine tests: settings, bodies, coords, loads, meters.
struct Settings {
    int32_t integrator = 3, variable = 0, spf = 2;
    double h = 0.01, tol = 1e-5;
    int32_t warnInaccurate = 1;
    std::string gravityZ;      // text; empty: the number below
    double g = 0.0;
};

// Fixed steps of h (no variable step), `spf` steps a frame.
inline Settings Fixed(double h, int spf, double g) {
    Settings s;
    s.integrator = 3;
    s.variable = 0;
    s.spf = spf;
    s.h = h;
    s.g = g;
    return s;
}

struct BodySpec {
    int32_t id = 1;
    double mass = 1.0;
    std::string massText;      // used when not empty
    double inertia[6] = {0.004, 0, 0, 0.004, 0, 0.004};
    double pos[3] = {0, 0, 0};
    double angles[3] = {0, 0, 0};
    double com[3] = {0, 0, 0};
    bool hasVelocity = false;
    double velocity[6] = {0, 0, 0, 0, 0, 0};
    bool anchored = false;
    int frameReals = 15;       // 6, 7, 12 or 15
    bool outputs = true;       // six outputs a.x .. alf.z
};

class WorldWriter {
public:
    explicit WorldWriter(const std::string& kind = "Pd3D", const std::string& format = "IE64")
        : w_(kind, "3", format) {}
    StreamWriter& stream() { return w_; }
    void AddSettings(const Settings& s, int32_t id = 900);
    void AddBody(const BodySpec& b);
    void AddCoord(int32_t id, int32_t body, const double pos[3] = nullptr, int outputs = 0);
    // A load (class 1) on coord, following the coord's body when follow != 0.
    void AddLoad(int32_t id, int32_t coord, int32_t follow, const std::vector<std::pair<int, std::string>>& terms,
                 bool outputs = true);
    void AddMeter(int32_t id, const std::vector<std::string>& columns);
    std::vector<uint8_t> Finish() { return w_.Finish(); }
    size_t frameSize = 0;

private:
    StreamWriter w_;
};

// One world in the engine with a result buffer laid out as the program lays it out.
class Harness {
public:
    Harness();
    ~Harness();
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    int32_t Read(const std::vector<uint8_t>& description);
    void Layout(size_t frameSize, int32_t ring = 1);
    int32_t Run(pd_progress_fn fn = nullptr, void* params = nullptr);
    int32_t Count() const;
    void SetCount(int32_t c);
    // The record a frame lives in, by the ring rule.
    double* Record(int32_t frame);
    double Value(int32_t frame, size_t index) { return Record(frame)[index]; }
    std::vector<uint8_t>& buffer() { return buf_; }
    pd_terrors errors{};
    void* world = nullptr;

private:
    std::vector<uint8_t> buf_;
    size_t recordSize_ = 0;
    int32_t ring_ = 1;
};

// Run-parameter table: (id, value) pairs and the closing entry.
std::vector<uint8_t> InputTable(const std::vector<std::pair<int32_t, double>>& entries);

}  // namespace enginetest
