#pragma once
// A colour as three channels nominally in [0, 1]. Nothing clamps the channels
// when they are set; conversion to 8-bit channels clamps.

#include <cstdint>

// A packed 8-bit colour: red in the low byte, then green, then blue.
using ColorRef = std::uint32_t;

constexpr ColorRef MakeColorRef(unsigned r, unsigned g, unsigned b) {
    return (r & 255u) | ((g & 255u) << 8) | ((b & 255u) << 16);
}

class ColorRGB {
public:
    ColorRGB() = default;
    explicit ColorRGB(ColorRef c);
    ColorRGB(double r, double g, double b) : r(r), g(g), b(b) {}

    void Set(double red, double green, double blue) {
        r = red;
        g = green;
        b = blue;
    }
    // Each value is taken as 16 bits over 65536, so 65535 is just below 1.
    void SetFrom16Bit(int red, int green, int blue);
    // Channels are truncated to 0..255 after scaling, so out-of-range values
    // saturate instead of wrapping.
    ColorRef ToCOLORREF() const;
    // weight 1 keeps this colour, 0 gives other; clamped to [0, 1].
    void Blend(const ColorRGB& other, double weight);
    void Invert();

    friend bool operator==(const ColorRGB& a, const ColorRGB& c) {
        return a.r == c.r && a.g == c.g && a.b == c.b;
    }
    friend bool operator!=(const ColorRGB& a, const ColorRGB& c) { return !(a == c); }
    // Lexicographic by r, g, b.
    friend bool operator<(const ColorRGB& a, const ColorRGB& c);
    friend bool operator>(const ColorRGB& a, const ColorRGB& c) { return c < a; }

    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
};
