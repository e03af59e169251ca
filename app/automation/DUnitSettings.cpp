/*
 * Translates a script's quantity number into a dimension and asks the document's unit system for
 * that dimension's label. Setting a unit changes nothing.
 */
#include "app/automation/DUnitSettings.h"

#include <iterator>

#include "core/Tags.h"
#include "core/UnitFormatter.h"
#include "model/TWorld.h"

DUnitSettings::DUnitSettings(C3DDoc* document) : DDocDispatchers(document) {}

const MemberTable& DUnitSettings::ClassMembers() {
    static const MemberTable table(
        "DUnitSettings", &DDocDispatchers::ClassMembers(),
        {DispatchMember::PropertyWithArgs("Units", &DUnitSettings::GetUnits, &DUnitSettings::SetUnits)});
    return table;
}

bool DUnitSettings::DimensionOfQuantity(int32_t quantity, TDimensionCode* dimension) {
    // Torque is shown in the unit of energy, whose code it shares here.
    static const TDimensionCode kDimensions[] = {kDimLength,   kDimAngle,        kDimForce,  kDimAngularVelocity,
                                                 kDimAngularAcceleration, kDimVelocity, kDimAcceleration,
                                                 kDimEnergy,   kDimEnergy,       kDimMass,   kDimTime};
    // Quantities count from 1 and the table from 0, so 8 and 9 read entries 7 and 8, both energy,
    // and 11 reads the last one, time. For 0 or 12 the output is left untouched.
    if (quantity < 1 || quantity > static_cast<int32_t>(std::size(kDimensions))) return false;
    *dimension = kDimensions[quantity - 1];
    return true;
}

UnitFormatter* DUnitSettings::GetUnitSystem() const {
    return dynamic_cast<UnitFormatter*>(GetDocument()->GetWorld().GetObjectByTag(tags::kUnitSystem));
}

std::string DUnitSettings::GetUnits(int32_t quantity) const {
    UnitFormatter* units = GetUnitSystem();
    TDimensionCode dimension;
    // The dimension has no value until the lookup succeeds, so the failure return must stay ahead
    // of its use.
    if (!units || !DimensionOfQuantity(quantity, &dimension)) return std::string();
    return units->GetUnitLabel(dimension);
}

void DUnitSettings::SetUnits(int32_t /*quantity*/, const std::string& /*label*/) { GetDocument(); }
