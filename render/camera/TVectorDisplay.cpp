/*
 * Holds the show flags for the vectors of a body or a point, and stores by frame those vectors, or
 * their ingredients, that the object is not asked for directly. A flag change is announced; where
 * it alters the values requested from the engine, the subclass announces that too. Computed values
 * arrive through StoreFrameState, and the getters read them at the frame last given to
 * RestoreFrame. Counting, requesting, storing and loading must follow the same flags in the same
 * order, or values land in the wrong vector.
 */
#include "render/camera/TVectorDisplay.h"

#include <string>

#include "core/AttributeHandler.h"
#include "core/CVException.h"
#include "core/StringTable.h"
#include "core/TDocItem.h"
#include "core/TWorldObject.h"
#include "core/Tags.h"
#include "model/TBodyBase.h"
#include "model/TCoord.h"
#include "model/TMassBody.h"

namespace {

// Slots one vector takes in a row of state values. Put and StoreAt rely on the same three.
constexpr long kVectorValues = 3;

// Each entry is base, suffix and tail joined. With base "b", suffix ".a.x * " and tail "b.mass"
// the request reads "b.a.x * b.mass", so a force is asked for as a product of acceleration and
// mass.
void AddVariables(StateRequestList* list, const std::string& base, const char* const (&suffixes)[3],
                  const std::string& tail = std::string()) {
    for (const char* suffix : suffixes) list->AddStateVariable(base + suffix + tail);
}

const char* const kAcceleration[3] = {".a.x", ".a.y", ".a.z"};
const char* const kRotAcceleration[3] = {".alf.x", ".alf.y", ".alf.z"};
const char* const kMassTimes[3] = {".a.x * ", ".a.y * ", ".a.z * "};

// The component order matches StoreAt, so a loaded frame gives back the values in the places they
// were stored from.
void Put(const Vector3& v, double* values) {
    values[0] = v.x;
    values[1] = v.y;
    values[2] = v.z;
}

}  // namespace

// --- TVectorDisplay

TVectorDisplay::TVectorDisplay(TWorldObject* owner) : TDocItem(owner) {
    // Velocity arrows are drawn from what the frame already holds: showing
    // them keeps a computed run.
    for (unsigned id : {vector_attributes::kShowVelocity, vector_attributes::kShowRotVelocity})
        NoRewindAttributeSet::Add(FourCC(id), &ObjectCarries<TVectorDisplay>);
}

// Setting a flag to the value it has announces nothing. Otherwise the flag is changed before the
// handler runs, so whoever is notified already reads the new value.
void TVectorDisplay::SetFlag(bool& flag, bool show, void (TVectorDisplay::*changed)()) {
    if (flag == show) return;
    flag = show;
    (this->*changed)();
}

void TVectorDisplay::SetShowVelocity(bool show) { SetFlag(showVelocity_, show, &TVectorDisplay::OnVelocityChanged); }
void TVectorDisplay::SetShowAcceleration(bool show) {
    SetFlag(showAcceleration_, show, &TVectorDisplay::OnAccelerationChanged);
}
void TVectorDisplay::SetShowRotVelocity(bool show) {
    SetFlag(showRotVelocity_, show, &TVectorDisplay::OnRotVelocityChanged);
}
void TVectorDisplay::SetShowRotAcceleration(bool show) {
    SetFlag(showRotAcceleration_, show, &TVectorDisplay::OnRotAccelerationChanged);
}
void TVectorDisplay::SetShowForce(bool show) { SetFlag(showForce_, show, &TVectorDisplay::OnForceChanged); }
void TVectorDisplay::SetShowTorque(bool show) { SetFlag(showTorque_, show, &TVectorDisplay::OnTorqueChanged); }

void TVectorDisplay::AnnounceDisplayChange() { AnnounceChange(tags::kVectorDisplayChanged); }

void TVectorDisplay::AnnounceEngineChange() { AnnounceChange(tags::kEngineChange); }

void TVectorDisplay::OnVelocityChanged() { AnnounceDisplayChange(); }
void TVectorDisplay::OnRotVelocityChanged() { AnnounceDisplayChange(); }
void TVectorDisplay::OnAccelerationChanged() { AnnounceDisplayChange(); }
void TVectorDisplay::OnRotAccelerationChanged() { AnnounceDisplayChange(); }
void TVectorDisplay::OnForceChanged() { AnnounceDisplayChange(); }
void TVectorDisplay::OnTorqueChanged() { AnnounceDisplayChange(); }

// A null result tells GetBoolAttr that the attribute is not one of these flags and belongs to the
// base class.
bool* TVectorDisplay::FlagFor(FourCC attribute) {
    using namespace vector_attributes;
    if (attribute == FourCC(kShowVelocity)) return &showVelocity_;
    if (attribute == FourCC(kShowAcceleration)) return &showAcceleration_;
    if (attribute == FourCC(kShowRotVelocity)) return &showRotVelocity_;
    if (attribute == FourCC(kShowRotAcceleration)) return &showRotAcceleration_;
    if (attribute == FourCC(kShowForce)) return &showForce_;
    if (attribute == FourCC(kShowTorque)) return &showTorque_;
    return nullptr;
}

bool TVectorDisplay::GetBoolAttr(FourCC attribute, bool* value, bool* editable) {
    const bool* flag = FlagFor(attribute);
    if (!flag) return TDocItem::GetBoolAttr(attribute, value, editable);
    *value = *flag;
    return true;
}

// Goes through the setters instead of writing to the flag directly, so that a change is announced.
// The result is true for a known attribute even when its value stays the same.
bool TVectorDisplay::SetBoolAttr(FourCC attribute, bool value) {
    using namespace vector_attributes;
    if (attribute == FourCC(kShowVelocity)) SetShowVelocity(value);
    else if (attribute == FourCC(kShowAcceleration)) SetShowAcceleration(value);
    else if (attribute == FourCC(kShowRotVelocity)) SetShowRotVelocity(value);
    else if (attribute == FourCC(kShowRotAcceleration)) SetShowRotAcceleration(value);
    else if (attribute == FourCC(kShowForce)) SetShowForce(value);
    else if (attribute == FourCC(kShowTorque)) SetShowTorque(value);
    else return TDocItem::SetBoolAttr(attribute, value);
    return true;
}

bool TVectorDisplay::ReadRecord(long kind, ObjectStreamReader* reader) {
    if (kind == kMotionFlagsRecord) {
        // The whole record is read before the first setter runs, so a change is announced only
        // once the reader is past these values. The order must match WriteRecord, since the values
        // carry no names.
        const bool velocity = reader->ReadBool();
        const bool acceleration = reader->ReadBool();
        const bool rotVelocity = reader->ReadBool();
        const bool rotAcceleration = reader->ReadBool();
        SetShowVelocity(velocity);
        SetShowAcceleration(acceleration);
        SetShowRotVelocity(rotVelocity);
        SetShowRotAcceleration(rotAcceleration);
        return true;
    }
    if (kind == kLoadFlagsRecord) {
        const bool force = reader->ReadBool();
        const bool torque = reader->ReadBool();
        SetShowForce(force);
        SetShowTorque(torque);
        return true;
    }
    return TDocItem::ReadRecord(kind, reader);
}

bool TVectorDisplay::WriteRecord(long kind, ObjectStreamWriter* writer) {
    if (kind == kMotionFlagsRecord) {
        writer->WriteBool(showVelocity_);
        writer->WriteBool(showAcceleration_);
        writer->WriteBool(showRotVelocity_);
        writer->WriteBool(showRotAcceleration_);
        return true;
    }
    if (kind == kLoadFlagsRecord) {
        writer->WriteBool(showForce_);
        writer->WriteBool(showTorque_);
        return true;
    }
    return TDocItem::WriteRecord(kind, writer);
}

void TVectorDisplay::WriteRecords(ObjectStreamWriter* writer) {
    // The engine has no use for what the user wants drawn.
    if (GetOwner() && writer->GetPurpose() != 3) {
        writer->WriteRecord(GetOwner(), kMotionFlagsRecord, 0);
        writer->WriteRecord(GetOwner(), kLoadFlagsRecord, 0);
    }
    TDocItem::WriteRecords(writer);
}

void TVectorDisplay::RestoreFrame(long frame) {
    TDocItem::RestoreFrame(frame);
    // The getters that read a store depend on this: after RestoreFrame(40) they look at entry 40.
    currentFrame_ = frame;
}

// A store of 5 entries answers for frames 0 to 4; frame -1 or 5 gives the zero vector. This is an
// ordinary case, since a store is not filled while its flag is off.
Vector3 TVectorDisplay::StoredAt(const std::vector<Vector3>& store, long frame) {
    if (frame < 0 || frame >= static_cast<long>(store.size())) return Vector3();
    return store[static_cast<size_t>(frame)];
}

// Storing frame 7 in an empty store makes it 8 entries long and leaves 0 to 6 as zero vectors. A
// frame already present is overwritten, and a negative one is ignored.
void TVectorDisplay::StoreAt(std::vector<Vector3>& store, long frame, const double* values) {
    if (frame < 0) return;
    const size_t size = static_cast<size_t>(frame) + 1;
    if (store.size() < size) store.resize(size);
    store[static_cast<size_t>(frame)] = Vector3(values[0], values[1], values[2]);
}

// The given frame itself is kept: 3 leaves entries 0 to 3, and a negative frame empties the store.
// A store that is already shorter is not lengthened.
void TVectorDisplay::Truncate(std::vector<Vector3>& store, long frame) {
    const size_t keep = frame < 0 ? 0 : static_cast<size_t>(frame) + 1;
    if (store.size() > keep) store.resize(keep);
}

// The frame count comes first, then for each frame the shown vectors, a before b. Three frames
// with only a shown make a count of 3 and nine reals. The flags are not part of this record, so
// the reader must already know them.
void TVectorDisplay::WriteFrames(ObjectStreamWriter* writer, const std::vector<Vector3>& a, bool first,
                                 const std::vector<Vector3>& b, bool second) {
    // Both stores grow together; a shorter one reads as zeros.
    const size_t count = std::max(a.size(), b.size());
    writer->WriteLong(static_cast<long>(count));
    for (size_t i = 0; i < count; ++i) {
        const long frame = static_cast<long>(i);
        for (const auto& [store, shown] : {std::pair{&a, first}, std::pair{&b, second}}) {
            if (!shown) continue;
            const Vector3 v = StoredAt(*store, frame);
            writer->WriteReal(v.x);
            writer->WriteReal(v.y);
            writer->WriteReal(v.z);
        }
    }
}

void TVectorDisplay::ReadFrames(ObjectStreamReader* reader, std::vector<Vector3>& a, bool first,
                                std::vector<Vector3>& b, bool second) {
    const long count = reader->ReadLong();
    if (count < 0) ThrowCVException(strings::kFileContainsErrors);
    // Values gather in local stores and replace the old ones only after the last frame, so an
    // exception on the way leaves both stores as they were.
    std::vector<Vector3> readA;
    std::vector<Vector3> readB;
    // With neither vector shown the frames hold no values, and frames past
    // the stores read as zeros: nothing to keep, whatever the count says.
    if (!first && !second) {
        a.clear();
        b.clear();
        return;
    }
    // Grown frame by frame, so a damaged count runs into the end of the data
    // instead of reserving the memory it names.
    for (long i = 0; i < count; ++i) {
        for (auto [store, shown] : {std::pair{&readA, first}, std::pair{&readB, second}}) {
            Vector3 v;
            if (shown) {
                v.x = reader->ReadReal();
                v.y = reader->ReadReal();
                v.z = reader->ReadReal();
            }
            // A hidden vector still gets an entry for each frame, which keeps the two stores
            // equally long.
            store->push_back(v);
        }
    }
    a = std::move(readA);
    b = std::move(readB);
}

// --- TBodyVectorDisplay

TBodyVectorDisplay::TBodyVectorDisplay(TMassBody* body) : TVectorDisplay(body), body_(body) {}

// The body is asked for its present velocity, without a frame number. Its accelerations are asked
// for by frame, so neither needs a store here.
Vector3 TBodyVectorDisplay::GetVelocity() {
    TVelocity v;
    body_->GetVelocity(v);
    return v.linear;
}

Vector3 TBodyVectorDisplay::GetRotVelocity() {
    TVelocity v;
    body_->GetVelocity(v);
    return v.angular;
}

Vector3 TBodyVectorDisplay::GetAcceleration() {
    double a[3];
    body_->GetFrameAcceleration(a, GetCurrentFrame());
    return Vector3(a[0], a[1], a[2]);
}

Vector3 TBodyVectorDisplay::GetRotAcceleration() {
    double a[3];
    body_->GetFrameAngularAcceleration(a, GetCurrentFrame());
    return Vector3(a[0], a[1], a[2]);
}

Vector3 TBodyVectorDisplay::GetForce() { return StoredAt(force_, GetCurrentFrame()); }

// Euler's equation for a rigid body: torque is I * alpha + w x (I * w). With moments (1, 2, 3), no
// angular acceleration and w = (1, 1, 0), I * w is (1, 2, 0) and the torque (0, 0, 1). Only alpha
// comes from the store; w is the body's own.
Vector3 TBodyVectorDisplay::GetTorque() {
    const TInertiaTensor& inertia = body_->GetMomentsOfInertia();
    const Vector3 alpha = StoredAt(rotAcceleration_, GetCurrentFrame());
    const Vector3 w = GetRotVelocity();
    Vector3 ia;
    Vector3 iw;
    inertia.Multiply(alpha, ia);
    inertia.Multiply(w, iw);
    return ia + w.Cross(iw);
}

// Showing the force adds variables to the engine's request, so a display notice alone is not
// enough. The same holds for the torque below.
void TBodyVectorDisplay::OnForceChanged() {
    TVectorDisplay::OnForceChanged();
    AnnounceEngineChange();
}

void TBodyVectorDisplay::OnTorqueChanged() {
    TVectorDisplay::OnTorqueChanged();
    AnnounceEngineChange();
}

bool TBodyVectorDisplay::ReadRecord(long kind, ObjectStreamReader* reader) {
    if (kind != kFramesRecord) return TVectorDisplay::ReadRecord(kind, reader);
    // The torque flag governs the angular acceleration store, because the torque is not stored but
    // worked out from it.
    ReadFrames(reader, force_, GetShowForce(), rotAcceleration_, GetShowTorque());
    return true;
}

bool TBodyVectorDisplay::WriteRecord(long kind, ObjectStreamWriter* writer) {
    if (kind != kFramesRecord) return TVectorDisplay::WriteRecord(kind, writer);
    WriteFrames(writer, force_, GetShowForce(), rotAcceleration_, GetShowTorque());
    return true;
}

// Frames are written for purpose 0 alone, a narrower rule than the one for the flags, which leaves
// out just purpose 3.
void TBodyVectorDisplay::WriteRecords(ObjectStreamWriter* writer) {
    TVectorDisplay::WriteRecords(writer);
    // After the flags, which decide how the frames read back.
    if (GetOwner() && writer->GetPurpose() == 0) writer->WriteRecord(GetOwner(), kFramesRecord, 0);
}

// Both stores are cut whatever the flags say, so that switching a vector on again cannot bring
// back entries past the erased point.
void TBodyVectorDisplay::EraseHistoryAfter(long frame) {
    TVectorDisplay::EraseHistoryAfter(frame);
    Truncate(force_, frame);
    Truncate(rotAcceleration_, frame);
}

// With force and torque both shown this adds 6 to the base count. The total must equal what
// RequestStateVariables returns and what storing and loading step over.
long TBodyVectorDisplay::GetStateValueCount() {
    return TVectorDisplay::GetStateValueCount() + (GetShowForce() ? kVectorValues : 0) +
           (GetShowTorque() ? kVectorValues : 0);
}

long TBodyVectorDisplay::RequestStateVariables(StateRequestList* list) {
    std::string base;
    body_->GetBaseName(base);
    long count = 0;
    if (GetShowForce()) {
        AddVariables(list, base, kMassTimes, base + ".mass");
        count += kVectorValues;
    }
    if (GetShowTorque()) {
        AddVariables(list, base, kRotAcceleration);
        count += kVectorValues;
    }
    // The base class adds its variables last, which matches StoreFrameState, where it receives the
    // values left over after this class's own.
    return TVectorDisplay::RequestStateVariables(list) + count;
}

// With both shown, the force takes values 0 to 2, the angular acceleration 3 to 5, and the base
// class starts at 6. With only the torque shown, the angular acceleration moves up to 0 to 2. The
// result counts the values used by both classes.
long TBodyVectorDisplay::StoreFrameState(long frame, const double* values) {
    long used = 0;
    if (GetShowForce()) {
        StoreAt(force_, frame, values + used);
        used += kVectorValues;
    }
    if (GetShowTorque()) {
        StoreAt(rotAcceleration_, frame, values + used);
        used += kVectorValues;
    }
    return TVectorDisplay::StoreFrameState(frame, values + used) + used;
}

// A shown vector with no entry for the frame writes zeros rather than skipping its slots, so the
// values after it keep their places.
long TBodyVectorDisplay::LoadFrameState(long frame, double* values) {
    long used = 0;
    if (GetShowForce()) {
        Put(StoredAt(force_, frame), values + used);
        used += kVectorValues;
    }
    if (GetShowTorque()) {
        Put(StoredAt(rotAcceleration_, frame), values + used);
        used += kVectorValues;
    }
    return TVectorDisplay::LoadFrameState(frame, values + used) + used;
}

// --- TPointVectorDisplay

TPointVectorDisplay::TPointVectorDisplay(TCoord* coord) : TVectorDisplay(coord), coord_(coord) {}

Vector3 TPointVectorDisplay::GetVelocity() {
    TVelocity v;
    coord_->GetVelocity(v);
    return v.linear;
}

Vector3 TPointVectorDisplay::GetRotVelocity() {
    TVelocity v;
    coord_->GetVelocity(v);
    return v.angular;
}

// Unlike a body, a point has its accelerations kept here, so they are there only for frames
// computed while their flags were on.
Vector3 TPointVectorDisplay::GetAcceleration() { return StoredAt(acceleration_, GetCurrentFrame()); }

Vector3 TPointVectorDisplay::GetRotAcceleration() { return StoredAt(rotAcceleration_, GetCurrentFrame()); }

Vector3 TPointVectorDisplay::GetForce() {
    double force[3];
    double torque[3];
    // One call delivers force and torque together, summed afresh for the current frame; GetTorque
    // makes the same call and uses the other half. Neither load needs a store.
    coord_->SumConstraintLoads(GetCurrentFrame(), force, torque, coord_);
    Vector3 f(force[0], force[1], force[2]);
    // Turns the summed force by the point's world orientation, which changes its direction but not
    // its length.
    coord_->GetWorldFrame().GetOrientation().RotateVector(f);
    return f;
}

Vector3 TPointVectorDisplay::GetTorque() {
    double force[3];
    double torque[3];
    coord_->SumConstraintLoads(GetCurrentFrame(), force, torque, coord_);
    return Vector3(torque[0], torque[1], torque[2]);
}

// For a point it is the acceleration flags that change the engine's request. Its force and torque
// are summed from constraint loads and keep the plain display notice.
void TPointVectorDisplay::OnAccelerationChanged() {
    TVectorDisplay::OnAccelerationChanged();
    AnnounceEngineChange();
}

void TPointVectorDisplay::OnRotAccelerationChanged() {
    TVectorDisplay::OnRotAccelerationChanged();
    AnnounceEngineChange();
}

bool TPointVectorDisplay::ReadRecord(long kind, ObjectStreamReader* reader) {
    if (kind != kFramesRecord) return TVectorDisplay::ReadRecord(kind, reader);
    // The layout is that of the body's frames, but each store here follows the flag of the vector
    // it holds. The arguments must stay in the order used by WriteRecord.
    ReadFrames(reader, acceleration_, GetShowAcceleration(), rotAcceleration_, GetShowRotAcceleration());
    return true;
}

bool TPointVectorDisplay::WriteRecord(long kind, ObjectStreamWriter* writer) {
    if (kind != kFramesRecord) return TVectorDisplay::WriteRecord(kind, writer);
    WriteFrames(writer, acceleration_, GetShowAcceleration(), rotAcceleration_, GetShowRotAcceleration());
    return true;
}

void TPointVectorDisplay::WriteRecords(ObjectStreamWriter* writer) {
    // The base call comes first because it writes the flags that ReadRecord consults to tell which
    // values each frame holds.
    TVectorDisplay::WriteRecords(writer);
    if (GetOwner() && writer->GetPurpose() == 0) writer->WriteRecord(GetOwner(), kFramesRecord, 0);
}

void TPointVectorDisplay::EraseHistoryAfter(long frame) {
    TVectorDisplay::EraseHistoryAfter(frame);
    Truncate(acceleration_, frame);
    Truncate(rotAcceleration_, frame);
}

long TPointVectorDisplay::GetStateValueCount() {
    return TVectorDisplay::GetStateValueCount() + (GetShowAcceleration() ? kVectorValues : 0) +
           (GetShowRotAcceleration() ? kVectorValues : 0);
}

// With only the rotational acceleration shown, the list gains the three ".alf" variables and the
// result is 3 plus the base class's count. The order, linear before angular, is the one
// StoreFrameState expects.
long TPointVectorDisplay::RequestStateVariables(StateRequestList* list) {
    std::string base;
    coord_->GetBaseName(base);
    long count = 0;
    if (GetShowAcceleration()) {
        AddVariables(list, base, kAcceleration);
        count += kVectorValues;
    }
    if (GetShowRotAcceleration()) {
        AddVariables(list, base, kRotAcceleration);
        count += kVectorValues;
    }
    return TVectorDisplay::RequestStateVariables(list) + count;
}

// Each shown vector moves the read position on by three; a hidden one takes no slot, and its store
// is left untouched.
long TPointVectorDisplay::StoreFrameState(long frame, const double* values) {
    long used = 0;
    if (GetShowAcceleration()) {
        StoreAt(acceleration_, frame, values + used);
        used += kVectorValues;
    }
    if (GetShowRotAcceleration()) {
        StoreAt(rotAcceleration_, frame, values + used);
        used += kVectorValues;
    }
    return TVectorDisplay::StoreFrameState(frame, values + used) + used;
}

// Walks the flags exactly as StoreFrameState does, so a row written here can be stored again under
// the same flags.
long TPointVectorDisplay::LoadFrameState(long frame, double* values) {
    long used = 0;
    if (GetShowAcceleration()) {
        Put(StoredAt(acceleration_, frame), values + used);
        used += kVectorValues;
    }
    if (GetShowRotAcceleration()) {
        Put(StoredAt(rotAcceleration_, frame), values + used);
        used += kVectorValues;
    }
    return TVectorDisplay::LoadFrameState(frame, values + used) + used;
}

// Null covers an object that is neither a mass body nor a point, and one whose display is absent
// or of another type. An object that passes the first cast is not tried as a point.
TVectorDisplay* FindVectorDisplay(TWorldObject* object) {
    if (auto* body = dynamic_cast<TMassBody*>(object)) return dynamic_cast<TVectorDisplay*>(body->GetVectorDisplay());
    if (auto* coord = dynamic_cast<TCoord*>(object)) return dynamic_cast<TVectorDisplay*>(coord->GetVectorDisplay());
    return nullptr;
}
