#pragma once
// A canvas that keeps what is drawn as a list of operations in device units
// (after the scale), with the state each was drawn in, for tests to read.
// Text is measured by a glyph source, the built-in fixed-metric font unless
// one is given.

#include <optional>
#include <string>
#include <vector>

#include "platform/Canvas.h"

struct CanvasOp {
    enum class Kind { Line, Polyline, Pixel, Fill, Text, Image };

    Kind kind = Kind::Line;
    // Line: from and to; Polyline: every point; Pixel: the pixel.
    std::vector<CanvasPoint> points;
    // Fill: the rectangle; Text: the text's cell; Image: the destination.
    CanvasRect rect;
    // Pixel and Fill: their colour; Text: the text colour; lines: the pen's.
    ColorRef color = 0;
    CanvasPen pen;
    RasterMode mode = RasterMode::Copy;
    // Lines: how many pixels of their path came before (dot rhythm).
    long long patternStart = 0;
    // Text only.
    std::string text;
    CanvasFont font;
    bool opaque = false;
    ColorRef background = 0;
    // Image: the source rectangle and the image's size.
    CanvasRect source;
    CanvasSize imageSize;
    // The clip in force (text: with its box's clip applied).
    std::optional<CanvasRect> clip;
};

class RecordingCanvas : public Canvas {
public:
    // `glyphs` must outlive the canvas; null means the built-in font.
    explicit RecordingCanvas(const GlyphSource* glyphs = nullptr);

    const std::vector<CanvasOp>& Ops() const { return ops_; }
    void ClearOps() { ops_.clear(); }

protected:
    void DrawDeviceLine(CanvasPoint from, CanvasPoint to, long long patternStart) override;
    void DrawDevicePolyline(std::span<const CanvasPoint> points) override;
    void DrawDevicePixel(CanvasPoint p, ColorRef color) override;
    void FillDeviceRect(const CanvasRect& rect, ColorRef color) override;
    CanvasSize MeasureDeviceText(const CanvasFont& font, std::string_view text) override;
    void DrawDeviceText(const DeviceText& text) override;
    bool StretchDeviceDib(const Dib24& image, const CanvasRect& sourceRect, const CanvasRect& destinationRect) override;

private:
    CanvasOp& Add(CanvasOp::Kind kind);

    const GlyphSource* glyphs_;
    BuiltinGlyphSource builtin_;
    std::vector<CanvasOp> ops_;
};
