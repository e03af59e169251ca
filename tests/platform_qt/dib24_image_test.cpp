#include <gtest/gtest.h>

#include "platform/qt/Dib24Image.h"

namespace dib24_image_test_cpp {
namespace {

namespace {

TEST(Dib24Image, RoundTripThroughQImageKeepsEveryPixel) {
    Dib24 image(5, 3);  // odd width: rows carry padding
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) image.SetPixelAt(x, y, MakeColorRef(40 * x + y, 255 - 50 * y, 17 * x * y));

    const QImage qimage = Dib24ToQImage(image);
    ASSERT_EQ(qimage.size(), QSize(5, 3));
    // QImage keeps the top row first, as the DIB's accessors count rows.
    EXPECT_EQ(qimage.pixelColor(0, 0), QColor(0, 255, 0));
    EXPECT_EQ(qimage.pixelColor(4, 2), QColor(162, 155, 136));

    EXPECT_EQ(QImageToDib24(qimage), image);
    // Any format converts; alpha is dropped.
    EXPECT_EQ(QImageToDib24(qimage.convertToFormat(QImage::Format_ARGB32)), image);
    EXPECT_TRUE(QImageToDib24(QImage()).IsEmpty());
}

}  // namespace

}  // namespace
}  // namespace dib24_image_test_cpp
