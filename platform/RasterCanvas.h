#pragma once
// A canvas that draws into a 24-bit image with integer arithmetic only, so
// the same calls give the same bytes on every run and every machine. The
// video export draws its meter overlay here. Text comes from a glyph source:
// the one given, else the one installed for the program (the built-in font
// when none is).

#include "platform/Canvas.h"
#include "platform/Dib24.h"

class RasterCanvas : public Canvas {
public:
    // The image and the glyph source must outlive the canvas.
    explicit RasterCanvas(Dib24& target, const GlyphSource* glyphs = nullptr);

    Dib24& Target() { return target_; }

protected:
    void DrawDeviceLine(CanvasPoint from, CanvasPoint to, long long patternStart) override;
    void DrawDevicePixel(CanvasPoint p, ColorRef color) override;
    void FillDeviceRect(const CanvasRect& rect, ColorRef color) override;
    CanvasSize MeasureDeviceText(const CanvasFont& font, std::string_view text) override;
    void DrawDeviceText(const DeviceText& text) override;
    bool StretchDeviceDib(const Dib24& image, const CanvasRect& sourceRect, const CanvasRect& destinationRect) override;

private:
    // The pixels drawing may touch: the image, cut by the clip.
    CanvasRect Visible() const;
    const GlyphSource& Glyphs() const { return glyphs_ ? *glyphs_ : CurrentGlyphSource(); }

    Dib24& target_;
    const GlyphSource* glyphs_;
};
