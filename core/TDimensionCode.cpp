/*
 * Does arithmetic on packed dimension codes by unpacking each exponent, combining it and packing
 * it again. Product, quotient, reciprocal and power share Combine, whose result starts from the
 * zero code, so bits 0 to 3 are not carried over. Magnitude and IsPartOf only examine codes.
 */
#include "core/TDimensionCode.h"

namespace {

template <typename Op>
TDimensionCode Combine(TDimensionCode a, TDimensionCode b, Op op) {
    TDimensionCode result;
    for (int k = 0; k < TDimensionCode::kExponentCount; ++k) {
        result.SetExponent(k, op(a.GetExponent(k), b.GetExponent(k)));
    }
    return result;
}

}  // namespace

TDimensionCode TDimensionCode::operator*(TDimensionCode other) const {
    // Packing keeps the low 4 bits of each sum, which is where an exponent wraps.
    return Combine(*this, other, [](int e, int f) { return e + f; });
}

TDimensionCode TDimensionCode::operator/(TDimensionCode other) const {
    return Combine(*this, other, [](int e, int f) { return e - f; });
}

TDimensionCode TDimensionCode::Reciprocal() const {
    return Combine(*this, kDimNone, [](int e, int) { return -e; });
}

TDimensionCode TDimensionCode::Power(int n) const {
    // Returned directly because Combine would drop the flag.
    if (n == 1) return *this;
    if (n == 0) return kDimNone;
    // Multiply in unsigned arithmetic: only the low 4 bits of each product
    // are kept, and a large n must not overflow an int.
    const unsigned factor = static_cast<unsigned>(n);
    return Combine(*this, kDimNone, [factor](int e, int) {
        // Exponent -2 times 3 leaves the bits 0xA, which GetExponent reads back as -6.
        return static_cast<int>((static_cast<unsigned>(e) * factor) & 0xFu);
    });
}

void TDimensionCode::RaiseToPower(TDimensionCode* out, int n) {
    *this = Power(n);
    if (out) *out = *this;
}

std::uint64_t TDimensionCode::Magnitude() const {
    std::uint64_t sum = 0;
    for (int k = 0; k < kExponentCount - 1; ++k) sum += code_ & (0xFu << (4 + 4 * k));
    // The top field in place is the word's sign; count it by its size.
    const std::int64_t top = static_cast<std::int32_t>(code_ & 0xF0000000u);
    // Widened to 64 bits because a mass exponent of -8 gives -0x80000000, whose negation does not
    // fit in 32 bits. With no negative term, the sum cannot cancel to zero.
    sum += static_cast<std::uint64_t>(top < 0 ? -top : top);
    return sum;
}

bool TDimensionCode::IsPartOf(TDimensionCode other) const {
    if (*this == kDimUndefined || other == kDimUndefined) return false;
    for (int k = 0; k < kExponentCount; ++k) {
        const int e = GetExponent(k);
        if (e == 0) continue;
        const int f = other.GetExponent(k);
        // The zero test is needed for negative e: there the signs of e and a zero f compare as
        // equal.
        if ((e > 0) != (f > 0) || f == 0) return false;
        if ((f < 0 ? -f : f) < (e < 0 ? -e : e)) return false;
    }
    return true;
}
