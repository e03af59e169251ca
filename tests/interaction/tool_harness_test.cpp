// The tool harness itself: where its camera presets show world points, and
// that a hit scripted over a world point is picked there with that point.

#include <gtest/gtest.h>

#include <functional>

#include "model/TCoord.h"
#include "support/tool_harness.h"

namespace tool_harness_test_cpp {
namespace {

using namespace tool_test;

class ToolHarnessTest : public ToolFixture {};

TEST_F(ToolHarnessTest, EveryPresetLooksAtTheOriginAndTheTopViewHasItsScale) {
    const std::function<void()> presets[] = {[this] { UseTopOrthographic(); }, [this] { UsePerspective(); },
                                             [this] { UseTilted(); }};
    for (const auto& preset : presets) {
        preset();
        ScreenPoint centre;
        ASSERT_TRUE(view->ProjectToWindow(Vector3(0, 0, 0), centre));
        EXPECT_EQ(centre.x, kWidth / 2);
        EXPECT_EQ(centre.y, kHeight / 2);
    }
    UseTopOrthographic();
    EXPECT_FALSE(view->IsPerspective());
    ScreenPoint p;
    ASSERT_TRUE(view->ProjectToWindow(Vector3(1, 1, 0), p));
    EXPECT_EQ(p.x, 275);
    EXPECT_EQ(p.y, 75);
    // Seen from straight above a point over the origin hides it; seen from
    // in front and above it shows higher up.
    for (bool tilted : {false, true}) {
        if (tilted)
            UseTilted();
        else
            UsePerspective();
        ASSERT_TRUE(view->ProjectToWindow(Vector3(0, 0, 1), p));
        EXPECT_EQ(p.x, kWidth / 2);
        if (tilted)
            EXPECT_LT(p.y, kHeight / 2 - 20);
        else
            EXPECT_EQ(p.y, kHeight / 2);
    }
}

TEST_F(ToolHarnessTest, AHitScriptedOverAWorldPointIsPickedThereWithThatPoint) {
    UseTilted();
    TCoord* coord = AddCoord(0.3, 0.2, 0.1);
    const Vector3 world(0.3, 0.2, 0.1);
    view->hits.push_back(HitAt(coord, world, 5, 6));
    ScreenPoint at;
    ASSERT_TRUE(view->ProjectToWindow(world, at));
    PickHitList hits;
    view->PickAtPoint(at.x, at.y, hits, 0, 0);
    ASSERT_EQ(hits.GetCount(), 1);
    EXPECT_EQ(hits[0].object, coord);
    EXPECT_EQ(hits[0].secondName, 5);
    EXPECT_EQ(hits[0].thirdName, 6);
    EXPECT_LT((view->CameraToWorld(hits[0].firstPoint) - world).Length(), 1e-12);
    view->PickAtPoint(at.x + 10, at.y, hits, 0, 0);
    EXPECT_TRUE(hits.IsEmpty());
}

}  // namespace
}  // namespace tool_harness_test_cpp
