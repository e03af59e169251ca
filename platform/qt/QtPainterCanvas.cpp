/*
 * Carries out a canvas's device-level drawing with a QPainter: lines, pixels, fills, text and
 * images. The constructor saves the painter's state and the destructor restores it, so the
 * settings made in between don't reach the caller. The drawing methods set the clip afresh through
 * ApplyClip before they paint. The composition mode is source-over except inside DrawDeviceLine,
 * which the others rely on.
 */
#include "platform/qt/QtPainterCanvas.h"

#include <QFontMetrics>
#include <QImage>
#include <QPaintEngine>
#include <QString>

#include "platform/Dib24.h"
#include "platform/qt/Dib24Image.h"
#include "platform/qt/QtGlyphSource.h"

namespace {

QColor ToQColor(ColorRef c) { return QColor(static_cast<int>(RedOf(c)), static_cast<int>(GreenOf(c)), static_cast<int>(BlueOf(c))); }

// Built from width and height, because QRect's own right() and bottom() name the last pixel
// inside, one less than left plus width.
QRect ToQRect(const CanvasRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

}  // namespace

QtPainterCanvas::QtPainterCanvas(QPainter& painter) : painter_(painter) {
    // Pairs with the restore in the destructor; saves and restores made on the painter in between
    // must balance.
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setRenderHint(QPainter::TextAntialiasing, true);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter_.setBrush(Qt::NoBrush);
}

QtPainterCanvas::~QtPainterCanvas() { painter_.restore(); }

bool QtPainterCanvas::SupportsXor() const {
    const QPaintEngine* engine = painter_.paintEngine();
    // Other engines (PDF among them) claim raster operations but draw XOR
    // lines as plain ones.
    return engine && engine->type() == QPaintEngine::Raster && engine->hasFeature(QPaintEngine::RasterOpModes);
}

void QtPainterCanvas::ApplyClip(const std::optional<CanvasRect>& extra) {
    std::optional<CanvasRect> clip = DeviceClip();
    // An extra rectangle can only narrow the canvas's clip; it stands alone when the canvas has
    // none.
    if (extra) clip = clip ? clip->Intersect(*extra) : *extra;
    // An empty intersection must hide everything, so it is set as an empty clip. Turning clipping
    // off instead would let the whole drawing through.
    if (clip)
        painter_.setClipRect(ToQRect(clip->IsEmpty() ? CanvasRect{} : *clip));
    else
        painter_.setClipping(false);
}

void QtPainterCanvas::DrawDeviceLine(CanvasPoint from, CanvasPoint to, long long patternStart) {
    const long long n = LineLength(from, to);
    if (n == 0) return;
    ApplyClip();
    const CanvasPen& pen = GetPen();
    QPen qpen(ToQColor(pen.color));
    // A cosmetic pen keeps its width of one device pixel whatever the transform.
    qpen.setCosmetic(true);
    qpen.setWidth(1);
    qpen.setCapStyle(Qt::SquareCap);
    painter_.setCompositionMode(GetRasterMode() == RasterMode::Xor ? QPainter::RasterOp_SourceXorDestination
                                                                  : QPainter::CompositionMode_SourceOver);
    if (pen.style == PenStyle::Dot) {
        // Each dot pixel on its own: the painter's dash patterns neither keep
        // the rhythm across segments nor land on the same pixels.
        painter_.setPen(Qt::NoPen);
        // The visible area is the viewport joined with the whole device, so that only steps that
        // could show are walked, however long the line. QRect's right and bottom are inclusive,
        // hence the + 1: a device 100 wide has right() 99 and passes 100.
        QRect device = painter_.viewport();
        if (const QPaintDevice* target = painter_.device()) device = device.united(QRect(0, 0, target->width(), target->height()));
        const auto [first, last] = VisibleSteps(from, to, {device.left(), device.top(), device.right() + 1, device.bottom() + 1});
        for (long long i = first; i < last; ++i) {
            // The step counts from the line's true start, not from the first visible one, so
            // cutting off the hidden part doesn't shift the dots. With patternStart 7 and first
            // 40, the pattern is asked about 47.
            if (!PenCovers(pen, patternStart + i)) continue;
            const CanvasPoint p = LinePixel(from, to, i);
            painter_.fillRect(QRect(p.x, p.y, 1, 1), qpen.color());
        }
    } else {
        // The painter draws both ends, so the line stops at the pixel before the end.
        const CanvasPoint last = LinePixel(from, to, n - 1);
        painter_.setPen(qpen);
        // A line of one step has its start as its last pixel and is drawn as a point.
        if (last == from)
            painter_.drawPoint(QPoint(from.x, from.y));
        else
            painter_.drawLine(QPoint(from.x, from.y), QPoint(last.x, last.y));
    }
    // The fill, text and image methods don't set a mode themselves and would otherwise draw in XOR
    // after an XOR line.
    painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void QtPainterCanvas::DrawDevicePixel(CanvasPoint p, ColorRef color) {
    ApplyClip();
    painter_.fillRect(QRect(p.x, p.y, 1, 1), ToQColor(color));
}

void QtPainterCanvas::FillDeviceRect(const CanvasRect& rect, ColorRef color) {
    ApplyClip();
    // Normalized first, since a rectangle with swapped edges would give QRect a negative size.
    painter_.fillRect(ToQRect(rect.Normalized()), ToQColor(color));
}

CanvasSize QtPainterCanvas::MeasureDeviceText(const CanvasFont& font, std::string_view text) {
    // The metrics are made for the painter's device, whose resolution decides the size; a
    // printer's differs from the screen's. DrawDeviceText does the same, so measured and drawn
    // text agree.
    const QFontMetrics metrics(MakeQtFont(font), painter_.device());
    return {metrics.horizontalAdvance(ToQString(text)), metrics.height()};
}

void QtPainterCanvas::DrawDeviceText(const DeviceText& text) {
    ApplyClip(text.clip);
    if (text.opaque) painter_.fillRect(ToQRect(text.box), ToQColor(text.background));
    const QFont font = MakeQtFont(text.font);
    const QFontMetrics metrics(font, painter_.device());
    painter_.setFont(font);
    painter_.setPen(ToQColor(text.color));
    // drawText takes the baseline, not the top: with the box's top at 10 and an ascent of 12 the
    // baseline is at 22.
    painter_.drawText(QPoint(text.box.left, text.box.top + metrics.ascent()), ToQString(text.text));
}

bool QtPainterCanvas::StretchDeviceDib(const Dib24& image, const CanvasRect& sourceRect,
                                       const CanvasRect& destinationRect) {
    if (!painter_.isActive()) return false;
    ApplyClip();
    painter_.drawImage(ToQRect(destinationRect), Dib24ToQImage(image), ToQRect(sourceRect));
    return true;
}
