// A shown view's picture read back into a 24-bit image: the header, the row
// and byte order, the background around a larger request, the size answer
// for a smaller one, and the fixed-size form that keeps its size when the
// window grows; the picture printed on a page.

#include <gtest/gtest.h>

#include <QImage>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <memory>
#include <vector>

#include "core/CoordinateFrame.h"
#include "core/StringTable.h"
#include "model/TMassBody.h"
#include "platform/Dib24.h"
#include "platform/RecordingCanvas.h"
#include "render/qt/GLViewWidget.h"
#include "support/scene_view.h"

namespace view_capture_test_cpp {
namespace {

namespace {

constexpr int kW = SceneView::kWidth;
constexpr int kH = SceneView::kHeight;
constexpr double kDepthAngle = 0.6981317007977318;
// The background: every channel different, so a swapped pair shows.
const ColorRGB kBackground(0.2, 0.4, 0.8);
constexpr uint8_t kBgRed = 51, kBgGreen = 102, kBgBlue = 204;

bool IsBackground(ColorRef c) {
    return (c & 0xFF) == kBgRed && ((c >> 8) & 0xFF) == kBgGreen && ((c >> 16) & 0xFF) == kBgBlue;
}
bool IsRedDominant(ColorRef c) {
    const int r = static_cast<int>(c & 0xFF), g = static_cast<int>((c >> 8) & 0xFF),
              b = static_cast<int>((c >> 16) & 0xFF);
    return r > 200 && g < 60 && b < 60;
}

CoordinateFrame FrameAt(double x, double y, double z) {
    const double origin[3] = {x, y, z};
    return CoordinateFrame(origin);
}

class ViewCaptureTest : public ::testing::Test {
protected:
    ViewCaptureTest() {
        // The box moved up, so the picture is not the same upside down.
        scene.Box()->SetWorldFrame(FrameAt(0.0, 0.8, 0.0));
        scene.View().SetBackgroundColor(kBackground);
        centre = ProjectPerspective(FrameAt(0, 0, 5), kDepthAngle, Vector3(0.0, 0.8, 0.0));
    }

    long RedCount(const Dib24& image) const {
        long count = 0;
        for (int y = 0; y < image.Height(); ++y)
            for (int x = 0; x < image.Width(); ++x) count += IsRedDominant(image.PixelAt(x, y)) ? 1 : 0;
        return count;
    }

    SceneView scene;
    ClientPoint centre{};
};

TEST_F(ViewCaptureTest, AtTheClientSizeTheImageHoldsTheViewBottomRowFirstBlueFirst) {
    int w = kW, h = kH;
    int64_t total = 0;
    std::unique_ptr<Dib24> image = scene.View().RenderToDib(w, h, &total);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(w, kW);
    EXPECT_EQ(h, kH);
    // 900 bytes a row, 200 rows, 44 more.
    EXPECT_EQ(total, 180044);
    std::array<uint8_t, DibHeader::kSize> header{};
    WriteDibHeader(image->Header(), header.data());
    const std::array<uint8_t, DibHeader::kSize> expected = {
        40, 0, 0, 0,  0x2C, 1, 0, 0,  200, 0, 0, 0,  1, 0,  24, 0,  0, 0, 0, 0,
        0x4C, 0xBF, 0x02, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0};
    EXPECT_EQ(header, expected);
    EXPECT_EQ(WriteDib24Block(*image).size(), 180044u);

    // The first bytes are the view's bottom-left pixel, blue first.
    const uint8_t* bits = image->Bits();
    EXPECT_EQ(bits[0], kBgBlue);
    EXPECT_EQ(bits[1], kBgGreen);
    EXPECT_EQ(bits[2], kBgRed);
    // The raised box: red at its projected centre, seen from the top; the
    // same row counted from the bottom lies below the box.
    const int cx = static_cast<int>(centre.x), cy = static_cast<int>(centre.y);
    ASSERT_LT(cy, kH / 2 - 10);
    EXPECT_TRUE(IsRedDominant(image->PixelAt(cx, cy)));
    EXPECT_TRUE(IsBackground(image->PixelAt(cx, kH - 1 - cy)));
    // And it agrees with what the window shows.
    const QImage shown = scene.Grab();
    for (auto [x, y] : {std::pair{cx, cy}, std::pair{5, 5}, std::pair{cx, kH - 5}}) {
        const QRgb s = shown.pixel(x, y);
        const ColorRef c = image->PixelAt(x, y);
        EXPECT_EQ(static_cast<int>(c & 0xFF), qRed(s)) << x << "," << y;
        EXPECT_EQ(static_cast<int>((c >> 16) & 0xFF), qBlue(s)) << x << "," << y;
    }
}

TEST_F(ViewCaptureTest, ALargerRequestFillsTheExtraRowsAndColumnsWithTheBackground) {
    int w = kW + 10, h = kH + 10;
    std::unique_ptr<Dib24> image = scene.View().RenderToDib(w, h);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->Width(), kW + 10);
    ASSERT_EQ(image->Height(), kH + 10);
    // The view sits at the bottom-left: its top row is the image's row 10.
    const int cx = static_cast<int>(centre.x), cy = static_cast<int>(centre.y);
    EXPECT_TRUE(IsRedDominant(image->PixelAt(cx, cy + 10)));
    for (int x = 0; x < kW + 10; x += 7)
        for (int y = 0; y < 10; ++y) EXPECT_TRUE(IsBackground(image->PixelAt(x, y))) << x << "," << y;
    for (int y = 0; y < kH + 10; y += 7)
        for (int x = kW; x < kW + 10; ++x) EXPECT_TRUE(IsBackground(image->PixelAt(x, y))) << x << "," << y;
}

TEST_F(ViewCaptureTest, ASmallerRequestGetsTheClientSizeAndNoImage) {
    for (auto [rw, rh] : {std::pair{0, 0}, std::pair{kW - 1, kH}, std::pair{kW, kH - 1}, std::pair{kW + 50, 10}}) {
        int w = rw, h = rh;
        EXPECT_EQ(scene.View().RenderToDib(w, h), nullptr) << rw << " x " << rh;
        EXPECT_EQ(w, kW);
        EXPECT_EQ(h, kH);
    }
}

TEST_F(ViewCaptureTest, TheFixedSizeFormKeepsTheFirstFramesPictureAfterTheWindowGrew) {
    std::unique_ptr<Dib24> first = scene.View().RenderToDibAtSize(kW, kH);
    ASSERT_NE(first, nullptr);
    const int cx = static_cast<int>(centre.x), cy = static_cast<int>(centre.y);
    EXPECT_TRUE(IsRedDominant(first->PixelAt(cx, cy)));
    const long red = RedCount(*first);
    EXPECT_GT(red, 100);

    scene.Widget().resize(kW + 120, kH + 80);
    QTest::qWait(50);
    scene.Grab();
    int w = kW, h = kH;
    EXPECT_EQ(scene.View().RenderToDib(w, h), nullptr);  // the plain form cannot
    ASSERT_EQ(w, kW + 120);

    std::unique_ptr<Dib24> later = scene.View().RenderToDibAtSize(kW, kH);
    ASSERT_NE(later, nullptr);
    ASSERT_EQ(later->Width(), kW);
    ASSERT_EQ(later->Height(), kH);
    EXPECT_TRUE(IsRedDominant(later->PixelAt(cx, cy)));
    EXPECT_TRUE(IsBackground(later->PixelAt(2, 2)));
    EXPECT_TRUE(IsBackground(later->PixelAt(kW - 3, kH - 3)));
    EXPECT_EQ(RedCount(*later), red);
    // The window itself still shows its own, larger picture.
    const QImage shown = scene.Grab();
    EXPECT_EQ(shown.width(), kW + 120);
}

TEST(ViewCaptureTexts, ReadErrorsAreReportedWithTheseTexts) {
    EXPECT_EQ(LoadStringResource(24105).value_or(""), "After: glReadPixels: ");
    EXPECT_EQ(LoadStringResource(24106).value_or(""), "\nError: ");
}

// Printed to a PDF page and rendered back: the picture is scaled alike in
// both directions onto the printable area from its top-left corner, so the
// box centre lands at a computed place; the page outside the picture stays
// white.
TEST_F(ViewCaptureTest, PrintingPutsThePictureOnThePageScaledFromThePrintableAreasCorner) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString pdf = folder.filePath("view.pdf");
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    ASSERT_TRUE(scene.Widget().PrintPage(printer));
    const QRectF printable = printer.pageLayout().paintRect(QPageLayout::Inch);
    const double perDevicePixel = 1.0 / printer.resolution();  // inches
    const double scale = std::min(double(printer.width()) / kW, double(printer.height()) / kH);
    ASSERT_GT(scale, 1.0);

    constexpr int kDpi = 100;
    const std::string prefix = folder.filePath("page").toStdString();
    ASSERT_EQ(std::system(("pdftoppm -r " + std::to_string(kDpi) + " -singlefile -png '" + pdf.toStdString() +
                           "' '" + prefix + "'").c_str()),
              0);
    const QImage page(QString::fromStdString(prefix + ".png"));
    ASSERT_FALSE(page.isNull());
    // A client point of the view on the rendered page.
    auto onPage = [&](double x, double y) {
        return QPoint(int(std::lround((printable.left() + x * scale * perDevicePixel) * kDpi)),
                      int(std::lround((printable.top() + y * scale * perDevicePixel) * kDpi)));
    };
    auto isRed = [](QRgb c) { return qRed(c) > 180 && qGreen(c) < 80 && qBlue(c) < 80; };
    auto isViewBackground = [](QRgb c) {
        return std::abs(qRed(c) - kBgRed) < 12 && std::abs(qGreen(c) - kBgGreen) < 12 &&
               std::abs(qBlue(c) - kBgBlue) < 12;
    };
    auto isWhite = [](QRgb c) { return qRed(c) > 245 && qGreen(c) > 245 && qBlue(c) > 245; };

    const QPoint box = onPage(centre.x, centre.y);
    EXPECT_TRUE(isRed(page.pixel(box))) << box.x() << "," << box.y() << " " << std::hex << page.pixel(box);
    // The view's corners inside the picture show its background.
    for (const QPoint p : {onPage(3, 3), onPage(kW - 3, kH - 3)})
        EXPECT_TRUE(isViewBackground(page.pixel(p))) << p.x() << "," << p.y() << " " << std::hex << page.pixel(p);
    // The picture is wider than the page is in proportion, so it fills the
    // width and leaves white below it; beyond the printable area is white.
    ASSERT_LT(kH * scale, printer.height() - 20);
    const QPoint below = onPage(kW / 2.0, kH + 20 / scale);
    EXPECT_TRUE(isWhite(page.pixel(below))) << below.x() << "," << below.y();
    EXPECT_TRUE(isWhite(page.pixel(page.width() / 2, page.height() - 3)));
    EXPECT_TRUE(scene.messages.messages.empty());
}

// A picture that cannot be put on the page says so under "Printing".
TEST(ViewPrintTexts, AFailedPaintIsReportedUnderPrinting) {
    RecordingMessageSink messages;
    ScopedUserMessageSink scope(messages);
    RecordingCanvas canvas;
    const Dib24 image(4, 4);
    EXPECT_TRUE(C3DOpenGLView::PaintDib(canvas, {0, 0, 8, 8}, image, {0, 0, 4, 4}));
    EXPECT_TRUE(messages.messages.empty());
    // The source rectangle leaves the image.
    EXPECT_FALSE(C3DOpenGLView::PaintDib(canvas, {0, 0, 8, 8}, image, {0, 0, 5, 4}));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].title, "Printing");
    EXPECT_EQ(messages.messages[0].icon, MessageIcon::Information);
    EXPECT_FALSE(messages.messages[0].text.empty());
}

}  // namespace

}  // namespace
}  // namespace view_capture_test_cpp
