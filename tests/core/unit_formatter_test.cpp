/*
 * Checks how a dimension code is turned into a unit label and conversion factors. Entries are
 * first multiplied by hand to fix how labels and factors combine; then formatters look up codes,
 * taking a chosen unit where there is one and composing the rest from simpler units. Composed
 * entries are cached, so a changed choice shows only after the cache is cleared, which loading a
 * preset also does. One test formatter fills itself from a preset at the first search, the other
 * holds only what a test adds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/NumberFormat.h"
#include "core/UnitFormatter.h"

namespace unit_formatter_test_cpp {
namespace {

namespace {

// A formatter whose units come from one preset, reapplied when the list is
// found empty.
class PresetFormatter : public UnitFormatter {
public:
    // Only stores the number. The units arrive with the first search, so a test that counts units
    // must look one up first.
    explicit PresetFormatter(int preset) : preset_(preset) {}
    void Reload() override {
        // Counted so that a test can tell a single reload from one at every search.
        ++reloads;
        LoadPresetUnits(preset_);
    }
    int reloads = 0;

private:
    int preset_;
};

// A formatter with only the units a test adds.
class ManualFormatter : public UnitFormatter {
public:
    // Leaves the list as the test built it, so a missing unit stays missing.
    void Reload() override {}
};

// --- UnitEntry ------------------------------------------------------------

TEST(UnitEntry, MultiplyingBuildsLabelsAndFactors) {
    const UnitEntry newton(kDimForce, "N", 1.0);
    const UnitEntry meter(kDimLength, "m", 1.0);
    const UnitEntry second(kDimTime, "s", 1.0);
    const UnitEntry kilogram(kDimMass, "kg", 1.0);
    const UnitEntry centimeter(kDimLength, "cm", 0.01);
    // Its label contains a space, which decides how a power of it is written further down.
    const UnitEntry newtonMeter(kDimEnergy, "N m", 1.0);

    // A default entry is the neutral start of a product: no label, no dimension, factors of 1.
    UnitEntry torque;
    torque.MultiplyByUnit(newton, 1);
    torque.MultiplyByUnit(meter, 1);
    EXPECT_EQ(torque.GetLabel(), "N m");
    EXPECT_EQ(torque.GetDimension(), kDimEnergy);

    UnitEntry acceleration;
    acceleration.MultiplyByUnit(meter, 1);
    acceleration.MultiplyByUnit(second, -2);
    EXPECT_EQ(acceleration.GetLabel(), "m/s^2");
    EXPECT_EQ(acceleration.GetDimension(), kDimAcceleration);

    // A new numerator factor goes in front of the slash that is already there, and the slash then
    // gets spaces around it.
    acceleration.MultiplyByUnit(kilogram, 1);
    EXPECT_EQ(acceleration.GetLabel(), "m kg / s^2");
    EXPECT_EQ(acceleration.GetDimension(), kDimForce);

    // Labels are joined, not cancelled: the m stays above and appears again below, although the
    // dimension loses a length.
    acceleration.MultiplyByUnit(meter, -1);
    EXPECT_EQ(acceleration.GetLabel(), "m kg / s^2 m");

    UnitEntry squared;
    // Without the brackets the power would seem to apply to the m alone.
    squared.MultiplyByUnit(newtonMeter, 2);
    EXPECT_EQ(squared.GetLabel(), "(N m)^2");

    // A label that is all denominator takes a new numerator factor in front.
    UnitEntry perSecond;
    perSecond.MultiplyByUnit(second, -1);
    EXPECT_EQ(perSecond.GetLabel(), "/s");
    perSecond.MultiplyByUnit(meter, 1);
    EXPECT_EQ(perSecond.GetLabel(), "m / s");
    perSecond.MultiplyByUnit(kilogram, -1);
    EXPECT_EQ(perSecond.GetLabel(), "m / s kg");

    UnitEntry perArea;
    perArea.MultiplyByUnit(centimeter, -2);
    EXPECT_EQ(perArea.GetLabel(), "/cm^2");
    // A factor is raised to the same power as its unit: 0.01 to the power -2 is 10000, and the
    // display factor is its inverse.
    EXPECT_DOUBLE_EQ(perArea.GetFromDisplay(), 1e4);
    EXPECT_DOUBLE_EQ(perArea.GetToDisplay(), 1e-4);
    // Each hex digit holds one exponent as a signed four-bit number, so e in the length digit is
    // -2.
    EXPECT_EQ(perArea.GetDimension().GetValue(), 0x0e000000u);
}

TEST(UnitEntry, UnlabelledUnitChangesOnlyDimensionAndFactors) {
    UnitEntry entry(kDimNone, "N", 1.0);
    entry.MultiplyByUnit(UnitEntry(kDimLength, "", 2.0), 1);
    EXPECT_EQ(entry.GetLabel(), "N");
    // The factor is taken over even though the label gives no sign of it.
    EXPECT_EQ(entry.GetFromDisplay(), 2.0);
    EXPECT_EQ(entry.GetDimension(), kDimLength);
}

TEST(UnitEntry, BaseQuantities) {
    for (TDimensionCode d : {kDimMass, kDimLength, kDimTime, kDimAngle, kDimCurrent, kDimTemperature, kDimAmount})
        EXPECT_TRUE(UnitEntry(d).IsBaseQuantity()) << d.GetValue();
    for (TDimensionCode d : {kDimNone, kDimForce, kDimArea, kDimUndefined, kDimCharge})
        EXPECT_FALSE(UnitEntry(d).IsBaseQuantity()) << d.GetValue();
}

// --- Finding units ----------------------------------------------------------

TEST(UnitFormatter, EmptyListIsReloadedBeforeSearching) {
    PresetFormatter f(1);
    EXPECT_EQ(f.GetUnitLabel(kDimLength), "m");
    EXPECT_EQ(f.reloads, 1);
    EXPECT_EQ(f.GetUnitLabel(kDimMass), "kg");
    // Still one reload: the list is no longer empty at the second search.
    EXPECT_EQ(f.reloads, 1);
}

TEST(UnitFormatter, DimensionlessAndUndefinedHaveNoUnit) {
    PresetFormatter f(2);
    for (TDimensionCode d : {kDimNone, kDimUndefined}) {
        EXPECT_EQ(f.FindUnit(d), nullptr);
        EXPECT_EQ(f.GetUnitLabel(d), "");
        EXPECT_EQ(f.GetToDisplayFactor(d), 1.0);
        EXPECT_EQ(f.GetFromDisplayFactor(d), 1.0);
        double value = 12.5;
        f.ToDisplayUnits(d, value);
        // Compared exactly, because without a unit the value must not be altered at all.
        EXPECT_EQ(value, 12.5);
    }
}

TEST(UnitFormatter, DegreesShowHalfATurnAsExactly180) {
    PresetFormatter f(7);
    double value = kPi;
    f.ToDisplayUnits(kDimAngle, value);
    // Exact comparison is intended here: a rounding error in the last bit would show as something
    // other than a round 180.
    EXPECT_EQ(value, 180.0);
    value = 180.0;
    f.FromDisplayUnits(kDimAngle, value);
    EXPECT_EQ(value, kPi);
    value = 90.0;
    f.FromDisplayUnits(kDimAngle, value);
    EXPECT_EQ(value, kHalfPi);
}

TEST(UnitFormatter, ConversionUsesTheChosenUnit) {
    PresetFormatter cgs(2);
    double value = 1.0;
    cgs.ToDisplayUnits(kDimLength, value);
    EXPECT_DOUBLE_EQ(value, 100.0);
    value = 5.0;
    cgs.FromDisplayUnits(kDimMass, value);
    EXPECT_DOUBLE_EQ(value, 0.005);
    value = -0.0;
    cgs.ToDisplayUnits(kDimLength, value);
    // Negative zero equals zero in a comparison, so the sign has to be tested separately.
    EXPECT_TRUE(value == 0.0 && std::signbit(value));
}

TEST(UnitFormatter, AngleFlagShowsAnglesAsMultiplesOfPi) {
    PresetFormatter f(1);
    f.SetAngleFlagValue(true);
    double value = 2.5;
    f.ToDisplayUnits(kDimAngle, value);
    // The result fits 2.5 with the whole turn of 2 taken off and the remaining 0.5 multiplied by
    // pi.
    EXPECT_DOUBLE_EQ(value, kHalfPi);
    value = 2.5;
    f.ToDisplayUnits(kDimLength, value);
    EXPECT_EQ(value, 2.5);
}

struct LabelCase {
    int preset;
    // From the top the digits are the exponents of mass, length, time, angle and current, with
    // negatives in two's complement: 0x01e00000 is length 1 and time -2, hence m/s^2. The lowest
    // bit tells torque from energy.
    std::uint32_t code;
    const char* label;
};

// Spacing is part of each expected label. In rad / s the time is multiplied in first, giving /s,
// and the angle is then put in front, which adds the spaces; kg m/s starts with its numerator and
// keeps a tight slash.
const LabelCase kLabels[] = {
    {1, 0x01e00000u, "m/s^2"},        // acceleration
    {1, 0x12e00001u, "N m"},          // torque
    {1, 0x12e00000u, "N m"},          // energy without an energy unit
    {5, 0x12e00000u, "MeV"},          // energy with one
    {5, 0x12e00001u, "N nm"},         // torque never takes the energy unit
    {1, 0xf3e00000u, "N m^2/kg^2"},   // gravitational constant
    {1, 0x13c0e000u, "N m^2/C^2"},    // Coulomb constant
    {1, 0x10e00000u, "N/m"},          // stiffness
    {1, 0x1fe00000u, "N/m^2"},        // pressure
    {1, 0x10f00000u, "N s/m"},        // damping
    {1, 0x12ef0000u, "N m/rad"},      // torque per angle
    {7, 0x12ef0000u, "N m/deg"},
    {1, 0x12e20000u, "N m"},          // energy times angle squared
    {1, 0x01f00000u, "m/s"},          // speed without a speed unit
    {4, 0x01f00000u, "c"},            // the later of two speed entries wins
    {1, 0x11f00000u, "kg m/s"},       // momentum, composed
    {2, 0x11f00000u, "g cm/s"},
    {1, 0x0f010000u, "/m"},           // angle per length shows as per length
    {1, 0x00f10000u, "rad / s"},      // angular velocity keeps its angle
    {8, 0x10000000u, "slug"},
    {8, 0x01e00000u, "in/sec^2"},
    {8, 0x11e00000u, "lb"},
    {8, 0x12d00000u, "HP"},
    {8, 0x00101000u, "statcoul"},
    {9, 0x10000000u, "lb"},
    {2, 0x12d00000u, "dyne cm/s"},  // CGS has no power unit: composed from force, length, time
};

TEST(UnitFormatter, LabelsOfNamedSpecialAndComposedUnits) {
    for (const LabelCase& c : kLabels) {
        // A new formatter for each row, so that no result depends on what an earlier row left in
        // the cache.
        PresetFormatter f(c.preset);
        EXPECT_EQ(f.GetUnitLabel(TDimensionCode(c.code)), c.label)
            << "preset " << c.preset << " code " << std::hex << c.code;
    }
}

TEST(UnitFormatter, ComposedFactorsFollowTheUnits) {
    PresetFormatter cgs(2);
    // A gram is 1e-3 and a centimetre 1e-2 of the base units, and the second adds 1, so the
    // product is 1e-5.
    EXPECT_DOUBLE_EQ(cgs.GetFromDisplayFactor(TDimensionCode(0x11f00000u)), 1e-5);  // g cm/s
    PresetFormatter degrees(7);
    // The degree is in the denominator, so the factor is 180 / pi and not pi / 180.
    EXPECT_DOUBLE_EQ(degrees.GetFromDisplayFactor(TDimensionCode(0x12ef0000u)), 57.29577951308232);
    PresetFormatter english(8);
    EXPECT_DOUBLE_EQ(english.GetFromDisplayFactor(kDimAcceleration), 0.0254);
}

TEST(UnitFormatter, TorqueIsCachedWithItsFlag) {
    PresetFormatter f(1);
    const UnitEntry* torque = f.FindUnit(kDimTorque);
    ASSERT_NE(torque, nullptr);
    EXPECT_EQ(torque->GetDimension(), kDimTorque);
    const UnitEntry* energy = f.FindUnit(kDimEnergy);
    ASSERT_NE(energy, nullptr);
    // Both have the label N m, so only separate cache entries keep the torque bit apart.
    EXPECT_NE(torque, energy);
    // The pointer has to survive the search for energy, which may add to the cache.
    EXPECT_EQ(f.FindUnit(kDimTorque), torque);
}

TEST(UnitFormatter, ComposedUnitIsCachedOnce) {
    PresetFormatter f(1);
    const UnitEntry* first = f.FindUnit(kDimMomentum);
    ASSERT_NE(first, nullptr);
    // Taken after the first search, since composing a unit may also cache others on the way.
    const int cached = f.GetCompoundUnitCount();
    EXPECT_EQ(f.FindUnit(kDimMomentum), first);
    EXPECT_EQ(f.GetCompoundUnitCount(), cached);
    EXPECT_EQ(first->GetDimension(), kDimMomentum);
}

TEST(UnitFormatter, ChoosingAnEnergyUnitTakesEffectOnceTheCacheIsCleared) {
    PresetFormatter f(1);
    EXPECT_EQ(f.GetUnitLabel(kDimEnergy), "N m");
    UnitRecord* energy = f.FindUnitRecord("unEN");
    ASSERT_NE(energy, nullptr);
    EXPECT_TRUE(energy->LoadIfTag("unEN", 1));
    // Without this the cached N m would still be found in place of the newly chosen joule.
    f.ClearCompoundUnits();
    EXPECT_EQ(f.GetUnitLabel(kDimEnergy), "J");
    EXPECT_EQ(f.GetUnitLabel(kDimTorque), "N m");
}

TEST(UnitFormatter, PresetWithoutAUnitDropsThePreviousPresetsUnit) {
    PresetFormatter f(5);
    ASSERT_EQ(f.GetUnitLabel(kDimEnergy), "MeV");
    ASSERT_TRUE(f.LoadPresetUnits(1));
    // No explicit clearing is needed here: LoadPresetUnits has to drop both the chosen MeV and the
    // cached entries.
    EXPECT_EQ(f.GetUnitLabel(kDimEnergy), "N m");
    EXPECT_EQ(f.GetUnitLabel(kDimMass), "kg");
    EXPECT_EQ(f.GetUnitLabel(kDimLength), "m");
}

TEST(UnitFormatter, MissingPresetChangesNothing) {
    PresetFormatter f(8);
    ASSERT_EQ(f.GetUnitLabel(kDimLength), "in");
    const int units = f.GetUnitCount();
    const int cached = f.GetCompoundUnitCount();
    // Preset 3 does not exist. The refusal must come before anything is cleared, or the counts and
    // the label below would change.
    EXPECT_FALSE(f.LoadPresetUnits(3));
    EXPECT_EQ(f.GetUnitCount(), units);
    EXPECT_EQ(f.GetCompoundUnitCount(), cached);
    EXPECT_EQ(f.GetUnitLabel(kDimLength), "in");
}

TEST(UnitFormatter, PresetsShareOneRecordPerDimension) {
    PresetFormatter f(4);
    // Only here to trigger the first load; before it the list is empty.
    f.FindUnit(kDimLength);
    EXPECT_EQ(f.GetUnitCount(), 16);
    ASSERT_TRUE(f.LoadPresetUnits(2));
    // Still 16: the second preset reuses the records of the first instead of adding its own.
    EXPECT_EQ(f.GetUnitCount(), 16);
    EXPECT_EQ(f.GetCompoundUnitCount(), 0);
}

TEST(UnitFormatter, DimensionNoUnitCanCoverHasNoUnit) {
    ManualFormatter f;
    f.AddUnit(std::make_unique<UnitRecord>("un_D", 2, true));
    // Area is composed from the one length unit, so a missing area unit is no obstacle.
    EXPECT_EQ(f.GetUnitLabel(kDimArea), "cm^2");
    EXPECT_EQ(f.FindUnit(kDimMass), nullptr);
    EXPECT_EQ(f.FindUnit(kDimVelocity), nullptr);  // the length part alone is not enough
    EXPECT_EQ(f.FindUnit(kDimForce), nullptr);      // nor for a special rule's parts
    EXPECT_EQ(f.FindUnit(TDimensionCode(0x10e00000u)), nullptr);
    // A failed search falls back to a factor of 1, so the value is shown unconverted.
    EXPECT_EQ(f.GetFromDisplayFactor(kDimMass), 1.0);
}

TEST(UnitFormatter, UnusableRecordsAreSkipped) {
    ManualFormatter f;
    f.AddUnit(std::make_unique<UnitRecord>("un_D", 3, true));
    auto none = std::make_unique<UnitRecord>("un_D");
    none->SetDimension(kDimLength);
    f.AddUnit(std::move(none));
    f.GetUnitAt(1)->Load(0, true);
    f.AddUnit(std::make_unique<UnitRecord>("un_D", 6, true));
    // All three records concern length, but only the last can supply a unit. The search must go on
    // past the first two instead of stopping at the first match.
    EXPECT_EQ(f.GetUnitLabel(kDimLength), "in");
}

TEST(UnitFormatter, AngleExponentIsDroppedExceptWhereItMatters) {
    const struct {
        // Codes before and after. The fourth digit from the top is the angle: 0x01f10000 loses it
        // and becomes plain speed, while 0x00f10000 keeps it, since otherwise only 1/s would
        // remain.
        std::uint32_t in, out;
    } kCases[] = {
        {0x00010000u, 0x00010000u},  // a pure angle
        {0x00f10000u, 0x00f10000u},  // angular velocity
        {0x00e10000u, 0x00e10000u},  // angular acceleration
        {0x0f010000u, 0x0f000000u},  // angle per length
        {0x01f10000u, 0x01f00000u},
        {0x00020000u, 0x00020000u},  // angle squared would leave nothing
        {0x12ef0000u, 0x12ef0000u},  // torque per angle family
        {0x12e20000u, 0x12e20000u},
        {0x12ff0000u, 0x12ff0000u},
        {0x12d10000u, 0x12d10000u},
        {0x121d0000u, 0x121d0000u},
        {0x120e0000u, 0x120e0000u},
        {0x11f10000u, 0x11f00000u},
        {0x88888888u, 0x88888888u},
        {0x12e00001u, 0x12e00001u},
    };
    // The function is static and works on the code alone, so no formatter or unit list is needed.
    for (const auto& c : kCases)
        EXPECT_EQ(UnitFormatter::NormalizeAngleExponent(TDimensionCode(c.in)).GetValue(), c.out)
            << std::hex << c.in;
}

}  // namespace

}  // namespace
}  // namespace unit_formatter_test_cpp
