// Selecting with a rubber band in a real document window: a drag over two
// boxes selects both, and its dotted rectangle shows while the button is
// down and is gone once it comes up.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "app/CChildFrame.h"
#include "core/CoordinateFrame.h"
#include "document/C3DDoc.h"
#include "model/TBoxBody.h"
#include "model/TWorld.h"
#include "platform/CommandTarget.h"
#include "render/camera/TCameraBase.h"
#include "render/qt/GLViewWidget.h"
#include "render/views/C3DOpenGLView.h"
#include "resources/CommandIds.h"
#include "support/app_test_support.h"

namespace selection_band_view_test_cpp {
namespace {

// Adds up the differences of the three colour channels and ignores alpha. Going from 100,100,100
// to 108,108,108 gives 24 and counts as equal; one step more in any channel counts as different.
// Slight shifts in shade are thus not taken for a drawn line.
bool Differs(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 24;
}

// How many pixels of the horizontal run at y from x0 to x1 differ between
// the images, leaving out the columns near any of `skip`.
int ChangedOnRow(const QImage& a, const QImage& b, int y, int x0, int x1, const std::vector<int>& skip) {
    int changed = 0;
    // Both ends are included, and the whole run must lie inside both images.
    for (int x = x0; x <= x1; ++x) {
        // Leaves out 25 columns for each entry: with 100 in the list, 88 to 112 are not compared.
        if (std::any_of(skip.begin(), skip.end(), [x](int s) { return std::abs(x - s) <= 12; })) continue;
        if (Differs(a.pixel(x, y), b.pixel(x, y))) ++changed;
    }
    return changed;
}

// The same count down a column, with nothing left out.
int ChangedOnColumn(const QImage& a, const QImage& b, int x, int y0, int y1) {
    int changed = 0;
    for (int y = y0; y <= y1; ++y)
        if (Differs(a.pixel(x, y), b.pixel(x, y))) ++changed;
    return changed;
}

// Opens the example in a real document window that is active, exposed and of a fixed size, since
// the test sends mouse events to it and reads its pixels back.
class SelectionBandViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        document_ = env_.OpenExample("pendulum.pd3");
        ASSERT_NE(document_, nullptr);
        ASSERT_EQ(env_.shell.Frames().size(), 1u);
        frame_ = env_.shell.Frames()[0];
        ASSERT_TRUE(env_.shell.Activate());
        frame_->resize(800, 600);
        QCoreApplication::processEvents();
        widget_ = frame_->Get3DWidget();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(widget_));
        // The tool mode is static, so it is shared by the views and outlasts a test. It is set to
        // selecting here and again in TearDown.
        C3DOpenGLView::SetToolMode(cmd::kSelect, true);
    }
    void TearDown() override { C3DOpenGLView::SetToolMode(cmd::kSelect, true); }

    // Adds a cube with sides of 0.3 centred on the x axis. Its corners lie 0.15 from the centre, a
    // figure the projection in the test repeats, so the two must change together.
    TBoxBody* AddBox(double x) {
        TWorld& world = document_->GetWorld();
        auto* box = new TBoxBody();
        box->SetId(world.NewObjectId());
        const double size[3] = {0.3, 0.3, 0.3};
        box->SetSize(size);
        const double at[3] = {x, 0.0, 0.0};
        box->SetLocalFrame(CoordinateFrame(at));
        world.AddChild(box);
        return box;
    }

    AppEnvironment env_;
    C3DDoc* document_ = nullptr;
    CChildFrame* frame_ = nullptr;
    GLViewWidget* widget_ = nullptr;
};

TEST_F(SelectionBandViewTest, ADragOverTwoBoxesSelectsBothAndItsRectangleGoesWithTheGesture) {
    C3DOpenGLView* view = frame_->Get3DView();
    ASSERT_NE(view, nullptr);
    for (unsigned command : {cmd::kShaded, cmd::kIsometric, cmd::kTopView})
        ASSERT_TRUE(ui::RouteCommand(*view, command)) << command;
    // Two boxes well away from the pendulum, the camera over them.
    TBoxBody* a = AddBox(19.5);
    TBoxBody* b = AddBox(20.5);
    TCameraBase* camera = view->GetCamera();
    ASSERT_NE(camera, nullptr);
    CoordinateFrame over = camera->GetWorldFrame();
    // Moves the camera to x 20, midway between the boxes, and y 0, and keeps its height. From an
    // origin of 3, -2, 10 the shift is 17, 2, 0.
    const double shift[3] = {20.0 - over.GetOrigin().x, -over.GetOrigin().y, 0.0};
    over.Translate(shift);
    camera->SetWorldFrame(over);
    camera->SetIsoZoom(4.0);
    widget_->update();
    QTest::qWait(50);

    // The boxes' corners on the screen, and a band 40 pixels around them.
    int left = 1 << 20, top = 1 << 20, right = -(1 << 20), bottom = -(1 << 20);
    std::vector<int> centres;
    for (TBoxBody* box : {a, b}) {
        ScreenPoint p;
        ASSERT_TRUE(view->ProjectToWindow(box->GetWorldFrame().GetOrigin(), p));
        // The projected centres are kept for the comparison after the release, where the columns
        // around them are skipped.
        centres.push_back(p.x);
        for (int corner = 0; corner < 8; ++corner) {
            // The three bits of the number choose the signs of x, y and z. Corner 5 is binary 101
            // and gives 0.15, -0.15, 0.15.
            const Vector3 local((corner & 4) ? 0.15 : -0.15, (corner & 2) ? 0.15 : -0.15, (corner & 1) ? 0.15 : -0.15);
            ASSERT_TRUE(view->ProjectToWindow(box->GetWorldFrame().TransformPoint(local), p));
            left = std::min(left, p.x), right = std::max(right, p.x);
            top = std::min(top, p.y), bottom = std::max(bottom, p.y);
        }
    }
    const QPoint from(left - 40, top - 40), to(right + 40, bottom + 40);
    // The whole band must lie inside the widget: the mouse events go to its corners and pixels are
    // read along its edges.
    ASSERT_GT(from.x(), 0);
    ASSERT_GT(from.y(), 0);
    ASSERT_LT(to.x(), widget_->width() - 1);
    ASSERT_LT(to.y(), widget_->height() - 1);
    ASSERT_GT(right - left, 60) << "the boxes are too small on the screen";

    // Taken before the button goes down, as the picture both later ones are compared with.
    const QImage before = widget_->grabFramebuffer();
    QTest::mousePress(widget_, Qt::LeftButton, Qt::NoModifier, from);
    QTest::qWait(250);
    QTest::mouseMove(widget_, (from + to) / 2);
    QTest::mouseMove(widget_, to);
    QCoreApplication::processEvents();
    // The button is still down here. The tracking tool is alive and the boxes are already selected
    // during the drag, not only once it ends.
    ASSERT_NE(view->GetTrackingTool(), nullptr);
    EXPECT_TRUE(a->IsSelected());
    EXPECT_TRUE(b->IsSelected());

    const QImage during = widget_->grabFramebuffer();
    during.save(QString::fromStdString(ArtifactPath("selection_band_during.png")));
    // A dotted line along each edge: a fair part of its pixels change.
    const int width = to.x() - from.x(), height = to.y() - from.y();
    // The two pixels at either end are left out so that the crossing edges do not count. For a
    // band 300 wide, more than 50 of the 297 pixels compared must have changed.
    EXPECT_GT(ChangedOnRow(before, during, from.y(), from.x() + 2, to.x() - 2, {}), width / 6);
    EXPECT_GT(ChangedOnRow(before, during, to.y(), from.x() + 2, to.x() - 2, {}), width / 6);
    EXPECT_GT(ChangedOnColumn(before, during, from.x(), from.y() + 2, to.y() - 2), height / 6);
    EXPECT_GT(ChangedOnColumn(before, during, to.x(), from.y() + 2, to.y() - 2), height / 6);

    QTest::mouseRelease(widget_, Qt::LeftButton, Qt::NoModifier, to);
    // The end of the gesture is awaited for up to two seconds, so the last picture is not taken
    // while the tool is still tracking.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->GetTrackingTool() == nullptr; }, 2000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(a->IsSelected());
    EXPECT_TRUE(b->IsSelected());
    const QImage after = widget_->grabFramebuffer();
    after.save(QString::fromStdString(ArtifactPath("selection_band_after.png")));
    // The selected boxes show their axes: their columns are left out.
    EXPECT_EQ(ChangedOnRow(before, after, from.y(), from.x() + 2, to.x() - 2, centres), 0);
    EXPECT_EQ(ChangedOnRow(before, after, to.y(), from.x() + 2, to.x() - 2, centres), 0);
    // The side edges run 40 pixels outside the boxes' outermost corners, so no columns need
    // leaving out.
    EXPECT_EQ(ChangedOnColumn(before, after, from.x(), from.y() + 2, to.y() - 2), 0);
    EXPECT_EQ(ChangedOnColumn(before, after, to.x(), from.y() + 2, to.y() - 2), 0);
}

}  // namespace
}  // namespace selection_band_view_test_cpp
