// The constraint force and torque kept per frame: the engine outputs it asks
// for, storing and reading frames, cutting the history and the document
// record.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CVException.h"
#include "core/TObjectStreamWriter.h"
#include "model/ForceTorqueRecord.h"
#include "model/TConstraint.h"
#include "support/constraint_test_objects.h"

namespace force_torque_record_test_cpp {
namespace {

using model_test::Bytes;
using model_test::Int32;
using model_test::operator+;
using model_test::Real64;
using model_test::Record;

namespace {

// Checks how a constraint's force and torque for each frame are requested from the engine, stored,
// cut back and written to a document. The fixture makes a constraint with id 5 and takes the
// record from it, so a test may go in through either object and see the same frames. A frame is
// six doubles, force x, y, z and then torque x, y, z, and the requested names, the stored values
// and the document bytes all keep that order. StoreFrames derives its values from the frame
// number, so later expectations can be worked out by hand.
class RecordingList : public StateRequestList {
public:
    void AddStateVariable(const std::string& text) override { names.push_back(text); }
    std::vector<std::string> names;
};

// Both pointers are borrowed: the fixture looks them up in SetUp and deletes neither.
class ForceTorqueRecordTest : public ::testing::Test, public constraint_test::ConstraintWorld {
protected:
    void SetUp() override {
        constraint = AddConstraint(5, 3202, {});
        record = constraint->GetLoadHistory();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on to use a
        // null record.
        ASSERT_NE(record, nullptr);
    }

    void StoreFrames(long count) {
        for (long frame = 0; frame < count; ++frame) {
            const double f = static_cast<double>(frame);
            // The slots follow different formulas, so swapped components show up: frame 3 gives
            // force (3, 3.5, 0) and torque (30, 0, 1).
            const double values[6] = {f, f + 0.5, f - 3, 10 * f, 0, 1};
            EXPECT_EQ(record->StoreFrameState(frame, values), 6);
        }
    }

    TConstraint* constraint = nullptr;
    ForceTorqueRecord* record = nullptr;
};

TEST_F(ForceTorqueRecordTest, AsksForTheSixOutputsOfItsConstraint) {
    RecordingList list;
    EXPECT_EQ(record->RequestStateVariables(&list), 6);
    // The 5 in each name is the constraint's id from SetUp. The order matters, because
    // StoreFrameState takes its six values by position.
    const std::vector<std::string> expected = {"constraint[5].force.x",  "constraint[5].force.y",
                                               "constraint[5].force.z",  "constraint[5].torque.x",
                                               "constraint[5].torque.y", "constraint[5].torque.z"};
    EXPECT_EQ(list.names, expected);
    EXPECT_EQ(record->GetStateValueCount(), 6);
    // Through the constraint: the colour and the other items ask for nothing.
    EXPECT_EQ(constraint->GetStateValueCount(), 6);
}

TEST_F(ForceTorqueRecordTest, StoresAndLoadsFrames) {
    StoreFrames(5);
    EXPECT_EQ(record->GetFrameCount(), 5);
    EXPECT_EQ(record->GetForce(3), Vector3(3, 3.5, 0));
    EXPECT_EQ(record->GetTorque(3), Vector3(30, 0, 1));
    double values[6];
    EXPECT_EQ(record->LoadFrameState(2, values), 6);
    EXPECT_EQ(std::vector<double>(values, values + 6), (std::vector<double>{2, 2.5, -1, 20, 0, 1}));

    // Frames beyond the stored ones and negative frames are zero.
    EXPECT_EQ(record->GetTorque(10), Vector3(0, 0, 0));
    EXPECT_EQ(record->GetForce(-1), Vector3(0, 0, 0));
    Vector3 out(9, 9, 9);
    // Five stored frames have the indices 0 to 4, so 5 is the first one missing. The call must
    // overwrite the nines with zeros as well as return false.
    EXPECT_FALSE(record->GetForceAt(5, out));
    EXPECT_EQ(out, Vector3(0, 0, 0));
    // The array still holds frame 2 from the load above, so zeros here prove that a missing frame
    // is written out and not skipped.
    record->LoadFrameState(7, values);
    EXPECT_EQ(std::vector<double>(values, values + 6), std::vector<double>(6, 0.0));

    // Storing past the end fills the gap with zeros.
    const double late[6] = {1, 1, 1, 1, 1, 1};
    // The count goes from 5 to 9: frames 5, 6 and 7 come into being as zeros and frame 8 takes the
    // ones.
    record->StoreFrameState(8, late);
    EXPECT_EQ(record->GetFrameCount(), 9);
    EXPECT_EQ(record->GetForce(6), Vector3(0, 0, 0));
    EXPECT_EQ(record->GetForce(8), Vector3(1, 1, 1));
}

TEST_F(ForceTorqueRecordTest, ErasingAfterAFrameKeepsTheFramesUpToIt) {
    StoreFrames(6);
    // The argument is the last frame kept, not a count, so 3 leaves the four frames 0 to 3. The
    // call goes through the constraint, which has to pass it on to its record.
    constraint->EraseHistoryAfter(3);
    EXPECT_EQ(record->GetFrameCount(), 4);
    EXPECT_EQ(record->GetForce(3), Vector3(3, 3.5, 0));
    EXPECT_EQ(record->GetForce(4), Vector3(0, 0, 0));
    // By the same rule -1 keeps -1 + 1 = 0 frames, which clears the record.
    record->EraseHistoryAfter(-1);
    EXPECT_EQ(record->GetFrameCount(), 0);
}

TEST_F(ForceTorqueRecordTest, DocumentRecordRoundTrip) {
    StoreFrames(2);
    TObjectStreamWriter writer(nullptr, kPurposeDocument);
    // Only this one record is written and no stream header, so the expected bytes start directly
    // with the object's id and tag.
    writer.WriteRecord(constraint, ForceTorqueRecord::kRecord, 0);
    writer.WriteEndOfObjects();
    // Count, then per frame force x, y, z and torque x, y, z.
    const Bytes body = Int32(2) + Real64(0) + Real64(0.5) + Real64(-3) + Real64(0) + Real64(0) + Real64(1) +
                       Real64(1) + Real64(1.5) + Real64(-2) + Real64(10) + Real64(0) + Real64(1);
    EXPECT_EQ(model_test::BytesOf(*writer.GetBuffer()), Int32(5) + model_test::Hex("\"Cnst\" \"    \"") +
                                                            Record(ForceTorqueRecord::kRecord, body) +
                                                            model_test::kEnd + model_test::kEnd);

    // Read back into a rod of another world.
    const Bytes stream = model_test::StreamHeader() + model_test::BlockStart(5, FourCC("Cnst")) +
                         Record(100007, Int32(3202) + constraint_test::FormulaNumber(1.0)) +
                         Record(ForceTorqueRecord::kRecord, body) + model_test::kEnd + model_test::kEnd;
    TWorld loaded;
    // This stream is put together by hand because the writer's output above has neither the header
    // nor record 100007, which carries the 3202 the fixture also passes to AddConstraint.
    model_test::ReadInto(loaded, stream);
    auto* copy = dynamic_cast<TConstraint*>(loaded.FindObjectById(5));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetLoadHistory()->GetFrameCount(), 2);
    EXPECT_EQ(copy->GetLoadHistory()->GetTorque(1), Vector3(10, 0, 1));
}

TEST_F(ForceTorqueRecordTest, DamagedFrameCountsFailTheRead) {
    const auto streamWith = [](const Bytes& body) {
        return model_test::StreamHeader() + model_test::BlockStart(5, FourCC("Cnst")) +
               Record(ForceTorqueRecord::kRecord, body) + model_test::kEnd + model_test::kEnd;
    };
    TWorld loaded;
    try {
        model_test::ReadInto(loaded, streamWith(Int32(-1)));
        // Reached only when the read returns normally; without it a read that accepts the count
        // would pass unnoticed.
        ADD_FAILURE() << "a negative count was read";
    } catch (const CVException& e) {
        EXPECT_EQ(e.GetCode(), 1928);
    }
    // A count far beyond the data runs into the end of the data instead of
    // reserving room for it.
    TWorld other;
    // At 48 bytes a frame this count would ask for about 103 GB, while only one double follows it.
    // A new world is used because the first one took part in a failed read.
    EXPECT_ANY_THROW(model_test::ReadInto(other, streamWith(Int32(0x7FFFFFFF) + Real64(1))));
}

TEST_F(ForceTorqueRecordTest, OnlyDocumentsStoreTheFrames) {
    StoreFrames(1);
    TObjectStreamWriter writer(nullptr, kPurposeClipboard);
    // WriteObject leaves the choice of records to the object and the writer's purpose. One frame
    // was stored first, so an empty history cannot be the reason for the missing record.
    writer.WriteObject(constraint);
    const Bytes bytes = model_test::BytesOf(*writer.GetBuffer());
    const Bytes kind = Int32(ForceTorqueRecord::kRecord);
    // Looks for the four bytes of the record number anywhere in the output; reaching the end means
    // they do not occur.
    EXPECT_EQ(std::search(bytes.begin(), bytes.end(), kind.begin(), kind.end()), bytes.end());
}

}  // namespace

}  // namespace
}  // namespace force_torque_record_test_cpp
