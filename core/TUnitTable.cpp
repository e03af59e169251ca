/*
 * Builds the lists of units offered for each quantity and answers lookups by tag and position. The
 * constructor walks kTableUnits and files each unit in the slot ListOf gives its tag; GetCount and
 * GetUnit use the same ListOf, so filling and lookup agree. GetUnitTables creates the shared table
 * on demand and FreeUnitTables drops it.
 */
#include "core/TUnitTable.h"

#include <memory>

#include "core/StringTable.h"
#include "core/UnitRecord.h"

namespace {

constexpr uint32_t kNoUnitString = 1816;  // "- none -"

// A tag's position here is its slot in lists_. The order need not match kTableUnits, but the
// number of tags must stay kListCount - 1, the loop bound in ListOf.
const FourCC kListTags[] = {
    unit_quantities::kLength, unit_quantities::kTime,      unit_quantities::kMass,  unit_quantities::kAngle,
    unit_quantities::kForce,  unit_quantities::kEnergy,    unit_quantities::kPower, unit_quantities::kFrequency,
    unit_quantities::kSpeed,  unit_quantities::kAngularVelocity,
};

struct TableUnits {
    FourCC tag;
    std::vector<short> indices;
};

// The order of the settings page's lists.
const TableUnits kTableUnits[] = {
    {unit_quantities::kLength, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
    {unit_quantities::kEnergy, {0, 1, 2, 3, 4, 5, 6, 7}},
    {unit_quantities::kForce, {1, 2, 3, 4, 5, 6, 7}},
    {unit_quantities::kFrequency, {0, 1}},
    {unit_quantities::kMass, {1, 2, 3, 4, 5, 6, 7, 8}},
    {unit_quantities::kPower, {0, 1, 2}},
    {unit_quantities::kAngle, {1, 3, 4, 5, 6}},
    {unit_quantities::kAngularVelocity, {0, 2}},
    {unit_quantities::kTime, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    {unit_quantities::kSpeed, {0, 2, 3}},
};

std::string NoUnitLabel() {
    auto text = LoadStringResource(kNoUnitString);
    return text ? *text : std::string("- none -");
}

std::unique_ptr<TUnitTable>& GlobalTable() {
    static std::unique_ptr<TUnitTable> table;
    return table;
}

}  // namespace

TUnitTable::TUnitTable() {
    const std::string none = NoUnitLabel();
    for (const TableUnits& list : kTableUnits) {
        for (short index : list.indices) {
            UnitRecord record(list.tag, index, false);
            std::string label = record.GetLabel();
            if (label.empty()) label = none;
            UnitEntry entry;
            entry.Set(record.GetDimension(), label, record.GetToDisplay(), record.GetFromDisplay());
            lists_[static_cast<size_t>(ListOf(list.tag))].push_back(Entry{entry, record.GetIndex()});
        }
    }
}

int TUnitTable::ListOf(FourCC tag) {
    for (int i = 0; i < kListCount - 1; ++i)
        if (kListTags[i] == tag) return i;
    // Slot 10 stands for unknown tags. The tags of kTableUnits are all in kListTags, so this slot
    // stays empty and such a tag counts 0 units.
    return kListCount - 1;
}

int TUnitTable::GetCount(FourCC tag) const {
    return static_cast<int>(lists_[static_cast<size_t>(ListOf(tag))].size());
}

bool TUnitTable::GetUnit(UnitEntry* out, FourCC tag, int index, int* resourceIndex) const {
    const std::vector<Entry>& list = lists_[static_cast<size_t>(ListOf(tag))];
    // The index is a position, not a record number: kAngle lists records 1, 3, 4, 5, 6, so
    // position 1 is record 3.
    if (index < 0 || static_cast<size_t>(index) >= list.size()) return false;
    if (out) *out = list[static_cast<size_t>(index)].unit;
    if (resourceIndex) *resourceIndex = list[static_cast<size_t>(index)].resourceIndex;
    return true;
}

bool TUnitTable::GetUnitName(UnitEntry* out, FourCC tag, int index) const {
    return GetUnit(out, tag, index, nullptr);
}

TUnitTable& GetUnitTables() {
    auto& table = GlobalTable();
    if (!table) table = std::make_unique<TUnitTable>();
    return *table;
}

// References obtained from GetUnitTables dangle after this.
void FreeUnitTables() { GlobalTable().reset(); }
