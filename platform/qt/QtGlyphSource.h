#pragma once
// Text from the toolkit's fonts, for the raster canvas of a program that runs
// with a Qt GUI application; the program installs one at start-up with
// InstallGlyphSource. The drawing code names the fonts of the platform it was
// first written for; MakeQtFont maps them onto the fonts this machine has.

#include <QFont>
#include <QString>

#include <string_view>

#include "platform/GlyphSource.h"

// Canvas text (UTF-8) as the toolkit's string.
inline QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The font for a canvas font: "MS Sans Serif" and other sans families known
// only elsewhere become the system's sans-serif font, other families are
// asked for by name with a sans-serif fallback. The pixel size is the font's
// height, and hinting stays at the toolkit's default.
QFont MakeQtFont(const CanvasFont& font);

// Needs a QGuiApplication for as long as it is used.
class QtGlyphSource : public GlyphSource {
public:
    CanvasSize Measure(const CanvasFont& font, std::string_view text) const override;
    GlyphMask Render(const CanvasFont& font, std::string_view text) const override;
};
