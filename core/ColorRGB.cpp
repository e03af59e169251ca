#include "core/ColorRGB.h"

#include <cmath>

namespace {

constexpr double kPerByte = 0.00392156862745098;  // 1/255
constexpr double kPer16Bit = 1.52587890625e-5;     // 1/65536

unsigned ToByte(double channel) {
    // The small allowance keeps a byte read in by ColorRGB(ColorRef) the same
    // byte on the way out: c * (1/255) * 255 falls just below c for some c,
    // and plain truncation would then darken the colour on every round trip.
    double scaled = std::trunc(channel * 255.0 + 1e-9);
    if (!(scaled > 0.0)) return 0;  // negative or NaN
    if (scaled >= 255.0) return 255;
    return static_cast<unsigned>(scaled);
}

}  // namespace

ColorRGB::ColorRGB(ColorRef c)
    : r((c & 255u) * kPerByte), g(((c >> 8) & 255u) * kPerByte), b(((c >> 16) & 255u) * kPerByte) {}

void ColorRGB::SetFrom16Bit(int red, int green, int blue) {
    r = (red & 0xFFFF) * kPer16Bit;
    g = (green & 0xFFFF) * kPer16Bit;
    b = (blue & 0xFFFF) * kPer16Bit;
}

ColorRef ColorRGB::ToCOLORREF() const { return MakeColorRef(ToByte(r), ToByte(g), ToByte(b)); }

void ColorRGB::Blend(const ColorRGB& other, double weight) {
    if (weight < 0.0) weight = 0.0;
    if (weight > 1.0) weight = 1.0;
    r = other.r * (1.0 - weight) + r * weight;
    g = other.g * (1.0 - weight) + g * weight;
    b = other.b * (1.0 - weight) + b * weight;
}

void ColorRGB::Invert() {
    r = 1.0 - r;
    g = 1.0 - g;
    b = 1.0 - b;
}

bool operator<(const ColorRGB& a, const ColorRGB& c) {
    if (a.r != c.r) return a.r < c.r;
    if (a.g != c.g) return a.g < c.g;
    return a.b < c.b;
}
