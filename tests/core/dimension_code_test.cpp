/*
 * Tests the arithmetic of TDimensionCode, which packs seven signed exponents and a flag into one
 * 32-bit word. A table of named constants ties words to exponents in both directions, and further
 * tests multiply, divide, raise and invert codes. They also cover the limits of the format:
 * exponents wrap inside their own four bits, and the flag is lost in products and quotients. The
 * same table is walked again for Magnitude and IsPartOf, so a new row has to satisfy those tests
 * too.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "core/TDimensionCode.h"

namespace dimension_code_test_cpp {
namespace {

namespace {

// One expected row. The word holds a hex digit per exponent, from mass at the top down to amount,
// with the flag in the lowest bit. Digits are four-bit two's complement, so f is -1, e is -2 and d
// is -3.
struct NamedCode {
    const char* name;
    TDimensionCode code;
    std::uint32_t word;
    int mass, length, time, angle, current, temperature, amount;
    bool flag;
};

// To check a row, read its word digit by digit: 0x12d0f000 for Voltage gives mass 1, length 2,
// time -3, angle 0 and current -1. Several names share a word, as Energy, Energy2 and Energy3 do,
// while Torque differs from them just by the flag.
const NamedCode kNamed[] = {
    {"None", kDimNone, 0x00000000u, 0, 0, 0, 0, 0, 0, 0, false},
    {"Mass", kDimMass, 0x10000000u, 1, 0, 0, 0, 0, 0, 0, false},
    {"Length", kDimLength, 0x01000000u, 0, 1, 0, 0, 0, 0, 0, false},
    {"Time", kDimTime, 0x00100000u, 0, 0, 1, 0, 0, 0, 0, false},
    {"Angle", kDimAngle, 0x00010000u, 0, 0, 0, 1, 0, 0, 0, false},
    {"Current", kDimCurrent, 0x00001000u, 0, 0, 0, 0, 1, 0, 0, false},
    {"Temperature", kDimTemperature, 0x00000100u, 0, 0, 0, 0, 0, 1, 0, false},
    {"Amount", kDimAmount, 0x00000010u, 0, 0, 0, 0, 0, 0, 1, false},
    {"Area", kDimArea, 0x02000000u, 0, 2, 0, 0, 0, 0, 0, false},
    {"Acceleration", kDimAcceleration, 0x01e00000u, 0, 1, -2, 0, 0, 0, 0, false},
    {"Charge", kDimCharge, 0x00101000u, 0, 0, 1, 0, 1, 0, 0, false},
    {"AreaDensity", kDimAreaDensity, 0x1e000000u, 1, -2, 0, 0, 0, 0, 0, false},
    {"Density", kDimDensity, 0x1d000000u, 1, -3, 0, 0, 0, 0, 0, false},
    {"Voltage", kDimVoltage, 0x12d0f000u, 1, 2, -3, 0, -1, 0, 0, false},
    {"Energy", kDimEnergy, 0x12e00000u, 1, 2, -2, 0, 0, 0, 0, false},
    {"Force", kDimForce, 0x11e00000u, 1, 1, -2, 0, 0, 0, 0, false},
    {"Frequency", kDimFrequency, 0x00f00000u, 0, 0, -1, 0, 0, 0, 0, false},
    {"GravitationalConstant", kDimGravitationalConstant, 0xf3e00000u, -1, 3, -2, 0, 0, 0, 0, false},
    {"MomentOfInertia", kDimMomentOfInertia, 0x12000000u, 1, 2, 0, 0, 0, 0, 0, false},
    {"Power", kDimPower, 0x12d00000u, 1, 2, -3, 0, 0, 0, 0, false},
    {"Resistance", kDimResistance, 0x12e0e000u, 1, 2, -2, 0, -2, 0, 0, false},
    {"AngularAcceleration", kDimAngularAcceleration, 0x00e10000u, 0, 0, -2, 1, 0, 0, 0, false},
    {"AngularVelocity", kDimAngularVelocity, 0x00f10000u, 0, 0, -1, 1, 0, 0, 0, false},
    {"Velocity", kDimVelocity, 0x01f00000u, 0, 1, -1, 0, 0, 0, 0, false},
    {"Energy2", kDimEnergy2, 0x12e00000u, 1, 2, -2, 0, 0, 0, 0, false},
    {"Torque", kDimTorque, 0x12e00001u, 1, 2, -2, 0, 0, 0, 0, true},
    {"Power2", kDimPower2, 0x12d00000u, 1, 2, -3, 0, 0, 0, 0, false},
    {"AngularMomentum", kDimAngularMomentum, 0x12f00000u, 1, 2, -1, 0, 0, 0, 0, false},
    {"Energy3", kDimEnergy3, 0x12e00000u, 1, 2, -2, 0, 0, 0, 0, false},
    {"CoulombConstant", kDimCoulombConstant, 0x13c0e000u, 1, 3, -4, 0, -2, 0, 0, false},
    {"Momentum", kDimMomentum, 0x11f00000u, 1, 1, -1, 0, 0, 0, 0, false},
};

TEST(TDimensionCode, NamedConstantsAndTheirExponents) {
    for (const auto& n : kNamed) {
        SCOPED_TRACE(n.name);
        EXPECT_EQ(n.code.GetValue(), n.word);
        EXPECT_EQ(n.code.GetExponent(TDimensionCode::kMass), n.mass);
        EXPECT_EQ(n.code.GetExponent(TDimensionCode::kLength), n.length);
        EXPECT_EQ(n.code.GetExponent(TDimensionCode::kTime), n.time);
        EXPECT_EQ(n.code.GetExponent(TDimensionCode::kAngle), n.angle);
        EXPECT_EQ(n.code.GetExponent(TDimensionCode::kCurrent), n.current);
        EXPECT_EQ(n.code.GetExponent(TDimensionCode::kTemperature), n.temperature);
        EXPECT_EQ(n.code.GetExponent(TDimensionCode::kAmount), n.amount);
        EXPECT_EQ(n.code.HasFlag(), n.flag);
        TDimensionCode built = TDimensionCode::FromExponents(n.mass, n.length, n.time, n.angle, n.current,
                                                             n.temperature, n.amount);
        // FromExponents takes no flag, so it has to be set afterwards or the Torque row would not
        // compare equal.
        if (n.flag) built.SetFlag();
        EXPECT_EQ(built, n.code);
    }
    // The digit 8 is -8, the lowest value four bits can hold. The last digit is 8 as well, which
    // leaves the flag bit clear.
    EXPECT_EQ(kDimUndefined.GetValue(), 0x88888888u);
    for (int k = 0; k < TDimensionCode::kExponentCount; ++k) EXPECT_EQ(kDimUndefined.GetExponent(k), -8);
}

TEST(TDimensionCode, ProductsAndQuotients) {
    EXPECT_EQ(kDimForce / kDimMass, kDimAcceleration);
    EXPECT_EQ(kDimLength * kDimLength, kDimArea);
    EXPECT_EQ(kDimMass * kDimAcceleration, kDimForce);
    EXPECT_EQ(kDimForce * kDimLength, kDimEnergy);
    EXPECT_EQ(kDimEnergy / kDimTime, kDimPower);
    EXPECT_EQ(kDimLength / kDimTime, kDimVelocity);
    EXPECT_EQ(kDimAngle / kDimTime, kDimAngularVelocity);
    EXPECT_NE(kDimAngularVelocity, kDimFrequency);  // angle is a base quantity of its own
    EXPECT_EQ(kDimNone / kDimTime, kDimFrequency);
    // The length exponent is 0 - 3 = -3, stored as d, which gives 0x1d000000.
    EXPECT_EQ(kDimMass / (kDimLength * kDimLength * kDimLength), kDimDensity);

    TDimensionCode c = kDimMass;
    // Multiplying adds exponents and dividing subtracts them: mass 1 times length 1, time -1 is
    // momentum, and dividing by time lowers -1 to -2, which is force.
    c *= kDimVelocity;
    EXPECT_EQ(c, kDimMomentum);
    c /= kDimTime;
    EXPECT_EQ(c, kDimForce);
}

TEST(TDimensionCode, FlagSurvivesOnlyCopiesAndFirstPower) {
    // Even a factor without dimension drops the flag, so the result equals Energy and not Torque.
    EXPECT_EQ((kDimTorque * kDimNone).GetValue(), 0x12e00000u);
    EXPECT_EQ((kDimTorque / kDimNone).GetValue(), 0x12e00000u);
    EXPECT_EQ(kDimTorque.Power(1), kDimTorque);
    EXPECT_EQ(kDimTorque.Power(1).GetValue(), 0x12e00001u);
    EXPECT_FALSE(kDimTorque.Power(-1).HasFlag());
    EXPECT_FALSE(kDimTorque.Reciprocal().HasFlag());
    // Equality takes in the flag, since the two words differ in nothing else.
    EXPECT_NE(kDimTorque, kDimEnergy);
    TDimensionCode copy = kDimEnergy;
    copy.SetFlag();
    EXPECT_EQ(copy, kDimTorque);
}

TEST(TDimensionCode, PowersAndReciprocals) {
    EXPECT_EQ(kDimLength.Power(2), kDimArea);
    // Powers multiply the exponents: length 1, time -1 squared is length 2, time -2.
    EXPECT_EQ(kDimVelocity.Power(2), kDimArea / kDimTime.Power(2));
    EXPECT_EQ(kDimForce.Power(0), kDimNone);
    EXPECT_EQ(kDimTime.Reciprocal(), kDimFrequency);
    EXPECT_EQ(kDimAcceleration.Reciprocal(), TDimensionCode::FromExponents(0, -1, 2));
    TDimensionCode c = kDimVelocity;
    c.Invert();
    EXPECT_EQ(c, TDimensionCode::FromExponents(0, -1, 1));

    TDimensionCode out;
    TDimensionCode p = kDimLength;
    // Changes p itself and also hands the result out through the pointer. The null pointer further
    // down shows that this output is optional.
    p.RaiseToPower(&out, 3);
    EXPECT_EQ(p, TDimensionCode::FromExponents(0, 3, 0));
    EXPECT_EQ(out, p);
    p.RaiseToPower(nullptr, -1);
    EXPECT_EQ(p, TDimensionCode::FromExponents(0, -3, 0));
}

TEST(TDimensionCode, ExponentsWrapWithinTheirOwnField) {
    const TDimensionCode sevenLengths = TDimensionCode::FromExponents(1, 7, -1, 0, 0, 0, 1);
    // 7 + 1 does not fit in four signed bits and becomes -8. The neighbouring mass and time fields
    // must not see a carry.
    const TDimensionCode sum = sevenLengths * kDimLength;
    EXPECT_EQ(sum.GetExponent(TDimensionCode::kLength), -8);
    EXPECT_EQ(sum.GetExponent(TDimensionCode::kMass), 1);
    EXPECT_EQ(sum.GetExponent(TDimensionCode::kTime), -1);
    EXPECT_EQ(sum.GetExponent(TDimensionCode::kAmount), 1);
    EXPECT_EQ(sum.GetValue(), 0x18f00010u);

    // The top field wraps without leaving the word; the bottom one without
    // touching the flag.
    EXPECT_EQ((TDimensionCode::FromExponents(7, 0, 0) * kDimMass).GetValue(), 0x80000000u);
    // -8 - 1 is -9, which wraps to 7 in the amount field and leaves the flag bit at 0.
    EXPECT_EQ((TDimensionCode::FromExponents(0, 0, 0, 0, 0, 0, -8) / kDimAmount).GetValue(), 0x00000070u);
    // 3 * 3 is 9, which wraps to 9 - 16 = -7.
    EXPECT_EQ(TDimensionCode::FromExponents(0, 3, 0).Power(3).GetExponent(TDimensionCode::kLength), -7);
    // The negative of -8 is 8, which has no four-bit form and wraps back to -8, so inverting
    // leaves this exponent unchanged.
    EXPECT_EQ(TDimensionCode::FromExponents(-8, 0, 0).Reciprocal().GetExponent(TDimensionCode::kMass), -8);
}

TEST(TDimensionCode, MagnitudeIsZeroOnlyWithoutDimension) {
    EXPECT_EQ(kDimNone.Magnitude(), 0u);
    EXPECT_EQ(TDimensionCode(kDimTorque.GetValue() & 1u).Magnitude(), 0u);  // the flag alone
    // Negative exponents must count as well. -8 is the case where a four-bit negation gives no
    // positive value.
    EXPECT_NE(TDimensionCode::FromExponents(-1, 0, 0).Magnitude(), 0u);
    EXPECT_NE(TDimensionCode::FromExponents(-8, 0, 0).Magnitude(), 0u);
    for (const auto& n : kNamed) {
        if (n.word != 0) {
            EXPECT_GT(n.code.Magnitude(), 0u) << n.name;
        }
    }
    EXPECT_EQ(kDimAmount.Magnitude(), 0x10u);
    EXPECT_EQ(kDimMass.Magnitude(), 0x10000000u);
}

TEST(TDimensionCode, IsPartOf) {
    // The rule per exponent is same sign and no larger size: length 1 fits in 1, and time -1 fits
    // in -2.
    EXPECT_TRUE(kDimVelocity.IsPartOf(kDimAcceleration));
    // Fails twice over: length 1 meets -2, and time -1 meets 0.
    EXPECT_FALSE(kDimVelocity.IsPartOf(kDimAreaDensity));
    EXPECT_FALSE(kDimAcceleration.IsPartOf(kDimVelocity));  // time -2 is more than -1
    EXPECT_TRUE(kDimLength.IsPartOf(kDimArea));
    EXPECT_FALSE(kDimLength.IsPartOf(kDimMass));
    EXPECT_TRUE(kDimMass.IsPartOf(kDimForce));
    EXPECT_FALSE(kDimFrequency.IsPartOf(kDimTime));  // same base, opposite sign
    for (const auto& n : kNamed) {
        SCOPED_TRACE(n.name);
        EXPECT_FALSE(kDimUndefined.IsPartOf(n.code));
        EXPECT_FALSE(n.code.IsPartOf(kDimUndefined));
        // With no exponent set there is nothing that could fail to fit.
        EXPECT_TRUE(kDimNone.IsPartOf(n.code));
        EXPECT_TRUE(n.code.IsPartOf(n.code));
    }
    // The undefined code is not even part of itself, so it needs a case of its own: comparing its
    // equal exponents would say yes.
    EXPECT_FALSE(kDimUndefined.IsPartOf(kDimUndefined));
}

}  // namespace

}  // namespace
}  // namespace dimension_code_test_cpp
