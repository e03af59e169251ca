#pragma once
// String-table entries of the meters, the meter creator and the Measure
// commands.

#include <cstdint>

namespace meter_strings {
// The default column labels: "y", then "x", "y1".."y11" for columns 0..11.
inline constexpr uint32_t kColumnLabels = 5103;
// The meter titles, one line per title row.
inline constexpr uint32_t kTitles = 5100;
// The column labels of the output templates.
inline constexpr uint32_t kTemplateLabels = 5101;
// The texts of the base-coord Measure items.
inline constexpr uint32_t kItemTexts = 5102;
// The legend's pieces: a column label, a unit, the x axis with and without
// a unit.
inline constexpr uint32_t kLegend = 5104;
}  // namespace meter_strings
