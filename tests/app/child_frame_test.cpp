// The document window: its panes and their sizes, the 3D view bound to the
// document and showing it, where commands and the 3D window's one-key
// shortcuts go, and how closing a window treats the document and its other
// windows.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTimer>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>

#include "app/CChildFrame.h"
#include "app/C3DListView.h"
#include "core/FourCC.h"
#include "core/TBoundingBox.h"
#include "document/C3DDoc.h"
#include "model/TMassBody.h"
#include "model/TWorld.h"
#include "render/camera/TCameraBase.h"
#include "render/camera/TViewWindowRecord.h"
#include "render/qt/GLViewWidget.h"
#include "render/views/C3DOpenGLView.h"
#include "resources/CommandIds.h"
#include "support/app_test_support.h"

namespace child_frame_test_cpp {
namespace {

namespace {


// A window that shows the document without its title (a meter window).
class UntitledFrame : public DocumentFrame {
public:
    // The least a document needs of a view: it names its frame and always counts as visible.
    class View : public DocumentView {
    public:
        explicit View(UntitledFrame& frame) : frame_(frame) {}
        DocumentFrame* GetParentFrame() const override { return &frame_; }
        bool IsVisible() const override { return true; }

    private:
        // A reference is enough because the frame owns the view, which therefore cannot outlive
        // it.
        UntitledFrame& frame_;
    };

    // The view is created first, then the frame takes the document and the document takes the
    // view, so the window counts among the document's own when a 3D window closes.
    explicit UntitledFrame(C3DDoc& document) : DocumentFrame(0), view_(std::make_unique<View>(*this)) {
        SetDocument(&document);
        document.AddView(view_.get());
    }
    void InitialUpdateFrame(C3DDoc*, bool) override {}
    // Drops the view and the document but does not delete the frame, unlike a window that lives on
    // the heap: the tests keep this one on the stack and read its flag afterwards.
    void DestroyFrame() override {
        destroyed = true;
        view_.reset();
        SetDocument(nullptr);
    }
    bool destroyed = false;

private:
    std::unique_ptr<View> view_;
};

// The tolerance applies to each channel by itself and includes its limit: with 8, a red of 100
// matches 108 but not 109.
bool Near(QRgb a, QRgb b, int tolerance = 8) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

QRgb ToRgb(const ColorRGB& c) {
    return qRgb(int(std::lround(c.r * 255)), int(std::lround(c.g * 255)), int(std::lround(c.b * 255)));
}

class ChildFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        document_ = env_.OpenExample("pendulum.pd3");
        // On failure the number of messages the program raised is printed, which tells a reported
        // load error from a silent one.
        ASSERT_NE(document_, nullptr) << ::testing::PrintToString(env_.messages.messages.size());
        ASSERT_EQ(env_.shell.Frames().size(), 1u);
        frame_ = env_.shell.Frames()[0];
        // The shell must be active for focus to move between the panes, and several tests depend
        // on that.
        ASSERT_TRUE(env_.shell.Activate());
    }

    AppEnvironment env_;
    C3DDoc* document_ = nullptr;
    CChildFrame* frame_ = nullptr;
};

TEST_F(ChildFrameTest, ListPanesLeftAndTheBoundActive3DViewRight) {
    QSplitter* outer = frame_->GetOuterSplitter();
    QSplitter* inner = frame_->GetInnerSplitter();
    ASSERT_EQ(outer->count(), 2);
    EXPECT_EQ(outer->orientation(), Qt::Horizontal);
    EXPECT_EQ(outer->widget(0), inner);
    EXPECT_EQ(outer->widget(1), frame_->Get3DWidget());
    ASSERT_EQ(inner->count(), 2);
    EXPECT_EQ(inner->orientation(), Qt::Vertical);
    EXPECT_EQ(inner->widget(0), frame_->GetListView());
    EXPECT_EQ(inner->widget(1), frame_->GetConnectionView());

    // The document's window item (the file has none, so the new-window one)
    // gives the list column 180 pixels and the object list 280. Made larger,
    // the window gives the room to the 3D view: the list column keeps its
    // width.
    EXPECT_EQ(outer->sizes()[0], 180);
    EXPECT_EQ(inner->sizes()[0], 280);
    frame_->resize(900, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(outer->sizes()[0], 180);

    C3DOpenGLView* view = frame_->Get3DView();
    // Nothing has set the focus yet, so this is the state in which a window opens.
    EXPECT_TRUE(frame_->Is3DViewActive());
    EXPECT_EQ(view->GetDocument(), document_);
    EXPECT_EQ(view->GetWorld(), &document_->GetWorld());
    ASSERT_NE(view->GetCamera(), nullptr);
    // No view may belong to another frame, and the count that follows leaves room for the two list
    // panes and the 3D view alone.
    for (DocumentView* v : document_->GetViews()) EXPECT_EQ(v->GetParentFrame(), frame_);
    EXPECT_EQ(document_->GetViews().size(), 3u);
    // The example stores no place for its window, which opens maximised and
    // leaves its title to the main window's until it is restored.
    EXPECT_EQ(frame_->GetWindowTitle(), "pendulum.pd3");
    frame_->showNormal();
    EXPECT_EQ(frame_->windowTitle().toStdString(), "pendulum.pd3");
}

TEST_F(ChildFrameTest, TheViewShowsThePendulumOnItsBackground) {
    frame_->resize(900, 600);
    QCoreApplication::processEvents();
    GLViewWidget* widget = frame_->Get3DWidget();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget));
    const QImage image = widget->grabFramebuffer();
    image.save(QString::fromStdString(ArtifactPath("child_frame_view.png")));
    frame_->grab().save(QString::fromStdString(ArtifactPath("child_frame.png")));

    C3DOpenGLView* view = frame_->Get3DView();
    const QRgb background = ToRgb(view->GetBackgroundColor());
    // The corners are far from the bar, which is about a metre long at the
    // middle of a view that shows the whole world.
    for (QPoint corner : {QPoint(2, 2), QPoint(image.width() - 3, image.height() - 3)})
        EXPECT_TRUE(Near(image.pixel(corner), background)) << corner.x() << "," << corner.y();

    // The bar's middle shows its colour's hue, lit: its strongest channel
    // stays the strongest, and it is not the background.
    auto* bar = dynamic_cast<TMassBody*>(document_->GetWorld().FindObjectByName("pendulum"));
    ASSERT_NE(bar, nullptr);
    ColorRGB color;
    bar->GetColor(color);
    ScreenPoint centre;
    ASSERT_TRUE(view->ProjectToWindow(bar->GetWorldFrame().GetOrigin(), centre));
    const qreal ratio = widget->devicePixelRatio();
    const QRgb shown = image.pixel(int(centre.x / ratio), int(centre.y / ratio));
    // A wider band than the 8 used for the corners, so a faint tint of the background does not
    // pass for the bar.
    EXPECT_FALSE(Near(shown, background, 24)) << std::hex << shown;
    const double channels[3] = {color.r, color.g, color.b};
    // The index of the largest part: (0.2, 0.3, 0.9) gives 2, blue.
    const int strongest = int(std::max_element(channels, channels + 3) - channels);
    const int shownChannels[3] = {qRed(shown), qGreen(shown), qBlue(shown)};
    // Lighting changes the brightness, so only the order of the channels is compared, and only
    // where the colour is clear about it. With a strongest part of 0.9, one of 0.2 is checked
    // while one of 0.8 is too close and is passed over. The strongest never meets the condition
    // against itself.
    for (int c = 0; c < 3; ++c)
        if (channels[c] < channels[strongest] - 0.2) {
            EXPECT_GT(shownChannels[strongest], shownChannels[c]) << c;
        }

}

TEST_F(ChildFrameTest, ViewCommandsReachThe3DViewWhileAListPaneIsActive) {
    C3DListView* list = frame_->GetListView();
    // Focus in the list makes it the active view, so a command sent to the frame has to find its
    // way past it to the 3D view.
    list->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(frame_->GetActiveView(), list);
    C3DOpenGLView* view = frame_->Get3DView();
    // The test works from whichever state the grid is in and expects the opposite after the
    // command.
    const bool before = view->GetShowGrid();

    ui::CmdUI state(cmd::kShowGrid);
    ASSERT_TRUE(ui::UpdateCommandState(*frame_, state));
    EXPECT_EQ(state.check, before ? 1 : 0);
    ASSERT_TRUE(ui::RouteCommand(*frame_, cmd::kShowGrid));
    EXPECT_EQ(view->GetShowGrid(), !before);
    // A new object is used because the first one still holds the earlier answer.
    ui::CmdUI after(cmd::kShowGrid);
    ui::UpdateCommandState(*frame_, after);
    EXPECT_EQ(after.check, before ? 0 : 1);
}

// Print Preview goes from the window to its 3D view, which shows its
// picture on one page.
TEST_F(ChildFrameTest, PrintPreviewFromTheWindowShowsOnePage) {
    frame_->resize(600, 400);
    QCoreApplication::processEvents();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_->Get3DWidget()));
    ui::CmdUI state(cmd::kFilePrintPreview);
    ASSERT_TRUE(ui::UpdateCommandState(*frame_, state));
    EXPECT_TRUE(state.IsEnabled());
    // Stays at -1 if no preview comes up, so that case cannot be mistaken for a page count.
    int pages = -1;
    // The preview is modal and holds RouteCommand until it closes, so the timer is set first and
    // fires inside the dialog's event loop. The pages are counted before reject closes the dialog
    // and lets the command return.
    QTimer::singleShot(300, [&] {
        if (auto* preview = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget())) {
            if (auto* widget = preview->findChild<QPrintPreviewWidget*>()) pages = widget->pageCount();
            preview->reject();
        }
    });
    ASSERT_TRUE(ui::RouteCommand(*frame_, cmd::kFilePrintPreview));
    EXPECT_EQ(pages, 1);
    EXPECT_TRUE(env_.messages.messages.empty());
}

TEST_F(ChildFrameTest, OneKeyShortcutsActOnlyWhileThe3DViewHasTheFocus) {
    C3DOpenGLView* view = frame_->Get3DView();
    TCameraBase* camera = view->GetCamera();
    ASSERT_NE(camera, nullptr);
    // Somewhere View All would never put it.
    CoordinateFrame away = camera->GetWorldFrame();
    // Only the origin changes; the camera keeps the direction it looks in.
    away.SetOrigin(Vector3(50, -40, 30));
    camera->SetLocalFrame(away);
    // Read back from the camera, so the exact comparisons below are made with what it really holds
    // after the change.
    const Vector3 moved = camera->GetWorldFrame().GetOrigin();

    // The casts give the two panes one common type, which the braced list needs.
    for (C3DListView* pane : {static_cast<C3DListView*>(frame_->GetListView()),
                              static_cast<C3DListView*>(frame_->GetConnectionView())}) {
        pane->setFocus();
        QCoreApplication::processEvents();
        EXPECT_EQ(frame_->GetDefaultAccelerator(), nullptr);
        // The key goes to the item view inside the pane. With no default accelerator in force it
        // must not reach the camera.
        QTest::keyClick(pane->GetItemView(), Qt::Key_V);
        EXPECT_EQ(camera->GetWorldFrame().GetOrigin(), moved);
    }

    GLViewWidget* widget = frame_->Get3DWidget();
    widget->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(frame_->Is3DViewActive());
    ASSERT_NE(frame_->GetDefaultAccelerator(), nullptr);
    QTest::keyClick(widget, Qt::Key_V);
    // The camera was put about 70.7 from the world's origin, the length of (50, -40, 30). A
    // distance below 20 therefore shows that the key brought it back.
    EXPECT_LT((camera->GetWorldFrame().GetOrigin() - Vector3(0, 0, 0)).Length(), 20.0);
}

TEST_F(ChildFrameTest, ClosingTheOnly3DWindowAsksToSaveAndClosesTheOtherWindowsWithIt) {
    UntitledFrame meter(*document_);
    document_->SetModifiedFlag(true);
    MessageReply reply = MessageReply::Cancel;
    // The recorder is given the address of the local, so assigning to reply further down changes
    // the next answer without setting the override again.
    env_.messages.replyOverride = &reply;

    // Cancel must leave everything in place: the document, this window and the meter window, whose
    // DestroyFrame must not have run.
    frame_->close();
    ASSERT_EQ(env_.messages.messages.size(), 1u);
    EXPECT_EQ(env_.messages.messages[0].buttons, MessageButtons::YesNoCancel);
    EXPECT_EQ(env_.docTemplate.GetDocuments().size(), 1u);
    EXPECT_TRUE(frame_->isVisible());
    EXPECT_FALSE(meter.destroyed);

    // With No the document goes without being saved, and the meter window goes with it although it
    // was not the one closed.
    reply = MessageReply::No;
    frame_->close();
    EXPECT_EQ(env_.messages.messages.size(), 2u);
    EXPECT_TRUE(env_.docTemplate.GetDocuments().empty());
    EXPECT_TRUE(meter.destroyed);
    // The document is gone at once, but the frame is deleted later, so pending deletions are
    // carried out before the shell's windows are counted.
    AppEnvironment::FlushDeletes();
    EXPECT_TRUE(env_.shell.Frames().empty());
}

TEST_F(ChildFrameTest, AWindowBetweenTwo3DWindowsDoesNotTakeTheDocumentWithTheFirst) {
    // Made before the second 3D window, so it lies between the two in the order of creation.
    // Closing the first must not take it for the last window that matters.
    UntitledFrame meter(*document_);
    DocumentFrame* second = env_.docTemplate.CreateNewFrame(document_, nullptr);
    ASSERT_NE(second, nullptr);
    env_.docTemplate.InitialUpdateFrame(second, document_, true);
    ASSERT_EQ(env_.shell.Frames().size(), 2u);
    // The second 3D window is number 2 although three windows are open: the untitled one is not
    // counted.
    EXPECT_EQ(second->GetWindowTitle(), "pendulum.pd3:2");
    document_->SetModifiedFlag(true);

    frame_->close();
    // The document is modified, yet no question is asked, because another 3D window keeps it open.
    EXPECT_TRUE(env_.messages.messages.empty());
    ASSERT_EQ(env_.docTemplate.GetDocuments().size(), 1u);
    EXPECT_FALSE(meter.destroyed);
    AppEnvironment::FlushDeletes();
    ASSERT_EQ(env_.shell.Frames().size(), 1u);
    EXPECT_EQ(env_.shell.Frames()[0], second);
    // With one titled window left the number disappears, even though the meter window is still
    // open.
    EXPECT_EQ(second->GetWindowTitle(), "pendulum.pd3");
    // The unsaved change is still pending, so closing one of several windows neither saves nor
    // drops it.
    EXPECT_TRUE(document_->IsModified());
}

TEST_F(ChildFrameTest, DocumentPropertiesIsGreyedWithoutAnAnnotation) {
    ui::CmdUI with(cmd::kDocumentProperties);
    ui::UpdateCommandState(*frame_, with);
    EXPECT_TRUE(with.IsEnabled());

    TWorldObject* annotation = document_->GetWorld().FindObjectByTag(FourCC("Anno"));
    ASSERT_NE(annotation, nullptr);
    // The annotation is taken out of the world before it is destroyed, so the second query finds
    // none.
    document_->GetWorld().RemoveChild(annotation);
    annotation->Destroy();
    ui::CmdUI without(cmd::kDocumentProperties);
    ui::UpdateCommandState(*frame_, without);
    EXPECT_FALSE(without.IsEnabled());
}

TEST(ChildFrameExamplesTest, ANewWindowShowsEachExampleWhole) {
    for (const char* name : {"pendulum.pd3", "fourbar.pd3", "spring-mass.pd3"}) {
        SCOPED_TRACE(name);
        // A new environment for each example, gone at the end of the pass, so there is one frame
        // to find each time.
        AppEnvironment env;
        C3DDoc* document = env.OpenExample(name);
        ASSERT_NE(document, nullptr);
        ASSERT_EQ(env.shell.Frames().size(), 1u);
        CChildFrame* frame = env.shell.Frames()[0];
        frame->resize(900, 600);
        QCoreApplication::processEvents();
        C3DOpenGLView* view = frame->Get3DView();
        // The window item stores no shading: wire frame.
        EXPECT_EQ(view->GetShadingMode(), 0);
        int bodies = 0;
        document->GetWorld().ForEachOfKind(FourCC("Mass"), [&](TWorldObject* object) {
            auto* body = dynamic_cast<TMassBody*>(object);
            if (!body) return;
            // Counted after the cast, so objects of another type do not add to it. The check after
            // the walk uses the count to make sure that at least one body was looked at.
            ++bodies;
            TBoundingBox box;
            body->GetBoundingBox(box);
            double centre[3], size[3];
            box.GetCenter(centre);
            box.GetSize(size);
            // The bits of corner choose the side on x, y and z: corner 5 (binary 101) is the
            // centre plus half the size on x and z and minus half on y. The box is in the body's
            // own coordinates, so the corner goes through the world frame before it is projected.
            for (int corner = 0; corner < 8; ++corner) {
                const Vector3 local(centre[0] + (corner & 1 ? 0.5 : -0.5) * size[0],
                                    centre[1] + (corner & 2 ? 0.5 : -0.5) * size[1],
                                    centre[2] + (corner & 4 ? 0.5 : -0.5) * size[2]);
                ScreenPoint at;
                // The check rests on the returned value; the projected point is used in the
                // failure message.
                EXPECT_TRUE(view->ProjectToWindow(body->GetWorldFrame().TransformPoint(local), at))
                    << body->GetName() << " corner " << corner << " at " << at.x << "," << at.y;
            }
        });
        EXPECT_GT(bodies, 0);
        if (std::string(name) == "pendulum.pd3") {
            frame->Get3DWidget()->grabFramebuffer().save(QString::fromStdString(ArtifactPath("child_frame_pendulum.png")));
        }
    }
}

// A new document keeps its window as an item: the item binds the view,
// places the frame where the template put it (maximised, normal position
// 695 x 400 at the corner) and the pane sizes the user leaves come back
// when the document is opened again.
TEST(ChildFrameItemTest, TheWindowItemPlacesTheFrameAndItsPaneSizesSurviveSaveAndReopen) {
    // Declared outside the block below, so the folder and the saved file outlast the first
    // environment.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string path = folder.filePath("window.pd3").toStdString();
    {
        // This environment ends with the block, before the second one opens the file, so the pane
        // sizes found later can come from the file alone.
        AppEnvironment env;
        C3DDoc* document = env.docTemplate.OpenDocumentFile("", true);
        ASSERT_NE(document, nullptr);
        QCoreApplication::processEvents();
        ASSERT_EQ(env.shell.Frames().size(), 1u);
        CChildFrame* frame = env.shell.Frames()[0];
        C3DOpenGLView* view = frame->Get3DView();
        TViewWindowRecord* item = view->GetWindowItem();
        ASSERT_NE(item, nullptr);
        // The item and the window must be tied in both directions: the view knows its item, and
        // the item knows its frame and shares its camera with the view.
        EXPECT_EQ(item->GetFrame(), frame);
        EXPECT_EQ(view->GetWorld(), &document->GetWorld());
        ASSERT_NE(item->GetCamera(), nullptr);
        EXPECT_EQ(view->GetCamera(), item->GetCamera());
        EXPECT_TRUE(frame->isMaximized());
        EXPECT_EQ(frame->GetPlacement(), (FramePlacement{3, 0, 0, 695, 400}));
        // The template stores no pane sizes: the item's 180 and 280 apply.
        EXPECT_EQ(frame->GetOuterSplitter()->sizes()[0], 180);
        EXPECT_EQ(frame->GetInnerSplitter()->sizes()[0], 280);

        // The user drags the splitters.
        QSplitter* outer = frame->GetOuterSplitter();
        QSplitter* inner = frame->GetInnerSplitter();
        // The new sizes have to add up to the present total, otherwise the splitter spreads the
        // difference over its panes and 240 would not hold. With a total of 690 the other pane
        // gets 450.
        const int outerTotal = outer->sizes()[0] + outer->sizes()[1];
        const int innerTotal = inner->sizes()[0] + inner->sizes()[1];
        outer->setSizes({240, outerTotal - 240});
        inner->setSizes({200, innerTotal - 200});
        // Makes sure the splitter accepted the sizes before they are saved, so a difference after
        // reopening is due to saving or loading.
        ASSERT_EQ(outer->sizes()[0], 240);
        ASSERT_EQ(inner->sizes()[0], 200);
        ASSERT_TRUE(document->OnSaveDocument(path));
        document->OnCloseDocument();
        AppEnvironment::FlushDeletes();
        EXPECT_TRUE(env.shell.Frames().empty());
    }
    AppEnvironment env;
    C3DDoc* reopened = env.docTemplate.OpenDocumentFile(path, true);
    ASSERT_NE(reopened, nullptr);
    QCoreApplication::processEvents();
    ASSERT_EQ(env.shell.Frames().size(), 1u);
    CChildFrame* frame = env.shell.Frames()[0];
    ASSERT_NE(frame->Get3DView()->GetWindowItem(), nullptr);
    EXPECT_EQ(frame->GetOuterSplitter()->sizes()[0], 240);
    EXPECT_EQ(frame->GetInnerSplitter()->sizes()[0], 200);
    EXPECT_TRUE(frame->isMaximized());
    // The normal place is kept although the frame is maximised, and changing the panes must not
    // have altered it.
    EXPECT_EQ(frame->GetPlacement(), (FramePlacement{3, 0, 0, 695, 400}));
    EXPECT_TRUE(env.messages.messages.empty());
}

// The examples are written without a window: theirs opens as a new
// document's does, maximised, whether it is the first document (the one the
// command line names) or comes after a maximised one; beside windows the
// user has restored it opens restored too.
TEST(ChildFrameItemTest, AWindowWithoutAStoredPlaceOpensMaximisedUnlessTheOthersAreNot) {
    AppEnvironment env;
    // The area gets a size and is shown first, so that a maximised window has a real viewport to
    // fill and its size can be compared.
    env.shell.Area().resize(1000, 700);
    env.shell.Area().show();
    ASSERT_NE(env.OpenExample("fourbar.pd3"), nullptr);
    QCoreApplication::processEvents();
    ASSERT_EQ(env.shell.Frames().size(), 1u);
    CChildFrame* first = env.shell.Frames()[0];
    EXPECT_TRUE(first->isMaximized());
    EXPECT_EQ(first->size(), env.shell.Area().viewport()->size());

    // The second document opens while the first window is still maximised.
    ASSERT_NE(env.OpenExample("pendulum.pd3"), nullptr);
    QCoreApplication::processEvents();
    ASSERT_EQ(env.shell.Frames().size(), 2u);
    EXPECT_TRUE(env.shell.Frames()[1]->isMaximized());

    // Both windows are restored here; the next document to open must follow them and not the
    // maximised default.
    for (CChildFrame* frame : env.shell.Frames()) frame->showNormal();
    QCoreApplication::processEvents();
    ASSERT_NE(env.OpenExample("spring-mass.pd3"), nullptr);
    QCoreApplication::processEvents();
    ASSERT_EQ(env.shell.Frames().size(), 3u);
    // The frames are listed in the order of opening, so index 2 is the one just added.
    EXPECT_FALSE(env.shell.Frames()[2]->isMaximized());
    EXPECT_TRUE(env.messages.messages.empty());
}

}  // namespace

}  // namespace
}  // namespace child_frame_test_cpp
