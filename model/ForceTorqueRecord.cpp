/*
 * Keeps a constraint's force and torque in two parallel arrays indexed by frame number, and moves
 * them between the engine, the document and the readers. The state methods share one layout: six
 * values of this class first, then those of the base class. The arrays are grown, cut and replaced
 * together, so one length serves both.
 */
#include "model/ForceTorqueRecord.h"

#include "core/CVException.h"
#include "core/StringTable.h"
#include "core/TWorldObject.h"

namespace {

// The order must match values[0..5] in StoreFrameState and LoadFrameState, or the engine's results
// land in the wrong component.
const char* const kOutputs[ForceTorqueRecord::kValueCount] = {".force.x",  ".force.y",  ".force.z",
                                                             ".torque.x", ".torque.y", ".torque.z"};

// The sign is tested before the cast to size_t, which would turn a negative frame into a huge
// index.
bool Lookup(const std::vector<Vector3>& values, long frame, Vector3& out) {
    if (frame < 0 || frame >= static_cast<long>(values.size())) {
        out = Vector3();
        return false;
    }
    out = values[static_cast<size_t>(frame)];
    return true;
}

}  // namespace

ForceTorqueRecord::ForceTorqueRecord(TWorldObject* owner) : TDocItem(owner) {}

// Zero can mean no load or no such frame; GetForceAt tells the two apart.
Vector3 ForceTorqueRecord::GetForce(long frame) const {
    Vector3 v;
    Lookup(force_, frame, v);
    return v;
}

Vector3 ForceTorqueRecord::GetTorque(long frame) const {
    Vector3 v;
    Lookup(torque_, frame, v);
    return v;
}

bool ForceTorqueRecord::GetForceAt(long frame, Vector3& out) const { return Lookup(force_, frame, out); }

bool ForceTorqueRecord::GetTorqueAt(long frame, Vector3& out) const { return Lookup(torque_, frame, out); }

bool ForceTorqueRecord::ReadRecord(long kind, ObjectStreamReader* reader) {
    if (kind != kRecord) return TDocItem::ReadRecord(kind, reader);
    const long count = reader->ReadLong();
    if (count < 0) ThrowCVException(strings::kFileContainsErrors);
    std::vector<Vector3> force;
    std::vector<Vector3> torque;
    // Grown frame by frame, so a damaged count runs into the end of the data
    // instead of reserving memory it names.
    for (long i = 0; i < count; ++i) {
        Vector3 f;
        Vector3 t;
        f.x = reader->ReadReal();
        f.y = reader->ReadReal();
        f.z = reader->ReadReal();
        t.x = reader->ReadReal();
        t.y = reader->ReadReal();
        t.z = reader->ReadReal();
        force.push_back(f);
        torque.push_back(t);
    }
    // Replaced only after every frame was read, so a read that throws midway leaves the earlier
    // history in place.
    force_ = std::move(force);
    torque_ = std::move(torque);
    return true;
}

bool ForceTorqueRecord::WriteRecord(long kind, ObjectStreamWriter* writer) {
    if (kind != kRecord) return TDocItem::WriteRecord(kind, writer);
    writer->WriteInt(static_cast<int>(force_.size()));
    for (size_t i = 0; i < force_.size(); ++i) {
        writer->WriteReal(force_[i].x);
        writer->WriteReal(force_[i].y);
        writer->WriteReal(force_[i].z);
        writer->WriteReal(torque_[i].x);
        writer->WriteReal(torque_[i].y);
        writer->WriteReal(torque_[i].z);
    }
    return true;
}

void ForceTorqueRecord::WriteRecords(ObjectStreamWriter* writer) {
    if (GetOwner() && writer->GetPurpose() == 0) writer->WriteRecord(GetOwner(), kRecord, 0);
    TDocItem::WriteRecords(writer);
}

void ForceTorqueRecord::EraseHistoryAfter(long frame) {
    TDocItem::EraseHistoryAfter(frame);
    // Frame 4 keeps five entries, 0..4; a negative frame keeps none. The size tests below stop
    // resize from lengthening a shorter history.
    const size_t keep = frame < 0 ? 0 : static_cast<size_t>(frame) + 1;
    if (force_.size() > keep) force_.resize(keep);
    if (torque_.size() > keep) torque_.resize(keep);
}

long ForceTorqueRecord::GetStateValueCount() { return TDocItem::GetStateValueCount() + kValueCount; }

long ForceTorqueRecord::StoreFrameState(long frame, const double* values) {
    // A negative frame stores nothing, yet the six values are still skipped below so that the base
    // class reads its own. Storing frame 7 after five frames grows the arrays to eight, with
    // default vectors at 5 and 6.
    if (frame >= 0) {
        const size_t size = static_cast<size_t>(frame) + 1;
        if (force_.size() < size) force_.resize(size);
        if (torque_.size() < size) torque_.resize(size);
        force_[static_cast<size_t>(frame)] = Vector3(values[0], values[1], values[2]);
        torque_[static_cast<size_t>(frame)] = Vector3(values[3], values[4], values[5]);
    }
    return TDocItem::StoreFrameState(frame, values + kValueCount) + kValueCount;
}

long ForceTorqueRecord::LoadFrameState(long frame, double* values) {
    const Vector3 f = GetForce(frame);
    const Vector3 t = GetTorque(frame);
    values[0] = f.x;
    values[1] = f.y;
    values[2] = f.z;
    values[3] = t.x;
    values[4] = t.y;
    values[5] = t.z;
    // The answer is the number of values used by the whole chain, this class's six included.
    return TDocItem::LoadFrameState(frame, values + kValueCount) + kValueCount;
}

long ForceTorqueRecord::RequestStateVariables(StateRequestList* list) {
    std::string base;
    if (GetOwner()) GetOwner()->GetBaseName(base);
    for (const char* output : kOutputs) list->AddStateVariable(base + output);
    return TDocItem::RequestStateVariables(list) + kValueCount;
}
