// The camera tools in a real document window: the function keys that choose
// them, and a drag that turns the camera so that what the view shows moves,
// while the document keeps its undo history and stays unmodified.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>

#include <cmath>

#include "app/CChildFrame.h"
#include "document/C3DDoc.h"
#include "document/TActionMgr.h"
#include "render/camera/TCameraBase.h"
#include "render/qt/GLViewWidget.h"
#include "render/views/C3DOpenGLView.h"
#include "resources/CommandIds.h"
#include "support/app_test_support.h"

namespace camera_tools_view_test_cpp {
namespace {

// Judges the camera tools by what the window shows: the pixels that differ from the background by
// more than 8 of 255 in some channel are reduced to a centre and a count, and a drag must shift
// that centre. The fixture opens the pendulum example in a real window and gives its 3D widget the
// focus, so keys and mouse events take the usual path. The tool mode is static state of
// C3DOpenGLView, shared by the tests, so it is set to selecting before and after each one.
bool IsBackground(QRgb pixel, QRgb background) {
    return std::abs(qRed(pixel) - qRed(background)) <= 8 && std::abs(qGreen(pixel) - qGreen(background)) <= 8 &&
           std::abs(qBlue(pixel) - qBlue(background)) <= 8;
}

// The centre of the pixels that are not background, and how many there are.
struct Silhouette {
    // Sums while the pixels are gathered, means once FindSilhouette is done: pixels at x = 10 and
    // x = 20 give 30, then 15. They stay 0 when nothing was found.
    double x = 0.0;
    double y = 0.0;
    long count = 0;
};

Silhouette FindSilhouette(const QImage& image, QRgb background) {
    Silhouette s;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!IsBackground(image.pixel(x, y), background)) {
                s.x += x;
                s.y += y;
                ++s.count;
            }
    // With no pixel found the division would be by zero, so callers must look at the count before
    // they use the centre.
    if (s.count > 0) {
        s.x /= s.count;
        s.y /= s.count;
    }
    return s;
}

class CameraToolsViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        document_ = env_.OpenExample("pendulum.pd3");
        ASSERT_NE(document_, nullptr);
        ASSERT_EQ(env_.shell.Frames().size(), 1u);
        frame_ = env_.shell.Frames()[0];
        ASSERT_TRUE(env_.shell.Activate());
        // A fixed size makes the 60-pixel drag and the pixel limits below mean the same on each
        // run.
        frame_->resize(800, 600);
        QCoreApplication::processEvents();
        widget_ = frame_->Get3DWidget();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(widget_));
        widget_->setFocus();
        QCoreApplication::processEvents();
        C3DOpenGLView::SetToolMode(cmd::kSelect, true);
    }
    // Runs after a failed assertion too, so a tool left chosen does not reach the next test.
    void TearDown() override { C3DOpenGLView::SetToolMode(cmd::kSelect, true); }

    AppEnvironment env_;
    // These point into what env_ opened. They are null until SetUp fills them, and the fixture
    // does not delete them.
    C3DDoc* document_ = nullptr;
    CChildFrame* frame_ = nullptr;
    GLViewWidget* widget_ = nullptr;
};

TEST_F(CameraToolsViewTest, FunctionKeysChooseTheCameraToolsAndATwiceChosenToolSticks) {
    struct Row {
        Qt::Key key;
        unsigned mode;
    };
    // F3 comes last on purpose: the key press after the loop is then the second choice of the same
    // tool in a row, which is what makes it stick.
    for (const Row& row : {Row{Qt::Key_F2, cmd::kPan}, Row{Qt::Key_F4, cmd::kRotateAround},
                           Row{Qt::Key_F3, cmd::kMoveOrZoom}}) {
        SCOPED_TRACE(row.mode);
        QTest::keyClick(widget_, row.key);
        EXPECT_EQ(C3DOpenGLView::GetToolMode(), row.mode);
        EXPECT_FALSE(C3DOpenGLView::IsToolModeSticky());
    }
    QTest::keyClick(widget_, Qt::Key_F3);
    EXPECT_EQ(C3DOpenGLView::GetToolMode(), cmd::kMoveOrZoom);
    EXPECT_TRUE(C3DOpenGLView::IsToolModeSticky());
}

TEST_F(CameraToolsViewTest, RotatingAroundMovesWhatTheViewShowsAndLeavesTheDocumentAlone) {
    C3DOpenGLView* view = frame_->Get3DView();
    TCameraBase* camera = view->GetCamera();
    ASSERT_NE(camera, nullptr);
    // Colour parts run from 0 to 1 and are rounded to bytes, so 0.5 becomes 127.5 and then 128.
    const QRgb background = qRgb(int(std::lround(view->GetBackgroundColor().r * 255)),
                                 int(std::lround(view->GetBackgroundColor().g * 255)),
                                 int(std::lround(view->GetBackgroundColor().b * 255)));
    // There may be no action manager, which counts as zero undo steps. It is looked up again after
    // the drag, so one created by the drag would be noticed.
    TActionMgr* actions = FindActionMgr(&document_->GetWorld(), false);
    const long undoSteps = actions ? actions->GetCount() : 0;
    const bool modified = document_->IsModified();

    const QImage before = widget_->grabFramebuffer();
    const Silhouette start = FindSilhouette(before, background);
    // Guards the comparison: with an empty view the centre would be (0, 0) and say nothing about
    // the camera.
    ASSERT_GT(start.count, 100) << "the view shows nothing";

    QTest::keyClick(widget_, Qt::Key_F4);
    ASSERT_EQ(C3DOpenGLView::GetToolMode(), cmd::kRotateAround);
    const QPoint centre(widget_->width() / 2, widget_->height() / 2);
    QTest::mousePress(widget_, Qt::LeftButton, {}, centre);
    // Six moves of 10 pixels to the right. The release comes at the last of these points, 60
    // pixels out, and so adds no travel of its own.
    for (int step = 1; step <= 6; ++step) QTest::mouseMove(widget_, centre + QPoint(10 * step, 0));
    QTest::mouseRelease(widget_, Qt::LeftButton, {}, centre + QPoint(60, 0));
    QCoreApplication::processEvents();

    const QImage after = widget_->grabFramebuffer();
    after.save(QString::fromStdString(ArtifactPath("camera_tools_rotated.png")));
    const Silhouette end = FindSilhouette(after, background);
    ASSERT_GT(end.count, 100);
    // The straight distance between the two centres must exceed 5 pixels. A shift of 4 across and
    // 3 down is exactly 5 and would not do.
    EXPECT_GT(std::hypot(end.x - start.x, end.y - start.y), 5.0)
        << "from (" << start.x << ", " << start.y << ") to (" << end.x << ", " << end.y << ")";

    actions = FindActionMgr(&document_->GetWorld(), false);
    EXPECT_EQ(actions ? actions->GetCount() : 0, undoSteps);
    // Compared with the state before the drag, not with false, so the check holds whatever state
    // the example opens in.
    EXPECT_EQ(document_->IsModified(), modified);
    // A one-time choice: back to selecting after the gesture.
    EXPECT_EQ(C3DOpenGLView::GetToolMode(), cmd::kSelect);
}

}  // namespace
}  // namespace camera_tools_view_test_cpp
