/*
 * Stores a handful of plain fields and offers them to callers by attribute tag. Each getter and
 * setter answers for a single tag and hands any other to TWorldObject, so the base class's
 * attributes keep working. A setter stores the value first and announces the change after it, so
 * an observer that reads back sees the new state. Saving and loading share one record, whose
 * fields carry no names: their order alone tells them apart.
 */
#include "support/value_object.h"

#include "core/CVException.h"
#include "core/ObjectStreamInterfaces.h"
#include "model/TWorld.h"

namespace edit_test {

// The reads must follow the order of the writes in WriteRecord: length, locked, count, label, the
// three parts of tint, load. A field added to one method needs the same place in the other.
bool ValueObject::ReadRecord(long kind, ObjectStreamReader* reader) {
    if (kind != kValuesRecord) return TWorldObject::ReadRecord(kind, reader);
    length = reader->ReadReal();
    locked = reader->ReadBool();
    count = static_cast<int32_t>(reader->ReadLong());
    label = reader->ReadString();
    // Separate declarators are initialised from left to right, so red, green and blue come off the
    // stream in that order. As arguments of a single constructor call, the three reads would have
    // no fixed order.
    const double r = reader->ReadReal(), g = reader->ReadReal(), b = reader->ReadReal();
    tint = ColorRGB(r, g, b);
    reader->ReadFormula(load);
    return true;
}

bool ValueObject::WriteRecord(long kind, ObjectStreamWriter* writer) {
    if (kind != kValuesRecord) return TWorldObject::WriteRecord(kind, writer);
    writer->WriteReal(length);
    writer->WriteBool(locked);
    writer->WriteLong(count);
    writer->WriteString(label);
    writer->WriteReal(tint.r);
    writer->WriteReal(tint.g);
    writer->WriteReal(tint.b);
    writer->WriteFormula(load);
    return true;
}

void ValueObject::WriteRecords(ObjectStreamWriter* writer) {
    // This object's own record goes out ahead of those of the base class.
    writer->WriteRecord(this, kValuesRecord, 0);
    TWorldObject::WriteRecords(writer);
}

void ValueObject::AddAttributeTargets(FourCC attribute, ObjectArray* list) {
    // Without a partner nothing is added. SetRealAttr changes this object alone, so the partner is
    // reached through this list.
    if (attribute == kLength && partner) list->Add(partner);
}

bool ValueObject::GetRealAttr(FourCC attribute, double* value, double* min, double* max, TDimensionCode* dimension,
                              bool* editable) {
    if (attribute != kLength) return TWorldObject::GetRealAttr(attribute, value, min, max, dimension, editable);
    *value = length;
    *min = lengthMin;
    *max = lengthMax;
    *dimension = kDimLength;
    // The flag is only ever cleared here, so the caller must set it beforehand. An unlocked object
    // leaves it as it came.
    if (locked) *editable = false;
    return true;
}

bool ValueObject::SetRealAttr(FourCC attribute, double value) {
    if (attribute != kLength) return TWorldObject::SetRealAttr(attribute, value);
    // A refusal, as setters give it: nothing changed, and the reason thrown.
    if (value < 0.0) ThrowCVException(CVException::kCheckFailed);
    length = value;
    AnnounceChange(nullptr, kChangedNotice);
    return true;
}

bool ValueObject::GetBoolAttr(FourCC attribute, bool* value, bool* editable) {
    if (attribute != kLocked) return TWorldObject::GetBoolAttr(attribute, value, editable);
    *value = locked;
    // The editable flag is left alone even while locked is true, so that the lock can be taken off
    // again.
    return true;
}

bool ValueObject::SetBoolAttr(FourCC attribute, bool value) {
    if (attribute != kLocked) return TWorldObject::SetBoolAttr(attribute, value);
    locked = value;
    AnnounceChange(nullptr, kChangedNotice);
    return true;
}

bool ValueObject::GetLongAttr(FourCC attribute, int32_t* value, bool* editable) {
    if (attribute != kCount) return TWorldObject::GetLongAttr(attribute, value, editable);
    *value = count;
    return true;
}

bool ValueObject::SetLongAttr(FourCC attribute, int32_t value) {
    if (attribute != kCount) return TWorldObject::SetLongAttr(attribute, value);
    count = value;
    AnnounceChange(nullptr, kChangedNotice);
    return true;
}

bool ValueObject::GetStringAttr(FourCC attribute, std::string* value, bool* editable) {
    if (attribute != kLabel) return TWorldObject::GetStringAttr(attribute, value, editable);
    *value = label;
    return true;
}

bool ValueObject::SetStringAttr(FourCC attribute, const std::string& value) {
    if (attribute != kLabel) return TWorldObject::SetStringAttr(attribute, value);
    label = value;
    AnnounceChange(nullptr, kChangedNotice);
    return true;
}

bool ValueObject::GetColorAttr(FourCC attribute, ColorRGB* value, bool* editable) {
    if (attribute != kTint) return TWorldObject::GetColorAttr(attribute, value, editable);
    *value = tint;
    return true;
}

bool ValueObject::SetColorAttr(FourCC attribute, const ColorRGB* value) {
    if (attribute != kTint) return TWorldObject::SetColorAttr(attribute, value);
    // The colour is copied out of the pointer, which must not be null.
    tint = *value;
    AnnounceChange(nullptr, kChangedNotice);
    return true;
}

bool ValueObject::GetFormulaAttr(FourCC attribute, TFormulaField* value, double* min, double* max,
                                 TDimensionCode* dimension, bool* editable) {
    if (attribute != kLoad) return TWorldObject::GetFormulaAttr(attribute, value, min, max, dimension, editable);
    *value = load;
    *min = loadMin;
    *max = loadMax;
    *dimension = kDimLength;
    return true;
}

bool ValueObject::SetFormulaAttr(FourCC attribute, const TFormulaField* value) {
    if (attribute != kLoad) return TWorldObject::SetFormulaAttr(attribute, value);
    load = *value;
    AnnounceChange(nullptr, kChangedNotice);
    return true;
}

bool ValueObject::GetDoAttr(FourCC attribute) {
    if (attribute != kBump) return TWorldObject::GetDoAttr(attribute);
    // An operation has no value to give; the result says whether it is on offer.
    return !locked;
}

bool ValueObject::SetDoAttr(FourCC attribute) {
    if (attribute != kBump) return TWorldObject::SetDoAttr(attribute);
    // From the initial count of 3, one bump gives 4.
    ++count;
    AnnounceChange(nullptr, kChangedNotice);
    return true;
}

ValueObject* AddValueObject(TWorld& world) {
    auto* object = new ValueObject();
    world.AddChild(object);
    return object;
}

}  // namespace edit_test
