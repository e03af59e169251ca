// The construction grid's minor and major steps for a spacing and a world
// size, and the sizes for which no grid can be drawn.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "render/drawables/GridSteps.h"

namespace grid_steps_test_cpp {
namespace {

namespace {

TEST(GridStepsTest, StepsGrowByTwoThenFiveUntilTheWorldHoldsFewEnough) {
    struct Case {
        double spacing, world, minor, major;
    };
    for (const Case& c : {
             Case{1.0, 11.0, 1.0, 1.0},       // 300 and 30 steps already span 11
             Case{1.0, 1000.0, 10.0, 100.0},  // m: 1, 2, 10; M: 10, 20, 100
             Case{1.0, 30.0, 1.0, 1.0},       // exactly 30 major steps
             Case{1.0, 31.0, 1.0, 2.0},
             Case{1.0, 301.0, 2.0, 20.0},     // M from 2: 4 (120 < 301), 20
             Case{0.5, 1e6, 5000.0, 50000.0},
             Case{2.0, 11.0, 2.0, 2.0},
         }) {
        GridSteps steps;
        ASSERT_TRUE(ChooseGridSteps(c.spacing, c.world, &steps)) << c.world;
        EXPECT_DOUBLE_EQ(steps.minor, c.minor) << c.spacing << " " << c.world;
        EXPECT_DOUBLE_EQ(steps.major, c.major) << c.spacing << " " << c.world;
        EXPECT_GE(steps.minor * 300.0, c.world);
        EXPECT_GE(steps.major * 30.0, c.world);
    }
}

TEST(GridStepsTest, ASpacingOrWorldSizeThatIsNotAPositiveNumberGivesNoGrid) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const auto& [spacing, world] : {std::pair{0.0, 11.0}, std::pair{-1.0, 11.0}, std::pair{nan, 11.0},
                                         std::pair{inf, 11.0}, std::pair{1.0, 0.0}, std::pair{1.0, -5.0},
                                         std::pair{1.0, nan}, std::pair{1.0, inf}}) {
        GridSteps steps{3.0, 4.0};
        EXPECT_FALSE(ChooseGridSteps(spacing, world, &steps)) << spacing << " " << world;
        EXPECT_EQ(steps.minor, 0.0);
        EXPECT_EQ(steps.major, 0.0);
    }
    // The smallest spacing still ends.
    GridSteps steps;
    ASSERT_TRUE(ChooseGridSteps(std::numeric_limits<double>::denorm_min(), 1e9, &steps));
    EXPECT_GE(steps.minor * 300.0, 1e9);
}

}  // namespace

}  // namespace
}  // namespace grid_steps_test_cpp
