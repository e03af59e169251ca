// The main window: toolbars by the add-on rule, menus and their states, the
// panes, placement, the Toolbars dialog, tiling, and the contact page that
// could not be opened.

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QGuiApplication>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "app/CMainFrame.h"
#include "app/CRunControlBar.h"
#include "app/CToolbarsDialog.h"
#include "app/ProgramDirectories.h"
#include "app/StatusPane.h"
#include "document/C3DDoc.h"
#include "document/C3DDocTemplate.h"
#include "document/DocumentShell.h"
#include "document/MainWindow.h"
#include "platform/Dialog.h"
#include "platform/DialogDriver.h"
#include "platform/Loop.h"
#include "platform/ShellLauncher.h"
#include "platform/qt/QtDialogView.h"
#include "support/app_fixture.h"

namespace app_test::main_frame_test_cpp {
namespace {

// Makes test document windows in the main frame.
class FrameShell : public DocumentShell {
public:
    explicit FrameShell(CMainFrame& frame) : frame_(frame) {}
    // Both arguments are ignored: each document gets a plain TestChildFrame. The frame is handed
    // to the main window before it is returned, and the shell keeps no pointer to it and never
    // deletes it.
    DocumentFrame* CreateChildFrame(C3DDoc&, DocumentFrame*) override {
        auto* child = new TestChildFrame;
        frame_.AddDocumentWindow(child);
        return child;
    }
    bool HasSharedMenu() const override { return true; }

private:
    // Held by reference, so the main frame must outlive the shell. The tests declare the frame
    // first and the shell after it, which destroys them in the right order.
    CMainFrame& frame_;
};

class MainFrameTest : public AppTest {
protected:
    // Each call replaces the store in settings with a new one over the same files, which is how a
    // later frame reads what an earlier one left. The tests let one frame go out of scope before
    // they make the next. A failed OnCreate is recorded but the frame is still returned, because
    // an ASSERT cannot be used in a function that returns a value.
    std::unique_ptr<CMainFrame> MakeFrame() {
        settings = files.NewStore();
        auto frame = std::make_unique<CMainFrame>(*settings, nullptr);
        EXPECT_TRUE(frame->OnCreate());
        return frame;
    }

    // The visible top bars' titles, left to right.
    static std::vector<std::string> VisibleTopBars(CMainFrame& frame) {
        std::vector<QToolBar*> shown;
        // Asks for every bar by its number and passes over null ones. A child widget counts as
        // visible only when its window is shown too, so callers must show the frame and wait for
        // it first, or the list comes back empty.
        for (int bar = 0; bar < CMainFrame::kBarCount; ++bar) {
            QToolBar* toolBar = frame.GetToolBar(static_cast<CMainFrame::Bar>(bar));
            if (toolBar && toolBar->isVisible()) {
                EXPECT_EQ(frame.toolBarArea(toolBar), Qt::TopToolBarArea) << toolBar->windowTitle().toStdString();
                shown.push_back(toolBar);
            }
        }
        // The loop above gathers the bars in the order of the enumeration, which need not be their
        // order on screen, so they are sorted by position. Position along x gives a left to right
        // order only if the bars share one row, which is why each y is compared with the first one
        // below.
        std::sort(shown.begin(), shown.end(), [](QToolBar* a, QToolBar* b) { return a->x() < b->x(); });
        std::vector<std::string> titles;
        for (QToolBar* toolBar : shown) {
            EXPECT_EQ(toolBar->y(), shown.front()->y()) << "one row";
            titles.push_back(toolBar->windowTitle().toStdString());
        }
        return titles;
    }

    // Puts one command to the frame itself, with a fresh state each time, instead of reading an
    // action from whichever menu is shown.
    static ui::CmdUI StateOf(CMainFrame& frame, uint32_t id) {
        ui::CmdUI state(id);
        ui::UpdateCommandState(frame, state, true);
        return state;
    }
};

// With no add-on the View and Edit bars show. Exactly one add-on puts its own bar in their place,
// so four bars become three. With two add-ons, as in the last case, neither gets its bar and the
// four default ones return. Standard and Sketch show in all the cases.
TEST_F(MainFrameTest, ToolbarsFollowTheInstalledAddOns) {
    struct Case {
        const char* machine;
        std::vector<std::string> visible;
    };
    const Case cases[] = {
        {"{}", {"Standard", "View", "Edit", "Sketch"}},
        {R"({"AutoCAD Add-On": {"Version": "1"}})", {"Standard", "AutoCAD", "Sketch"}},
        {R"({"SolidWorks Add-On": {"Version": "1"}})", {"Standard", "SolidWorks", "Sketch"}},
        {R"({"Solid Edge Add-On": {"Version": "1"}})", {"Standard", "Solid Edge", "Sketch"}},
        {R"({"AutoCAD Add-On": {"Version": "1"}, "Solid Edge Add-On": {"Version": "1"}})",
         {"Standard", "View", "Edit", "Sketch"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machine);
        files.WriteMachine(c.machine);
        auto frame = MakeFrame();
        frame->resize(1000, 700);
        frame->show();
        // The toolbars get their final places and become visible only after the window is really
        // shown, so reading them earlier would compare unfinished positions.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        EXPECT_EQ(VisibleTopBars(*frame), c.visible);
        for (auto hidden : {CMainFrame::Run, CMainFrame::Fly, CMainFrame::MDE})
            EXPECT_FALSE(frame->GetToolBar(hidden)->isVisible());
    }
}

TEST_F(MainFrameTest, RunControlBarAndPanes) {
    auto frame = MakeFrame();
    frame->resize(1000, 700);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));

    // The run-control bar lies along the bottom, under the MDI area.
    QToolBar* runBar = frame->GetRunControlToolBar();
    EXPECT_EQ(frame->toolBarArea(runBar), Qt::BottomToolBarArea);
    EXPECT_GT(runBar->y(), frame->GetMdiArea()->geometry().bottom());
    // The slider takes the width; the step buttons and the frame field sit right of it.
    ui::QtDialogView* view = frame->GetRunControlBar().GetView();
    QWidget* slider = view->WidgetFor(32878);
    EXPECT_GT(slider->width(), frame->width() / 2);
    // QRect::right() is the last pixel inside the rectangle, not the one after it. A slider at x 0
    // that is 600 wide ends at 599, so a button starting at 600 passes.
    for (int id : {32874, 32876, 32879}) EXPECT_GT(view->WidgetFor(id)->x(), slider->geometry().right()) << id;
    // Its picture buttons name their commands in tips, as the toolbars' do.
    const std::pair<int, const char*> tips[] = {{32800, "Reset"}, {32856, "Run Backwards"}, {32874, "Step Backwards"},
                                                {32801, "Stop"},  {32876, "Step"},          {32804, "Run"}};
    for (const auto& [id, tip] : tips) EXPECT_EQ(view->WidgetFor(id)->toolTip().toStdString(), tip) << id;

    // Panes in order, the coordinate pane empty.
    std::vector<uint32_t> ids;
    for (StatusPane* pane : frame->GetPanes()) ids.push_back(pane->GetId());
    EXPECT_EQ(ids, (std::vector<uint32_t>{1899, 10001, 10002}));
    EXPECT_EQ(frame->GetPane(1899)->GetText(), "");
    std::vector<int> xs;
    // A widget's own x() is relative to its parent, so each pane's origin is mapped into the frame
    // to make the numbers comparable whatever holds the panes.
    for (StatusPane* pane : frame->GetPanes()) xs.push_back(pane->mapTo(frame.get(), QPoint(0, 0)).x());
    EXPECT_TRUE(std::is_sorted(xs.begin(), xs.end()));

    // With no document the slider is off without a thumb, the frame field empty.
    frame->UpdateCommandUI();
    ui::Control& sliderControl = frame->GetRunControlBar().GetControl(32878);
    EXPECT_FALSE(sliderControl.IsEnabled());
    EXPECT_TRUE(sliderControl.HasNoThumb());
    EXPECT_FALSE(frame->GetRunControlBar().GetControl(32879).IsEnabled());
    EXPECT_EQ(frame->GetRunControlBar().GetControl(32879).GetText(), "");

    // A tab splits a pane into left, centre and right.
    frame->SetPaneText(1899, "X=10\tY=2\tZ=-30\t");
    // The text set above has three tabs, the last one at its end. The parts are numbered from 0,
    // and none of them may keep a tab.
    StatusPane* pane = frame->GetPane(1899);
    EXPECT_EQ(pane->PartText(0), "X=10");
    EXPECT_EQ(pane->PartText(1), "Y=2");
    EXPECT_EQ(pane->PartText(2), "Z=-30");
}

TEST_F(MainFrameTest, MenusFollowTheActiveWindowWithTheirTextsAndStates) {
    auto frame = MakeFrame();
    FrameShell shell(*frame);
    ScopedDocumentShell shellScope(shell);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));

    frame->UpdateCommandUI();
    EXPECT_EQ(frame->GetShownMenu(), 128u);
    std::vector<QString> titles;
    for (QAction* action : frame->menuBar()->actions()) titles.push_back(action->text());
    EXPECT_EQ(titles, (std::vector<QString>{"&File", "&View", "&Tools", "&Help"}));

    C3DDocTemplate docTemplate;
    C3DDoc* document = docTemplate.OpenDocumentFile("");
    ASSERT_NE(document, nullptr);
    // Runs the event loop briefly so that the new document window can become the active one before
    // the menus and states are brought up to date by hand.
    QTest::qWait(20);
    frame->UpdateCommandUI();
    EXPECT_EQ(frame->GetShownMenu(), 129u);
    titles.clear();
    for (QAction* action : frame->menuBar()->actions()) titles.push_back(action->text());
    EXPECT_EQ(titles, (std::vector<QString>{"&File", "&Edit", "&View", "&Object", "&Grid", "&World", "&Measure",
                                            "&Tools", "&Window", "&Help"}));

    struct Item {
        uint32_t id;
        const char* text;
        const char* shortcut;
        bool enabled;
    };
    const Item items[] = {
        {32901, "&Tile", "", true},
        {32907, "&Toolbars...", "", true},
        {57603, "&Save", "Ctrl+S", true},
        {57648, "&New Window", "", true},
        {32929, "&Contact Corvane...", "", true},
        {32894, "&Import...", "", true},
        {32974, "&Tutorials", "", false},
        {57667, "&Help Topics", "", false},
        {57856, "Insert &New Object...", "", false},
    };
    // The actions are looked up by command number in menu 129 itself, so an item is found wherever
    // it stands in the popups. An empty shortcut in the table means that the action must have
    // none.
    const std::vector<QMenu*>& popups = frame->GetMenu(129)->popups;
    for (const Item& item : items) {
        SCOPED_TRACE(item.id);
        QAction* action = FindMenuAction(popups, item.id);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), item.text);
        EXPECT_EQ(action->shortcut().toString(), item.shortcut);
        EXPECT_EQ(action->isEnabled(), item.enabled);
    }

    // The Window menu lists the open windows, the active one checked.
    QMenu* windowMenu = frame->GetMenu(129)->windowMenu;
    ASSERT_NE(windowMenu, nullptr);
    // Qt sends this signal just before a menu opens. The test never opens the menu, so it sends
    // the signal itself, and the entries must be read only afterwards.
    emit windowMenu->aboutToShow();
    // The window list stands at the end of the menu. With one document open, its entry is both
    // number 1 and the last action.
    QAction* listed = windowMenu->actions().back();
    EXPECT_TRUE(listed->text().startsWith("&1 ")) << listed->text().toStdString();
    EXPECT_TRUE(listed->isChecked());

    // Closing the last document window brings the short menu back.
    document->OnCloseDocument();
    // The document is gone from the test's point of view once it has been closed, so its pointer
    // is not used again. The wait lets the window's closing be worked off before the menu is
    // looked at.
    QTest::qWait(20);
    frame->UpdateCommandUI();
    EXPECT_EQ(frame->GetShownMenu(), 128u);
    EXPECT_FALSE(StateOf(*frame, 32901).IsEnabled());
}

TEST_F(MainFrameTest, PlacementIsWrittenOnCloseAndRestored) {
    {
        auto frame = MakeFrame();
        frame->move(100, 80);
        frame->resize(800, 600);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        frame->close();
    }
    // Read through a new store, after the frame has been destroyed, so the text must have reached
    // the files and not just the frame's own store. The last four numbers are left, top, right and
    // bottom: 100 + 800 gives 900 and 80 + 600 gives 680.
    std::string stored = files.NewStore()->GetText("Settings", "WindowsPos");
    EXPECT_EQ(stored.substr(0, 4), "0,1,");
    EXPECT_TRUE(stored.ends_with(",100,80,900,680")) << stored;

    auto frame = MakeFrame();
    // This frame is never shown, so the position and size must already be in place when MakeFrame
    // returns.
    EXPECT_EQ(frame->pos(), QPoint(100, 80));
    EXPECT_EQ(frame->size(), QSize(800, 600));
    EXPECT_FALSE(frame->StartsMaximized());
}

// A window manager on the test's own X server, for as long as it lives: it
// frames the windows, so that a window's frame and client area differ.
class WindowManager {
public:
    // Each early return leaves running_ false, and the caller learns of it from IsRunning rather
    // than from an error. The environment has to be set before the process starts, as a running
    // process would not see it.
    WindowManager() {
        const QString program = QStandardPaths::findExecutable("openbox");
        if (program.isEmpty() || QGuiApplication::platformName() != "xcb") return;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Its settings and caches stay in a folder of its own.
        environment.insert("HOME", home_.path());
        environment.insert("XDG_CONFIG_HOME", home_.path());
        environment.insert("XDG_CACHE_HOME", home_.path());
        process_.setProcessEnvironment(environment);
        process_.start(program, {"--sm-disable"});
        if (!process_.waitForStarted(5000)) return;
        // Ready once it frames a window of its own.
        for (int attempt = 0; attempt < 20 && !running_; ++attempt) {
            // A started process may not be managing windows yet, so a small window is tried until
            // its outer rectangle differs from its client area. A try takes at most 250 ms plus
            // two waits of a second, so twenty tries give up after about 45 seconds.
            QTest::qWait(250);
            QWidget probe;
            probe.setGeometry(10, 10, 50, 50);
            probe.show();
            running_ = QTest::qWaitForWindowExposed(&probe, 1000) &&
                       QTest::qWaitFor([&] { return probe.frameGeometry() != probe.geometry(); }, 1000);
        }
    }
    // Asks the process to end and kills it if it has not done so in five seconds. The last wait
    // lets a killed process finish before the QProcess is destroyed, and returns at once if it has
    // already ended.
    ~WindowManager() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(5000);
    }
    // Also asks for the process state, since the window manager may have exited after it framed
    // the probe window.
    bool IsRunning() const { return running_ && process_.state() == QProcess::Running; }

private:
    // Declared before the process, so it is destroyed after it: the folder is removed only when
    // nothing runs in it any more.
    QTemporaryDir home_;
    QProcess process_;
    bool running_ = false;
};

// The frame the window manager draws around the window, once it has.
bool WaitForFrame(QWidget& window) {
    // Compares the tops, so it waits for a title bar or border above the client area. With the
    // client at y 80 and a title bar of 20 the frame starts at 60, and the wait ends.
    return QTest::qWaitFor([&] { return window.frameGeometry().top() < window.geometry().top(); }, 5000);
}

TEST_F(MainFrameTest, UnderAWindowManagerTheWindowComesBackWhereItWasLeftAndFitsTheScreen) {
    WindowManager manager;
    if (!manager.IsRunning()) GTEST_SKIP() << "no window manager (openbox) to frame the windows";
    QRect first;
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(start);
        std::unique_ptr<CMainFrame> frame = MakeFrame();
        // Only the first start sets a geometry. The later ones take theirs from what the previous
        // close stored, so an error of one frame width per start would show up at the second start
        // and grow at the third.
        if (start == 0) frame->setGeometry(100, 80, 700, 500);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        ASSERT_TRUE(WaitForFrame(*frame));
        QTest::qWait(100);
        // Taken after the window manager has framed the window, because it may place the window
        // elsewhere than asked. The comparison below therefore proves something only from the
        // second start on.
        if (start == 0) first = frame->geometry();
        // Neither grown by the frame nor moved by it.
        EXPECT_EQ(frame->geometry(), first);
        frame->close();
    }

    // A placement larger than the screen: the window and its frame fit it.
    settings->SetText("Settings", "WindowsPos", "0,1,-1,-1,-1,-1,0,0,3000,2500");
    std::unique_ptr<CMainFrame> frame = MakeFrame();
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    ASSERT_TRUE(WaitForFrame(*frame));
    const QRect available = frame->screen()->availableGeometry();
    // Waited for rather than checked once: the size of the frame is known only after the window
    // manager has drawn it, so the window may still be adjusted after that.
    EXPECT_TRUE(QTest::qWaitFor([&] { return available.contains(frame->frameGeometry()); }, 3000))
        << frame->frameGeometry().width() << "x" << frame->frameGeometry().height() << " on " << available.width()
        << "x" << available.height();
    frame->close();
}

TEST_F(MainFrameTest, ClosingWhileALongOperationRunsAsksItToStopAndKeepsTheWindow) {
    auto frame = MakeFrame();
    int closeHandlerRuns = 0;
    // The handler would allow the close. A refused close with a count of 0 therefore shows that
    // the handler was not even asked while the operation ran.
    frame->SetCloseHandler([&] {
        ++closeHandlerRuns;
        return true;
    });
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    // Must come before the busy scope, which is given only the stop callback and so has to find
    // the window to disable through this installation.
    ScopedMainWindow installed(*frame);
    int stops = 0;
    {
        MainWindowBusyScope busy([&] { ++stops; });
        EXPECT_FALSE(frame->isEnabled());
        EXPECT_FALSE(frame->close());
        EXPECT_EQ(stops, 1);
        EXPECT_EQ(closeHandlerRuns, 0);
        EXPECT_TRUE(frame->isVisible());
    }
    // Once the operation is over the window is back, and a close closes.
    EXPECT_TRUE(frame->isEnabled());
    EXPECT_TRUE(frame->close());
    EXPECT_EQ(closeHandlerRuns, 1);
    EXPECT_EQ(stops, 1);
}

TEST_F(MainFrameTest, StoredPlacementsThatDoNotApply) {
    const std::string good = "0,1,-1,-1,-1,-1,100,80,900,680";
    struct Case {
        std::string stored;
        QPoint pos;
        bool maximized;
    };
    const Case cases[] = {
        {"2,1,-1,-1,-1,-1,100,80,900,680", {100, 80}, true},
        {"0,1,-1,-1,-1,-1,100,80,900", {-1, -1}, false},   // nine numbers: the default
        {"garbage", {-1, -1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_TRUE(settings->SetText("Settings", "WindowsPos", c.stored));
        auto frame = MakeFrame();
        EXPECT_EQ(frame->StartsMaximized(), c.maximized);
        // A position of -1 in the table means that no stored position applies. Then only the size
        // is checked: it must not be the 800 by 600 that the well-formed numbers would give.
        if (c.pos.x() >= 0) EXPECT_EQ(frame->pos(), c.pos);
        else EXPECT_NE(frame->size(), QSize(800, 600));
    }

    // Closing while minimized keeps what was stored.
    ASSERT_TRUE(settings->SetText("Settings", "WindowsPos", good));
    {
        auto frame = MakeFrame();
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        frame->showMinimized();
        QTest::qWait(50);
        ASSERT_TRUE(frame->isMinimized());
        frame->close();
    }
    // Compared as a whole, so a rewrite that changed only the leading numbers or the four -1
    // values would be noticed too.
    EXPECT_EQ(files.NewStore()->GetText("Settings", "WindowsPos"), good);

    // A rectangle off every screen comes back onto one.
    ASSERT_TRUE(settings->SetText("Settings", "WindowsPos", "0,1,-1,-1,-1,-1,5000,5000,5640,5480"));
    auto frame = MakeFrame();
    QRect screen = frame->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(QRect(frame->pos(), frame->size()))) << frame->pos().x() << "," << frame->pos().y();
    // Only the position is corrected. The size stays as stored: 5640 - 5000 is 640 and 5480 - 5000
    // is 480.
    EXPECT_EQ(frame->size(), QSize(640, 480));
}

TEST_F(MainFrameTest, ToolbarsDialogTogglesBarsAndTheLayoutIsKept) {
    {
        auto frame = MakeFrame();
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        ui::DialogDriver driver([](const std::string& why) { ADD_FAILURE() << why; });
        // The script is only registered here. It runs while command 32907 below has the dialog
        // open, so the frame it refers to must still be alive then.
        driver.AddScript(CToolbarsDialog::kTemplateId, [&](ui::Dialog& dialog) {
            ui::DialogModel& model = dialog.GetModel();
            EXPECT_EQ(model.Get(1430).GetCheck(), 1);
            EXPECT_EQ(model.Get(1254).GetCheck(), 0);
            // The click takes effect at once: the View bar is hidden before the dialog is ended
            // with button 1.
            model.UserClick(1430);
            EXPECT_FALSE(frame->GetToolBar(CMainFrame::View)->isVisible());
            model.UserClick(1);
        });
        ui::RouteCommand(*frame, 32907);
        EXPECT_EQ(driver.runs, (std::vector<uint32_t>{CToolbarsDialog::kTemplateId}));
        frame->close();
    }
    auto frame = MakeFrame();
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    EXPECT_FALSE(frame->GetToolBar(CMainFrame::View)->isVisible());
    for (auto shown : {CMainFrame::Standard, CMainFrame::Edit, CMainFrame::Sketch})
        EXPECT_TRUE(frame->GetToolBar(shown)->isVisible());
    EXPECT_FALSE(frame->GetToolBar(CMainFrame::Run)->isVisible());
    EXPECT_EQ(frame->toolBarArea(frame->GetRunControlToolBar()), Qt::BottomToolBarArea);
}

TEST_F(MainFrameTest, TilingPutsMetersOnTheRightTwoFifths) {
    auto frame = MakeFrame();
    FrameShell shell(*frame);
    ScopedDocumentShell shellScope(shell);
    frame->resize(1000, 700);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    // A client 1000 pixels wide.
    QMdiArea* area = frame->GetMdiArea();
    // The viewport is narrower than the area by the area's own borders, so that difference is
    // added to 1000. An area of 1000 with a viewport of 996 is set to 1004. The pixel limits below
    // hold only for a viewport of exactly 1000.
    area->setFixedWidth(1000 + area->width() - area->viewport()->width());
    QTest::qWait(20);
    ASSERT_EQ(area->viewport()->width(), 1000);

    // Two 3D windows.
    C3DDocTemplate docTemplate;
    ASSERT_NE(docTemplate.OpenDocumentFile(""), nullptr);
    ASSERT_NE(docTemplate.OpenDocumentFile(""), nullptr);
    QList<QMdiSubWindow*> views = area->subWindowList(QMdiArea::CreationOrder);
    ASSERT_EQ(views.size(), 2);

    // 3D windows only: side by side over the whole client.
    frame->TileChildWindows(-1);
    EXPECT_EQ(views[0]->geometry().left(), 0);
    EXPECT_EQ(views[1]->geometry().right(), 999);

    std::vector<QMdiSubWindow*> meters = {AddTestMeterFrame(*frame), AddTestMeterFrame(*frame)};
    frame->TileChildWindows(-1);
    // Three fifths of 1000 is 600, so the 3D windows may use pixels 0 to 599 and the meters start
    // at 600 or later.
    for (QMdiSubWindow* view : views) EXPECT_LT(view->geometry().right(), 600);
    for (QMdiSubWindow* meter : meters) EXPECT_GE(meter->geometry().left(), 600);

    // Made while two meters show: re-tiled with the third not yet counted.
    for (QMdiSubWindow* meter : meters) meter->setGeometry(0, 0, 100, 100);
    // Two meters exist and two are announced, so the windows are tiled and the meters leave the
    // corner they were just put in.
    frame->TileChildWindows(2);
    EXPECT_GE(meters[0]->geometry().left(), 600);
    meters.push_back(AddTestMeterFrame(*frame));
    for (QMdiSubWindow* meter : meters) meter->setGeometry(0, 0, 100, 100);
    // Now three meters exist while two are announced, and nothing may be moved. All three were put
    // on the same small rectangle first, so that any tiling would be seen.
    frame->TileChildWindows(2);
    for (QMdiSubWindow* meter : meters) EXPECT_EQ(meter->geometry(), QRect(0, 0, 100, 100));
}


TEST_F(MainFrameTest, ContactTellsWhenThePageCouldNotBeOpened) {
    auto frame = MakeFrame();
    const std::string page = ProgramDirectory() + "Contact.html";
    const std::string told = "Could not open \"" + page + "\". Open it in a web browser.";

    // Nothing could be started to open it: told at once.
    launcher.result = false;
    // This part uses the fixture's launcher, told to fail, so the message must be there as soon as
    // the command returns and no wait is needed.
    ASSERT_TRUE(ui::RouteCommand(*frame, 32929));
    ASSERT_EQ(launcher.launches.size(), 1u);
    EXPECT_EQ(launcher.launches[0].target, page);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, told);
    messages.messages.clear();

    // The desktop's handler finds no browser and says so seconds later; one
    // that opens the page is not heard of.
    const std::filesystem::path bin = std::filesystem::path(files.Folder()) / "bin";
    std::filesystem::create_directories(bin);
    // The old search path is kept behind the new folder, since the script still needs sleep and
    // mv, and it is put back at the end of the test.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    ui::SystemShellLauncher system;
    ui::ScopedShellLauncher systemScope(system);
    struct Handler {
        const char* script;
        bool fails;
    };
    for (const Handler& handler : {Handler{"sleep 1; exit 3", true}, Handler{"exit 0", false}}) {
        SCOPED_TRACE(handler.script);
        const std::filesystem::path asked = bin / "asked.txt";
        // Removed before each run, so that the file's existence later proves that this run's
        // handler was started.
        std::filesystem::remove(asked);
        {
            // The block closes the file, so the whole script is on disk before anything runs it.
            std::ofstream opener(bin / "xdg-open");
            // The script writes the address it was given to a temporary name and renames it only
            // when complete, so the test cannot read a half-written file. Printing with '%s' adds
            // no line end, which lets the text be compared exactly with the page.
            opener << "#!/bin/sh\nprintf '%s' \"$1\" > '" << asked.string() << ".tmp' && mv '" << asked.string()
                   << ".tmp' '" << asked.string() << "'\n" << handler.script << "\n";
        }
        // A newly written file is not executable, and without this the script could not be run as
        // xdg-open.
        std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
        ASSERT_TRUE(ui::RouteCommand(*frame, 32929));
        ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(asked); }, 20000));
        std::ifstream in(asked);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), page);
        if (handler.fails) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.messages.empty(); }, 20000));
            EXPECT_EQ(messages.messages[0].text, told);
        } else {
            // That no message comes can only be shown by waiting. The 1.5 seconds are longer than
            // the one second after which the failing handler ends.
            QTest::qWait(1500);
            EXPECT_TRUE(messages.messages.empty());
        }
        messages.messages.clear();
    }
    ::setenv("PATH", path.c_str(), 1);
}

}  // namespace
}  // namespace app_test::main_frame_test_cpp
