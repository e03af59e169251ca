#pragma once
// A concrete body for the tests of the body base: an axis-aligned box
// centred on its origin, built face by face like the program's box, with its
// size in record 100004; and a reader of the records of one object block.

#include <cstdint>
#include <vector>

#include "core/FourCC.h"
#include "core/TBoundingBox.h"
#include "model/TMassBody.h"
#include "support/model_test_objects.h"

namespace body_test {

inline constexpr FourCC kTestBodyTag("tMBd");  // under "Mass"

// Registers the model's classes, the body classes and the test body
// (idempotent).
void RegisterBodyTestClasses();

class TestBoxBody : public TMassBody {
public:
    static constexpr long kSizeRecord = 100004;

    TestBoxBody(double width = 0.0, double length = 0.0, double height = 0.0);

    const ClassTagEntry& GetClassEntry() const override;
    void WriteClassTag(ObjectStreamWriter* writer) override;
    void GetBoundingBox(TBoundingBox& out) const override;
    long GetShapeRecordKind() const override { return kSizeRecord; }
    void SetFromDrag(const CoordinateFrame& frame, const double first[3], const double second[3]) override;
    // Stores the sizes; the shape and the mass go stale.
    void SetSize(const double size[3]) override;
    // Eight corners, six quadrilaterals in the box's vertex and face order.
    void BuildShapeGeometry() override;
    int buildCount = 0;

    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;
    void WriteRecords(ObjectStreamWriter* writer) override;

    double size[3];
};

struct ParsedRecord {
    long kind;
    model_test::Bytes body;
};

// The records of the block of object `id` in bytes that hold object blocks
// from `offset` on (after the header, or from the start for a stream
// written without one). Empty when there is no such block.
std::vector<ParsedRecord> BlockRecords(const model_test::Bytes& bytes, size_t offset, int32_t id);
std::vector<long> Kinds(const std::vector<ParsedRecord>& records);
// The body of the first record of the kind; fails the test when absent.
model_test::Bytes BodyOf(const std::vector<ParsedRecord>& records, long kind);
// The reals of a body made only of 8-byte reals.
std::vector<double> Reals(const model_test::Bytes& body);

}  // namespace body_test
