#pragma once
// A document's unit system (class tag "unit"): the display unit chosen per
// physical quantity, by a named preset or by single choices, and how numbers
// are printed (general, fixed or exponential with a number of digits). It is
// saved with the document. One global instance serves where no document is at
// hand.
//
// Changes of units announce "Unit"; changes of the number format announce
// "UDec".

#include <cstdint>
#include <memory>
#include <string>

#include "core/CommandSource.h"
#include "core/TDimensionCode.h"
#include "core/TGroup.h"
#include "core/UnitFormatter.h"

class UnitSystemItem;

// Builds the "Numbers & Units" settings command of a unit system. The command
// lives above the object core, which knows it only through this factory;
// with no factory installed a unit system offers no command.
class NumbersUnitsHandlerFactory {
public:
    virtual ~NumbersUnitsHandlerFactory() = default;
    // A handler for the item, now bound to `world`; null for none. The item
    // owns the handler and ends it before itself.
    virtual std::unique_ptr<CommandSource> CreateHandler(UnitSystemItem& item, TWorldObject* world) = 0;
};

// Installs the factory (null removes it). The factory must outlive its use;
// install it at start-up.
void SetNumbersUnitsHandlerFactory(NumbersUnitsHandlerFactory* factory);
NumbersUnitsHandlerFactory* GetNumbersUnitsHandlerFactory();

// Record kinds of the unit system.
namespace unit_records {
inline constexpr long kUnits = 10000;          // number format, preset and unit choices
inline constexpr long kCompoundUnits = 10001;  // the composed units in use
inline constexpr long kUnitsByIndex = 10002;   // older form: unit indices only; read, never written
}  // namespace unit_records

// Properties of the unit system on the attribute chain (the settings page's
// control ids), beside the quantity tags ("un_M", "un_D", ...).
namespace unit_attributes {
inline constexpr FourCC kGeneralFormat(1093u);      // bool: format mode general
inline constexpr FourCC kFixedFormat(1114u);        // bool: format mode fixed
inline constexpr FourCC kExponentialFormat(1318u);  // bool: format mode exponential
inline constexpr FourCC kAngleFlag("  WW");        // bool
inline constexpr FourCC kDigits(1321u);             // long
inline constexpr FourCC kPreset(1112u);             // long: applies the preset
inline constexpr FourCC kMore("more");             // action: offered while a named preset is applied
}  // namespace unit_attributes

class UnitSystemItem : public TGroup, public UnitFormatter {
public:
    enum FormatMode : int { kExponential = 0, kFixed = 1, kGeneral = 2 };
    static constexpr int kCustomPreset = 0;
    static constexpr short kMaxDigits = 20;

    // General format with 3 digits, units of preset 7 ("SI (degrees)").
    UnitSystemItem();
    ~UnitSystemItem() override;

    const ClassTagEntry& GetClassEntry() const override;

    // Applies unit-system preset `id`: 0 only marks the system "Custom"; an
    // id without a preset changes nothing; otherwise the preset's units are
    // loaded, the preset becomes current and "Unit" is announced.
    void ApplyPreset(int id);
    int GetPresetId() const { return presetId_; }

    int GetFormatMode() const { return formatMode_; }
    // A mode outside 0..2 is taken as general. Announces "UDec".
    void SetFormatMode(int mode);
    short GetDigits() const { return digits_; }
    // Clamped to 0..20 (below 1 gives 0). Announces "UDec".
    void SetDigits(int32_t digits);
    // Announces "UDec".
    void SetAngleFlag(bool on);

    // The value of dimension d in display units as text, without the unit's
    // label (callers append GetUnitLabel). `digits` may ask for fewer digits
    // than the system's (1 up to one less), never more.
    void FormatValue(std::string* out, TDimensionCode d, int ignored, short digits, double value);
    // Zeros as wide as the widest number text: digits + 9 characters.
    void GetWidestNumberText(std::string* out) const;

    // The settings page lists the preset names of string 1815 in their
    // alphabetical order; these map a list position to a preset id and back
    // (an unknown id shows as the first entry).
    static int PresetIdFromListPosition(int position);
    static int ListPositionFromPresetId(int id);

    // The settings command's handler while the item has a world, else null.
    CommandSource* GetNumbersUnitsHandler() const { return handler_.get(); }

    // --- UnitFormatter
    // Reapplies the current preset.
    void Reload() override;

    // --- TWorldObject
    bool GetGroupFlag() const override { return true; }
    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;
    void WriteClassTag(ObjectStreamWriter* writer) override;
    // Records 10000 and 10001 only: the unit system keeps no name or
    // selection of its own.
    void WriteRecords(ObjectStreamWriter* writer) override;
    // Also builds the settings command for the new world.
    void SetSubject(TWorldObject* world) override;

    // --- Attribute chain
    bool GetBoolAttr(FourCC attribute, bool* value, bool* editable) override;
    bool SetBoolAttr(FourCC attribute, bool value) override;
    bool GetLongAttr(FourCC attribute, int32_t* value, bool* editable) override;
    bool SetLongAttr(FourCC attribute, int32_t value) override;
    bool GetDoAttr(FourCC attribute) override;
    bool GetStringAttr(FourCC attribute, std::string* value, bool* editable) override;

private:
    // Reads records 10000 (with full unit entries) and 10002 (indices only).
    void ReadUnits(ObjectStreamReader* reader, bool withEntries);
    // Chooses unit `index` for the quantity of `record`; the record is left as
    // it was when the unit does not exist.
    void ChooseUnit(UnitRecord* record, int32_t index);

    int presetId_ = kCustomPreset;
    int formatMode_ = kGeneral;
    short digits_ = 3;
    std::unique_ptr<CommandSource> handler_;
};

// The unit system used where no document is at hand, created on first use
// with preset 1 ("SI (radians)").
UnitSystemItem* GetGlobalUnitSystem();
// Ends the global unit system; the next GetGlobalUnitSystem makes a new one.
void ReleaseGlobalUnitSystem();

// Attaches the factories of the unit system ("unit") and the equation parser
// ("Pars") to their class entries. Their entries must be registered already.
void RegisterUnitSystemClasses();
