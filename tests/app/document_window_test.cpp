// A document window of the running program as a user meets it: the menu
// keys after the items' updates, the background colour dialog, the states
// the view's toggles and shading items show, View All and the examples'
// stored cameras, the tool buttons without their tools, the status panes
// under the pointer, Undo and Redo keys that come faster than idle times,
// and Ctrl+F4 closing the active window.

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QKeySequence>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/C3DApp.h"
#include "app/CChildFrame.h"
#include "app/CMainFrame.h"
#include "app/C3DListView.h"
#include "app/CMeterFrameWnd.h"
#include "app/CRunControlBar.h"
#include "app/MenuResource.h"
#include "app/StatusPane.h"
#include "core/TBoundingBox.h"
#include "document/C3DDoc.h"
#include "document/C3DDocTemplate.h"
#include "document/AttributeChangeRecord.h"
#include "document/TActionMgr.h"
#include "document/run/KHistory.h"
#include "interaction/TSpaceMgr.h"
#include "interaction/ToolMakers.h"
#include "model/TMassBody.h"
#include "model/TWorld.h"
#include "platform/FilePicker.h"
#include "platform/Loop.h"
#include "platform/qt/QtCommandBinder.h"
#include "platform/qt/QtDialogView.h"
#include "platform/qt/QtPickers.h"
#include "render/camera/TCameraBase.h"
#include "render/qt/GLViewWidget.h"
#include "render/views/C3DOpenGLView.h"
#include "render/views/ViewTools.h"
#include "scripted_engine.h"
#include "support/app_fixture.h"
#include "support/app_test_support.h"

namespace app_test::document_window_test_cpp {
namespace {

namespace fs = std::filesystem;

// A document window that, once told to, takes every command itself and
// notes it, and offers every command: the keys can then be checked against
// the commands they reach without carrying any of them out.
class RecordingChildFrame : public CChildFrame {
public:
    bool OnCmdMsg(uint32_t id, int code, ui::CmdUI* state, bool probe) override {
        if (!recording) return CChildFrame::OnCmdMsg(id, code, state, probe);
        if (code == ui::kUpdateCode && state) {
            state->Enable(true);
            return true;
        }
        if (code == ui::kCommandCode && !probe) commands.push_back(id);
        return code == ui::kCommandCode;
    }

    bool recording = false;
    std::vector<uint32_t> commands;
};

class DocumentWindowTest : public AppTest {
protected:
    void TearDown() override {
        if (app_) app_->ExitInstance();
        app_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        C3DOpenGLView::ResetSharedState();
        AppTest::TearDown();
    }

    // Starts as main does with a copy of an example, its window at the size
    // the program gives it.
    bool Start(const std::string& example, bool toolkitServices = false) {
        const fs::path copy = fs::path(files.Folder()) / example;
        fs::copy_file(fs::path(PD3_EXAMPLES_DIR) / example, copy, fs::copy_options::overwrite_existing);
        app_ = std::make_unique<C3DApp>(*settings, scripted::ScriptedEngineApi(), C3DApp::Options{toolkitServices});
        app_->SetChildFrameFactory([](C3DDoc& document, DocumentFrame*, CMainFrame& main) -> DocumentFrame* {
            auto frame = std::make_unique<RecordingChildFrame>();
            if (!frame->OnCreateClient(&document)) return nullptr;
            main.GetMdiArea()->addSubWindow(frame.get());
            return frame.release();
        });
        if (!app_->InitInstance({"--nologo", copy.string()})) return false;
        frame_ = app_->GetMainFrame();
        frame_->activateWindow();
        if (!QTest::qWaitForWindowActive(frame_)) return false;
        child_ = dynamic_cast<RecordingChildFrame*>(frame_->GetActiveSubWindow());
        if (!child_ || !child_->Get3DWidget()) return false;
        // The view has its size and has drawn.
        return QTest::qWaitFor([&] { return View().GetAspect() > 0.0; }, 10000);
    }

    C3DOpenGLView& View() const { return *child_->Get3DView(); }
    GLViewWidget& ViewWidget() const { return *child_->Get3DWidget(); }
    C3DDoc& Document() const { return *frame_->GetActiveDocument(); }
    QAction* Action(uint32_t id) const { return frame_->GetBinder().Action(id); }

    // Whether every point lands inside the view's picture.
    ::testing::AssertionResult InsideView(const std::vector<Vector3>& points) {
        for (std::size_t i = 0; i < points.size(); ++i) {
            ScreenPoint at{};
            if (!View().ProjectToWindow(points[i], at))
                return ::testing::AssertionFailure() << "point " << i << " at (" << at.x << ", " << at.y
                                                     << ") outside the " << View().GetWidth() << " x "
                                                     << View().GetHeight() << " picture";
        }
        return ::testing::AssertionSuccess();
    }
    static std::vector<Vector3> Corners(const TBoundingBox& box, const CoordinateFrame& frame) {
        std::vector<Vector3> corners;
        for (int c = 0; c < 8; ++c)
            corners.push_back(frame.TransformPoint(Vector3(c & 4 ? box.Max()[0] : box.Min()[0],
                                                           c & 2 ? box.Max()[1] : box.Min()[1],
                                                           c & 1 ? box.Max()[2] : box.Min()[2])));
        return corners;
    }
    // The corners of the box View All fits: around every object.
    std::vector<Vector3> WorldBoxCorners() {
        auto* space = dynamic_cast<TSpaceMgr*>(Document().GetWorld().FindObjectByTag(FourCC("SMgr")));
        return space ? Corners(space->GetWorldBox(), CoordinateFrame()) : std::vector<Vector3>{};
    }
    // The corners of every body.
    std::vector<Vector3> BodyCorners() {
        std::vector<Vector3> corners;
        Document().GetWorld().ForEachOfKind(FourCC("Mass"), [&](TWorldObject* object) {
            if (auto* body = dynamic_cast<TMassBody*>(object)) {
                TBoundingBox box;
                body->GetBoundingBox(box);
                for (const Vector3& p : Corners(box, body->GetWorldFrame())) corners.push_back(p);
            }
        });
        return corners;
    }

    std::unique_ptr<C3DApp> app_;
    CMainFrame* frame_ = nullptr;
    RecordingChildFrame* child_ = nullptr;
};

// The key a keyboard sends for a menu's key name: "Enter" is the main
// Enter key, which the toolkit calls Return.
QKeyCombination KeyPressed(const QKeySequence& sequence) {
    const QKeyCombination key = sequence[0];
    return key.key() == Qt::Key_Enter ? QKeyCombination(key.keyboardModifiers(), Qt::Key_Return) : key;
}

TEST_F(DocumentWindowTest, EveryMenuKeySurvivesItsItemsUpdateAndCarriesOutItsCommand) {
    ASSERT_TRUE(Start("pendulum.pd3"));
    // Every update handler runs: at idle, and as each menu opens.
    frame_->UpdateCommandUI();
    std::vector<QMenu*> menus = frame_->GetMenu(129)->popups;
    for (std::size_t i = 0; i < menus.size(); ++i) {
        emit menus[i]->aboutToShow();
        for (QAction* action : menus[i]->actions())
            if (action->menu()) menus.push_back(action->menu());
    }
    ASSERT_EQ(Action(32809)->text(), "Run");

    struct Keyed {
        uint32_t id;
        std::string text;
        QKeySequence key;
    };
    std::vector<Keyed> keyed;
    for (uint32_t menu : {128u, 129u}) {
        for (const MenuItemData& item : LoadMenuResource(menu)) {
            const std::size_t tab = item.text.find('\t');
            if (item.kind != MenuItemData::Kind::Item || tab == std::string::npos) continue;
            keyed.push_back({item.id, item.text,
                             QKeySequence(QString::fromStdString(item.text.substr(tab + 1)), QKeySequence::PortableText)});
        }
    }
    ASSERT_GE(keyed.size(), 25u);
    for (const Keyed& k : keyed) EXPECT_EQ(Action(k.id)->shortcut(), k.key) << k.text;

    // Each key, pressed in the 3D view, carries out its item's command once.
    child_->recording = true;
    frame_->UpdateCommandUI();
    for (const Keyed& k : keyed) {
        child_->commands.clear();
        ViewWidget().setFocus();
        const QKeyCombination key = KeyPressed(k.key);
        QTest::keyClick(QApplication::focusWidget(), key.key(), key.keyboardModifiers());
        EXPECT_EQ(child_->commands, std::vector<uint32_t>{k.id}) << k.text;
    }
    child_->recording = false;
}

// F7 and F8 stand in the frame's own table as well as the 3D window's: they
// reach Join / Create Constraint and Split with a list pane focused too,
// once each, while the 3D window's other keys stay with its view.
TEST_F(DocumentWindowTest, JoinAndSplitKeysActWithAListPaneFocused) {
    ASSERT_TRUE(Start("pendulum.pd3"));
    child_->recording = true;
    frame_->UpdateCommandUI();
    const std::pair<Qt::Key, uint32_t> keys[] = {{Qt::Key_F7, 32923}, {Qt::Key_F8, 32838}};
    for (QWidget* target :
         {static_cast<QWidget*>(child_->GetListView()->GetItemView()), static_cast<QWidget*>(&ViewWidget())}) {
        for (const auto& [key, id] : keys) {
            child_->commands.clear();
            target->setFocus();
            QCoreApplication::processEvents();
            ASSERT_EQ(QApplication::focusWidget(), target);
            QTest::keyClick(target, key);
            EXPECT_EQ(child_->commands, std::vector<uint32_t>{id}) << key;
        }
    }
    child_->commands.clear();
    child_->GetListView()->setFocus();
    QCoreApplication::processEvents();
    QTest::keyClick(child_->GetListView()->GetItemView(), Qt::Key_V);
    EXPECT_TRUE(child_->commands.empty());
    child_->recording = false;
}

TEST_F(DocumentWindowTest, BackgroundColorOpensTheColourDialogAndTheViewTakesTheColour) {
    ASSERT_TRUE(Start("pendulum.pd3", true));
    EXPECT_NE(dynamic_cast<ui::QtColorPicker*>(ui::GetColorPicker()), nullptr);
    bool shown = false;
    QTimer::singleShot(300, frame_, [&] {
        auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        shown = dialog->isVisible();
        dialog->setCurrentColor(QColor(10, 200, 30));
        dialog->accept();
    });
    ASSERT_TRUE(ui::RouteCommand(*frame_, 32815));
    EXPECT_TRUE(shown);
    EXPECT_EQ(View().GetBackgroundColor().ToCOLORREF(), MakeColorRef(10, 200, 30));
    app_->ExitInstance();
    EXPECT_EQ(ui::GetColorPicker(), nullptr);
}

// The sub-image of a menu item's mark: the square at the start of its row,
// without the row's edges (the menu's border runs along the first row).
QImage MarkOf(QMenu& menu, QAction* action) {
    const QRect row = menu.actionGeometry(action);
    return menu.grab(QRect(row.left() + 3, row.top() + 3, row.height() - 6, row.height() - 6)).toImage();
}

TEST_F(DocumentWindowTest, TogglesAndShadingItemsShowTheViewsState) {
    ASSERT_TRUE(Start("pendulum.pd3"));
    QToolBar* viewBar = frame_->GetToolBar(CMainFrame::View);
    const auto pressed = [&](uint32_t id) {
        auto* button = qobject_cast<QToolButton*>(viewBar->widgetForAction(Action(id)));
        return button && button->isChecked();
    };
    TCameraBase* camera = View().GetCamera();
    ASSERT_NE(camera, nullptr);
    for (bool perspective : {true, false}) {
        for (int shading : {0, 1, 2}) {
            SCOPED_TRACE(std::to_string(perspective) + " " + std::to_string(shading));
            camera->SetPerspective(perspective, false);
            View().SetShadingMode(shading);
            frame_->UpdateCommandUI();
            EXPECT_EQ(pressed(32924), !perspective);  // Toggle Isometric
            EXPECT_EQ(pressed(32928), shading == 0);  // Toggle Wireframe
            EXPECT_EQ(Action(32893)->isChecked(), perspective);
            EXPECT_EQ(Action(32807)->isChecked(), shading == 1);
            EXPECT_EQ(Action(32805)->isChecked(), shading == 0);
        }
    }

    // In the View menu the mode in force carries the same mark whichever
    // item it is: Shaded and Wire Frame, whose actions have toolbar
    // pictures, show the mark Kinematic shows.
    QMenu* viewMenu = nullptr;
    for (QMenu* popup : frame_->GetMenu(129)->popups)
        if (popup->title() == "&View") viewMenu = popup;
    ASSERT_NE(viewMenu, nullptr);
    std::map<uint32_t, QImage> marks;
    for (auto [mode, id] : {std::pair{2, 32961u}, std::pair{1, 32807u}, std::pair{0, 32805u}}) {
        View().SetShadingMode(mode);
        viewMenu->popup(frame_->mapToGlobal(QPoint(50, 50)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(viewMenu));
        QTest::qWait(50);
        marks[id] = MarkOf(*viewMenu, Action(id));
        viewMenu->hide();
    }
    EXPECT_EQ(marks[32807], marks[32961]);
    EXPECT_EQ(marks[32805], marks[32961]);
}

TEST_F(DocumentWindowTest, ViewAllFitsTheWorldIntoTheViewInIsometricProjection) {
    ASSERT_TRUE(Start("pendulum.pd3"));
    // Isometric, wide and narrow pictures.
    ASSERT_TRUE(ui::RouteCommand(*frame_, 32814));
    ASSERT_FALSE(View().IsPerspective());
    for (QSize size : {QSize(700, 400), QSize(450, 600)}) {
        SCOPED_TRACE(size.width());
        child_->resize(size);
        child_->GetOuterSplitter()->setSizes({100, size.width() - 100});
        QTest::qWait(50);
        ASSERT_TRUE(ui::RouteCommand(*frame_, 32883));
        const std::vector<Vector3> world = WorldBoxCorners();
        ASSERT_EQ(world.size(), 8u);
        EXPECT_TRUE(InsideView(world));
        // And back in perspective.
        ASSERT_TRUE(ui::RouteCommand(*frame_, 32813));
        ASSERT_TRUE(ui::RouteCommand(*frame_, 32883));
        EXPECT_TRUE(InsideView(world));
        ASSERT_TRUE(ui::RouteCommand(*frame_, 32814));
    }
}

TEST_F(DocumentWindowTest, EachExampleOpensShowingItsWholeMechanism) {
    for (const char* example : {"pendulum.pd3", "fourbar.pd3", "spring-mass.pd3"}) {
        SCOPED_TRACE(example);
        ASSERT_TRUE(Start(example));
        const std::vector<Vector3> bodies = BodyCorners();
        ASSERT_FALSE(bodies.empty());
        EXPECT_TRUE(InsideView(bodies));
        TearDown();
        SetUp();
    }
}

TEST_F(DocumentWindowTest, ToolButtonsWithoutTheirToolsAreOffAndTheirModeMovesNothing) {
    ASSERT_TRUE(Start("pendulum.pd3"));
    // The Sketch bar's tools are all there.
    frame_->UpdateCommandUI();
    for (uint32_t id : {32772u, 32774u, 32775u, 32779u, 32866u, 32867u, 32868u})
        EXPECT_TRUE(Action(id)->isEnabled()) << id;

    // A tool that goes turns its button off; one that arrives turns it on.
    SetToolMaker(ToolClass::TCoordTool, {});
    SetToolMaker(ToolClass::TForceTool, {});
    frame_->UpdateCommandUI();
    EXPECT_FALSE(Action(32866)->isEnabled());
    EXPECT_FALSE(Action(32867)->isEnabled());
    EXPECT_TRUE(Action(32868)->isEnabled());
    SetToolMaker(ToolClass::TCoordTool, [](const ToolRequest&) { return std::unique_ptr<ViewTool>(); });
    frame_->UpdateCommandUI();
    EXPECT_TRUE(Action(32866)->isEnabled());
    EXPECT_FALSE(Action(32867)->isEnabled());

    // A mode whose tool is missing (chosen another way) leaves the camera
    // where it is when the user drags.
    C3DOpenGLView::SetToolMode(32867, true);
    TCameraBase* camera = View().GetCamera();
    const CoordinateFrame before = camera->GetLocalFrame();
    const QPoint centre = ViewWidget().rect().center();
    QTest::mousePress(&ViewWidget(), Qt::LeftButton, {}, centre);
    QTest::mouseMove(&ViewWidget(), centre + QPoint(20, 0));
    QTest::mouseMove(&ViewWidget(), centre + QPoint(40, 10));
    QTest::mouseRelease(&ViewWidget(), Qt::LeftButton, {}, centre + QPoint(40, 10));
    EXPECT_EQ(camera->GetLocalFrame(), before);
    RegisterToolMakers();
}

TEST_F(DocumentWindowTest, StatusPanesFollowThePointerAndClearWhenItLeaves) {
    ASSERT_TRUE(Start("pendulum.pd3"));
    StatusPane* pane = frame_->GetPane(1899);
    const QPoint centre = ViewWidget().rect().center();
    QTest::mouseMove(&ViewWidget(), centre);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->GetText().empty(); }, 5000));
    const std::string atCentre = pane->GetText();
    EXPECT_EQ(atCentre.rfind("X=", 0), 0u) << atCentre;
    EXPECT_NE(atCentre.find("\tY="), std::string::npos) << atCentre;
    EXPECT_NE(atCentre.find("\tZ="), std::string::npos) << atCentre;
    QTest::mouseMove(&ViewWidget(), centre + QPoint(30, 20));
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane->GetText() != atCentre && !pane->GetText().empty(); }, 5000));

    // Over the object list the pane and the view's hover text go.
    QStatusTipEvent tip("over the view");
    QCoreApplication::sendEvent(&ViewWidget(), &tip);
    ASSERT_EQ(frame_->statusBar()->currentMessage(), "over the view");
    QWidget* list = child_->findChild<QWidget*>("objectList");
    ASSERT_NE(list, nullptr);
    QTest::mouseMove(list, list->rect().center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane->GetText().empty(); }, 5000));
    EXPECT_EQ(frame_->statusBar()->currentMessage(), "");

    // A meter window's description goes when the pointer leaves it.
    ASSERT_TRUE(ui::RouteCommand(*frame_, 32816));
    CMeterFrameWnd* meter = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        meter = frame_->GetMdiArea()->findChild<CMeterFrameWnd*>();
        return meter && meter->isVisible();
    }, 5000));
    QWidget* graph = meter->widget();
    QTest::mouseMove(graph, graph->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame_->statusBar()->currentMessage().startsWith("Meter"); }, 5000));
    QTest::mouseMove(list, list->rect().center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame_->statusBar()->currentMessage().isEmpty(); }, 5000));
}

TEST_F(DocumentWindowTest, TheFrameNumberLooksAndActsReadOnly) {
    ASSERT_TRUE(Start("pendulum.pd3"));
    CRunControlBar& bar = frame_->GetRunControlBar();
    auto* field = qobject_cast<QLineEdit*>(bar.GetView()->WidgetFor(32879));
    ASSERT_NE(field, nullptr);
    // One frame computed: the field shows its number.
    auto* history = dynamic_cast<KHistory*>(Document().GetWorld().FindObjectByTag(FourCC("Hist")));
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(ui::RouteCommand(*frame_, 32876));
    // The run thread goes on when the loop is idle.
    ASSERT_TRUE(ui::Loop::Current()->PumpUntil([&] { return history->GetLastFrame() >= 0 && !history->IsRunning(); }));
    frame_->UpdateCommandUI();
    ASSERT_TRUE(field->isEnabled());
    ASSERT_EQ(field->text(), "0");

    // The field is drawn in the bar's colour, not as a white entry field.
    const QImage picture = field->grab().toImage();
    const QColor behind = picture.pixelColor(picture.width() - 4, picture.height() / 2);
    EXPECT_EQ(behind, field->palette().color(QPalette::Window));
    EXPECT_NE(behind, QColor(Qt::white));

    // Clicks neither focus it nor select its text.
    // (Sent to the window, as the pointer's clicks come.)
    QWindow* window = frame_->windowHandle();
    const QPoint at = field->mapTo(frame_, field->rect().center());
    QTest::mouseDClick(window, Qt::LeftButton, {}, at);
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
    QTest::mousePress(window, Qt::LeftButton, {}, at - QPoint(10, 0));
    QTest::mouseMove(window, at + QPoint(10, 0));
    QTest::mouseRelease(window, Qt::LeftButton, {}, at + QPoint(10, 0));
    EXPECT_FALSE(field->hasFocus());
    EXPECT_FALSE(field->hasSelectedText());
    EXPECT_EQ(field->focusPolicy(), Qt::NoFocus);
}

// Keys that come faster than idle times (no idle between them) each find
// Undo and Redo as the key before left them: a burst of 30 Ctrl+Y Ctrl+Z
// pairs ends where the same keys one at a time end, with the edit undone.
TEST_F(DocumentWindowTest, EveryUndoAndRedoKeyOfABurstActsOnce) {
    ASSERT_TRUE(Start("pendulum.pd3"));
    TWorld& world = Document().GetWorld();
    TWorldObject* body = nullptr;
    world.ForEachOfKind(FourCC("Mass"), [&](TWorldObject* object) {
        if (!body) body = object;
    });
    ASSERT_NE(body, nullptr);
    const std::string name = body->GetName();
    // The name field's attribute.
    auto* rename = new StringAttributeChange(0, &world, true, FourCC(1041u), "Renamed");
    rename->AddObject(body);
    rename->Commit();
    ASSERT_EQ(body->GetName(), "Renamed");
    TActionMgr* manager = FindActionMgr(&world, false);
    ASSERT_NE(manager, nullptr);

    // Where the undo list stands, and the body's name.
    using Outcome = std::pair<long, std::string>;
    auto pairs = [&](bool idleBetween) {
        manager->Undo();  // Redo alone can act
        ViewWidget().setFocus();
        QCoreApplication::processEvents();
        frame_->UpdateCommandUI();
        for (int pair = 0; pair < 30; ++pair) {
            for (Qt::Key key : {Qt::Key_Y, Qt::Key_Z}) {
                QTest::keyClick(&ViewWidget(), key, Qt::ControlModifier);
                if (idleBetween) frame_->UpdateCommandUI();
            }
        }
        return Outcome(manager->GetCurrentIndex(), body->GetName());
    };
    const Outcome oneAtATime = pairs(true);
    EXPECT_EQ(oneAtATime, Outcome(-1, name));
    EXPECT_EQ(pairs(false), oneAtATime);
}

// Ctrl+F4 closes the active document window, with the focus in its list or
// in its view, as its close box does: the last window takes the document.
TEST_F(DocumentWindowTest, CtrlF4ClosesTheActiveDocumentWindow) {
    ASSERT_TRUE(Start("pendulum.pd3"));
    ASSERT_TRUE(ui::RouteCommand(*frame_, 57648));  // New Window
    QCoreApplication::processEvents();
    auto* second = dynamic_cast<CChildFrame*>(frame_->GetActiveSubWindow());
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, child_);
    auto openWindows = [&] {
        int open = 0;
        for (QMdiSubWindow* sub : frame_->GetMdiArea()->subWindowList())
            open += sub->isVisible() ? 1 : 0;
        return open;
    };
    ASSERT_EQ(openWindows(), 2);

    QWidget* list = second->GetListView()->GetItemView();
    list->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), list);
    QTest::keyClick(list, Qt::Key_F4, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(openWindows(), 1);
    EXPECT_EQ(app_->GetDocTemplate()->GetDocuments().size(), 1u);

    frame_->GetMdiArea()->setActiveSubWindow(child_);
    ViewWidget().setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), &ViewWidget());
    QTest::keyClick(&ViewWidget(), Qt::Key_F4, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(openWindows(), 0);
    EXPECT_TRUE(app_->GetDocTemplate()->GetDocuments().empty());
    EXPECT_TRUE(messages.messages.empty());
}

}  // namespace
}  // namespace app_test::document_window_test_cpp
