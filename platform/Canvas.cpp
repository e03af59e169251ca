/*
 * Carries the drawing state and the geometry shared by canvases, and leaves the painting to the
 * device-level calls. Callers work in logical units; lines, rectangles, text and images are
 * converted to device pixels with one common scale and then passed on. Text is measured with the
 * device font and converted back where a logical size is needed. The pen's pattern position runs
 * on through connected lines, and the static helpers define which pixels a line has, which of its
 * steps can be visible and which the pen covers.
 */
#include "platform/Canvas.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/Dib24.h"

namespace {

// C++ division truncates towards zero, so a negative inexact quotient is lowered by one: -7 / 2
// gives -3 and becomes -4.
long long FloorDiv(__int128 a, __int128 b) {
    __int128 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return static_cast<long long>(q);
}

// v * num / den rounded half away from zero (den > 0), kept inside int.
int MulDivRound(long long v, long long num, long long den) {
    // The 128-bit product cannot overflow. Negative values are rounded by magnitude, so 5 * 1 / 2
    // gives 3 and -5 * 1 / 2 gives -3.
    const __int128 p = static_cast<__int128>(v) * num;
    const __int128 half = den / 2;
    const __int128 q = p >= 0 ? (p + half) / den : -((-p + half) / den);
    if (q > INT_MAX) return INT_MAX;
    if (q < INT_MIN) return INT_MIN;
    return static_cast<int>(q);
}

}  // namespace

CanvasPen Canvas::SetPen(const CanvasPen& pen) {
    const CanvasPen old = pen_;
    pen_ = pen;
    // A new pen starts its pattern afresh, even in the middle of a path.
    pathPixels_ = 0;
    return old;
}

RasterMode Canvas::SetRasterMode(RasterMode mode) {
    const RasterMode old = rasterMode_;
    rasterMode_ = mode;
    return old;
}

ColorRef Canvas::SetBackgroundColor(ColorRef color) {
    const ColorRef old = backgroundColor_;
    backgroundColor_ = color;
    return old;
}

BackgroundMode Canvas::SetBackgroundMode(BackgroundMode mode) {
    const BackgroundMode old = backgroundMode_;
    backgroundMode_ = mode;
    return old;
}

ColorRef Canvas::SetTextColor(ColorRef color) {
    const ColorRef old = textColor_;
    textColor_ = color;
    return old;
}

CanvasFont Canvas::SetFont(const CanvasFont& font) {
    CanvasFont old = font_;
    font_ = font;
    return old;
}

TextAlignment Canvas::SetTextAlign(TextAlignment alignment) {
    const TextAlignment old = textAlign_;
    textAlign_ = alignment;
    return old;
}

void Canvas::SetClipRect(const CanvasRect& rect) {
    // The logical rectangle is kept beside the device one so that a later change of scale can
    // compute the clip again.
    clip_ = rect;
    deviceClip_ = LogicalToDevice(rect).Normalized();
}

void Canvas::ClearClipRect() {
    clip_.reset();
    deviceClip_.reset();
}

// Fits the window into the viewport with one factor for both axes. For a window of 1000 x 500 and
// a viewport of 300 x 200 the products are 150000 and 200000, so the scale is 300/1000 and a
// length of 100 becomes 30. Both parts are positive, so the inverse conversion can divide by
// either.
void Canvas::SetIsotropicScale(CanvasSize windowExtent, CanvasSize viewportExtent) {
    if (windowExtent.cx <= 0 || windowExtent.cy <= 0 || viewportExtent.cx <= 0 || viewportExtent.cy <= 0) {
        ClearScale();
        return;
    }
    // The smaller ratio of viewport to window, compared without division.
    const long long xRatioTimes = static_cast<long long>(viewportExtent.cx) * windowExtent.cy;
    const long long yRatioTimes = static_cast<long long>(viewportExtent.cy) * windowExtent.cx;
    scaled_ = true;
    if (xRatioTimes <= yRatioTimes) {
        scaleNumerator_ = viewportExtent.cx;
        scaleDenominator_ = windowExtent.cx;
    } else {
        scaleNumerator_ = viewportExtent.cy;
        scaleDenominator_ = windowExtent.cy;
    }
    if (clip_) deviceClip_ = LogicalToDevice(*clip_).Normalized();
}

void Canvas::ClearScale() {
    scaled_ = false;
    scaleNumerator_ = scaleDenominator_ = 1;
    if (clip_) deviceClip_ = clip_->Normalized();
}

int Canvas::LogicalToDevice(int length) const {
    return scaled_ ? MulDivRound(length, scaleNumerator_, scaleDenominator_) : length;
}

int Canvas::DeviceToLogical(int length) const {
    // Rounding makes this an approximate inverse: at 3/10 a length of 1 becomes 0 pixels and comes
    // back as 0.
    return scaled_ ? MulDivRound(length, scaleDenominator_, scaleNumerator_) : length;
}

CanvasPoint Canvas::LogicalToDevice(CanvasPoint p) const { return {LogicalToDevice(p.x), LogicalToDevice(p.y)}; }

CanvasRect Canvas::LogicalToDevice(const CanvasRect& r) const {
    // Each edge is scaled by itself, not the width and height, so rectangles that share an edge
    // still share it in pixels.
    return {LogicalToDevice(r.left), LogicalToDevice(r.top), LogicalToDevice(r.right), LogicalToDevice(r.bottom)};
}

void Canvas::MoveTo(CanvasPoint p) {
    position_ = p;
    pathPixels_ = 0;
}

void Canvas::LineTo(CanvasPoint p) {
    const CanvasPoint from = LogicalToDevice(position_);
    const CanvasPoint to = LogicalToDevice(p);
    // The position moves even when the line is skipped, so the next line starts in the right
    // place.
    position_ = p;
    if (SkipsLines()) return;
    DrawDeviceLine(from, to, pathPixels_);
    // Carries the pattern over to the next LineTo, so a dotted path does not restart at its
    // corners. MoveTo and SetPen reset it.
    pathPixels_ += LineLength(from, to);
}

// Independent of the current position and of LineTo's pattern count: neither is read or changed.
void Canvas::Polyline(std::span<const CanvasPoint> points) {
    if (points.size() < 2 || SkipsLines()) return;
    std::vector<CanvasPoint> device;
    device.reserve(points.size());
    for (const CanvasPoint& p : points) device.push_back(LogicalToDevice(p));
    DrawDevicePolyline(device);
}

void Canvas::DrawDevicePolyline(std::span<const CanvasPoint> points) {
    // Counts the steps of the segments already drawn, so the pattern continues across the joints
    // and starts at 0 for each polyline.
    long long pattern = 0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        DrawDeviceLine(points[i - 1], points[i], pattern);
        pattern += LineLength(points[i - 1], points[i]);
    }
}

void Canvas::SetPixel(CanvasPoint p, ColorRef color) { DrawDevicePixel(LogicalToDevice(p), color); }

void Canvas::FillRect(const CanvasRect& rect, ColorRef color) {
    const CanvasRect device = LogicalToDevice(rect);
    // Tested after scaling, since a thin rectangle can shrink to no pixels at all.
    if (!device.IsEmpty()) FillDeviceRect(device, color);
}

CanvasFont Canvas::DeviceFont() const {
    CanvasFont font = font_;
    // However small the scale, the font keeps a height of at least one pixel.
    font.height = std::max(1, LogicalToDevice(EffectiveFontHeight(font_)));
    return font;
}

// Works in device pixels with the reference at the top of the text. Centring halves with
// truncation: a width of 5 starts 2 pixels left of the reference.
CanvasRect Canvas::PlaceText(CanvasPoint ref, CanvasSize extent, HorizontalAlign horizontal) const {
    int left = ref.x;
    if (horizontal == HorizontalAlign::Right) left = ref.x - extent.cx;
    if (horizontal == HorizontalAlign::Center) left = ref.x - extent.cx / 2;
    return {left, ref.y, left + extent.cx, ref.y + extent.cy};
}

void Canvas::TextOut(CanvasPoint p, std::string_view text) {
    const CanvasFont font = DeviceFont();
    const CanvasSize extent = MeasureDeviceText(font, text);
    // When text updates the current position, it also starts there, and the point passed in is
    // ignored.
    const CanvasPoint ref = textAlign_.updateCurrentPosition ? position_ : p;
    DeviceText run;
    run.box = PlaceText(LogicalToDevice(ref), extent, textAlign_.horizontal);
    run.text = text;
    run.font = font;
    run.color = textColor_;
    run.opaque = backgroundMode_ == BackgroundMode::Opaque;
    run.background = backgroundColor_;
    DrawDeviceText(run);
    if (textAlign_.updateCurrentPosition) {
        // The position is logical, so the measured width is converted back. Left-aligned text
        // moves it right, right-aligned text moves it left, and centred text leaves it alone.
        const int width = DeviceToLogical(extent.cx);
        if (textAlign_.horizontal == HorizontalAlign::Left) position_.x += width;
        if (textAlign_.horizontal == HorizontalAlign::Right) position_.x -= width;
    }
}

CanvasSize Canvas::GetTextExtent(std::string_view text) {
    const CanvasSize device = MeasureDeviceText(DeviceFont(), text);
    return {DeviceToLogical(device.cx), DeviceToLogical(device.cy)};
}

void Canvas::DrawText(std::string_view text, const CanvasRect& box, TextBoxFormat format) {
    const CanvasFont font = DeviceFont();
    const CanvasSize extent = MeasureDeviceText(font, text);
    const CanvasRect area = LogicalToDevice(box);
    int left = area.left;
    if (format.horizontal == HorizontalAlign::Right) left = area.right - extent.cx;
    // Text wider than the box gives a negative difference and overhangs on both sides: a width of
    // 14 in a box of 10 starts 2 pixels before it.
    if (format.horizontal == HorizontalAlign::Center) left = area.left + (area.Width() - extent.cx) / 2;
    int top = area.top;
    if (format.vertical == VerticalAlign::Bottom) top = area.bottom - extent.cy;
    if (format.vertical == VerticalAlign::Center) top = area.top + (area.Height() - extent.cy) / 2;
    DeviceText run;
    run.box = {left, top, left + extent.cx, top + extent.cy};
    run.text = text;
    run.font = font;
    run.color = textColor_;
    run.opaque = backgroundMode_ == BackgroundMode::Opaque;
    run.background = backgroundColor_;
    if (format.clipToBox) run.clip = area.Normalized();
    DrawDeviceText(run);
}

bool Canvas::StretchDib(const Dib24& image, const CanvasRect& sourceRect, const CanvasRect& destinationRect) {
    // The source must lie wholly inside the image; one that sticks out is refused, not trimmed.
    if (sourceRect.IsEmpty() || sourceRect.Intersect(image.Bounds()) != sourceRect) return false;
    const CanvasRect device = LogicalToDevice(destinationRect);
    if (device.IsEmpty()) return false;
    return StretchDeviceDib(image, sourceRect, device);
}

// The number of steps along the longer axis, one less than the pixels with both ends included. The
// differences are widened first because they may not fit an int.
long long Canvas::LineLength(CanvasPoint from, CanvasPoint to) {
    const long long dx = std::llabs(static_cast<long long>(to.x) - from.x);
    const long long dy = std::llabs(static_cast<long long>(to.y) - from.y);
    return std::max(dx, dy);
}

// Pixel i of the line, for i from 0 to n. On the longer axis the formula reduces to one pixel per
// step, and i = n gives the end point exactly. From (0,0) to (4,2), step 1 has y = floor((4 + 4) /
// 8) = 1, so the half goes up; towards (4,-2) it is floor((-4 + 4) / 8) = 0.
CanvasPoint Canvas::LinePixel(CanvasPoint from, CanvasPoint to, long long i) {
    const long long dx = static_cast<long long>(to.x) - from.x;
    const long long dy = static_cast<long long>(to.y) - from.y;
    const long long n = std::max(std::llabs(dx), std::llabs(dy));
    if (n == 0) return from;
    // Minor coordinate = start + round(i * d / n), halves rounded up.
    auto along = [&](long long start, long long d) {
        return static_cast<int>(start + FloorDiv(2 * static_cast<__int128>(i) * d + n, 2 * static_cast<__int128>(n)));
    };
    return {along(from.x, dx), along(from.y, dy)};
}

// Returns the half-open range of steps whose longer-axis coordinate lies in the visible rectangle;
// the other axis is not tested. The end point is left out, as n itself is excluded. With x visible
// from 3 up to 6, a line from 0 to 10 gives steps 3 to 5, and one from 10 to 0 gives 5 to 7, which
// are x = 5, 4, 3. A line of no length or out of view gives an empty range.
std::pair<long long, long long> Canvas::VisibleSteps(CanvasPoint from, CanvasPoint to, const CanvasRect& visible) {
    const long long n = LineLength(from, to);
    const long long dx = static_cast<long long>(to.x) - from.x;
    const long long dy = static_cast<long long>(to.y) - from.y;
    const bool xMajor = std::llabs(dx) >= n;
    const long long start = xMajor ? from.x : from.y;
    const long long low = xMajor ? visible.left : visible.top;
    const long long high = xMajor ? visible.right : visible.bottom;  // exclusive
    long long first = 0;
    long long last = n;
    if ((xMajor ? dx : dy) > 0) {
        first = std::max(first, low - start);
        last = std::min(last, high - start);
    } else {
        first = std::max(first, start - high + 1);
        last = std::min(last, start - low + 1);
    }
    return {first, std::max(first, last)};
}

bool Canvas::PenCovers(const CanvasPen& pen, long long index) {
    if (pen.style == PenStyle::Solid) return true;
    // Each style other than Solid shares this pattern: the first kDotPixelsOn pixels of a period
    // are drawn, the rest left out. The index counts from the start of the path and must not be
    // negative.
    return index % (kDotPixelsOn + kDotPixelsOff) < kDotPixelsOn;
}
