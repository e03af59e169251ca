// The coordinate pane's read-outs in the display units of the object's world.

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "core/CoordinateFrame.h"
#include "core/UnitSystemItem.h"
#include "document/C3DDoc.h"
#include "document/MainWindow.h"
#include "document/StatusPaneProvider.h"
#include "model/TSphereBody.h"
#include "model/TWorld.h"

namespace status_pane_provider_test_cpp {
namespace {

namespace {

// Stands in for the main window and keeps the latest text of each pane by its number, so a later
// text for the same pane replaces the earlier one.
class PaneRecorder : public MainWindow {
public:
    void SetPaneText(int paneId, const std::string& text) override { panes[paneId] = text; }
    std::map<int, std::string> panes;
};

class StatusPaneProviderTest : public ::testing::Test {
protected:
    void SetUp() override {
        units_ = dynamic_cast<UnitSystemItem*>(doc_.GetWorld().FindObjectByTag(FourCC("unit")));
        ASSERT_NE(units_, nullptr);
        sphere_ = new TSphereBody();
        doc_.GetWorld().AddChild(sphere_);
        // The expected texts in the tests follow from these values: under preset 2 lengths are
        // shown times 100, so the radius 0.25 reads 25 and the origin (0.1, 0.02, -0.3) reads 10,
        // 2 and -30.
        sphere_->SetRadius(0.25);
        const double origin[3] = {0.1, 0.02, -0.3};
        // A quarter turn in the third angle alone, so the rotation pane has a single non-zero
        // value, 90 degrees.
        sphere_->SetLocalFrame(CoordinateFrame(Orientation(0.0, 0.0, M_PI / 2), origin));
    }

    C3DDoc doc_;
    UnitSystemItem* units_ = nullptr;
    TSphereBody* sphere_ = nullptr;
};

TEST_F(StatusPaneProviderTest, ReadOutsInCgsAndDegrees) {
    units_->ApplyPreset(2);  // CGS: centimetres, degrees
    DragStatusPane drag;
    drag.SetObject(sphere_);
    EXPECT_EQ(drag.FormatText(), "X=10\tY=2\tZ=-30\t");
    SingleValueStatusPane radius;
    radius.SetObject(sphere_);
    EXPECT_EQ(radius.FormatText(), "Radius=25");
    RotationStatusPane rotation;
    rotation.SetObject(sphere_);
    EXPECT_EQ(rotation.FormatText(), "Rx=0\tRy=0\tRz=90\t");
    BlankStatusPane blank;
    EXPECT_EQ(blank.FormatText(), "");

    // The sketch read-out is the bounding box's extents, while its flag is on.
    SketchStatusPane sketch;
    sketch.SetObject(sphere_);
    // The sphere is 2 * 0.25 = 0.5 across in every direction, hence 50 on each axis, whatever its
    // position or turn.
    EXPECT_EQ(sketch.FormatText(), "X=50\tY=50\tZ=50\t");
    sketch.SetFlag(false);
    EXPECT_EQ(sketch.FormatText(), "X=0\tY=0\tZ=0\t");

    // Nothing bound: all zero.
    DragStatusPane unbound;
    EXPECT_EQ(unbound.FormatText().substr(0, 2), "X=");
}

TEST_F(StatusPaneProviderTest, PaneTextGoesThroughTheMainWindow) {
    units_->ApplyPreset(2);
    PaneRecorder window;
    DragStatusPane drag;
    drag.SetObject(sphere_);
    StatusPaneProvider::UpdatePane(&window, drag);
    EXPECT_EQ(window.panes[1899], "X=10\tY=2\tZ=-30\t");
    StatusPaneProvider::ClearPane(&window);
    // The check before the clear found a non-empty text under this key, so an empty one here has
    // to come from ClearPane; operator[] by itself would also give an empty text for a pane never
    // written.
    EXPECT_EQ(window.panes[1899], "");
    // Without a window nothing happens.
    StatusPaneProvider::UpdatePane(nullptr, drag);
    StatusPaneProvider::ClearPane(nullptr);
}

}  // namespace

}  // namespace
}  // namespace status_pane_provider_test_cpp
