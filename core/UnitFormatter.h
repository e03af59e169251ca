#pragma once
// Which display unit applies to a dimension, conversion to and from it, and
// its label. Chosen units are unit records (one per named quantity); other
// dimensions get a unit composed from them, kept in a cache until the chosen
// units change.
//
// Pointers returned by FindUnit and the composition functions stay valid until
// ClearCompoundUnits or ClearAll.

#include <memory>
#include <string>
#include <vector>

#include "core/TDimensionCode.h"
#include "core/UnitEntry.h"
#include "core/UnitRecord.h"

class ObjectStreamReader;
class ObjectStreamWriter;

class UnitFormatter {
public:
    UnitFormatter() = default;
    UnitFormatter(const UnitFormatter&) = delete;
    UnitFormatter& operator=(const UnitFormatter&) = delete;
    virtual ~UnitFormatter();

    // Fills the units list again (the unit system reapplies its preset).
    // FindUnit calls it when the list is empty.
    virtual void Reload() = 0;
    // The unit of a dimension with a composition rule of its own (stiffness,
    // pressure, torque, ...), built from the units of its parts and cached;
    // null for any other dimension or when a part has no unit.
    virtual const UnitEntry* BuildSpecialUnit(TDimensionCode d);
    // Caches a copy unless an entry of the same dimension is cached already;
    // returns the cached entry.
    virtual const UnitEntry* AddCompoundUnit(const UnitEntry& entry);
    virtual void AddUnit(std::unique_ptr<UnitRecord> record);
    // Empties the units list and the cache.
    virtual void ClearAll();
    void ClearCompoundUnits();

    // The display unit of d, or null (dimensionless and undefined codes have
    // none, and nor does a dimension no chosen unit can compose).
    const UnitEntry* FindUnit(TDimensionCode d);
    // Builds d from the chosen units, largest parts first; null when some part
    // of d cannot be covered. The result is cached.
    const UnitEntry* ComposeUnit(TDimensionCode d);

    // In place: base units to display units and back. Zero stays as it is.
    void ToDisplayUnits(TDimensionCode d, double& value);
    void FromDisplayUnits(TDimensionCode d, double& value);
    double GetToDisplayFactor(TDimensionCode d);
    double GetFromDisplayFactor(TDimensionCode d);
    // The unit's label; empty when there is no unit.
    std::string GetUnitLabel(TDimensionCode d);

    // While set, angles are shown as a multiple of pi taken modulo 2.
    bool GetAngleFlag() const { return angleFlag_; }
    void SetAngleFlagValue(bool on) { angleFlag_ = on; }

    // The chosen unit records, 1-based.
    int GetUnitCount() const { return static_cast<int>(units_.size()); }
    UnitRecord* GetUnitAt(int index) const;
    // The first record of that tag or dimension; null when there is none.
    UnitRecord* FindUnitRecord(FourCC tag) const;
    UnitRecord* FindUnitRecordByDimension(TDimensionCode d) const;
    // The cached composed units, 1-based.
    int GetCompoundUnitCount() const { return static_cast<int>(compoundUnits_.size()); }
    const UnitEntry* GetCompoundUnitAt(int index) const;

    // Loads the units of unit-system preset `id`: clears the cache, then for
    // each entry in order loads the entry's unit index into the record of that
    // dimension (created with the entry's tag when there is none), so a later
    // entry for the same dimension wins. False, with nothing changed, when
    // there is no such preset. A unit the preset names but the program lacks
    // throws CVException.
    bool LoadPresetUnits(int id);

    // The stream form of a unit: dimension, label, toDisplay, fromDisplay.
    // Reading stores the four values into the entry as they are.
    static void WriteUnitEntry(const UnitEntry& entry, ObjectStreamWriter& writer);
    static void ReadUnitEntry(UnitEntry& entry, ObjectStreamReader& reader);

    // Angle powers are dropped from a dimension before it is looked up (an
    // angle per length shows as a reciprocal length), except for pure angles,
    // angular velocities and accelerations, and the torque-per-angle family
    // that has units of its own.
    static TDimensionCode NormalizeAngleExponent(TDimensionCode d);

private:
    const UnitEntry* FindCompoundUnit(TDimensionCode d) const;

    bool angleFlag_ = false;
    std::vector<std::unique_ptr<UnitRecord>> units_;
    std::vector<std::unique_ptr<UnitEntry>> compoundUnits_;
};
