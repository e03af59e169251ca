/*
 * Carries one attribute value to a list of objects as an edit action. AddObject fills the list and
 * settles whether the run must rewind, Do lets the listed objects register with an undoable
 * action, and Apply hands the value over through ApplyValue, which the typed records implement
 * with SetAttribute. Placement records instead read a frame, replace one component and write the
 * frame back. The list holds plain pointers, so its entries are observed and a deleted object is
 * dropped from it. Do and Apply walk the list as it stands, so objects have to be added first.
 */
#include "document/AttributeChangeRecord.h"

#include <cstdint>
#include <string>
#include <utility>

#include "core/AttributeHandler.h"
#include "core/ColorRGB.h"
#include "core/CoordinateFrame.h"
#include "core/TFormulaField.h"
#include "core/TWorldObject.h"
#include "core/Tags.h"
#include "model/T3DObject.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"

namespace {

// Whether some node of the object's chain answers the attribute, as a value
// of any type or as an operation on offer.
bool AnswersAttribute(TWorldObject& object, FourCC attribute) {
    std::string text;
    TWorldObject* link = nullptr;
    CoordinateFrame frame;
    int32_t number = 0;
    RealAttributeValue real;
    TFormulaField field;
    FormulaAttributeValue formula;
    formula.value = &field;
    bool flag = false;
    TTriState state;
    ColorRGB color;
    // Each type code is paired with scratch storage of the kind that code is read into; the values
    // are thrown away, since only the success of a read counts. An operation has no value to
    // return, hence the null for kDo.
    const std::pair<FourCC, void*> probes[] = {
        {attr_type::kBool, &flag},   {attr_type::kReal, &real},        {attr_type::kFormula, &formula},
        {attr_type::kLong, &number}, {attr_type::kString, &text},      {attr_type::kLink, &link},
        {attr_type::kColor, &color}, {attr_type::kTriState, &state},   {attr_type::kTransform, &frame},
        {attr_type::kDo, nullptr},
    };
    bool readOnly = false;
    for (const auto& [type, value] : probes)
        if (object.GetAttribute(type, attribute, value, &readOnly)) return true;
    return false;
}
}  // namespace

AttributeChangeRecord::AttributeChangeRecord(unsigned commandId, TWorld* world, bool undoable, FourCC attribute)
    : TEditAction(commandId, world, undoable), attribute_(attribute) {
    // The second flag starts false for an attribute that some class keeps the run for; AddObject
    // can still raise it once the actual objects are known.
    SetModifies(undoable, !NoRewindAttributeSet::Contains(attribute));
}

AttributeChangeRecord::~AttributeChangeRecord() {
    // The list counts from 1. One observer is removed per entry, matching the one AddObject added
    // per entry, duplicates included.
    for (long i = 1; i <= objects_.GetCount(); ++i) objects_[i]->RemoveObserver(this, false);
}

void AttributeChangeRecord::AddObject(TWorldObject* object) {
    if (!object) return;
    // Marks where the new entries start, because AddAttributeTargets may append more. With 2
    // objects listed and 3 targets appended after this one, the loop below covers entries 3 to 6.
    const long before = objects_.GetCount();
    objects_.Add(object);
    object->AddAttributeTargets(attribute_, &objects_);
    for (long i = before + 1; i <= objects_.GetCount(); ++i) {
        // Every entry is watched, so that one going away leaves the list.
        objects_[i]->AddObserver(this, false);
        // The attribute keeps a run only on the objects whose class said so.
        // An object that has no such attribute is not changed by the record
        // (one kind among a mixed selection), so it does not rewind.
        TWorldObject& listed = *objects_[i];
        // The tests run from cheap to costly: once the record rewinds, no further object is
        // probed. The flag is only ever raised here, and GetModifies() is passed back so that the
        // other flag stays as it was.
        if (!RewindsRun() && !NoRewindAttributeSet::Keeps(attribute_, listed) && AnswersAttribute(listed, attribute_))
            SetModifies(GetModifies(), true);
    }
}

bool AttributeChangeRecord::WantsRecord(long kind, TWorldObject* object) {
    return object ? object->WantsRecord(kind, static_cast<long>(attribute_.GetValue())) : false;
}

void AttributeChangeRecord::Do() {
    TEditAction::Do();
    // A record that cannot be undone needs nothing registered with the action.
    if (!IsUndoable()) return;
    for (long i = 1; i <= objects_.GetCount(); ++i) RegisterObject(objects_[i]);
}

void AttributeChangeRecord::RegisterObject(TWorldObject* object) { object->AddToAction(this, attribute_); }

void AttributeChangeRecord::Apply() {
    TEditAction::Apply();
    for (long i = 1; i <= objects_.GetCount(); ++i) ApplyValue(objects_[i]);
}

void AttributeChangeRecord::RemoveObject(TWorldObject* object) {
    // Walks backwards so that RemoveAt does not shift entries still to be visited. For A, B, A,
    // removing A takes out entry 3, skips 2 and takes out 1, dropping one observer each time.
    for (long i = objects_.GetCount(); i >= 1; --i) {
        if (objects_[i] != object) continue;
        objects_.RemoveAt(i);
        object->RemoveObserver(this, false);
    }
}

void AttributeChangeRecord::OnObjectDeleted(Observable* object, bool flag) {
    for (long i = objects_.GetCount(); i >= 1; --i)
        if (static_cast<Observable*>(objects_[i]) == object) objects_.RemoveAt(i);
    TEditAction::OnObjectDeleted(object, flag);
}

// --- Typed records

void ObjectAttributeChange::ApplyValue(TWorldObject* object) {
    object->SetAttribute(attr_type::kDo, GetAttribute(), nullptr);
}

FormulaAttributeChange::FormulaAttributeChange(unsigned commandId, TWorld* world, bool undoable, FourCC attribute,
                                               const TFormulaField& value)
    : AttributeChangeRecord(commandId, world, undoable, attribute), value_(value) {}

void FormulaAttributeChange::ApplyValue(TWorldObject* object) {
    // The type code tells the object what the pointer refers to, so code and value type must
    // change together. Writing passes the field itself, whereas the probe in AnswersAttribute
    // reads through a FormulaAttributeValue.
    object->SetAttribute(attr_type::kFormula, GetAttribute(), &value_);
}

ColorAttributeChange::ColorAttributeChange(unsigned commandId, TWorld* world, bool undoable, FourCC attribute,
                                           const ColorRGB& value)
    : AttributeChangeRecord(commandId, world, undoable, attribute), value_(value) {}

void ColorAttributeChange::ApplyValue(TWorldObject* object) {
    object->SetAttribute(attr_type::kColor, GetAttribute(), &value_);
}

LongAttributeChange::LongAttributeChange(unsigned commandId, TWorld* world, bool undoable, FourCC attribute,
                                         int32_t value)
    : AttributeChangeRecord(commandId, world, undoable, attribute), value_(value) {}

void LongAttributeChange::ApplyValue(TWorldObject* object) {
    // kLong goes with a 32-bit integer, as in the probe table, and not with a C++ long.
    object->SetAttribute(attr_type::kLong, GetAttribute(), &value_);
}

RealAttributeChange::RealAttributeChange(unsigned commandId, TWorld* world, bool undoable, FourCC attribute,
                                         double value)
    : AttributeChangeRecord(commandId, world, undoable, attribute), value_(value) {}

void RealAttributeChange::ApplyValue(TWorldObject* object) {
    // Writing takes the address of a plain double; reading the same type uses a
    // RealAttributeValue.
    object->SetAttribute(attr_type::kReal, GetAttribute(), &value_);
}

BoolAttributeChange::BoolAttributeChange(unsigned commandId, TWorld* world, bool undoable, FourCC attribute,
                                         bool value)
    : AttributeChangeRecord(commandId, world, undoable, attribute), value_(value) {}

void BoolAttributeChange::ApplyValue(TWorldObject* object) {
    object->SetAttribute(attr_type::kBool, GetAttribute(), &value_);
}

StringAttributeChange::StringAttributeChange(unsigned commandId, TWorld* world, bool undoable, FourCC attribute,
                                             std::string value)
    : AttributeChangeRecord(commandId, world, undoable, attribute), value_(std::move(value)) {}

void StringAttributeChange::ApplyValue(TWorldObject* object) {
    object->SetAttribute(attr_type::kString, GetAttribute(), &value_);
}

// --- Placement components

AttachmentAttributeChange::AttachmentAttributeChange(unsigned commandId, TWorld* world, bool undoable,
                                                     FourCC attribute, double value, const T3DObject* reference)
    : RealAttributeChange(commandId, world, undoable, attribute, value), hasReference_(reference != nullptr) {
    // Only the frame is kept, not the pointer, so applying the record again gives the same result
    // even if the reference object has since moved or gone.
    if (reference) referenceFrame_ = reference->GetWorldFrame();
}

int AttachmentAttributeChange::ComponentOf(FourCC attribute) {
    // The row number is the component. Angles have no attachment forms, so their rows repeat the
    // Eul tag to fill the third column. For example, kSecondAttachmentAxes[1] is found in row 1
    // and kEul2 in row 5.
    static const FourCC kComponents[6][3] = {
        {FourCC(1279u), TConstraint::kFirstAttachmentAxes[0], TConstraint::kSecondAttachmentAxes[0]},
        {FourCC(1046u), TConstraint::kFirstAttachmentAxes[1], TConstraint::kSecondAttachmentAxes[1]},
        {FourCC(1055u), TConstraint::kFirstAttachmentAxes[2], TConstraint::kSecondAttachmentAxes[2]},
        {FourCC(1030u), tags::kEul0, tags::kEul0},
        {FourCC(1270u), tags::kEul1, tags::kEul1},
        {FourCC(1053u), tags::kEul2, tags::kEul2},
    };
    for (int component = 0; component < 6; ++component)
        for (const FourCC& tag : kComponents[component])
            if (tag == attribute) return component;
    return -1;
}

TWorldObject* AttachmentAttributeChange::PlacedObject(TWorldObject* object) const {
    auto* constraint = dynamic_cast<TConstraint*>(object);
    if (!constraint) return object;
    long which = 0;
    for (int axis = 0; axis < 3; ++axis) {
        if (GetAttribute() == TConstraint::kFirstAttachmentAxes[axis]) which = 1;
        if (GetAttribute() == TConstraint::kSecondAttachmentAxes[axis]) which = 2;
    }
    // Zero means the attribute is no attachment form. A second-attachment attribute on a
    // constraint with one attachment also falls back to the constraint itself.
    if (which < 1 || which > constraint->GetAttachmentCount()) return object;
    TCoord* coord = constraint->GetAttachment(which);
    return coord ? static_cast<TWorldObject*>(coord) : object;
}

void AttachmentAttributeChange::RegisterObject(TWorldObject* object) {
    TWorldObject* placed = PlacedObject(object);
    // When an attachment is what moves, the constraint registers as well, under the attribute it
    // was given.
    if (placed != object) AttributeChangeRecord::RegisterObject(object);
    const int component = ComponentOf(GetAttribute());
    if (hasReference_ && component >= 0) {
        // The world placement's own attributes: the users of the object
        // re-evaluate themselves when it moves in the world.
        static const FourCC kWorldPlacement[6] = {FourCC(1196u), FourCC(1197u), FourCC(1198u),
                                                  FourCC(1199u), FourCC(1200u), FourCC(1201u)};
        placed->AddToAction(this, kWorldPlacement[component]);
    } else {
        placed->AddToAction(this, GetAttribute());
    }
}

void AttachmentAttributeChange::ApplyValue(TWorldObject* object) {
    const int component = ComponentOf(GetAttribute());
    TWorldObject* target = PlacedObject(object);
    auto* placed = dynamic_cast<T3DObject*>(target);
    CoordinateFrame frame;
    bool editable = true;
    // The frame is read as part of this test, so the null check must come before it. On failure
    // the value goes to the listed object, not to the attachment found for it.
    if (component < 0 || !placed ||
        !placed->GetTransformAttr(hasReference_ ? tags::kWorldFrame : tags::kLocalFrame, &frame, &editable)) {
        RealAttributeChange::ApplyValue(object);
        return;
    }
    // In the reference system: frame = reference^-1 * world frame.
    if (hasReference_) frame = referenceFrame_.Inverse() * frame;
    if (component < 3)
        frame.SetOriginComponent(component, GetValue());
    else
        frame.SetEulerAngle(1, component - 3, GetValue());
    // The frame must go back the way it was read: world frame with a reference, local frame
    // without. UpdateUsers comes after the write so that users see the new place.
    if (hasReference_) {
        placed->SetWorldFrame(referenceFrame_ * frame);
        placed->UpdateUsers();
    } else {
        placed->SetLocalFrame(frame);
    }
}

namespace attribute_change_record_cpp {
PositionChangeMaker g_positionChangeMaker = nullptr;
}  // namespace attribute_change_record_cpp

PositionChangeMaker SetPositionChangeMaker(PositionChangeMaker maker) {
    // The previous maker is handed back so that a caller can reinstall it later.
    PositionChangeMaker previous = attribute_change_record_cpp::g_positionChangeMaker;
    attribute_change_record_cpp::g_positionChangeMaker = maker;
    return previous;
}

std::unique_ptr<AttachmentAttributeChange> MakePositionChange(unsigned commandId, TWorld* world, bool undoable,
                                                              FourCC attribute, double value,
                                                              const T3DObject* reference) {
    // An installed maker gets the arguments unchanged and its result is returned as it is, without
    // a fallback to the plain record.
    if (PositionChangeMaker maker = attribute_change_record_cpp::g_positionChangeMaker)
        return maker(commandId, world, undoable, attribute, value, reference);
    return std::make_unique<AttachmentAttributeChange>(commandId, world, undoable, attribute, value, reference);
}
