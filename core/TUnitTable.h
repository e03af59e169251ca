#pragma once
// The units the user can choose from, per quantity, in the order the
// "Numbers & Units" settings page lists them. Built once from the unit
// records on first use.

#include <array>
#include <vector>

#include "core/FourCC.h"
#include "core/UnitEntry.h"

// The quantities of the settings page's unit lists, by the tag of their unit
// records (the records' resource type).
namespace unit_quantities {
inline constexpr FourCC kLength("un_D");
inline constexpr FourCC kTime("un_T");
inline constexpr FourCC kMass("un_M");
inline constexpr FourCC kAngle("unRt");
inline constexpr FourCC kForce("unFF");
inline constexpr FourCC kEnergy("unEN");
inline constexpr FourCC kPower("unWW");
inline constexpr FourCC kFrequency("unHz");
inline constexpr FourCC kSpeed("unSp");
inline constexpr FourCC kAngularVelocity("unRV");
}  // namespace unit_quantities

class TUnitTable {
public:
    struct Entry {
        UnitEntry unit;
        int resourceIndex;  // the unit's index within its quantity; 0 for "- none -"
    };

    // Loads every listed unit. The index-0 entries ("- none -", undefined
    // dimension, factor 1) let the user choose no named unit for energy,
    // frequency, power, angular velocity and speed.
    TUnitTable();

    // Entries of the tag's list; 0 for a tag that has none.
    int GetCount(FourCC tag) const;
    // Copies entry `index` (0-based) of the tag's list and its resource index.
    // False, with nothing written, when the index is out of range.
    bool GetUnit(UnitEntry* out, FourCC tag, int index, int* resourceIndex) const;
    bool GetUnitName(UnitEntry* out, FourCC tag, int index) const;

private:
    static constexpr int kListCount = 11;  // ten quantities, then one for any other tag
    static int ListOf(FourCC tag);
    std::array<std::vector<Entry>, kListCount> lists_;
};

// The program's table, built on first use.
TUnitTable& GetUnitTables();
// Destroys the table; the next GetUnitTables builds it again.
void FreeUnitTables();
