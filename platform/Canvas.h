#pragma once
// Two-dimensional drawing for meter graphs, printed pages and video overlays.
//
// A canvas keeps drawing state as a device context does (pen, raster mode,
// colours, font, text alignment, clip rectangle, current position and an
// optional isotropic scale) and turns each call into device pixels before a
// backend draws it: a recording backend for tests, a raster backend into a
// 24-bit image, and a painter backend in the Qt layer for windows and
// printers. All three share this class's rules, so the same calls place the
// same pixels everywhere:
// - Lines leave out their end pixel, so joined segments touch each pixel once
//   and an XOR path drawn twice vanishes.
// - Pens are one device pixel wide whatever their width.
// - Rectangles cover left..right-1 and top..bottom-1.
// - Text is placed by its cell: the reference point is the top of the cell.

#include <optional>
#include <span>
#include <utility>
#include <string_view>

#include "platform/CanvasGeometry.h"
#include "platform/GlyphSource.h"

class Dib24;

enum class PenStyle { Solid, Dot };

// Dotted pens repeat this many pixels on, then this many off, along each path.
inline constexpr int kDotPixelsOn = 3;
inline constexpr int kDotPixelsOff = 3;

struct CanvasPen {
    PenStyle style = PenStyle::Solid;
    int width = 0;
    ColorRef color = 0;
    friend bool operator==(const CanvasPen&, const CanvasPen&) = default;
};

// Copy replaces pixels; Xor combines each colour channel with the pen's, so
// drawing the same line again restores what was there. Only lines follow the
// raster mode: pixels, fills and text are always copied.
enum class RasterMode { Copy, Xor };

// Whether text first fills its cell with the background colour.
enum class BackgroundMode { Opaque, Transparent };

enum class HorizontalAlign { Left, Center, Right };
enum class VerticalAlign { Top, Center, Bottom };

// How TextOut places text around its point. With updateCurrentPosition the
// point is ignored: text starts at the current position, which then moves
// past the text (left alignment), back before it (right) or stays (centre).
struct TextAlignment {
    HorizontalAlign horizontal = HorizontalAlign::Left;
    bool updateCurrentPosition = false;
    friend bool operator==(const TextAlignment&, const TextAlignment&) = default;
};

// How DrawText places one line of text in a rectangle.
struct TextBoxFormat {
    HorizontalAlign horizontal = HorizontalAlign::Left;
    VerticalAlign vertical = VerticalAlign::Top;
    bool clipToBox = true;
};

class Canvas {
public:
    virtual ~Canvas() = default;

    // Each setter returns the value it replaces.
    CanvasPen SetPen(const CanvasPen& pen);
    const CanvasPen& GetPen() const { return pen_; }
    RasterMode SetRasterMode(RasterMode mode);
    RasterMode GetRasterMode() const { return rasterMode_; }
    ColorRef SetBackgroundColor(ColorRef color);
    ColorRef GetBackgroundColor() const { return backgroundColor_; }
    BackgroundMode SetBackgroundMode(BackgroundMode mode);
    BackgroundMode GetBackgroundMode() const { return backgroundMode_; }
    ColorRef SetTextColor(ColorRef color);
    ColorRef GetTextColor() const { return textColor_; }
    CanvasFont SetFont(const CanvasFont& font);
    const CanvasFont& GetFont() const { return font_; }
    TextAlignment SetTextAlign(TextAlignment alignment);
    TextAlignment GetTextAlign() const { return textAlign_; }

    // Nothing is drawn outside the clip rectangle (logical units).
    void SetClipRect(const CanvasRect& rect);
    void ClearClipRect();
    std::optional<CanvasRect> GetClipRect() const { return clip_; }

    // Maps the window extent onto the viewport extent with one factor on both
    // axes, the smaller of the two ratios, so the picture keeps its aspect;
    // both extents' origins sit at (0, 0). Coordinates given to the canvas are
    // logical from then on; device values round to the nearest pixel. A zero
    // or negative extent removes the scale.
    void SetIsotropicScale(CanvasSize windowExtent, CanvasSize viewportExtent);
    void ClearScale();
    CanvasPoint LogicalToDevice(CanvasPoint p) const;
    CanvasRect LogicalToDevice(const CanvasRect& r) const;
    int LogicalToDevice(int length) const;
    int DeviceToLogical(int length) const;

    void MoveTo(CanvasPoint p);
    CanvasPoint GetCurrentPosition() const { return position_; }
    // A line from the current position to p, which becomes the current position.
    void LineTo(CanvasPoint p);
    // Joined lines through the points; fewer than two draw nothing. The
    // current position does not change.
    void Polyline(std::span<const CanvasPoint> points);
    void SetPixel(CanvasPoint p, ColorRef color);
    void FillRect(const CanvasRect& rect, ColorRef color);

    void TextOut(CanvasPoint p, std::string_view text);
    // Width and height of the text in the current font, logical units.
    CanvasSize GetTextExtent(std::string_view text);
    void DrawText(std::string_view text, const CanvasRect& box, TextBoxFormat format);

    // Copies the source rectangle of the image (measured from its top-left
    // corner) onto the destination rectangle, each pixel taken from the source
    // pixel under its centre. False when nothing could be drawn because a
    // rectangle is empty, the source rectangle leaves the image or the device
    // refused.
    bool StretchDib(const Dib24& image, const CanvasRect& sourceRect, const CanvasRect& destinationRect);

    // False where the device cannot combine colours by XOR; lines drawn in
    // XOR mode are then left out.
    virtual bool SupportsXor() const { return true; }

protected:
    // One line of text in device units, its cell at box.
    struct DeviceText {
        CanvasRect box;
        std::string_view text;
        CanvasFont font;  // height in device pixels
        ColorRef color = 0;
        bool opaque = false;
        ColorRef background = 0;
        std::optional<CanvasRect> clip;  // device clip for this text, besides the canvas's
    };

    // Device units. A line covers its start pixel and every pixel up to, not
    // including, its end; `patternStart` counts the path's pixels before this
    // segment, so a dotted path keeps its rhythm across segments.
    virtual void DrawDeviceLine(CanvasPoint from, CanvasPoint to, long long patternStart) = 0;
    // A path of joined lines; by default one DrawDeviceLine per segment.
    virtual void DrawDevicePolyline(std::span<const CanvasPoint> points);
    virtual void DrawDevicePixel(CanvasPoint p, ColorRef color) = 0;
    virtual void FillDeviceRect(const CanvasRect& rect, ColorRef color) = 0;
    virtual CanvasSize MeasureDeviceText(const CanvasFont& font, std::string_view text) = 0;
    virtual void DrawDeviceText(const DeviceText& text) = 0;
    virtual bool StretchDeviceDib(const Dib24& image, const CanvasRect& sourceRect,
                                  const CanvasRect& destinationRect) = 0;

    // The clip in device units, if any.
    const std::optional<CanvasRect>& DeviceClip() const { return deviceClip_; }

    // Pixel i (from 0) of a line from `from` towards `to`: the path steps one
    // pixel at a time along the longer axis and rounds the other coordinate
    // to the nearest pixel (halves towards +infinity). Every backend draws
    // this path.
    static CanvasPoint LinePixel(CanvasPoint from, CanvasPoint to, long long i);
    // Pixels a line covers: the longer axis's distance.
    static long long LineLength(CanvasPoint from, CanvasPoint to);
    // The steps [first, last) of a line whose longer-axis coordinate lies in
    // `visible`: only these can land inside it, so far-off end points cost
    // nothing.
    static std::pair<long long, long long> VisibleSteps(CanvasPoint from, CanvasPoint to, const CanvasRect& visible);
    // Whether pixel `index` of a path (counted from its start) is drawn by the pen.
    static bool PenCovers(const CanvasPen& pen, long long index);

private:
    CanvasFont DeviceFont() const;
    CanvasRect PlaceText(CanvasPoint deviceRef, CanvasSize extent, HorizontalAlign horizontal) const;
    bool SkipsLines() const { return rasterMode_ == RasterMode::Xor && !SupportsXor(); }

    CanvasPen pen_;
    RasterMode rasterMode_ = RasterMode::Copy;
    ColorRef backgroundColor_ = MakeColorRef(255, 255, 255);
    BackgroundMode backgroundMode_ = BackgroundMode::Opaque;
    ColorRef textColor_ = 0;
    CanvasFont font_;
    TextAlignment textAlign_;
    std::optional<CanvasRect> clip_;
    std::optional<CanvasRect> deviceClip_;
    bool scaled_ = false;
    long long scaleNumerator_ = 1;
    long long scaleDenominator_ = 1;
    CanvasPoint position_;
    // Pixels of the current path drawn so far, for the dot rhythm.
    long long pathPixels_ = 0;
};
