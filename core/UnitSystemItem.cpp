/*
 * Keeps a document's unit choices, number format and preset id, and saves and reads them as stream
 * records. Settings arrive through the setters or the attribute calls, which lead to the same
 * methods. A preset is loaded as a whole by ApplyPreset, while ChooseUnit changes one quantity and
 * turns the system into a custom one. FormatValue converts a value to the chosen units and prints
 * it in the chosen format. The global unit system and the handler factory are held in plain
 * pointers.
 */
#include "core/UnitSystemItem.h"

#include <cmath>
#include <limits>

#include "core/CVException.h"
#include "core/ClassRegistry.h"
#include "core/NumberFormat.h"
#include "core/TEquationParser.h"
#include "core/TObjectStreamWriter.h"
#include "core/Tags.h"

namespace {

// Older documents stored a unit of this tag, which no quantity uses any more.
const FourCC kRetiredUnitTag("un_L");

constexpr int kInitialPreset = 7;  // SI (degrees)
constexpr int kGlobalPreset = 1;   // SI (radians)

// Preset ids in the order the settings page lists their names.
constexpr int kPresetByListPosition[] = {4, 5, 2, 0, 9, 8, 7, 1};

NumbersUnitsHandlerFactory* g_handlerFactory = nullptr;
UnitSystemItem* g_globalUnitSystem = nullptr;

// Takes a long and limits it before narrowing: 65537 cast to short first would become 1, here it
// gives 20.
short ClampDigits(long digits) {
    if (digits < 1) return 0;
    return static_cast<short>(digits > UnitSystemItem::kMaxDigits ? UnitSystemItem::kMaxDigits : digits);
}

int ValidFormatMode(long mode) {
    return mode >= UnitSystemItem::kExponential && mode <= UnitSystemItem::kGeneral ? static_cast<int>(mode)
                                                                                    : UnitSystemItem::kGeneral;
}

// Guards the casts to short in ChooseUnit and ReadUnits: 65537 would otherwise wrap to 1 and pick
// another unit. Negative indices pass, since UnitRecord::Load keeps them as markers.
bool FitsUnitIndex(long index) {
    return index >= std::numeric_limits<short>::min() && index <= std::numeric_limits<short>::max();
}

// "1.500e+02" -> "1.500e+2", as FormatNumber writes exponents.
void StripExponentZeros(std::string& text) {
    const size_t e = text.find('e');
    if (e == std::string::npos) return;
    size_t p = e + 1;
    // Keeps the sign, then drops zeros only while another character follows, so "e+00" ends as
    // "e+0" and an exponent is never stripped of its last digit.
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) ++p;
    while (p + 1 < text.size() && text[p] == '0') text.erase(p, 1);
}

void ThrowMalformedRecord() { ThrowCVException(stream_codes::kRecordMalformed); }

}  // namespace

void SetNumbersUnitsHandlerFactory(NumbersUnitsHandlerFactory* factory) { g_handlerFactory = factory; }

NumbersUnitsHandlerFactory* GetNumbersUnitsHandlerFactory() { return g_handlerFactory; }

UnitSystemItem::UnitSystemItem() : TGroup(true, true) { ApplyPreset(kInitialPreset); }

UnitSystemItem::~UnitSystemItem() = default;

const ClassTagEntry& UnitSystemItem::GetClassEntry() const { return ClassEntryFor(tags::kUnitSystem); }

void UnitSystemItem::ApplyPreset(int id) {
    // The units in use stay as they are and nothing is announced, so a custom system can pass
    // through here on Reload or after reading.
    if (id == kCustomPreset) {
        presetId_ = kCustomPreset;
        return;
    }
    // The id changes only after the units have loaded, so a failed load does not claim a preset
    // that is not in effect.
    if (!LoadPresetUnits(id)) return;
    presetId_ = id;
    AnnounceChange(nullptr, tags::kUnitsChanged);
}

void UnitSystemItem::Reload() { ApplyPreset(presetId_); }

void UnitSystemItem::SetFormatMode(int mode) {
    formatMode_ = ValidFormatMode(mode);
    AnnounceChange(nullptr, tags::kNumberFormatChanged);
}

void UnitSystemItem::SetDigits(int32_t digits) {
    digits_ = ClampDigits(digits);
    AnnounceChange(nullptr, tags::kNumberFormatChanged);
}

void UnitSystemItem::SetAngleFlag(bool on) {
    SetAngleFlagValue(on);
    AnnounceChange(nullptr, tags::kNumberFormatChanged);
}

void UnitSystemItem::FormatValue(std::string* out, TDimensionCode d, int /*ignored*/, short digits, double value) {
    ThrowIfNull(out);
    ClampHuge(value);
    // With digits_ at 5, a request for 3 gives 3, while 0, 5 or 8 gives 5.
    const short precision = digits >= 1 && digits < digits_ ? digits : digits_;
    if (std::isfinite(value)) ToDisplayUnits(d, value);
    // A huge value can leave the range of double on its way to display units.
    if (!std::isfinite(value)) {
        *out = FormatNumber(precision, 0, value);
        return;
    }
    switch (formatMode_) {
        case kFixed:
            *out = FormatFixed(value, precision);
            break;
        case kExponential:
            *out = FormatScientific(value, precision);
            StripExponentZeros(*out);
            break;
        default:
            *out = FormatNumber(precision, 0, value);
            break;
    }
}

void UnitSystemItem::GetWidestNumberText(std::string* out) const {
    ThrowIfNull(out);
    out->assign(static_cast<size_t>(digits_) + 9, '0');
}

// Position 0 gives preset 4 and position 3 gives 0, the custom entry, which is also the answer for
// a position outside the list.
int UnitSystemItem::PresetIdFromListPosition(int position) {
    if (position < 0 || position >= static_cast<int>(std::size(kPresetByListPosition))) return kCustomPreset;
    return kPresetByListPosition[position];
}

// Searches the same table the other way, so the two functions stay inverse for listed ids: 7 gives
// position 6. An id not listed, such as 3, gives 0, which maps back to preset 4.
int UnitSystemItem::ListPositionFromPresetId(int id) {
    for (int position = 0; position < static_cast<int>(std::size(kPresetByListPosition)); ++position)
        if (kPresetByListPosition[position] == id) return position;
    return 0;
}

void UnitSystemItem::ChooseUnit(UnitRecord* record, int32_t index) {
    if (!FitsUnitIndex(index)) ThrowCVException(CVException::kCheckFailed);
    // A unit that does not exist throws here and leaves the record as it was.
    record->Load(static_cast<short>(index), true);
    // These steps follow the load so that a throw leaves the preset id and compound units
    // untouched and announces nothing. The id must become custom, or Reload would load the preset
    // again and overwrite this choice.
    ClearCompoundUnits();
    presetId_ = kCustomPreset;
    AnnounceChange(nullptr, tags::kUnitsChanged);
}

// --- Stream records

void UnitSystemItem::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(tags::kUnitSystem); }

void UnitSystemItem::WriteRecords(ObjectStreamWriter* writer) {
    // The units go first because reading them clears the compound units; in the other order the
    // compound units just read would be lost.
    writer->WriteRecord(this, unit_records::kUnits, 0);
    writer->WriteRecord(this, unit_records::kCompoundUnits, 0);
}

bool UnitSystemItem::WriteRecord(long kind, ObjectStreamWriter* writer) {
    switch (kind) {
        case unit_records::kUnits:
            writer->WriteInt(digits_);
            // The mode takes the place of a 32-bit flag; written as a number
            // so that the general mode (2) survives.
            writer->WriteInt(formatMode_);
            writer->WriteInt(presetId_);
            writer->WriteInt(GetUnitCount());
            for (int i = 1; i <= GetUnitCount(); ++i) {
                const UnitRecord* record = GetUnitAt(i);
                writer->WriteTagValue(record->GetTag().GetValue());
                writer->WriteInt(record->GetIndex());
                WriteUnitEntry(*record, *writer);
            }
            return true;
        case unit_records::kCompoundUnits:
            writer->WriteInt(GetCompoundUnitCount());
            for (int i = 1; i <= GetCompoundUnitCount(); ++i) WriteUnitEntry(*GetCompoundUnitAt(i), *writer);
            return true;
        default:
            return TGroup::WriteRecord(kind, writer);
    }
}

bool UnitSystemItem::ReadRecord(long kind, ObjectStreamReader* reader) {
    switch (kind) {
        case unit_records::kUnits:
            ReadUnits(reader, true);
            return true;
        case unit_records::kUnitsByIndex:
            ReadUnits(reader, false);
            return true;
        case unit_records::kCompoundUnits: {
            const long count = reader->ReadLong();
            if (count < 0) ThrowMalformedRecord();
            for (long i = 0; i < count; ++i) {
                UnitEntry entry;
                ReadUnitEntry(entry, *reader);
                AddCompoundUnit(entry);
            }
            return true;
        }
        default:
            return TGroup::ReadRecord(kind, reader);
    }
}

// Both forms share the header and each unit's tag and index. With entries, labels and factors come
// from the stream; without them, Load fetches them from the unit resources by index.
void UnitSystemItem::ReadUnits(ObjectStreamReader* reader, bool withEntries) {
    digits_ = ClampDigits(reader->ReadLong());
    formatMode_ = ValidFormatMode(reader->ReadLong());
    presetId_ = static_cast<int>(reader->ReadLong());
    const long count = reader->ReadLong();
    if (count < 0) ThrowMalformedRecord();
    if (withEntries)
        ClearCompoundUnits();
    else
        ClearAll();
    for (long i = 0; i < count; ++i) {
        FourCC tag;
        reader->ReadTagValue(tag);
        const long index = reader->ReadLong();
        UnitEntry entry;
        // The entry is read even for the retired tag skipped next, because the reader must move
        // past it to reach the following unit.
        if (withEntries) ReadUnitEntry(entry, *reader);
        if (tag == kRetiredUnitTag) continue;
        if (!FitsUnitIndex(index)) ThrowMalformedRecord();
        UnitRecord* record = FindUnitRecord(tag);
        if (!record) {
            auto created = std::make_unique<UnitRecord>(tag);
            record = created.get();
            AddUnit(std::move(created));
        }
        if (withEntries) {
            // Stored factors and label are taken as they are, with no resource lookup, so a unit
            // the program no longer has can still be read.
            record->SetIndex(static_cast<short>(index));
            record->Set(entry.GetDimension(), entry.GetRawLabel(), entry.GetToDisplay(), entry.GetFromDisplay());
        } else {
            record->Load(static_cast<short>(index), true);
        }
    }
    // A named preset shows its units as the program defines them now; a
    // custom system keeps the units it stored.
    ApplyPreset(presetId_);
    // ApplyPreset announces nothing for a custom system or an id it cannot load, so the change is
    // announced here in any case.
    AnnounceChange(nullptr, tags::kUnitsChanged);
}

// --- Commands

void UnitSystemItem::SetSubject(TWorldObject* world) {
    TGroup::SetSubject(world);
    // The old handler is gone before a new one is made, so the item never holds two. A null world
    // leaves none, and a factory installed later takes effect only at the next call.
    handler_.reset();
    if (world && g_handlerFactory) handler_ = g_handlerFactory->CreateHandler(*this, world);
}

// --- Attribute chain

bool UnitSystemItem::GetBoolAttr(FourCC attribute, bool* value, bool* editable) {
    if (attribute == unit_attributes::kGeneralFormat) {
        *value = formatMode_ == kGeneral;
        return true;
    }
    if (attribute == unit_attributes::kFixedFormat) {
        *value = formatMode_ == kFixed;
        return true;
    }
    if (attribute == unit_attributes::kExponentialFormat) {
        *value = formatMode_ == kExponential;
        return true;
    }
    if (attribute == unit_attributes::kAngleFlag) {
        *value = GetAngleFlag();
        return true;
    }
    for (int i = 1; i <= GetUnitCount(); ++i)
        if (GetUnitAt(i)->IsChosenIfTag(attribute, value)) return true;
    return TGroup::GetBoolAttr(attribute, value, editable);
}

bool UnitSystemItem::SetBoolAttr(FourCC attribute, bool value) {
    // The three format choices are radio buttons: only the one switched on
    // picks the mode, so writing back all three leaves the checked one.
    if (attribute == unit_attributes::kGeneralFormat) {
        if (value) SetFormatMode(kGeneral);
        return true;
    }
    if (attribute == unit_attributes::kFixedFormat) {
        if (value) SetFormatMode(kFixed);
        return true;
    }
    if (attribute == unit_attributes::kExponentialFormat) {
        if (value) SetFormatMode(kExponential);
        return true;
    }
    if (attribute == unit_attributes::kAngleFlag) {
        SetAngleFlag(value);
        return true;
    }
    return TGroup::SetBoolAttr(attribute, value);
}

bool UnitSystemItem::GetLongAttr(FourCC attribute, int32_t* value, bool* editable) {
    if (attribute == unit_attributes::kDigits) {
        *value = digits_;
        return true;
    }
    if (attribute == unit_attributes::kPreset) {
        *value = presetId_;
        return true;
    }
    for (int i = 1; i <= GetUnitCount(); ++i) {
        int index = 0;
        bool isSet = false;
        if (GetUnitAt(i)->GetIndexIfTag(attribute, &index, &isSet)) {
            *value = index;
            return true;
        }
    }
    return TGroup::GetLongAttr(attribute, value, editable);
}

bool UnitSystemItem::SetLongAttr(FourCC attribute, int32_t value) {
    if (attribute == unit_attributes::kDigits) {
        SetDigits(value);
        return true;
    }
    if (attribute == unit_attributes::kPreset) {
        ApplyPreset(value);
        return true;
    }
    if (UnitRecord* record = FindUnitRecord(attribute)) {
        // An index above 0 with no unit, or one that does not fit a short, throws out of this
        // call.
        ChooseUnit(record, value);
        return true;
    }
    return TGroup::SetLongAttr(attribute, value);
}

bool UnitSystemItem::GetDoAttr(FourCC attribute) {
    if (attribute == unit_attributes::kMore) return presetId_ >= 1;
    return TGroup::GetDoAttr(attribute);
}

bool UnitSystemItem::GetStringAttr(FourCC attribute, std::string* value, bool* editable) {
    // A quantity tag answers three ways: here its unit's label, in GetLongAttr the index, in
    // GetBoolAttr whether a unit is chosen.
    if (const UnitRecord* record = FindUnitRecord(attribute)) {
        *value = record->GetLabel();
        return true;
    }
    return TGroup::GetStringAttr(attribute, value, editable);
}

// --- Global instance and registration

UnitSystemItem* GetGlobalUnitSystem() {
    if (!g_globalUnitSystem) {
        // Not yet observed by anyone, so a plain delete may end it on failure.
        auto created = std::make_unique<UnitSystemItem>();
        // The constructor has already applied preset 7; this replaces it. The pointer is published
        // only afterwards, so a throw leaves the global null and the next call tries again.
        created->ApplyPreset(kGlobalPreset);
        g_globalUnitSystem = created.release();
    }
    return g_globalUnitSystem;
}

void ReleaseGlobalUnitSystem() {
    UnitSystemItem* released = g_globalUnitSystem;
    // Cleared before Destroy, so code that runs during destruction and asks for the global system
    // does not get the dying one. A second release finds null and does nothing.
    g_globalUnitSystem = nullptr;
    if (released) released->Destroy();
}

void RegisterUnitSystemClasses() {
    AttachClassFactory(tags::kUnitSystem, &MakeTaggedObject<UnitSystemItem>);
    AttachClassFactory(tags::kPars, &MakeTaggedObject<TEquationParser>);
}
