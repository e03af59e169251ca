/*
 * Draws the dash for a mixed check mark and hands it to the command binder. MakeMixedStateBitmap
 * builds a one-bit picture, MixedStateIcon turns it into a transparent icon once, and
 * InstallMixedStateMark passes that icon on.
 */
#include "app/SetCmdUICheck.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QStyle>

#include <algorithm>

#include "platform/qt/QtCommandBinder.h"

void SetCmdUICheck(ui::CmdUI& state, int check) { state.SetCheck(check); }

MonoBitmap MakeMixedStateBitmap(int width, int height) {
    MonoBitmap bitmap;
    bitmap.width = std::clamp(width, 1, 32);
    bitmap.height = std::clamp(height, 1, 32);
    // Rows are padded to whole 16-bit words: width 13 takes 2 bytes, width 17 takes 4.
    bitmap.stride = ((bitmap.width + 15) / 16) * 2;
    bitmap.bits.assign(size_t(bitmap.stride * bitmap.height), 0xFF);
    // The dash is four pixels of the middle row of five, centred in the
    // first 16-pixel word of each row.
    const int w = bitmap.width;
    // For width 13 this is 16 + 4 - 13 = 7, which puts the four dash bits in columns 5 to 8.
    const int shift = std::min(12, ((w + 15) / 16) * 16 + (w - 4) / 2 - w);
    static const uint16_t pattern[5] = {0x00, 0x00, 0x0F, 0x00, 0x00};
    const int top = (bitmap.height - 6) / 2;
    for (int i = 0; i < 5; ++i) {
        const int row = top + i;
        // Low bitmaps cut the pattern: height 1 gives top -2, so just the dash row lands inside,
        // on row 0.
        if (row < 0 || row >= bitmap.height) continue;
        // The pattern is inverted because a set bit is white; the high byte is stored first since
        // it holds the leftmost pixels.
        const uint16_t word = static_cast<uint16_t>(~(pattern[i] << std::max(shift, 0)));
        bitmap.bits[size_t(row * bitmap.stride)] = static_cast<uint8_t>(word >> 8);
        bitmap.bits[size_t(row * bitmap.stride + 1)] = static_cast<uint8_t>(word & 0xFF);
    }
    return bitmap;
}

const QIcon& MixedStateIcon() {
    static const QIcon icon = [] {
        int size = 13;
        if (qApp) size = qApp->style()->pixelMetric(QStyle::PM_IndicatorWidth);
        const MonoBitmap bitmap = MakeMixedStateBitmap(size, size);
        // Black where the dash is, clear elsewhere, so the menu's own
        // background shows through.
        QImage image(bitmap.width, bitmap.height, QImage::Format_ARGB32);
        for (int y = 0; y < bitmap.height; ++y)
            for (int x = 0; x < bitmap.width; ++x)
                image.setPixel(x, y, bitmap.IsBlack(x, y) ? qRgba(0, 0, 0, 255) : qRgba(0, 0, 0, 0));
        return QIcon(QPixmap::fromImage(image));
    }();
    return icon;
}

void InstallMixedStateMark() { ui::QtCommandBinder::SetMixedCheckIcon(MixedStateIcon()); }
