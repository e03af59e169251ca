/*
 * Measures text and rasterises it into an 8-bit coverage mask with Qt's font engine. Both
 * operations build their QFont through MakeQtFont and take the size from QFontMetrics, so a mask
 * has the width and height that Measure reports for the same font and text. No font or mask is
 * kept between calls.
 */
#include "platform/qt/QtGlyphSource.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <array>

namespace {

// Families of the original platform that have no namesake here.
bool IsGenericSans(const std::string& family) {
    static const std::array<const char*, 6> names = {"",      "MS Sans Serif", "Microsoft Sans Serif",
                                                     "Arial", "MS Shell Dlg",  "MS Shell Dlg 2"};
    return std::any_of(names.begin(), names.end(),
                       [&](const char* name) { return QString::fromStdString(family).compare(QLatin1String(name), Qt::CaseInsensitive) == 0; });
}

}  // namespace

QFont MakeQtFont(const CanvasFont& font) {
    QFont qfont;
    qfont.setStyleHint(QFont::SansSerif);
    qfont.setFamilies({IsGenericSans(font.family) ? QStringLiteral("Sans Serif") : QString::fromStdString(font.family),
                       QStringLiteral("Sans Serif")});
    // Pixels rather than points, so the size does not vary with the screen's DPI.
    qfont.setPixelSize(EffectiveFontHeight(font));
    return qfont;
}

CanvasSize QtGlyphSource::Measure(const CanvasFont& font, std::string_view text) const {
    const QFontMetrics metrics(MakeQtFont(font));
    return {metrics.horizontalAdvance(ToQString(text)), metrics.height()};
}

GlyphMask QtGlyphSource::Render(const CanvasFont& font, std::string_view text) const {
    const QFont qfont = MakeQtFont(font);
    const QFontMetrics metrics(qfont);
    const QString string = ToQString(text);
    GlyphMask mask;
    mask.width = metrics.horizontalAdvance(string);
    mask.height = metrics.height();
    // One byte per pixel, row after row; clamping keeps a negative advance from wrapping to a huge
    // size_t.
    mask.coverage.assign(static_cast<std::size_t>(std::max(0, mask.width)) * static_cast<std::size_t>(std::max(0, mask.height)), 0);
    if (mask.width <= 0 || mask.height <= 0) return mask;

    QImage image(mask.width, mask.height, QImage::Format_Grayscale8);
    image.fill(0);
    {
        QPainter painter(&image);
        painter.setFont(qfont);
        painter.setPen(Qt::white);
        // drawText places the baseline, so the ascent puts the top of the line at row 0.
        painter.drawText(QPoint(0, metrics.ascent()), string);
    }
    for (int y = 0; y < mask.height; ++y) {
        // QImage pads its rows to four bytes, the mask does not: at width 5, row 2 starts at byte
        // 16 in the image and 10 in the mask.
        const uchar* line = image.constScanLine(y);
        std::copy(line, line + mask.width, mask.coverage.begin() + static_cast<std::ptrdiff_t>(y) * mask.width);
    }
    return mask;
}
