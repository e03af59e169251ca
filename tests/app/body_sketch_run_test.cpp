// A box drawn in the running program and run: a new document, the 3D view
// looking straight down orthographically, the Sketch bar's Box, a real drag
// on the grid and a move; the box is the world's one selected body, and the
// real engine lets it fall under gravity.

#include <gtest/gtest.h>

#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QToolBar>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/C3DApp.h"
#include "app/CChildFrame.h"
#include "app/CMainFrame.h"
#include "app/ProgramWiring.h"
#include "app/StatusPane.h"
#include "core/EngineApi.h"
#include "core/linked/LinkedEngine.h"
#include "document/C3DDoc.h"
#include "document/run/KHistory.h"
#include "model/DocumentServices.h"
#include "model/TBoxBody.h"
#include "model/TWorld.h"
#include "platform/Loop.h"
#include "render/camera/TCameraBase.h"
#include "render/qt/GLViewWidget.h"
#include "render/views/C3DOpenGLView.h"
#include "resources/CommandIds.h"
#include "scripted_engine.h"
#include "support/app_fixture.h"
#include "support/app_test_support.h"

namespace app_test::body_sketch_run_test_cpp {
namespace {

constexpr uint32_t kFramePane = 10001;
constexpr double kGravity = 9.80665;

// Whether the picture shows something other than the background anywhere in
// the 5 x 5 square around the client point.
bool ShowsSomethingAt(const QImage& image, const ScreenPoint& at, QRgb background) {
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const QPoint p(at.x + dx, at.y + dy);
            if (!image.rect().contains(p)) continue;
            const QRgb c = image.pixel(p);
            if (std::abs(qRed(c) - qRed(background)) + std::abs(qGreen(c) - qGreen(background)) +
                    std::abs(qBlue(c) - qBlue(background)) >
                60)
                return true;
        }
    return false;
}

QRgb ToRgb(const ColorRGB& c) {
    return qRgb(int(std::lround(c.r * 255)), int(std::lround(c.g * 255)), int(std::lround(c.b * 255)));
}

class BodySketchRunTest : public AppTest {
protected:
    void TearDown() override {
        if (app_) app_->ExitInstance();
        app_.reset();
        EngineApi::SetCurrent(&scripted::ScriptedEngineApi());
        AppTest::TearDown();
    }

    const EngineApi engine_ = LinkedEngineApi();
    std::unique_ptr<C3DApp> app_;
};

TEST_F(BodySketchRunTest, ABoxDrawnOnTheGridFallsWhenTheWorldRuns) {
    app_ = std::make_unique<C3DApp>(*settings, engine_, C3DApp::Options{false});
    app_->SetChildFrameFactory(&MakeDocumentWindow);
    ASSERT_TRUE(app_->InitInstance({"-nologo"}));
    CMainFrame* frame = app_->GetMainFrame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    QTest::qWait(50);
    C3DDoc* document = frame->GetActiveDocument();
    ASSERT_NE(document, nullptr);
    auto* child = dynamic_cast<CChildFrame*>(frame->GetMdiArea()->activeSubWindow());
    ASSERT_NE(child, nullptr);
    C3DOpenGLView* view = child->Get3DView();
    GLViewWidget* widget = child->Get3DWidget();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget));
    TWorld& world = document->GetWorld();
    auto* history = dynamic_cast<KHistory*>(world.FindObjectByTag("Hist"));
    ASSERT_NE(history, nullptr);

    // Shaded, orthographic, from the top.
    for (uint32_t command : {cmd::kShaded, cmd::kIsometric, cmd::kTopView})
        ASSERT_TRUE(ui::RouteCommand(*frame, command)) << command;
    ASSERT_FALSE(view->IsPerspective());

    // The Sketch bar's Box button.
    frame->UpdateCommandUI();
    QToolBar* sketch = frame->GetToolBar(CMainFrame::Sketch);
    ASSERT_NE(sketch, nullptr);
    QAction* boxButton = nullptr;
    for (QAction* action : sketch->actions())
        if (action->toolTip() == "Box") boxButton = action;
    ASSERT_NE(boxButton, nullptr);
    ASSERT_TRUE(boxButton->isEnabled());
    QTest::mouseClick(sketch->widgetForAction(boxButton), Qt::LeftButton);
    ASSERT_EQ(C3DOpenGLView::GetToolMode(), 32772u);

    // Hovering shows the sketching cursor.
    const QPoint centre = widget->rect().center();
    QTest::mouseMove(widget, centre - QPoint(70, 50));
    QTest::qWait(50);
    EXPECT_EQ(widget->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(widget->cursor().pixmap().size(), QSize(32, 32));

    // A drag with 400 ms between press and release, then a move.
    const QPoint from = centre - QPoint(70, 50), to = centre + QPoint(70, 50);
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    QTest::qWait(250);
    QTest::mouseMove(widget, centre);
    QTest::mouseMove(widget, to);
    QTest::qWait(150);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
    ASSERT_NE(view->GetTrackingTool(), nullptr);
    QTest::mouseMove(widget, to - QPoint(0, 20));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->GetTrackingTool() == nullptr; }, 2000));

    std::vector<TBoxBody*> boxes;
    world.ForEachOfKind(FourCC("MBox"), [&](TWorldObject* object) {
        if (auto* box = dynamic_cast<TBoxBody*>(object)) boxes.push_back(box);
    });
    ASSERT_EQ(boxes.size(), 1u);
    TBoxBody* box = boxes[0];
    EXPECT_TRUE(box->IsSelected());
    EXPECT_EQ(GetSelectionManager(&world)->GetSelection().GetCount(), 1);
    double extents[3];
    box->GetBoundingBoxExtents(extents);
    EXPECT_GT(extents[0], 0.0);
    EXPECT_GT(extents[1], 0.0);
    EXPECT_GT(extents[2], 0.0);
    const Vector3 start = box->GetWorldFrame().GetOrigin();

    const QRgb background = ToRgb(view->GetBackgroundColor());
    // The clipping planes were set when the body entered the world at the
    // press (and do not follow its growth); fitting the view to the world
    // again brings the camera within them.
    ASSERT_TRUE(ui::RouteCommand(*frame, cmd::kTopView));
    QImage drawn = widget->grabFramebuffer();
    drawn.save(QString::fromStdString(ArtifactPath("sketched_box_top.png")));
    ScreenPoint shown;
    ASSERT_TRUE(view->ProjectToWindow(start, shown));
    EXPECT_TRUE(ShowsSomethingAt(drawn, shown, background));
    EXPECT_FALSE(ShowsSomethingAt(drawn, ScreenPoint{5, drawn.height() - 5}, background));

    // Run until half a second has passed, then stop.
    frame->UpdateCommandUI();
    const std::string paneBefore = frame->GetPane(kFramePane)->GetText();
    ui::Loop& loop = *ui::Loop::Current();
    ASSERT_TRUE(ui::RouteCommand(*frame, cmd::kToggleRun));
    ASSERT_TRUE(loop.PumpUntil([&] { return history->IsRunning() && history->GetCurrentTime() >= 0.5 + 1e-9; }));
    ASSERT_TRUE(ui::RouteCommand(*frame, cmd::kToggleRun));
    ASSERT_TRUE(loop.PumpUntil([&] { return !history->IsRunning(); }));
    frame->UpdateCommandUI();
    const std::string paneAfter = frame->GetPane(kFramePane)->GetText();
    EXPECT_NE(paneAfter, paneBefore);
    EXPECT_EQ(paneAfter, "Frame=" + std::to_string(history->GetCurrentFrame()));

    // The frame at 0.5 s: fallen g t^2 / 2 straight down.
    long half = -1;
    for (long f = 0; f <= history->GetLastFrame() && half < 0; ++f) {
        history->GoToFrame(f);
        if (std::fabs(history->GetCurrentTime() - 0.5) < 1e-9) half = f;
    }
    ASSERT_GE(half, 0);
    const Vector3 fallen = box->GetWorldFrame().GetOrigin();
    EXPECT_NEAR(start.z - fallen.z, kGravity * 0.25 / 2, 1e-3);
    EXPECT_NEAR(fallen.x, start.x, 1e-9);
    EXPECT_NEAR(fallen.y, start.y, 1e-9);

    // From the front, 4 units high around where it was drawn: there at the
    // start, 1.2 units lower at 0.5 s.
    history->GoToFrame(0);
    ASSERT_TRUE(ui::RouteCommand(*frame, cmd::kFrontView));
    view->GetCamera()->SetIsoZoom(4.0);
    view->GetCamera()->UpdateView();
    ScreenPoint above, below;
    ASSERT_TRUE(view->ProjectToWindow(start, above));
    ASSERT_TRUE(view->ProjectToWindow(fallen, below));
    EXPECT_GT(below.y - above.y, 100);
    const QImage first = widget->grabFramebuffer();
    first.save(QString::fromStdString(ArtifactPath("sketched_box_front_start.png")));
    EXPECT_TRUE(ShowsSomethingAt(first, above, background));
    EXPECT_FALSE(ShowsSomethingAt(first, below, background));
    history->GoToFrame(half);
    const QImage later = widget->grabFramebuffer();
    later.save(QString::fromStdString(ArtifactPath("sketched_box_front_fallen.png")));
    EXPECT_FALSE(ShowsSomethingAt(later, above, background));
    EXPECT_TRUE(ShowsSomethingAt(later, below, background));
}

}  // namespace
}  // namespace app_test::body_sketch_run_test_cpp
