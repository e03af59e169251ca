/*
 * Checks that a canvas painting through QPainter behaves like the raster canvas. The same small
 * graph is drawn on both and compared pixel by pixel around the axes, then XOR drawing, a device
 * without XOR, and scaled image copying are tested. Where a QImage is the target, the painter
 * lives in an inner scope or lambda, so that painting has ended before the pixels are read.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>

#include <vector>

#include "support/gui_application.h"
#include "platform/RasterCanvas.h"
#include "platform/qt/Dib24Image.h"
#include "platform/qt/QtGlyphSource.h"
#include "platform/qt/QtPainterCanvas.h"

namespace qt_painter_canvas_test_cpp {
namespace {

namespace {

constexpr ColorRef kWhite = MakeColorRef(255, 255, 255);
constexpr ColorRef kBlack = MakeColorRef(0, 0, 0);

// A meter graph in miniature: white background, axes on the plot area's left
// and bottom edges, tick marks, a curve and a label.
void DrawGraph(Canvas& canvas) {
    // The fill has to cover the full 200 by 150 area, because a new QImage starts with
    // uninitialised pixels.
    canvas.FillRect({0, 0, 200, 150}, kWhite);
    canvas.SetPen({PenStyle::Solid, 1, kBlack});
    canvas.MoveTo({40, 20});
    canvas.LineTo({40, 120});
    canvas.MoveTo({40, 120});
    canvas.LineTo({190, 120});
    // Ticks stand at x = 40, 70, 100, 130 and 160. Each is black from y = 120 to 125, since a line
    // leaves out its end pixel at 126.
    for (int x = 40; x < 190; x += 30) {
        canvas.MoveTo({x, 120});
        canvas.LineTo({x, 126});
    }
    canvas.SetPen({PenStyle::Solid, 1, MakeColorRef(128, 0, 128)});
    const std::vector<CanvasPoint> curve = {{41, 110}, {80, 60}, {120, 90}, {189, 30}};
    canvas.Polyline(curve);
    canvas.SetFont({"MS Sans Serif", 12});
    canvas.SetTextColor(MakeColorRef(0, 0, 192));
    canvas.SetBackgroundMode(BackgroundMode::Transparent);
    canvas.SetTextAlign({HorizontalAlign::Right, false});
    // Right alignment makes 31 the right edge of the label, so its pixels are expected at x = 30
    // or less.
    canvas.TextOut({31, 60}, "y1");
}

bool IsBlack(ColorRef c) { return c == kBlack; }

class QtPainterCanvasTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureGuiApplication(); }
};

TEST_F(QtPainterCanvasTest, AxesLandOnTheRasterCanvasPixels) {
    QImage qimage(200, 150, QImage::Format_RGB32);
    {
        QPainter painter(&qimage);
        QtPainterCanvas canvas(painter);
        DrawGraph(canvas);
    }
    const Dib24 painted = QImageToDib24(qimage);

    Dib24 raster(200, 150);
    QtGlyphSource glyphs;
    RasterCanvas rasterCanvas(raster, &glyphs);
    DrawGraph(rasterCanvas);

    // The axes' column and row, their neighbours and the tick marks: black in
    // exactly the same places, end pixels left out by both.
    for (int y = 15; y < 130; ++y)
        for (int x : {39, 40, 41, 70, 100})
            EXPECT_EQ(IsBlack(painted.PixelAt(x, y)), IsBlack(raster.PixelAt(x, y))) << x << "," << y;
    // Rows 125 and 126 are the last pixel of a tick and the first one past it, so a line drawn one
    // pixel too long shows up here.
    for (int x = 35; x < 195; ++x)
        for (int y : {119, 120, 121, 125, 126})
            EXPECT_EQ(IsBlack(painted.PixelAt(x, y)), IsBlack(raster.PixelAt(x, y))) << x << "," << y;
    EXPECT_TRUE(IsBlack(painted.PixelAt(40, 20)));
    EXPECT_FALSE(IsBlack(painted.PixelAt(40, 19)));
    EXPECT_FALSE(IsBlack(painted.PixelAt(190, 120)));
    EXPECT_TRUE(IsBlack(painted.PixelAt(189, 120)));
    // The curve's colour at its first point, the label to the left of x = 31.
    EXPECT_EQ(painted.PixelAt(41, 110), MakeColorRef(128, 0, 128));
    bool labelSeen = false;
    // The scan stops short of the axis at x = 40, so whatever is not white in this strip belongs
    // to the label.
    for (int y = 55; y < 80; ++y)
        for (int x = 0; x < 40; ++x) {
            const ColorRef c = painted.PixelAt(x, y);
            if (c == kWhite) continue;
            labelSeen = true;
            EXPECT_LT(x, 31) << x << "," << y;
        }
    EXPECT_TRUE(labelSeen);
}

TEST_F(QtPainterCanvasTest, XorWhereTheDeviceCanAndNothingWhereItCannot) {
    QImage qimage(20, 10, QImage::Format_RGB32);
    qimage.fill(QColor(10, 20, 30));
    const QImage original = qimage.copy();
    // The outline ends on its starting point. As the end pixel is left out, (10, 2) is inverted
    // once; drawing it twice would restore the background there.
    const std::vector<CanvasPoint> diamond = {{10, 2}, {12, 4}, {10, 6}, {8, 4}, {10, 2}};
    auto drawDiamond = [&] {
        QPainter painter(&qimage);
        QtPainterCanvas canvas(painter);
        ASSERT_TRUE(canvas.SupportsXor());
        canvas.SetPen({PenStyle::Solid, 0, kWhite});
        canvas.SetRasterMode(RasterMode::Xor);
        canvas.Polyline(diamond);
    };
    drawDiamond();
    // XOR with white inverts each channel: 10, 20, 30 becomes 245, 235, 225.
    EXPECT_EQ(qimage.pixelColor(10, 2), QColor(245, 235, 225));
    EXPECT_EQ(qimage.pixelColor(11, 3), QColor(245, 235, 225));
    EXPECT_EQ(qimage.pixelColor(0, 0), QColor(10, 20, 30));
    // A second XOR pass over the same pixels cancels the first, so the whole image must match the
    // copy again.
    drawDiamond();
    EXPECT_EQ(qimage, original);

    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    QPdfWriter writer(&pdf);
    // Declared after the writer and the buffer, the painter is destroyed before them and can still
    // finish the document.
    QPainter painter(&writer);
    QtPainterCanvas canvas(painter);
    EXPECT_FALSE(canvas.SupportsXor());
    canvas.SetRasterMode(RasterMode::Xor);
    canvas.MoveTo({0, 0});
    canvas.LineTo({100, 100});  // left out, without harm
    // The current position moves on even though nothing was drawn, so later lines start where the
    // caller expects.
    EXPECT_EQ(canvas.GetCurrentPosition(), (CanvasPoint{100, 100}));
}

TEST_F(QtPainterCanvasTest, StretchesAnImageOntoTheScaledPage) {
    Dib24 image(2, 2);
    image.SetPixelAt(0, 0, MakeColorRef(255, 0, 0));
    image.SetPixelAt(1, 0, MakeColorRef(0, 255, 0));
    image.SetPixelAt(0, 1, MakeColorRef(0, 0, 255));
    image.SetPixelAt(1, 1, MakeColorRef(255, 255, 0));
    QImage page(60, 40, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        QtPainterCanvas canvas(painter);
        // The candidate factors are 60 / 2 = 30 and 40 / 2 = 20; the smaller one applies to both
        // axes, so the image covers 40 by 40 pixels.
        canvas.SetIsotropicScale({2, 2}, {60, 40});  // factor 20
        EXPECT_TRUE(canvas.StretchDib(image, image.Bounds(), {0, 0, 2, 2}));
        // A source rectangle three pixels wide reaches past the two-pixel image and is refused.
        EXPECT_FALSE(canvas.StretchDib(image, {0, 0, 3, 2}, {0, 0, 2, 2}));
    }
    EXPECT_EQ(page.pixelColor(5, 5), QColor(255, 0, 0));
    EXPECT_EQ(page.pixelColor(35, 5), QColor(0, 255, 0));
    EXPECT_EQ(page.pixelColor(5, 35), QColor(0, 0, 255));
    EXPECT_EQ(page.pixelColor(35, 35), QColor(255, 255, 0));
    // x = 45 lies beyond the 40 pixels covered, so the page stays white there.
    EXPECT_EQ(page.pixelColor(45, 20), QColor(Qt::white));
}

}  // namespace

}  // namespace
}  // namespace qt_painter_canvas_test_cpp
