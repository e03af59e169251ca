/*
 * Turns each drawing call into a CanvasOp appended to a list instead of touching pixels. Add
 * captures the shared state (pen, raster mode, clip) at the moment of the call, and the drawing
 * methods then fill in the fields their kind uses. Fields of other kinds keep their defaults.
 */
#include "platform/RecordingCanvas.h"

#include "platform/Dib24.h"

// builtin_ is declared after glyphs_ and so is not yet constructed here; only its address is
// taken.
RecordingCanvas::RecordingCanvas(const GlyphSource* glyphs) : glyphs_(glyphs ? glyphs : &builtin_) {}

// The reference points into ops_ and holds only until the next Add, which may move the list.
CanvasOp& RecordingCanvas::Add(CanvasOp::Kind kind) {
    CanvasOp& op = ops_.emplace_back();
    op.kind = kind;
    op.pen = GetPen();
    op.mode = GetRasterMode();
    op.clip = DeviceClip();
    return op;
}

void RecordingCanvas::DrawDeviceLine(CanvasPoint from, CanvasPoint to, long long patternStart) {
    CanvasOp& op = Add(CanvasOp::Kind::Line);
    op.points = {from, to};
    op.color = GetPen().color;
    op.patternStart = patternStart;
}

void RecordingCanvas::DrawDevicePolyline(std::span<const CanvasPoint> points) {
    CanvasOp& op = Add(CanvasOp::Kind::Polyline);
    // Copied, since a span only borrows the caller's points.
    op.points.assign(points.begin(), points.end());
    op.color = GetPen().color;
}

void RecordingCanvas::DrawDevicePixel(CanvasPoint p, ColorRef color) {
    CanvasOp& op = Add(CanvasOp::Kind::Pixel);
    op.points = {p};
    op.color = color;
}

void RecordingCanvas::FillDeviceRect(const CanvasRect& rect, ColorRef color) {
    CanvasOp& op = Add(CanvasOp::Kind::Fill);
    op.rect = rect;
    op.color = color;
}

CanvasSize RecordingCanvas::MeasureDeviceText(const CanvasFont& font, std::string_view text) {
    return glyphs_->Measure(font, text);
}

void RecordingCanvas::DrawDeviceText(const DeviceText& text) {
    CanvasOp& op = Add(CanvasOp::Kind::Text);
    op.rect = text.box;
    op.text = std::string(text.text);
    op.font = text.font;
    op.color = text.color;
    op.opaque = text.opaque;
    op.background = text.background;
    // With both clips present the recorded one is their overlap; with only the text's, that one is
    // taken as it is.
    if (text.clip) op.clip = op.clip ? op.clip->Intersect(*text.clip) : *text.clip;
}

bool RecordingCanvas::StretchDeviceDib(const Dib24& image, const CanvasRect& sourceRect,
                                       const CanvasRect& destinationRect) {
    CanvasOp& op = Add(CanvasOp::Kind::Image);
    op.rect = destinationRect;
    op.source = sourceRect;
    // Only the size is kept, so the image's pixels cannot be read back from the record.
    op.imageSize = image.Size();
    return true;
}
