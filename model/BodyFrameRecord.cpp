/*
 * Keeps a body's motion as a vector of records indexed by frame number, and moves it to and from
 * document streams as two separate records. For each frame StoreMotion comes first, because it
 * creates the record and zeroes its accelerations; StoreAccelerations then fills them in and
 * refuses a frame without a record. Reading follows the same order: the motion record replaces
 * everything, and the acceleration record adds to what is there. All resizing goes through
 * SetCount, and a count read from a stream is checked before it gets there.
 */
#include "model/BodyFrameRecord.h"

#include <algorithm>
#include <limits>

#include "core/CVException.h"
#include "core/FrameStreamForms.h"
#include "core/ObjectStreamInterfaces.h"
#include "core/TObjectStreamReader.h"
#include "core/TObjectStreamTextReader.h"
#include "core/TObjectStreamWriter.h"

namespace {

// Reals per record entry: frame (origin, angles, matrix) and velocity; the
// six accelerations.
constexpr long kMotionValues = 15 + 6;
constexpr long kAccelerationValues = 6;
// The smallest a real can be in a binary stream (single precision).
constexpr long kSmallestRealSize = 4;

// How many entries of `values` reals the rest of the current record (after
// its count) can hold; a count beyond it is damage, and believing it would
// make the history allocate whatever a file says.
long MaxEntriesInRecord(ObjectStreamReader& reader, long values) {
    // The bound is the record's size less the count, divided by the size of an entry: a 52-byte
    // binary record of accelerations gives (52 - 4) / (6 * 4) = 2 entries. The text form counts
    // tokens instead, so there the count takes up one.
    if (auto* text = dynamic_cast<TObjectStreamTextReader*>(&reader)) {
        if (text->IsRawRecord()) return (text->GetRecordCount() - 4) / (values * kSmallestRealSize);
        return (text->GetRecordCount() - 1) / values;
    }
    if (auto* binary = dynamic_cast<TObjectStreamReader*>(&reader))
        return (binary->GetCurrentRecordLength() - 4) / (values * kSmallestRealSize);
    // Other readers give no record size to check against, so only a negative count is refused for
    // them.
    return std::numeric_limits<long>::max();
}

long ReadEntryCount(ObjectStreamReader& reader, long values) {
    const long count = reader.ReadLong();
    if (count < 0 || count > MaxEntriesInRecord(reader, values)) ThrowCVException(stream_codes::kRecordMalformed);
    return count;
}

void ZeroVector(double out[3]) { out[0] = out[1] = out[2] = 0.0; }

}  // namespace

void BodyFrameHistory::SetCount(long count) {
    if (count <= 0) {
        // Clearing alone would keep the capacity; the shrink request is what gives the storage
        // back.
        records_.clear();
        records_.shrink_to_fit();
        return;
    }
    const auto wanted = static_cast<size_t>(count);
    if (wanted > records_.capacity()) {
        // No upper bound on the step: a capped step makes a long run copy
        // its whole history every few frames, so recording would cost more
        // the longer the run.
        const size_t step = std::max<size_t>(records_.size() / 8, 4);
        // With 80 records and a capacity of 80, asking for 81 reserves max(81, 80 + 10) = 90.
        records_.reserve(std::max(wanted, records_.capacity() + step));
    }
    records_.resize(wanted);
}

BodyFrameRecord* BodyFrameHistory::GetRecord(long frame) {
    return HasFrame(frame) ? &records_[static_cast<size_t>(frame)] : nullptr;
}

const BodyFrameRecord* BodyFrameHistory::GetRecord(long frame) const {
    return HasFrame(frame) ? &records_[static_cast<size_t>(frame)] : nullptr;
}

bool BodyFrameHistory::StoreMotion(long frame, const CoordinateFrame& worldFrame, const TVelocity& velocity) {
    if (frame < 0) return false;
    // A frame beyond the end also creates the ones between: with 3 records, storing frame 6 makes
    // 7, and frames 3 to 5 hold defaults until they are stored.
    if (frame >= GetCount()) SetCount(frame + 1);
    BodyFrameRecord& record = records_[static_cast<size_t>(frame)];
    record.frame = worldFrame;
    record.velocity = velocity;
    // Accelerations left from an earlier pass over this frame would not belong to the new motion.
    record.acceleration = Vector3();
    record.angularAcceleration = Vector3();
    return true;
}

bool BodyFrameHistory::StoreAccelerations(long frame, const double* values) {
    BodyFrameRecord* record = GetRecord(frame);
    if (!record) return false;
    record->acceleration = Vector3(values);
    record->angularAcceleration = Vector3(values + 3);
    return true;
}

bool BodyFrameHistory::LoadAccelerations(long frame, double* values) const {
    const BodyFrameRecord* record = GetRecord(frame);
    if (!record) {
        std::fill(values, values + kStateValueCount, 0.0);
        return false;
    }
    record->acceleration.Get(values);
    record->angularAcceleration.Get(values + 3);
    return true;
}

void BodyFrameHistory::GetAcceleration(double out[3], long frame) const {
    if (const BodyFrameRecord* record = GetRecord(frame))
        record->acceleration.Get(out);
    else
        ZeroVector(out);
}

void BodyFrameHistory::GetAngularAcceleration(double out[3], long frame) const {
    if (const BodyFrameRecord* record = GetRecord(frame))
        record->angularAcceleration.Get(out);
    else
        ZeroVector(out);
}

void BodyFrameHistory::EraseAfter(long frame) {
    // With 10 records, frame 9 or later returns here, while frame 3 goes on to leave 4 records.
    if (frame >= GetLastFrame()) return;
    SetCount(frame < 0 ? 0 : frame + 1);
}

void BodyFrameHistory::RequestVariables(const std::string& baseName, StateRequestList* list) {
    if (!list) return;
    for (const char* suffix : {".a.x", ".a.y", ".a.z", ".alf.x", ".alf.y", ".alf.z"})
        list->AddStateVariable(baseName + suffix);
}

void BodyFrameHistory::WriteMotionRecord(ObjectStreamWriter& writer) const {
    writer.WriteLong(GetCount());
    for (const BodyFrameRecord& record : records_) {
        WriteFrameWithAnglesAndMatrix(writer, record.frame);
        for (int i = 0; i < 3; ++i) writer.WriteReal(record.velocity.linear[i]);
        for (int i = 0; i < 3; ++i) writer.WriteReal(record.velocity.angular[i]);
    }
}

void BodyFrameHistory::ReadMotionRecord(ObjectStreamReader& reader) {
    const long count = ReadEntryCount(reader, kMotionValues);
    SetCount(count);
    for (BodyFrameRecord& record : records_) {
        ReadFrameWithAnglesAndMatrix(reader, record.frame);
        for (int i = 0; i < 3; ++i) record.velocity.linear[i] = reader.ReadReal();
        for (int i = 0; i < 3; ++i) record.velocity.angular[i] = reader.ReadReal();
        // Records already in the vector keep their old accelerations through SetCount, so they are
        // cleared here. The acceleration record therefore has to be read after this one.
        record.acceleration = Vector3();
        record.angularAcceleration = Vector3();
    }
}

void BodyFrameHistory::WriteAccelerationRecord(ObjectStreamWriter& writer) const {
    writer.WriteLong(GetCount());
    for (const BodyFrameRecord& record : records_) {
        for (int i = 0; i < 3; ++i) writer.WriteReal(record.acceleration[i]);
        for (int i = 0; i < 3; ++i) writer.WriteReal(record.angularAcceleration[i]);
    }
}

void BodyFrameHistory::ReadAccelerationRecord(ObjectStreamReader& reader) {
    const long count = ReadEntryCount(reader, kAccelerationValues);
    // A count that differs from the motion record's cuts the history short or extends it with
    // default frames.
    SetCount(count);
    for (BodyFrameRecord& record : records_) {
        for (int i = 0; i < 3; ++i) record.acceleration[i] = reader.ReadReal();
        for (int i = 0; i < 3; ++i) record.angularAcceleration[i] = reader.ReadReal();
    }
}
