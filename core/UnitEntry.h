#pragma once
// One display unit: the dimension it measures, the factors between base units
// and display units, and the label shown after numbers ("cm", "N m").

#include <string>

#include "core/TDimensionCode.h"

class UnitEntry {
public:
    explicit UnitEntry(TDimensionCode d = kDimNone) : dimension_(d) {}
    // A unit whose size is `size` base units.
    UnitEntry(TDimensionCode d, const std::string& label, double size)
        : dimension_(d), toDisplay_(1.0 / size), fromDisplay_(size), label_(label) {}
    UnitEntry(const UnitEntry&) = default;
    UnitEntry& operator=(const UnitEntry&) = default;
    virtual ~UnitEntry() = default;

    // Whether the unit may be used. A plain entry always may; a unit record
    // only when it names a unit.
    virtual bool IsUsable() const { return true; }
    // The label when usable, else the empty text.
    std::string GetLabel() const { return IsUsable() ? label_ : std::string(); }
    // The label whether usable or not (what a stream stores).
    const std::string& GetRawLabel() const { return label_; }

    void Set(TDimensionCode d, const std::string& label, double toDisplay, double fromDisplay);

    TDimensionCode GetDimension() const { return dimension_; }
    void SetDimension(TDimensionCode d) { dimension_ = d; }
    // Sets the flag bit that tells a torque from an energy.
    void MarkDimension() { dimension_.SetFlag(); }
    // True for the seven base quantities (mass, length, time, angle, current,
    // temperature, amount).
    bool IsBaseQuantity() const;

    // Base-unit value * toDisplay = display value; display value * fromDisplay
    // = base-unit value.
    double GetToDisplay() const { return toDisplay_; }
    double GetFromDisplay() const { return fromDisplay_; }

    // Multiplies unit u raised to `power` into this one: dimension, factors
    // and label ("N" then "m" gives "N m"; "m" then "s" to -2 gives "m/s^2";
    // "m/s^2" then "kg" gives "m kg / s^2").
    void MultiplyByUnit(const UnitEntry& u, short power);

protected:
    TDimensionCode dimension_;
    double toDisplay_ = 1.0;
    double fromDisplay_ = 1.0;
    std::string label_;
};
