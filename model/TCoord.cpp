/*
 * Implements a coord as a 3D object that hangs on a body, with body_ as a typed second pointer to
 * the parent. SetBody sets both, and the handlers for a changed parent, a deleted object and a
 * leaving object keep body_ in step when the change starts elsewhere. Velocities and load sums are
 * worked out on request from the body's frame and from the users attached to the coord. In records
 * the body is a reference, which ResolveReferences turns back into a parent.
 */
#include "model/TCoord.h"

#include "core/CoreClasses.h"
#include "core/FrameStreamForms.h"
#include "core/StringHelpers.h"
#include "core/EditRecorder.h"
#include "core/TFormulaField.h"
#include "core/Tags.h"
#include "model/RenderServices.h"
#include "model/TBodyBase.h"
#include "model/TTrackAttribute.h"

namespace {

// Lines of the kind-name string.
constexpr int kCoordKindLine = 5;
constexpr int kBaseCoordKindLine = 6;

bool IsAllZero(const Vector3& a, const Vector3& b) { return a.IsZero() && b.IsZero(); }

}  // namespace

const ColorRGB TCoord::kCoordDefaultColor(0.8632, 0.0312, 0.0234);

TCoord::TCoord() {
    SetColor(kCoordDefaultColor);
    track_ = new TTrackAttribute(this);
    vectors_ = CreatePointVectorDisplay(this);
}

const ClassTagEntry& TCoord::GetClassEntry() const {
    // The comma expression registers the core classes before the lookup, and the static makes both
    // happen once, on the first call.
    static const ClassTagEntry& entry = (RegisterCoreClasses(), ClassEntryFor(tags::kCoord));
    return entry;
}

void TCoord::SetBody(TBodyBase* body, bool keepWorld) {
    // The old body is saved first because a parent change runs OnParentChanged, which clears body_
    // when the old parent was that body. body_ is assigned after SetParent so that this clearing
    // cannot wipe the new value, and observers of the notice already see the new body.
    TBodyBase* const previous = body_;
    SetParent(body, keepWorld);
    body_ = body;
    if (body != previous) NotifyChange(kBodyNotice);
}

bool TCoord::IsBaseCoord() const {
    const ObservableList& users = GetUsers();
    for (long i = 1; i <= users.GetCount(); ++i) {
        // Users of other types fail the cast and are passed over. Attachment indices start at 1,
        // so a coord in second place does not qualify here.
        const auto* user = dynamic_cast<const AttachmentUser*>(users[i]);
        if (user && user->GetAttachment(1) == this && !user->IsPointToPoint()) return true;
    }
    return false;
}

void TCoord::GetVelocity(TVelocity& out) const {
    if (!body_) {
        out = TVelocity();
        return;
    }
    TVelocity body;
    body_->GetVelocity(body);
    // The cross product is taken in body axes, then turned into world axes to match the linear
    // part. A spin of 2 about z with r = (3, 0, 0) sweeps the point at (0, 6, 0) before that turn.
    const Vector3 r = GetFrameRelativeTo(body_).GetOrigin();
    Vector3 swept;
    body_->GetWorldFrame().GetOrientation().Rotate(swept, body.angular.Cross(r));
    out.linear = body.linear + swept;
    GetInverseFrameRelativeTo(body_).GetOrientation().Rotate(out.angular, body.angular);
}

bool TCoord::SumConstraintLoads(long frame, double force[3], double torque[3], const T3DObject* reference) const {
    Vector3 forceSum;
    Vector3 torqueSum;
    bool any = false;
    const ObservableList& users = GetUsers();
    for (long i = 1; i <= users.GetCount(); ++i) {
        auto* user = dynamic_cast<AttachmentUser*>(users[i]);
        Vector3 f;
        Vector3 t;
        if (!user || !user->GetLoadsAt(frame, f, t)) continue;
        // Set before the zero test, so a user that keeps loads counts even in a frame where they
        // are all zero.
        any = true;
        if (IsAllZero(f, t)) continue;
        const T3DObject* first = user->GetAttachment(1);
        // A constraint that lost its first attachment has no frame to give
        // its loads in.
        if (!first) continue;
        const CoordinateFrame toReference = first->GetFrameRelativeTo(reference);
        // A single attachment's load is first turned by the inverse world frame into this coord's
        // axes, so that toReference can be applied in both cases. With several attachments, a load
        // of (0, 0, 5) counts as (0, 0, -5) at the first coord and unchanged at the others.
        if (user->GetAttachmentCount() == 1) {
            const Orientation& toCoord = GetInverseWorldFrame().GetOrientation();
            toCoord.RotateVector(t);
            toCoord.RotateVector(f);
        } else if (first == this) {
            f = -f;
            t = -t;
        }
        // Just the rotation is applied: the torque sum gains no moment from moving the forces to
        // the reference's origin.
        toReference.GetOrientation().RotateVector(f);
        toReference.GetOrientation().RotateVector(t);
        forceSum += f;
        torqueSum += t;
    }
    forceSum.Get(force);
    torqueSum.Get(torque);
    return any;
}

// --- Following the body

void TCoord::OnParentChanged(T3DObject* oldParent, T3DObject* newParent) {
    // Covers parent changes made without SetBody, which would otherwise leave body_ naming a body
    // the coord no longer hangs on.
    if (body_ && oldParent == static_cast<T3DObject*>(body_)) body_ = nullptr;
    T3DObject::OnParentChanged(oldParent, newParent);
}

void TCoord::NotifyMoved() {
    T3DObject::NotifyMoved();
    NotifyChange(tags::kEngineChange);
}

void TCoord::OnObjectDeleted(Observable* object, bool flag) {
    if (body_ && object == static_cast<Observable*>(body_)) body_ = nullptr;
    T3DObject::OnObjectDeleted(object, flag);
}

void TCoord::OnObjectLeaving(TWorldObject* object, EditRecorder* action) {
    // Decided before the base class runs, since that may take the coord off the body and clear
    // body_. The body record is added to the edit while it still names the leaving body.
    const bool bodyLeaves = body_ && object == static_cast<TWorldObject*>(body_);
    if (bodyLeaves && action) action->AddChange(this, kBodyRecord);
    T3DObject::OnObjectLeaving(object, action);
    if (!bodyLeaves) return;
    // The users are handed the leaving body itself as the object, not this coord.
    TIndexedArrayIterator<TWorldObject*> it(const_cast<ObservableList*>(&GetUsers()));
    while (it.Next())
        if (TWorldObject* user = *it.Current()) user->OnObjectLeaving(object, action);
}

// --- Records

bool TCoord::ReadRecord(long kind, ObjectStreamReader* reader) {
    if (kind == kBodyRecord) {
        reader->ReadObjectReference(this, 0);
        return true;
    }
    return T3DObject::ReadRecord(kind, reader);
}

bool TCoord::WriteRecord(long kind, ObjectStreamWriter* writer) {
    switch (kind) {
        case kBodyRecord:
        case kBodyReferenceRecord:
            writer->WriteObjectId(body_);
            return true;
        case kBodyFrameRecord:
            WriteFrameAsQuaternion(*writer, GetFrameRelativeTo(body_));
            return true;
        default:
            return T3DObject::WriteRecord(kind, writer);
    }
}

void TCoord::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(tags::kCoord); }

void TCoord::ResolveReferences(ObjectStreamReader* reader, long kind, short field, TWorldObject* target) {
    // The local frame is kept because the stored placement is relative to the body; keeping the
    // world placement would alter it.
    if (kind == kBodyRecord) {
        // A reference to anything but a body leaves the coord on the ground.
        SetBody(dynamic_cast<TBodyBase*>(target), false);
        return;
    }
    T3DObject::ResolveReferences(reader, kind, field, target);
}

void TCoord::WriteRecords(ObjectStreamWriter* writer) {
    writer->WriteRecord(this, kBodyRecord, 0);
    T3DObject::WriteRecords(writer);
}

bool TCoord::WriteExtraRecords(ObjectStreamWriter* writer, long purpose) {
    // For these two purposes the base class's result is dropped, since the coord has written
    // records of its own in any case.
    if (purpose != kEngineDescriptionPurpose && purpose != kAssemblyPurpose)
        return T3DObject::WriteExtraRecords(writer, purpose);
    writer->WriteRecord(this, kBodyReferenceRecord, 0);
    writer->WriteRecord(this, kBodyFrameRecord, 0);
    writer->WriteRecord(this, kBodyRecord, 0);
    T3DObject::WriteExtraRecords(writer, purpose);
    return true;
}

// --- Names

void TCoord::GetBaseName(std::string& out) const {
    std::string root;
    T3DObject::GetBaseName(root);
    out = "coord" + root;
}

void TCoord::GetKindName(std::string& out) const {
    static const std::string coord = LoadSubString(TWorldObject::kObjectKindNames, kCoordKindLine);
    static const std::string baseCoord = LoadSubString(TWorldObject::kObjectKindNames, kBaseCoordKindLine);
    out = IsBaseCoord() ? baseCoord : coord;
}

void TCoord::GetDescription(std::string& out) const {
    if (!HasCustomName() && !IsBaseCoord()) {
        GetBaseName(out);
        return;
    }
    T3DObject::GetDescription(out);
}

// --- Attributes

bool TCoord::GetFormulaAttr(FourCC attribute, TFormulaField* value, double* min, double* max,
                            TDimensionCode* dimension, bool* editable) {
    // Unit references are tried first; when one matches, editable stays as the caller left it.
    if (GetUnitReferenceAttr(attribute, value, min, max, dimension)) return true;
    return T3DObject::GetFormulaAttr(attribute, value, min, max, dimension, editable);
}
