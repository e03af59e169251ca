/*
 * Carries out the canvas's device-unit drawing on the pixels of a 24-bit image, stored as blue,
 * green, red bytes. Each operation is first limited to Visible(), the image cut by the clip; the
 * line and text code then writes through raw row pointers, which check nothing themselves. Text is
 * measured and rendered by the same glyph source, so the two agree on the font.
 */
#include "platform/RasterCanvas.h"

#include <algorithm>
#include <cstdlib>

RasterCanvas::RasterCanvas(Dib24& target, const GlyphSource* glyphs) : target_(target), glyphs_(glyphs) {}

CanvasRect RasterCanvas::Visible() const {
    const CanvasRect bounds = target_.Bounds();
    return DeviceClip() ? bounds.Intersect(*DeviceClip()) : bounds;
}

void RasterCanvas::DrawDeviceLine(CanvasPoint from, CanvasPoint to, long long patternStart) {
    const long long n = LineLength(from, to);
    const CanvasRect visible = Visible();
    if (n == 0 || visible.IsEmpty()) return;
    const auto [first, last] = VisibleSteps(from, to, visible);
    const CanvasPen& pen = GetPen();
    const bool xor_ = GetRasterMode() == RasterMode::Xor;
    const auto blue = static_cast<std::uint8_t>(BlueOf(pen.color));
    const auto green = static_cast<std::uint8_t>(GreenOf(pen.color));
    const auto red = static_cast<std::uint8_t>(RedOf(pen.color));
    // i counts from the line's own start, so pixels cut off by the clip still advance the dot
    // pattern: with patternStart 10 and first 5, the first position tested is 15.
    for (long long i = first; i < last; ++i) {
        if (!PenCovers(pen, patternStart + i)) continue;
        const CanvasPoint p = LinePixel(from, to, i);
        if (!visible.Contains(p)) continue;
        std::uint8_t* px = target_.ScanLine(p.y) + 3 * static_cast<std::size_t>(p.x);
        // Xor makes a second drawing of the same line restore the pixels beneath it.
        if (xor_) {
            px[0] ^= blue;
            px[1] ^= green;
            px[2] ^= red;
        } else {
            px[0] = blue;
            px[1] = green;
            px[2] = red;
        }
    }
}

void RasterCanvas::DrawDevicePixel(CanvasPoint p, ColorRef color) {
    if (Visible().Contains(p)) target_.SetPixelAt(p.x, p.y, color);
}

void RasterCanvas::FillDeviceRect(const CanvasRect& rect, ColorRef color) {
    const CanvasRect area = rect.Normalized().Intersect(Visible());
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) target_.SetPixelAt(x, y, color);
}

CanvasSize RasterCanvas::MeasureDeviceText(const CanvasFont& font, std::string_view text) {
    return Glyphs().Measure(font, text);
}

void RasterCanvas::DrawDeviceText(const DeviceText& text) {
    CanvasRect area = text.box.Intersect(Visible());
    if (text.clip) area = area.Intersect(*text.clip);
    if (area.IsEmpty()) return;
    // Fills the whole visible part of the box, including what the glyph mask does not reach.
    if (text.opaque) FillDeviceRect(area, text.background);
    const GlyphMask mask = Glyphs().Render(text.font, text.text);
    const unsigned colour[3] = {BlueOf(text.color), GreenOf(text.color), RedOf(text.color)};
    for (int y = area.top; y < area.bottom; ++y) {
        // Mask positions count from the box, not from the clipped area, so clipping cuts the text
        // without shifting it: a box at 10 clipped to start at 14 begins at mask column 4.
        const int my = y - text.box.top;
        if (my >= mask.height) break;
        std::uint8_t* row = target_.ScanLine(y);
        for (int x = area.left; x < area.right; ++x) {
            const int mx = x - text.box.left;
            if (mx >= mask.width) break;
            const unsigned cover = mask.At(mx, my);
            if (cover == 0) continue;
            std::uint8_t* px = row + 3 * static_cast<std::size_t>(x);
            // Adding 127 rounds the division: old 200, text 100 and cover 64 give (38200 + 6400 +
            // 127) / 255 = 175, where plain truncation would give 174. Cover 255 gives exactly the
            // text colour.
            for (int c = 0; c < 3; ++c) {
                // Partly covered pixels blend towards the text colour, rounded.
                const unsigned mixed = (px[c] * (255 - cover) + colour[c] * cover + 127) / 255;
                px[c] = static_cast<std::uint8_t>(mixed);
            }
        }
    }
}

bool RasterCanvas::StretchDeviceDib(const Dib24& image, const CanvasRect& sourceRect,
                                    const CanvasRect& destinationRect) {
    const CanvasRect visible = Visible();
    // The destination goes in uncut with the visible area beside it; cutting the rectangle here
    // would change the scale.
    return StretchDib24(image, sourceRect, target_, destinationRect, &visible);
}
