#pragma once
// The document's display units for scripts: the label of the unit a
// quantity is shown in. The unit system is made in the world when it is
// missing.

#include <cstdint>
#include <string>

#include "app/automation/DDocDispatchers.h"
#include "core/TDimensionCode.h"

class UnitFormatter;

class DUnitSettings : public DDocDispatchers {
public:
    explicit DUnitSettings(C3DDoc* document);

    static const MemberTable& ClassMembers();
    const MemberTable& GetMemberTable() const override { return ClassMembers(); }

    // --- Members
    // The label of the display unit of quantity 1 to 11 (length, angle,
    // force, angular velocity, angular acceleration, velocity, acceleration,
    // torque, energy, mass, time); empty for another quantity or when the
    // unit system has no unit for it.
    std::string GetUnits(int32_t quantity) const;
    // Units are not chosen this way; the value is taken and ignored.
    void SetUnits(int32_t quantity, const std::string& label);

    // The dimension of a quantity; false for an unknown quantity.
    static bool DimensionOfQuantity(int32_t quantity, TDimensionCode* dimension);
    // The document's unit system; 1010 once the document is gone.
    UnitFormatter* GetUnitSystem() const;
};
