/*
 * Implements an applied load's three formula components once for force and torque alike; the two
 * concrete classes differ in first engine index, attribute tags, dimension, names and which
 * recorded vector they read. Edits arrive through attributes or the stream and end in
 * OwnerChanged, after which CollectEngineTerms can hand the engine the new components. For display
 * the path runs the other way: RestoreFrame notes the frame, and RecordedLoad looks it up in the
 * owning constraint's load history.
 */
#include "model/ForceElement.h"

#include "core/StringHelpers.h"
#include "model/ForceTorqueRecord.h"
#include "model/TConstraint.h"

namespace {

// The constraint's freedom boxes (rotation 1091, 1092, 1094, 1095, 1319;
// translation 1096-1100): a load has no freedoms to choose.
bool IsFreedomBox(FourCC attribute) {
    // 1093 lies inside the range without being a freedom box, so it has to be cut out: 1095 and
    // 1319 answer true, 1093 answers false and goes on to the base class.
    const uint32_t tag = attribute.GetValue();
    return (tag >= 1091u && tag <= 1100u && tag != 1093u) || tag == 1319u;
}

}  // namespace

namespace load_kind_names {

// The text is loaded on the first call and kept, so the returned reference stays valid.
const std::string& Force() {
    static const std::string text = LoadSubString(kStringId, kForceLine);
    return text;
}

const std::string& Torque() {
    static const std::string text = LoadSubString(kStringId, kTorqueLine);
    return text;
}

}  // namespace load_kind_names

LoadElementBase::LoadElementBase(int32_t firstIndex, FourCC x, FourCC y, FourCC z, TDimensionCode dimension)
    : firstIndex_(firstIndex), componentTags_{x, y, z}, dimension_(dimension) {
    components_[2].SetValue(1.0);
}

// An axis outside 0..2 is ignored. Assigning an equal formula returns early, so the owner's terms
// are not made stale for nothing.
void LoadElementBase::SetComponent(int axis, const TFormulaField& value) {
    if (axis < 0 || axis > 2) return;
    if (static_cast<const TFormulaField&>(components_[axis]) == value) return;
    components_[axis] = value;
    OwnerChanged();
}

// The loop does not stop at the first formula: all three values are written to `out` even when the
// answer is false.
bool LoadElementBase::GetComponents(Vector3& out) const {
    bool fixed = true;
    for (int i = 0; i < 3; ++i) {
        out[i] = components_[i].GetValue();
        if (components_[i].IsFormula()) fixed = false;
    }
    return fixed;
}

void LoadElementBase::SetFollowsBody(bool follows) {
    if (follows == followsBody_) return;
    followsBody_ = follows;
    OwnerChanged();
}

// `out` is zeroed first, so the early exits for no owner, no frame and no history leave zero
// behind. A frame past the stored ones is turned down by the record itself.
bool LoadElementBase::RecordedLoad(bool force, Vector3& out) const {
    out = Vector3();
    const TConstraint* owner = GetOwnerConstraint();
    if (!owner || frameIndex_ < 0 || !owner->GetLoadHistory()) return false;
    const ForceTorqueRecord& record = *owner->GetLoadHistory();
    return force ? record.GetForceAt(frameIndex_, out) : record.GetTorqueAt(frameIndex_, out);
}

// The position in the array is offset by the first index: a force yields terms 0, 1, 2 and a
// torque 3, 4, 5, which are the translation and rotation slots of EngineTerm.
void LoadElementBase::CollectEngineTerms(EngineTermList& terms) {
    for (int i = 0; i < 3; ++i)
        terms.push_back(std::make_unique<EngineTerm>(EngineTerm::kLoad, firstIndex_ + i, EngineTerm::kEqual,
                                                     components_[i]));
}

void LoadElementBase::OnAttached() {
    for (TCoefficientField& component : components_) component.SetElement(this);
}

void LoadElementBase::WriteRecords(ObjectStreamWriter* writer) {
    // The flag is filed under the owning constraint, so an element without an owner writes none.
    if (TConstraint* owner = GetOwnerConstraint()) writer->WriteRecord(owner, kFollowsBodyRecord, 0);
    TPowerLawElement::WriteRecords(writer);
}

bool LoadElementBase::ReadRecord(long kind, ObjectStreamReader* reader) {
    switch (kind) {
        case kDataRecord:
            // The order x, y, z must match WriteRecord. The components are filled directly, past
            // SetComponent, so the owner is told once afterwards.
            for (TCoefficientField& component : components_) reader->ReadFormula(component);
            OwnerChanged();
            return true;
        case kFollowsBodyRecord:
            SetFollowsBody(reader->ReadBool());
            return true;
        default:
            return TPowerLawElement::ReadRecord(kind, reader);
    }
}

bool LoadElementBase::WriteRecord(long kind, ObjectStreamWriter* writer) {
    switch (kind) {
        case kDataRecord:
            for (const TCoefficientField& component : components_) writer->WriteFormula(component);
            return true;
        case kFollowsBodyRecord:
            writer->WriteBool(followsBody_);
            return true;
        default:
            return TPowerLawElement::WriteRecord(kind, writer);
    }
}

void LoadElementBase::EraseHistoryAfter(long frame) {
    // With frame 12 shown, erasing after 10 forgets it; erasing after 12 keeps it, since frame 12
    // itself survives.
    if (frameIndex_ > frame) frameIndex_ = kNoFrame;
    TPowerLawElement::EraseHistoryAfter(frame);
}

void LoadElementBase::RestoreFrame(long frame) {
    frameIndex_ = frame;
    TPowerLawElement::RestoreFrame(frame);
}

// Answers the axis 0..2 of a component tag, or -1, on which the callers pass the attribute to the
// base class.
int LoadElementBase::ComponentOf(FourCC attribute) const {
    for (int i = 0; i < 3; ++i)
        if (attribute == componentTags_[i]) return i;
    return -1;
}

bool LoadElementBase::GetBoolAttr(FourCC attribute, bool* value, bool* editable) {
    if (attribute == kFollowsBodyAttribute) {
        *value = followsBody_;
        return true;
    }
    if (IsFreedomBox(attribute)) {
        *value = false;
        *editable = false;
        return true;
    }
    return TPowerLawElement::GetBoolAttr(attribute, value, editable);
}

bool LoadElementBase::SetBoolAttr(FourCC attribute, bool value) {
    if (attribute == kFollowsBodyAttribute) {
        SetFollowsBody(value);
        return true;
    }
    // Answered so that the constraint does not turn a load into a joint.
    if (IsFreedomBox(attribute)) return true;
    return TPowerLawElement::SetBoolAttr(attribute, value);
}

bool LoadElementBase::GetFormulaAttr(FourCC attribute, TFormulaField* value, double* min, double* max,
                                     TDimensionCode* dimension, bool* editable) {
    // The limits and the editable flag are left as the caller set them for a component.
    const int axis = ComponentOf(attribute);
    if (axis < 0) return TPowerLawElement::GetFormulaAttr(attribute, value, min, max, dimension, editable);
    *value = static_cast<const TFormulaField&>(components_[axis]);
    *dimension = dimension_;
    return true;
}

bool LoadElementBase::SetFormulaAttr(FourCC attribute, const TFormulaField* value) {
    const int axis = ComponentOf(attribute);
    if (axis < 0) return TPowerLawElement::SetFormulaAttr(attribute, value);
    SetComponent(axis, *value);
    return true;
}

// --- Force and torque

ForceElement::ForceElement() : LoadElementBase(0, FourCC(1187u), FourCC(1188u), FourCC(1189u), kDimForce) {}

const ClassTagEntry& ForceElement::GetClassEntry() const {
    static const ClassTagEntry& entry = ClassEntryFor(kForceElementTag);
    return entry;
}

bool ForceElement::GetSimulatedValue(Vector3& out) const { return RecordedLoad(true, out); }

void ForceElement::GetKindName(std::string& out) const { out = load_kind_names::Force(); }

// First index 3 places the torque on the rotation terms 3..5.
TorqueElement::TorqueElement() : LoadElementBase(3, FourCC(1191u), FourCC(1192u), FourCC(1193u), kDimTorque) {}

const ClassTagEntry& TorqueElement::GetClassEntry() const {
    static const ClassTagEntry& entry = ClassEntryFor(kTorqueElementTag);
    return entry;
}

bool TorqueElement::GetSimulatedValue(Vector3& out) const { return RecordedLoad(false, out); }

void TorqueElement::GetKindName(std::string& out) const { out = load_kind_names::Torque(); }
