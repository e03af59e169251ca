/*
 * Checks TBoundingBox from its empty state through growing by points and boxes, containment, and
 * moving by a CoordinateFrame. Most expected values are exact, because the inputs and their halves
 * are representable in binary; only the rotated box is compared with a tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/CoordinateFrame.h"
#include "core/NumberFormat.h"
#include "core/TBoundingBox.h"

namespace bounding_box_test_cpp {
namespace {

namespace {

TEST(TBoundingBox, ResetBoxIsEmptyAndNotFinite) {
    TBoundingBox box;
    EXPECT_TRUE(box.IsEmpty());
    EXPECT_FALSE(box.IsFinite());
    for (int i = 0; i < 3; ++i) {
        // The limits start inverted, so the first point replaces both of them on each axis without
        // a special case.
        EXPECT_EQ(box.Min()[i], std::numeric_limits<double>::infinity());
        EXPECT_EQ(box.Max()[i], -std::numeric_limits<double>::infinity());
    }
    const double p[3] = {1, -2, 3};
    box.AddPoint(p);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(box.Min()[i], p[i]);
        EXPECT_EQ(box.Max()[i], p[i]);
    }
    EXPECT_TRUE(box.IsEmpty());  // a single point has no extent
    EXPECT_TRUE(box.IsFinite());

    const double q[3] = {1, 5, 3};  // extent on y only: a flat box is not empty
    box.AddPoint(q);
    EXPECT_FALSE(box.IsEmpty());
}

// Neither corner is the smaller on all axes, so each axis has to be sorted by itself. On x, 4 and
// 1 give minimum 1, maximum 4, center 2.5 and size 3.
TEST(TBoundingBox, CornersAreOrderedPerAxis) {
    const double a[3] = {4, 0, -1};
    const double b[3] = {1, 2, -3};
    const TBoundingBox box(a, b);
    const double min[3] = {1, 0, -3}, max[3] = {4, 2, -1};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(box.Min()[i], min[i]);
        EXPECT_EQ(box.Max()[i], max[i]);
    }
    double center[3], size[3];
    box.GetCenter(center);
    box.GetSize(size);
    EXPECT_EQ(center[0], 2.5);
    EXPECT_EQ(center[1], 1.0);
    EXPECT_EQ(center[2], -2.0);
    EXPECT_EQ(size[0], 3.0);
    EXPECT_EQ(size[1], 2.0);
    EXPECT_EQ(size[2], 2.0);
    EXPECT_EQ(box.MaxExtent(), 3.0);
    EXPECT_EQ(box.MinExtent(), 2.0);
}

// Each coordinate is judged alone: y takes the value 1, while x keeps its reset limits.
TEST(TBoundingBox, NaNCoordinatesAreIgnored) {
    TBoundingBox box;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double p[3] = {nan, 1, nan};
    box.AddPoint(p);
    EXPECT_EQ(box.Min()[0], std::numeric_limits<double>::infinity());
    EXPECT_EQ(box.Min()[1], 1.0);
    EXPECT_EQ(box.Max()[1], 1.0);
}

TEST(TBoundingBox, ContainsIncludesTheFaces) {
    const double a[3] = {0, 0, 0}, b[3] = {1, 2, 3};
    const TBoundingBox box(a, b);
    const double inside[][3] = {{0.5, 1, 1.5}, {0, 1, 1}, {1, 2, 3}, {0, 0, 0}};
    // The first point misses a face by only 1e-12, which shows that the test has no tolerance.
    const double outside[][3] = {{-1e-12, 1, 1}, {0.5, 2.0000001, 1}, {0.5, 1, 3.5}};
    for (const auto& p : inside) EXPECT_TRUE(box.Contains(p)) << p[0] << " " << p[1] << " " << p[2];
    for (const auto& p : outside) EXPECT_FALSE(box.Contains(p)) << p[0] << " " << p[1] << " " << p[2];
}

TEST(TBoundingBox, AddBoxAndSetZero) {
    const double a[3] = {0, 0, 0}, b[3] = {1, 1, 1}, c[3] = {-1, 0.5, 2}, d[3] = {0.5, 0.5, 3};
    TBoundingBox box(a, b);
    // The union reaches from -1 to 1 on x and from 0 to 3 on z; y is unchanged because c and d lie
    // within it.
    box.AddBox(TBoundingBox(c, d));
    const double min[3] = {-1, 0, 0}, max[3] = {1, 1, 3};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(box.Min()[i], min[i]);
        EXPECT_EQ(box.Max()[i], max[i]);
    }
    box.AddBox(TBoundingBox());  // an empty box adds nothing
    EXPECT_EQ(box.Min()[0], -1.0);
    EXPECT_EQ(box.Max()[2], 3.0);
    // Unlike a reset box, a zeroed one has finite limits, though both count as empty.
    box.SetZero();
    EXPECT_TRUE(box.IsFinite());
    EXPECT_TRUE(box.IsEmpty());
    EXPECT_EQ(box.MaxExtent(), 0.0);
}

// The unit box turns 45 degrees about z and then moves by 10 on x. Its diagonal makes the new
// extent sqrt(2) on x and y, and z keeps its height of 1.
TEST(TBoundingBox, TransformGivesTheBoxAroundTheMovedBox) {
    const double a[3] = {0, 0, 0}, b[3] = {1, 1, 1};
    TBoundingBox box(a, b);
    const double origin[3] = {10, 0, 0};
    box.Transform(CoordinateFrame(Orientation(0, 0, kPi / 4), origin));
    double size[3];
    box.GetSize(size);
    EXPECT_NEAR(size[0], std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(size[1], std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(size[2], 1.0, 1e-12);
    // The corner (1, 1) turns onto the y axis and (1, 0) to x = cos 45 deg.
    EXPECT_NEAR(box.Min()[0], 10 - std::sqrt(0.5), 1e-12);
    // Corners (0, 1) and (1, 0) land at x = -0.707 and 0.707 before the shift, giving about 9.293
    // and 10.707.
    EXPECT_NEAR(box.Max()[0], 10 + std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(box.Min()[1], 0.0, 1e-12);
    EXPECT_NEAR(box.Max()[1], std::sqrt(2.0), 1e-12);
}

}  // namespace

}  // namespace
}  // namespace bounding_box_test_cpp
