/*
 * Implements a box body whose three sizes drive its bounds, shape and size record, and a small
 * parser for written object blocks. Sizes from a drag or a record both go through SetSize, which
 * marks shape and mass stale so that BuildShapeGeometry can run again. On the parsing side,
 * BlockRecords cuts one object's block into records, which Kinds, BodyOf and Reals then take
 * apart. Both the integers and the reals are read with the high byte first.
 */
#include "support/body_test_objects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "core/ClassRegistry.h"
#include "core/CoordinateFrame.h"
#include "model/BodyClasses.h"
#include "model/TShapeGeometry.h"

namespace body_test {

using model_test::Bytes;

// The registry is global to the process, so call_once lets any number of fixtures call this. The
// test class is added after the body classes it belongs under.
void RegisterBodyTestClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        model_test::RegisterModelTestClasses();
        RegisterBodyClasses();
        ClassRegistry::Global().Register(kTestBodyTag, FourCC("Mass"), false, &MakeTaggedObject<TestBoxBody>);
    });
}

// Installs an empty geometry object, which BuildShapeGeometry later fetches and fills without a
// null check.
TestBoxBody::TestBoxBody(double width, double length, double height) : size{width, length, height} {
    SetShapeGeometry(std::make_unique<TPolyhedronGeometry>());
}

const ClassTagEntry& TestBoxBody::GetClassEntry() const { return ClassEntryFor(kTestBodyTag); }

void TestBoxBody::WriteClassTag(ObjectStreamWriter* writer) {
    writer->WriteTag(kTestBodyTag);
    TMassBody::WriteClassTag(writer);
}

void TestBoxBody::GetBoundingBox(TBoundingBox& out) const {
    const double a[3] = {-size[0] / 2, -size[1] / 2, -size[2] / 2};
    const double b[3] = {size[0] / 2, size[1] / 2, size[2] / 2};
    out = TBoundingBox(a, b);
}

// The two points may come in any order: x values of 3 and 1 give a width of 2. The box's place
// comes from the frame alone, not from the points.
void TestBoxBody::SetFromDrag(const CoordinateFrame& frame, const double first[3], const double second[3]) {
    const double extents[3] = {std::fabs(second[0] - first[0]), std::fabs(second[1] - first[1]),
                               std::fabs(second[2] - first[2])};
    SetWorldFrame(frame);
    SetSize(extents);
}

void TestBoxBody::SetSize(const double s[3]) {
    for (int i = 0; i < 3; ++i) size[i] = s[i];
    InvalidateShapeGeometry();
    InvalidateMass();
}

void TestBoxBody::BuildShapeGeometry() {
    ++buildCount;
    TShapeGeometry* g = GetShapeGeometryIfAny();
    const double x = size[0] / 2, y = size[1] / 2, z = size[2] / 2;
    // Without this a rebuild would add eight more vertices, and the face table would still point
    // at the old ones.
    g->Clear();
    const Vector3 corners[8] = {{x, y, z},  {x, y, -z},  {x, -y, z},  {x, -y, -z},
                                {-x, y, z}, {-x, y, -z}, {-x, -y, z}, {-x, -y, -z}};
    for (const Vector3& c : corners) g->AddVertex(c);
    // Vertex numbers count from 1 in the order of corners. Each face runs counter-clockwise seen
    // from outside; {3, 4, 2, 1} is the +x side. Reversing a row would turn its normal inwards.
    const int faces[6][4] = {{3, 4, 2, 1}, {7, 5, 6, 8}, {1, 5, 7, 3}, {6, 2, 4, 8}, {1, 2, 6, 5}, {7, 8, 4, 3}};
    for (const auto& face : faces) {
        g->SelectFace(g->BeginFace());
        for (int v : face) g->AddFaceVertex(v, true);
        g->EndFace(true);
    }
}

bool TestBoxBody::ReadRecord(long kind, ObjectStreamReader* reader) {
    if (kind != kSizeRecord) return TMassBody::ReadRecord(kind, reader);
    double s[3];
    for (double& v : s) v = reader->ReadReal();
    // Goes through SetSize rather than filling size directly, so that a shape built before loading
    // goes stale.
    SetSize(s);
    return true;
}

bool TestBoxBody::WriteRecord(long kind, ObjectStreamWriter* writer) {
    if (kind != kSizeRecord) return TMassBody::WriteRecord(kind, writer);
    for (double v : size) writer->WriteReal(v);
    return true;
}

void TestBoxBody::WriteRecords(ObjectStreamWriter* writer) {
    writer->WriteRecord(this, kSizeRecord, 0);
    TMassBody::WriteRecords(writer);
}

// --- Reading blocks back

namespace {

// The bytes 00 01 86 A4 give 100004. Widening to uint32_t before the shift keeps a high byte of
// 0x80 or more from overflowing a signed int.
int32_t Int32At(const Bytes& bytes, size_t at) {
    if (at + 4 > bytes.size()) throw std::out_of_range("block ends early");
    return static_cast<int32_t>((uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) |
                                (uint32_t(bytes[at + 2]) << 8) | uint32_t(bytes[at + 3]));
}

}  // namespace

// A block is an id, four-byte tags closed by four spaces, then records closed by -1; another -1 in
// place of an id ends the list. The offset must fall on an id.
std::vector<ParsedRecord> BlockRecords(const Bytes& bytes, size_t offset, int32_t id) {
    size_t at = offset;
    for (int32_t blockId = Int32At(bytes, at); blockId != -1; blockId = Int32At(bytes, at)) {
        at += 4;
        while (std::memcmp(&bytes.at(at), "    ", 4) != 0) at += 4;
        at += 4;
        std::vector<ParsedRecord> records;
        for (int32_t kind = Int32At(bytes, at); kind != -1; kind = Int32At(bytes, at)) {
            // The length counts the body only, not the 8 bytes of kind and length before it.
            const auto length = static_cast<size_t>(Int32At(bytes, at + 4));
            at += 8;
            if (at + length > bytes.size()) throw std::out_of_range("record runs past the data");
            records.push_back({kind, Bytes(bytes.begin() + static_cast<long>(at),
                                           bytes.begin() + static_cast<long>(at + length))});
            at += length;
        }
        at += 4;
        // Blocks carry no total length, so those ahead of the wanted one have to be parsed as
        // well.
        if (blockId == id) return records;
    }
    return {};
}

std::vector<long> Kinds(const std::vector<ParsedRecord>& records) {
    std::vector<long> kinds;
    for (const ParsedRecord& r : records) kinds.push_back(r.kind);
    return kinds;
}

Bytes BodyOf(const std::vector<ParsedRecord>& records, long kind) {
    for (const ParsedRecord& r : records)
        if (r.kind == kind) return r.body;
    // Non-fatal: the test goes on with an empty body.
    ADD_FAILURE() << "no record " << kind;
    return {};
}

std::vector<double> Reals(const Bytes& body) {
    std::vector<double> out;
    // A tail shorter than 8 bytes is ignored.
    for (size_t at = 0; at + 8 <= body.size(); at += 8) {
        uint64_t u = 0;
        for (size_t i = 0; i < 8; ++i) u = (u << 8) | body[at + i];
        double d;
        std::memcpy(&d, &u, 8);
        out.push_back(d);
    }
    return out;
}

}  // namespace body_test
