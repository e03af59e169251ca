#pragma once
// The physical dimension of a number: seven signed 4-bit exponents of base
// quantities in one 32-bit word, plus a flag bit that tells torque from
// energy.
//
// Bit 0: flag. Bits 4 + 4k .. 7 + 4k: exponent k, two's complement (-8..7):
// k = 0 amount of substance, 1 temperature, 2 current, 3 plane angle, 4 time,
// 5 length, 6 mass. Arithmetic works field by field and wraps silently inside
// each field (7 + 1 gives -8) without touching its neighbours.

#include <cstdint>

class TDimensionCode {
public:
    enum Exponent { kAmount = 0, kTemperature, kCurrent, kAngle, kTime, kLength, kMass };
    static constexpr int kExponentCount = 7;

    constexpr TDimensionCode() : code_(0) {}
    constexpr TDimensionCode(std::uint32_t code) : code_(code) {}  // NOLINT: codes are written as words

    // A code from exponents in the order mass, length, time, angle, current,
    // temperature, amount; each is reduced to its low 4 bits.
    static constexpr TDimensionCode FromExponents(int mass, int length, int time, int angle = 0, int current = 0,
                                                  int temperature = 0, int amount = 0) {
        TDimensionCode c;
        c.SetExponent(kMass, mass);
        c.SetExponent(kLength, length);
        c.SetExponent(kTime, time);
        c.SetExponent(kAngle, angle);
        c.SetExponent(kCurrent, current);
        c.SetExponent(kTemperature, temperature);
        c.SetExponent(kAmount, amount);
        return c;
    }

    constexpr std::uint32_t GetValue() const { return code_; }

    // Exponent k (0 amount .. 6 mass), sign-extended.
    constexpr int GetExponent(int k) const {
        int field = static_cast<int>((code_ >> (4 + 4 * k)) & 0xFu);
        return field >= 8 ? field - 16 : field;
    }
    constexpr void SetExponent(int k, int e) {
        const int shift = 4 + 4 * k;
        code_ = (code_ & ~(0xFu << shift)) | ((static_cast<std::uint32_t>(e) & 0xFu) << shift);
    }
    constexpr bool HasFlag() const { return (code_ & 1u) != 0; }
    constexpr void SetFlag() { code_ |= 1u; }

    friend constexpr bool operator==(TDimensionCode a, TDimensionCode b) { return a.code_ == b.code_; }
    friend constexpr bool operator!=(TDimensionCode a, TDimensionCode b) { return a.code_ != b.code_; }

    // The dimension of a product and of a quotient. The flag bit is not kept.
    TDimensionCode operator*(TDimensionCode other) const;
    TDimensionCode operator/(TDimensionCode other) const;
    TDimensionCode& operator*=(TDimensionCode other) { return *this = *this * other; }
    TDimensionCode& operator/=(TDimensionCode other) { return *this = *this / other; }

    // Every exponent negated (flag not kept); Invert does it in place.
    TDimensionCode Reciprocal() const;
    void Invert() { *this = Reciprocal(); }
    // Every exponent times n. Power(0) is dimensionless; Power(1) is the code
    // itself, flag included.
    TDimensionCode Power(int n) const;
    // In place; the result is also copied to out when out is given.
    void RaiseToPower(TDimensionCode* out, int n);

    // Zero exactly when every exponent is zero: the test for "has a
    // dimension". The fields are summed in place, not shifted down.
    std::uint64_t Magnitude() const;
    // True when, for every base quantity this code has, other has it with the
    // same sign and at least the same magnitude. False when either code is
    // undefined.
    bool IsPartOf(TDimensionCode other) const;

private:
    std::uint32_t code_;
};

inline constexpr TDimensionCode kDimUndefined{0x88888888u};
inline constexpr TDimensionCode kDimNone{0x00000000u};
inline constexpr TDimensionCode kDimMass{0x10000000u};
inline constexpr TDimensionCode kDimLength{0x01000000u};
inline constexpr TDimensionCode kDimTime{0x00100000u};
inline constexpr TDimensionCode kDimAngle{0x00010000u};
inline constexpr TDimensionCode kDimCurrent{0x00001000u};
inline constexpr TDimensionCode kDimTemperature{0x00000100u};
inline constexpr TDimensionCode kDimAmount{0x00000010u};
inline constexpr TDimensionCode kDimArea{0x02000000u};
inline constexpr TDimensionCode kDimAcceleration{0x01e00000u};
inline constexpr TDimensionCode kDimCharge{0x00101000u};
inline constexpr TDimensionCode kDimAreaDensity{0x1e000000u};
inline constexpr TDimensionCode kDimDensity{0x1d000000u};
inline constexpr TDimensionCode kDimVoltage{0x12d0f000u};
inline constexpr TDimensionCode kDimEnergy{0x12e00000u};
inline constexpr TDimensionCode kDimForce{0x11e00000u};
inline constexpr TDimensionCode kDimFrequency{0x00f00000u};
inline constexpr TDimensionCode kDimGravitationalConstant{0xf3e00000u};
inline constexpr TDimensionCode kDimMomentOfInertia{0x12000000u};
inline constexpr TDimensionCode kDimPower{0x12d00000u};
// Time exponent -2, as the unit tables expect (not the SI ohm's -3).
inline constexpr TDimensionCode kDimResistance{0x12e0e000u};
inline constexpr TDimensionCode kDimAngularAcceleration{0x00e10000u};
inline constexpr TDimensionCode kDimAngularVelocity{0x00f10000u};
inline constexpr TDimensionCode kDimVelocity{0x01f00000u};
inline constexpr TDimensionCode kDimEnergy2{0x12e00000u};
// Energy's exponents with the flag bit set.
inline constexpr TDimensionCode kDimTorque{0x12e00001u};
inline constexpr TDimensionCode kDimPower2{0x12d00000u};
inline constexpr TDimensionCode kDimAngularMomentum{0x12f00000u};
inline constexpr TDimensionCode kDimEnergy3{0x12e00000u};
inline constexpr TDimensionCode kDimCoulombConstant{0x13c0e000u};
inline constexpr TDimensionCode kDimMomentum{0x11f00000u};
