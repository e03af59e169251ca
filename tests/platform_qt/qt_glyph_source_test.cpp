/*
 * Checks text measuring and drawing through the Qt glyph source. One test compares its extent with
 * what QFontMetrics reports for the same mapped font; the other installs the source globally,
 * draws through a RasterCanvas constructed without one, and looks at the pixels. The GUI
 * application is ensured before each test because Qt's font classes depend on it.
 */
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>

#include "support/gui_application.h"
#include "platform/RasterCanvas.h"
#include "platform/qt/QtGlyphSource.h"

namespace qt_glyph_source_test_cpp {
namespace {

namespace {

class QtGlyphSourceTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureGuiApplication(); }
    QtGlyphSource glyphs;
};

TEST_F(QtGlyphSourceTest, MapsTheSansFontAtItsPixelHeight) {
    const QFont font = MakeQtFont({"MS Sans Serif", 12});
    EXPECT_EQ(font.pixelSize(), 12);
    EXPECT_EQ(QFontInfo(font).family(), QFontInfo(MakeQtFont({"Arial", 12})).family());
    EXPECT_FALSE(QFontInfo(font).fixedPitch());
    const QFontMetrics metrics(font);
    EXPECT_EQ(glyphs.Measure({"MS Sans Serif", 12}, "vs. t (s)"),
              (CanvasSize{metrics.horizontalAdvance(QStringLiteral("vs. t (s)")), metrics.height()}));
}

TEST_F(QtGlyphSourceTest, RasterTextThroughTheInstalledSourceStaysInItsCell) {
    Dib24 image(80, 30);
    image.Fill(MakeColorRef(255, 255, 255));
    // The installed pointer refers to the fixture's member, so the previous source has to go back
    // before the fixture is destroyed.
    const GlyphSource* before = InstallGlyphSource(&glyphs);
    {
        RasterCanvas canvas(image);  // no source given: the installed one
        canvas.SetFont({"MS Sans Serif", 12});
        canvas.SetTextColor(MakeColorRef(0, 0, 0));
        canvas.SetBackgroundMode(BackgroundMode::Transparent);
        EXPECT_EQ(canvas.GetTextExtent("Vx"), glyphs.Measure({"MS Sans Serif", 12}, "Vx"));
        canvas.TextOut({10, 5}, "Vx");
    }
    InstallGlyphSource(before);

    const CanvasSize extent = glyphs.Measure({"MS Sans Serif", 12}, "Vx");
    const CanvasRect cell{10, 5, 10 + extent.cx, 5 + extent.cy};
    int dark = 0;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) {
            if (image.PixelAt(x, y) == MakeColorRef(255, 255, 255)) continue;
            EXPECT_TRUE(cell.Contains({x, y})) << x << "," << y;
            if (RedOf(image.PixelAt(x, y)) < 128) ++dark;
        }
    // An untouched white image would pass the cell check above, so enough pixels with red below
    // 128 must show that glyphs were really drawn.
    EXPECT_GT(dark, 8);
}

}  // namespace

}  // namespace
}  // namespace qt_glyph_source_test_cpp
