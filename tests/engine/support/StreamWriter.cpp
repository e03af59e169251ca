/*
 * Builds big-endian world descriptions in memory, then runs them through the engine and reads back
 * its results. Record bodies are filled first and appended to the stream with their length;
 * WorldWriter wraps them into objects and adds up in frameSize the bytes each object takes in a
 * result frame. That total, once all objects are added, is what Harness::Layout needs to size the
 * buffer. On a Harness, Layout has to come before Run, Count or Record, since they work on that
 * buffer.
 */
#include "StreamWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace enginetest {

namespace {
void Big(std::vector<uint8_t>& out, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(uint8_t(v >> (8 * i)));
}
// Writes a two-byte length, the characters, and a zero byte when the length is odd, so the next
// field starts on an even offset from here. The length leaves out the padding: "abc" becomes 00 03
// 61 62 63 00. The length field limits s to 65535 bytes.
void Str(std::vector<uint8_t>& out, const std::string& s) {
    Big(out, s.size(), 2);
    for (char c : s) out.push_back(uint8_t(c));
    if (s.size() & 1) out.push_back(0);
}
}  // namespace

Rec& Rec::L(int32_t v) { Big(b_, uint32_t(v), 4); return *this; }
Rec& Rec::R(double v) {
    // The width must match the format named in the stream header, so bodies come from NewRec. 1.0
    // is written as 3F 80 00 00 here and as 3F F0 and six zero bytes otherwise.
    if (ie32_) {
        float f = float(v);
        uint32_t u;
        std::memcpy(&u, &f, 4);
        Big(b_, u, 4);
    } else {
        uint64_t u;
        std::memcpy(&u, &v, 8);
        Big(b_, u, 8);
    }
    return *this;
}
Rec& Rec::S(const std::string& s) { Str(b_, s); return *this; }
Rec& Rec::Tag(const char* t) {
    // Exactly four characters are read, so shorter tags must be padded with blanks by the caller.
    for (int i = 0; i < 4; ++i) b_.push_back(uint8_t(t[i]));
    return *this;
}

StreamWriter::StreamWriter(const std::string& kind, const std::string& version, const std::string& format) {
    ie32_ = format == "IE32";
    // These two kinds mark a formula text with 0 and a number with 1; other kinds swap the flags.
    oldKind_ = kind == "Pd3D" || kind == "PD3D";
    PutTag("FzzX");
    for (const std::string& s : {kind, version, format, std::string("Wind"), std::string(), std::string(),
                                 std::string(), std::string()})
        PutString(s);
}
void StreamWriter::PutI32(int32_t v) { Big(out_, uint32_t(v), 4); }
void StreamWriter::PutTag(const char* t) {
    for (int i = 0; i < 4; ++i) out_.push_back(uint8_t(t[i]));
}
void StreamWriter::PutString(const std::string& s) { Str(out_, s); }

StreamWriter& StreamWriter::Begin(int32_t id, std::initializer_list<const char*> tags) {
    PutI32(id);
    for (const char* t : tags) PutTag(t);
    // The blank tag closes the tag list, which carries no count.
    PutTag("    ");
    return *this;
}
StreamWriter& StreamWriter::Record(int32_t kind, const Rec& body) {
    PutI32(kind);
    PutI32(int32_t(body.bytes().size()));
    for (uint8_t c : body.bytes()) out_.push_back(c);
    return *this;
}
// The -1 stands where the next record's kind would be and so ends the object.
StreamWriter& StreamWriter::End() { PutI32(-1); return *this; }
std::vector<uint8_t> StreamWriter::Finish() {
    // Here -1 stands in place of an object id and ends the stream. It is appended to out_ itself,
    // so a second call would add another one.
    PutI32(-1);
    return out_;
}

void WorldWriter::AddSettings(const Settings& s, int32_t id) {
    w_.Begin(id, {"KEng"});
    w_.Record(42, w_.NewRec().L(s.integrator).L(s.variable).L(s.spf).R(s.h).R(0.01).R(s.tol).R(0.001).R(0.0)
                      .L(s.warnInaccurate).L(1).L(0).L(1).L(0).L(2147483647).L(2147483647).L(2147483647));
    Rec g = w_.NewRec();
    g.L(0).Num(0.0).Num(0.0);
    // A positive g pulls along -z; a text is written as it is and must carry its own sign.
    if (s.gravityZ.empty()) g.Num(-s.g); else g.Text(s.gravityZ);
    w_.Record(44, g);
    w_.Record(1601, w_.NewRec().R(0.01));
    w_.End();
}

void WorldWriter::AddBody(const BodySpec& b) {
    w_.Begin(b.id, {"Sphr", "Mass"});
    w_.Record(100006, w_.NewRec().R(0.1));
    Rec f = w_.NewRec();
    const double* p = b.pos;
    const double* a = b.angles;
    // Rotation matrix R = Rx Ry Rz, row-major.
    double cx = std::cos(a[0]), sx = std::sin(a[0]), cy = std::cos(a[1]), sy = std::sin(a[1]);
    double cz = std::cos(a[2]), sz = std::sin(a[2]);
    double m[9] = {cy * cz, -cy * sz, sy,
                   cx * sz + sx * sy * cz, cx * cz - sx * sy * sz, -sx * cy,
                   sx * sz - cx * sy * cz, sx * cz + cx * sy * sz, cx * cy};
    if (b.frameReals == 15) {
        f.Rs({p[0], p[1], p[2], a[0], a[1], a[2]});
        for (double v : m) f.R(v);
    } else if (b.frameReals == 12) {
        // Each matrix row is followed by its component of the position, giving a 3x4 layout.
        for (int r = 0; r < 3; ++r) f.Rs({m[3 * r], m[3 * r + 1], m[3 * r + 2], p[r]});
    } else if (b.frameReals == 7) {
        // Quaternion of the same matrix (trace > -1 for the angles the tests use).
        double w = std::sqrt(std::max(0.0, 1.0 + m[0] + m[4] + m[8])) / 2.0;
        // Position, then the quaternion with its scalar first. A quarter turn about z gives m[3] =
        // 1, m[1] = -1 and trace 1, so w = 0.707 and the last term is 2 / 2.828 = 0.707.
        f.Rs({p[0], p[1], p[2], w, (m[7] - m[5]) / (4 * w), (m[2] - m[6]) / (4 * w), (m[3] - m[1]) / (4 * w)});
    } else {
        f.Rs({p[0], p[1], p[2], a[0], a[1], a[2]});
    }
    w_.Record(50000, f);
    if (b.hasVelocity) {
        Rec v = w_.NewRec();
        for (double x : b.velocity) v.R(x);
        w_.Record(500003, v);
    }
    if (b.massText.empty())
        w_.Record(100000, w_.NewRec().Num(b.mass));
    else
        w_.Record(100000, w_.NewRec().Text(b.massText));
    Rec mp = w_.NewRec();
    mp.L(0).S("").L(0).L(0).R(1000.0).L(0).Num(b.mass).L(1).R(b.com[0]).R(b.com[1]).R(b.com[2]).L(0);
    for (int i = 0; i < 6; ++i) mp.Num(0.0);
    mp.Num(0.0).Num(0.0).Num(0.5);
    w_.Record(100010, mp);
    Rec in = w_.NewRec();
    for (double v : b.inertia) in.Num(v);
    w_.Record(100012, in);
    w_.Record(100011, w_.NewRec().L(b.anchored ? 1 : 0));
    w_.Record(100008, w_.NewRec().L(1).L(0));
    w_.Record(100023, w_.NewRec().R(0.2));
    // 13 doubles: position, quaternion, velocity and angular velocity.
    frameSize += 104;
    if (b.outputs) {
        Rec o = w_.NewRec();
        o.L(6);
        for (const char* m2 : {"a.x", "a.y", "a.z", "alf.x", "alf.y", "alf.z"})
            o.Text("body[" + std::to_string(b.id) + "]." + m2);
        w_.Record(1600, o);
        frameSize += 48;
    }
    w_.End();
}

void WorldWriter::AddCoord(int32_t id, int32_t body, const double pos[3], int outputs) {
    w_.Begin(id, {"Poit"});
    w_.Record(50001, w_.NewRec().L(body));
    Rec f = w_.NewRec();
    if (pos) f.Rs({pos[0], pos[1], pos[2]}); else f.Rs({0, 0, 0});
    // The unit quaternion keeps the coord parallel to its body's frame.
    f.Rs({1, 0, 0, 0});
    w_.Record(50000, f);
    w_.Record(100000, w_.NewRec().L(body));
    w_.Record(1600, w_.NewRec().L(outputs));
    // Seven doubles for position and quaternion, plus one per output: two outputs make 72 bytes.
    frameSize += 56 + 8 * size_t(outputs);
    w_.End();
}

void WorldWriter::AddLoad(int32_t id, int32_t coord, int32_t follow,
                          const std::vector<std::pair<int, std::string>>& terms, bool outputs) {
    w_.Begin(id, {"forc", "Cnst"});
    w_.Record(1311, w_.NewRec().L(1).L(follow));
    w_.Record(100002, w_.NewRec().L(1).L(coord));
    Rec t = w_.NewRec();
    t.L(int32_t(terms.size()));
    // A single term {2, "-5"} gives the count 1, then 0, 2, 0, the text flag and the string.
    for (const auto& [index, text] : terms) t.L(0).L(index).L(0).Text(text);
    w_.Record(100001, t);
    w_.Record(100004, w_.NewRec().L(1).Tag("FrcG"));
    w_.Record(100010, w_.NewRec().Num(1.0));
    if (outputs) {
        Rec o = w_.NewRec();
        o.L(6);
        for (const char* m : {"force.x", "force.y", "force.z", "torque.x", "torque.y", "torque.z"})
            o.Text("constraint[" + std::to_string(id) + "]." + m);
        w_.Record(1600, o);
        frameSize += 48;
    }
    w_.End();
}

void WorldWriter::AddMeter(int32_t id, const std::vector<std::string>& columns) {
    w_.Begin(id, {"metr"});
    Rec o = w_.NewRec();
    o.L(int32_t(columns.size()));
    for (const std::string& c : columns) o.Text(c);
    w_.Record(1600, o);
    frameSize += 8 * columns.size();
    w_.End();
}

Harness::Harness() : world(new_world()) {}
// The world is owned here, which is why copying a Harness is deleted.
Harness::~Harness() { free_world(world); }

int32_t Harness::Read(const std::vector<uint8_t>& d) {
    // read_world takes a mutable pointer; the copy keeps the caller's bytes unchanged.
    std::vector<char> copy(d.begin(), d.end());
    return read_world(world, copy.data(), pd_long(copy.size()));
}

void Harness::Layout(size_t frameSize, int32_t ring) {
    ring_ = ring;
    recordSize_ = frameSize;
    // A 48-byte header, one slot for frame 0 and ring slots for later frames: 104-byte frames with
    // ring 1 need 48 + 2 * 104 = 256 bytes. Laying out again clears the count and invalidates
    // pointers from Record.
    buf_.assign(48 + size_t(ring + 1) * frameSize, 0);
    int32_t three = 3;
    double step = 0.1;
    std::memcpy(&buf_[4], &three, 4);
    std::memcpy(&buf_[8], &step, 8);
    std::memcpy(&buf_[32], &ring, 4);
}

int32_t Harness::Run(pd_progress_fn fn, void* params) {
    std::memset(&errors, 0, 20);
    // Bytes 20 to 23 are skipped, so their content carries over from one run to the next.
    std::memset(reinterpret_cast<char*>(&errors) + 24, 0, 32);
    return run_world(world, params, buf_.data(), pd_long(buf_.size()), fn, fn, &errors);
}

int32_t Harness::Count() const {
    int32_t c;
    std::memcpy(&c, &buf_[36], 4);
    return c;
}
void Harness::SetCount(int32_t c) { std::memcpy(&buf_[36], &c, 4); }

double* Harness::Record(int32_t frame) {
    // Frame 0 keeps slot 0 for good, so later frames can be compared with it; the others cycle
    // through slots 1 to ring_. With a ring of 3, frame 4 lands in slot 1 and replaces frame 1.
    size_t index = frame == 0 ? 0 : size_t((frame - 1) % ring_) + 1;
    return reinterpret_cast<double*>(&buf_[48 + index * recordSize_]);
}

std::vector<uint8_t> InputTable(const std::vector<std::pair<int32_t, double>>& entries) {
    // Entries take 16 bytes, with the id at 0 and the value at 8, in the machine's byte order
    // unlike the stream. The extra zeroed entry closes the table, so an empty list still yields 16
    // bytes.
    std::vector<uint8_t> t(16 * (entries.size() + 1), 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        std::memcpy(&t[16 * i], &entries[i].first, 4);
        std::memcpy(&t[16 * i + 8], &entries[i].second, 8);
    }
    return t;
}

}  // namespace enginetest
