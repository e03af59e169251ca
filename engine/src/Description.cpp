/*
 * Turns a tagged byte stream into a Description, in two passes. The first checks the signature and
 * header strings, which fix the width of reals and the meaning of the field flag, then splits the
 * stream into blocks and merges those with the same id. The second picks a decoder for each merged
 * block from its tags and reads each record through a reader confined to that record's bytes. A
 * failed read passes up as false and ends as a result code with an empty description, so a caller
 * gets either the whole result or nothing.
 */
#include "Description.h"

#include <cstdlib>
#include <map>
#include <new>

namespace pdeng {

// Kinds are noted before decoding, so this is true for a record whose kind no decoder handles too.
bool ObjectDesc::HasRecord(int32_t kind) const {
    // Kinds are stored unsigned; the cast back lets a negative kind match.
    for (uint32_t k : recordKinds)
        if (static_cast<int32_t>(k) == kind) return true;
    return false;
}

// ---------------------------------------------------------------------------
// Records and their fields as read from the bytes
// ---------------------------------------------------------------------------

namespace {

// A view into the caller's buffer, not a copy: body stays valid only while that buffer does, so
// nothing that outlives the read may keep it.
struct RawRecord {
    int32_t kind;
    const uint8_t* body;
    size_t length;
};

// One object with its records from every block that carried its id, in stream order.
struct RawBlock {
    int32_t id;
    std::vector<uint32_t> tags;
    std::vector<RawRecord> records;
};

// Four spaces close a block's tag list, so they can't serve as a tag themselves.
constexpr uint32_t kBlankTag = MakeTag("    ");

// The first tag recognised decides: with an unknown tag, then Poit, then Cnst, the result is
// Coord. No recognised tag gives Other, whose records are kept by kind but not decoded, apart from
// the state record.
BlockKind KindOfTags(const std::vector<uint32_t>& tags) {
    for (uint32_t t : tags) {
        if (t == MakeTag("MBox") || t == MakeTag("Sphr") || t == MakeTag("Cyli") || t == MakeTag("Poly") ||
            t == MakeTag("PMsh") || t == MakeTag("Mass"))
            return BlockKind::Body;
        if (t == MakeTag("Poit")) return BlockKind::Coord;
        if (t == MakeTag("Cnst")) return BlockKind::Constraint;
        if (t == MakeTag("KEng")) return BlockKind::Settings;
    }
    return BlockKind::Other;
}

// Reads the values of one record body; any shortfall makes the whole stream malformed.
class RecordReader {
public:
    RecordReader(const RawRecord& r, int realSize, int32_t textFlag)
        : in_(r.body, r.length), realSize_(realSize), textFlag_(textFlag) {}

    bool Long(int32_t& v) { return in_.I32(v); }
    // Takes a full 32-bit integer; any non-zero value counts as true.
    bool Bool(bool& v) {
        int32_t x;
        if (!in_.I32(x)) return false;
        v = x != 0;
        return true;
    }
    // Both widths end up as double, so the decoders need not know which one the stream uses.
    bool Real(double& v) { return realSize_ == 4 ? in_.F32(v) : in_.F64(v); }
    bool String(std::string& s) { return in_.String(s); }
    bool Tag(uint32_t& t) { return in_.Tag(t); }
    // A flag, then text or a real. The flag's meaning depends on the kind of stream: with
    // textFlag_ 1, flag 1 means text and 0 a number; with textFlag_ 0 it is the reverse. Any other
    // flag fails.
    bool Field(FieldValue& f) {
        int32_t flag;
        if (!in_.I32(flag)) return false;
        if (flag == textFlag_) {
            f.isText = true;
            if (!in_.String(f.text)) return false;
            // The old quoted formula form is not a formula text of this language.
            if (!f.text.empty() && f.text[0] == '`') return false;
            return true;
        }
        if (flag != 1 - textFlag_) return false;
        f.isText = false;
        return Real(f.number);
    }
    // A count that the remaining bytes can hold at minBytes each.
    bool Count(int32_t& n, size_t minBytes) {
        if (!in_.I32(n)) return false;
        // Callers size vectors by n, so a huge count in a short record must fail here, before
        // anything is allocated. The sign is tested first because a negative n would turn into a
        // huge size_t.
        return n >= 0 && size_t(n) * minBytes <= in_.Remaining();
    }
    size_t Remaining() const { return in_.Remaining(); }
    int RealSize() const { return realSize_; }

private:
    ByteReader in_;
    int realSize_;
    int32_t textFlag_;
};

// Allocates before reading, so count must be a small constant or already bounded by Count.
bool ReadReals(RecordReader& r, size_t count, std::vector<double>& out) {
    out.resize(count);
    for (size_t i = 0; i < count; ++i)
        if (!r.Real(out[i])) return false;
    return true;
}

// The layout follows from the bytes left: the largest of 15, 12, 7 or 6 reals that fits. With
// 8-byte reals, 100 bytes hold 12 whole reals, so 12 are read and 4 bytes stay unread; fewer than
// 6 reals fail.
bool ReadFrame(RecordReader& r, std::vector<double>& out) {
    size_t n = r.Remaining() / size_t(r.RealSize());
    size_t take = n >= 15 ? 15 : n >= 12 ? 12 : n >= 7 ? 7 : n >= 6 ? 6 : 0;
    if (take == 0) return false;
    return ReadReals(r, take, out);
}

bool ReadTerms(RecordReader& r, std::vector<TermDesc>& terms) {
    int32_t n;
    // 16 bytes is the least a term takes before its value: three integers and the field's flag, 4
    // bytes each.
    if (!r.Count(n, 16)) return false;
    terms.resize(size_t(n));
    for (TermDesc& t : terms)
        if (!r.Long(t.group) || !r.Long(t.index) || !r.Long(t.kind) || !r.Field(t.value)) return false;
    return true;
}

bool ReadIds(RecordReader& r, std::vector<int32_t>& ids) {
    int32_t n;
    if (!r.Count(n, 4)) return false;
    ids.resize(size_t(n));
    for (int32_t& id : ids)
        if (!r.Long(id)) return false;
    return true;
}

// ---------------------------------------------------------------------------
// The objects: state, bodies, coords, constraints, settings
// ---------------------------------------------------------------------------

bool DecodeState(RecordReader& r, ObjectDesc& o) {
    int32_t n;
    if (!r.Long(n)) return false;
    o.hasState = true;
    // The declared count is kept even when the record holds fewer fields, so stateCount can exceed
    // stateFields.size(). A negative count becomes 0.
    o.stateCount = n < 0 ? 0 : n;
    // A repeated state record replaces the earlier fields instead of adding to them.
    o.stateFields.clear();
    // Fields are bounded by the record: fewer than n is allowed, a cut field is not.
    while (int32_t(o.stateFields.size()) < o.stateCount && r.Remaining() > 0) {
        FieldValue f;
        if (!r.Field(f)) return false;
        o.stateFields.push_back(std::move(f));
    }
    return true;
}

bool DecodeBody(RecordReader& r, int32_t kind, BodyDesc& b) {
    switch (kind) {
    case 100006: { double v; if (!r.Real(v)) return false; b.radius = v; return true; }
    case 50000: return ReadFrame(r, b.frame);
    case 500003: { std::vector<double> v; if (!ReadReals(r, 6, v)) return false; b.velocity = v; return true; }
    case 100000: { FieldValue f; if (!r.Field(f)) return false; b.mass = f; return true; }
    case 100010: {
        bool flag; std::string name; int32_t mode; double density; FieldValue massField;
        // The order of the reads is the record's layout. Values read into flag, name, mode,
        // density and massField are dropped, but must be read to reach those behind them.
        if (!r.Bool(flag) || !r.String(name) || !r.Long(mode) || !r.Bool(flag) || !r.Real(density) ||
            !r.Bool(flag) || !r.Field(massField) || !r.Bool(flag) || !r.Real(b.com[0]) || !r.Real(b.com[1]) ||
            !r.Real(b.com[2]) || !r.Bool(flag))
            return false;
        // Six more fields are passed over to reach the friction and restitution fields.
        for (int i = 0; i < 6; ++i) {
            FieldValue f;
            if (!r.Field(f)) return false;
        }
        if (!r.Field(b.friction) || !r.Field(b.friction2) || !r.Field(b.restitution)) return false;
        b.hasMassProps = true;
        return true;
    }
    case 100012: {
        std::vector<FieldValue> in(6);
        for (FieldValue& f : in)
            if (!r.Field(f)) return false;
        b.inertia = std::move(in);
        return true;
    }
    case 100011: return r.Bool(b.anchored);
    case 100008: return r.Bool(b.collideDefault) && ReadIds(r, b.collideList);
    case 100023: { double v; if (!r.Real(v)) return false; b.charDim = v; return true; }
    case 100002: {
        MeshDesc m;
        int32_t nv;
        // With 8-byte reals a vertex takes 24 bytes, so 240 bytes left allow at most 10 vertices.
        if (!r.Count(nv, size_t(3 * r.RealSize())) || !ReadReals(r, size_t(nv) * 3, m.vertices)) return false;
        int32_t nf;
        // A face takes at least the 4 bytes of its own count; an empty face is accepted.
        if (!r.Count(nf, 4)) return false;
        m.faces.resize(size_t(nf));
        for (auto& face : m.faces)
            if (!ReadIds(r, face)) return false;
        b.mesh = std::move(m);
        return true;
    }
    // An unknown kind is not an error: its bytes are skipped and only its number is remembered.
    default: return true;
    }
}

bool DecodeCoord(RecordReader& r, int32_t kind, CoordDesc& c) {
    switch (kind) {
    case 50001: { int32_t v; if (!r.Long(v)) return false; c.body = v; return true; }
    case 100000: { int32_t v; if (!r.Long(v)) return false; c.bodyAlt = v; return true; }
    case 50000: return ReadFrame(r, c.frame);
    default: return true;
    }
}

bool DecodeConstraint(RecordReader& r, int32_t kind, ConstraintDesc& c) {
    switch (kind) {
    case 100012: return r.Bool(c.optimized);
    case 1311: c.hasClass = true; return r.Long(c.cls) && r.Long(c.classObject);
    case 100002: return ReadIds(r, c.coords);
    case 100001: c.hasTerms = true; return ReadTerms(r, c.terms);
    case 100008: c.hasAssemblyTerms = true; return ReadTerms(r, c.assemblyTerms);
    case 100004: {
        int32_t n;
        if (!r.Long(n)) return false;
        // The tag is there only when the count is positive, and just the first is read; otherwise
        // element keeps its value.
        if (n > 0 && !r.Tag(c.element)) return false;
        return true;
    }
    case 100010: { FieldValue f; if (!r.Field(f)) return false; c.activation = f; return true; }
    default: return true;
    }
}

bool DecodeSettings(RecordReader& r, int32_t kind, SettingsDesc& s) {
    switch (kind) {
    case 42: {
        double unused;
        int32_t ignored;
        s.hasIntegration = true;
        // The chain reads strictly left to right, in layout order. The unused values still have to
        // be present: a record that ends before them fails.
        return r.Long(s.integrator) && r.Long(s.variableStep) && r.Long(s.stepsPerFrame) && r.Real(s.step) &&
               r.Real(s.positionError) && r.Real(s.tolerance) && r.Real(s.assemblyError) && r.Real(unused) &&
               r.Long(s.warnInaccurate) && r.Long(s.warnOverlap) && r.Long(s.warnRedundant) &&
               r.Long(s.warnInconsistent) && r.Long(s.reserved) && r.Long(ignored) && r.Long(ignored) &&
               r.Long(ignored);
    }
    case 44: {
        s.hasGravity = true;
        if (!r.Long(s.gravityType)) return false;
        for (FieldValue& g : s.gravity)
            if (!r.Field(g)) return false;
        // The constant is optional: it is read only for type 2 with a whole real left, and
        // otherwise stays unset.
        if (s.gravityType == 2 && r.Remaining() >= size_t(r.RealSize())) {
            double G;
            if (!r.Real(G)) return false;
            s.gravityConstant = G;
        }
        return true;
    }
    case 1601: return r.Real(s.overlapFactor);
    case 43: { double v; if (!r.Real(v)) return false; s.orientationError = v; return true; }
    default: return true;
    }
}

bool DecodeBlock(const RawBlock& raw, int realSize, int32_t textFlag, ObjectDesc& o) {
    o.id = raw.id;
    o.tags = raw.tags;
    o.kind = KindOfTags(raw.tags);
    for (const RawRecord& rec : raw.records) {
        // A fresh reader per record keeps a decoder that stops early, or runs short, from shifting
        // the records after it.
        RecordReader r(rec, realSize, textFlag);
        o.recordKinds.push_back(static_cast<uint32_t>(rec.kind));
        bool ok = true;
        // A state record may belong to an object of any kind, so it is tested before the kind is
        // looked at.
        if (rec.kind == 1600) {
            ok = DecodeState(r, o);
        } else {
            // The same record number means different things per object: 100012 is inertia in a
            // body but the optimized flag in a constraint.
            switch (o.kind) {
            case BlockKind::Body: ok = DecodeBody(r, rec.kind, o.body); break;
            case BlockKind::Coord: ok = DecodeCoord(r, rec.kind, o.coord); break;
            case BlockKind::Constraint: ok = DecodeConstraint(r, rec.kind, o.constraint); break;
            case BlockKind::Settings: ok = DecodeSettings(r, rec.kind, o.settings); break;
            case BlockKind::Other: break;
            }
        }
        if (!ok) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The whole description
// ---------------------------------------------------------------------------

int32_t ReadDescriptionImpl(const uint8_t* data, size_t size, Description& out) {
    ByteReader in(data, size);
    uint32_t magic;
    if (!in.Tag(magic) || magic != MakeTag("FzzX")) return kReadMalformed;
    // Only the first three strings are used, but all eight must be read to land on the first
    // block.
    std::string header[8];
    for (std::string& s : header)
        if (!in.String(s)) return kReadMalformed;
    out.kind = header[0];
    out.version = header[1];
    out.numberFormat = header[2];
    bool oldKind = out.kind == "Pd3D" || out.kind == "PD3D";
    if (!oldKind && out.kind != "*3D*" && out.kind != "PD3X") return kReadRefused;
    // Only the leading integer counts: "3.5" gives 3 and passes, "4.0" is refused.
    if (std::atoi(out.version.c_str()) > 3) return kReadRefused;
    if (out.numberFormat == "IE64" || out.numberFormat == "IE80")
        out.realSize = 8;
    else if (out.numberFormat == "IE32")
        out.realSize = 4;
    else
        return kReadRefused;
    int32_t textFlag = oldKind ? 0 : 1;

    std::vector<RawBlock> blocks;
    std::map<int32_t, size_t> byId;
    for (;;) {
        int32_t id;
        if (!in.I32(id)) return kReadMalformed;
        if (id == -1) break;
        if (id <= 0) return kReadMalformed;
        std::vector<uint32_t> tags;
        for (;;) {
            uint32_t tag;
            if (!in.Tag(tag)) return kReadMalformed;
            if (tag == kBlankTag) break;
            tags.push_back(tag);
        }
        // The map holds indices, not pointers, as blocks may reallocate while it grows. An id seen
        // before keeps its first index, so its new records join that object.
        auto [it, fresh] = byId.emplace(id, blocks.size());
        if (fresh) blocks.push_back(RawBlock{id, std::move(tags), {}});
        RawBlock& block = blocks[it->second];
        // Later tags count only while the object has none; otherwise the first list stands.
        if (block.tags.empty()) block.tags = std::move(tags);
        for (;;) {
            int32_t kind;
            if (!in.I32(kind)) return kReadMalformed;
            if (kind == -1) break;
            int32_t length;
            // Checked before the record is stored, so that its view and the skip stay inside the
            // buffer.
            if (!in.I32(length) || length < 0 || size_t(length) > in.Remaining()) return kReadMalformed;
            block.records.push_back(RawRecord{kind, in.Here(), size_t(length)});
            in.Skip(size_t(length));
        }
    }
    // Whatever follows the final marker is not ours to judge.
    out.objects.resize(blocks.size());
    // Decoding waits until all blocks are merged, because an object's tags, which choose its
    // decoder, may come in a later block than its first records.
    for (size_t i = 0; i < blocks.size(); ++i)
        if (!DecodeBlock(blocks[i], out.realSize, textFlag, out.objects[i])) return kReadMalformed;
    return kReadOk;
}

}  // namespace

int32_t ReadDescription(const uint8_t* data, size_t size, Description& out) {
    // Clears what an earlier call left, so that even the null return gives an empty description.
    out = Description{};
    if (data == nullptr) return kReadMalformed;
    try {
        int32_t code = ReadDescriptionImpl(data, size, out);
        if (code != kReadOk) out = Description{};
        return code;
    } catch (const std::bad_alloc&) {
        out = Description{};
        return kReadNoMemory;
    }
}

}  // namespace pdeng
