#pragma once
// Where the canvases get their letters. The built-in source is a small bitmap
// font with fixed metrics: it needs no toolkit, draws the same pixels on
// every machine, and lets tests compute where text lands. The program
// installs a source backed by the toolkit's fonts at start-up; the raster
// canvas (video overlays) then draws real type.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CanvasGeometry.h"

// A font as the drawing code names it: a family and a cell height in pixels
// (0 asks for the default height, 12; a negative height counts as its
// magnitude).
struct CanvasFont {
    std::string family;
    int height = 0;
    friend bool operator==(const CanvasFont&, const CanvasFont&) = default;
};

// The height a font asks for, after the rules above.
int EffectiveFontHeight(const CanvasFont& font);

// Text rendered as coverage: width x height bytes, row by row from the top,
// 0 where the background shows and 255 where the text colour covers fully.
struct GlyphMask {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> coverage;

    std::uint8_t At(int x, int y) const {
        return coverage[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
};

class GlyphSource {
public:
    virtual ~GlyphSource() = default;
    // The advance width and the line height of UTF-8 text on one line.
    virtual CanvasSize Measure(const CanvasFont& font, std::string_view text) const = 0;
    // The text's coverage in a mask exactly Measure's size, the text's top
    // left corner at the mask's.
    virtual GlyphMask Render(const CanvasFont& font, std::string_view text) const = 0;
};

// The built-in font: every character (a UTF-8 sequence counts once) advances
// by half the height rounded up and is as tall as the height; 5 x 8 glyph
// patterns for printable ASCII, scaled by whole steps of 12 pixels of height
// and centred in the cell; other characters show as an open box. Any family
// gives the same letters.
class BuiltinGlyphSource : public GlyphSource {
public:
    CanvasSize Measure(const CanvasFont& font, std::string_view text) const override;
    GlyphMask Render(const CanvasFont& font, std::string_view text) const override;

    static int Advance(const CanvasFont& font) { return (EffectiveFontHeight(font) + 1) / 2; }
};

// The source text goes through when a canvas is given none: the installed one,
// else the built-in font.
const GlyphSource& CurrentGlyphSource();
// Installs a source (null returns to the built-in font) and returns the one
// installed before, null for the built-in font. The source is not owned and
// must outlive its installation.
const GlyphSource* InstallGlyphSource(const GlyphSource* source);
