/*
 * Copies pixels between Dib24, which keeps blue first, and QImage's RGB888, which keeps red first,
 * by swapping the outer two bytes of each pixel.
 */
#include "platform/qt/Dib24Image.h"

QImage Dib24ToQImage(const Dib24& image) {
    if (image.IsEmpty()) return QImage();
    QImage out(image.Width(), image.Height(), QImage::Format_RGB888);
    for (int y = 0; y < image.Height(); ++y) {
        const std::uint8_t* in = image.ScanLine(y);
        // Asked for per row, because QImage pads its lines to a multiple of four bytes.
        uchar* line = out.scanLine(y);
        for (int x = 0; x < image.Width(); ++x) {
            line[3 * x + 0] = in[3 * x + 2];
            line[3 * x + 1] = in[3 * x + 1];
            line[3 * x + 2] = in[3 * x + 0];
        }
    }
    return out;
}

Dib24 QImageToDib24(const QImage& image) {
    if (image.isNull()) return Dib24();
    // Brings any source format to three bytes a pixel, which the 3 * x offsets below depend on.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    Dib24 out(rgb.width(), rgb.height());
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* line = rgb.constScanLine(y);
        std::uint8_t* row = out.ScanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            row[3 * x + 0] = line[3 * x + 2];
            row[3 * x + 1] = line[3 * x + 1];
            row[3 * x + 2] = line[3 * x + 0];
        }
    }
    return out;
}
