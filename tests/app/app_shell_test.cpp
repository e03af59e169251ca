// The program's shell as main starts it: the splash over the main window,
// About from the Help menu, the Tools menus filled from the program's Tools
// folder with their commands reaching the application from a document
// window, and the run's progress panel kept over the coordinate pane.

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QWindow>
#include <QTimer>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "app/C3DApp.h"
#include "app/CChildFrame.h"
#include "app/CMainFrame.h"
#include "app/CSplashWnd.h"
#include "app/ProgramDirectories.h"
#include "app/ProgramWiring.h"
#include "app/StatusPane.h"
#include "app/ToolsMenu.h"
#include "document/C3DDoc.h"
#include "document/C3DDocTemplate.h"
#include "document/run/RunProgressBar.h"
#include "platform/qt/QtCommandBinder.h"
#include "platform/qt/QtDialogView.h"
#include "scripted_engine.h"
#include "support/app_fixture.h"
#include "support/app_test_support.h"

namespace app_test::app_shell_test_cpp {
namespace {

namespace fs = std::filesystem;

class AppShellTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        startDirectory_ = fs::current_path();
        example_ = (fs::path(files.Folder()) / "pendulum.pd3").string();
        fs::copy_file(fs::path(PD3_EXAMPLES_DIR) / "pendulum.pd3", example_);
        // The Tools folder is read once per process: here, from a folder of
        // the test's own, before the program records its real directory.
        ResetToolListForTesting();
        SetAppDirectories(files.Folder(), files.Folder() + "/");
    }
    void TearDown() override {
        if (app_) app_->ExitInstance();
        app_.reset();
        ResetToolListForTesting();
        SetAppDirectories("", "");
        fs::current_path(startDirectory_);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AppTest::TearDown();
    }

    void MakeTools(const std::vector<std::string>& names) {
        fs::create_directories(fs::path(files.Folder()) / "Tools");
        for (const std::string& name : names) {
            const fs::path path = fs::path(files.Folder()) / "Tools" / name;
            std::ofstream(path) << "#!/bin/sh\n";
            fs::permissions(path, fs::perms::owner_all);
        }
    }

    // Starts as main does, with the document windows main makes.
    bool Start(std::vector<std::string> args) {
        (void)GetToolList();
        app_ = std::make_unique<C3DApp>(*settings, scripted::ScriptedEngineApi(), C3DApp::Options{false});
        app_->SetChildFrameFactory(&MakeDocumentWindow);
        const bool started = app_->InitInstance(args);
        if (started) (void)QTest::qWaitForWindowExposed(app_->GetMainFrame());
        return started;
    }

    CChildFrame* ActiveChild() const {
        return dynamic_cast<CChildFrame*>(app_->GetMainFrame()->GetActiveSubWindow());
    }

    fs::path startDirectory_;
    std::string example_;
    std::unique_ptr<C3DApp> app_;
};

std::vector<std::pair<uint32_t, QString>> Items(QMenu* menu, ui::QtCommandBinder& binder) {
    std::vector<std::pair<uint32_t, QString>> items;
    for (QAction* action : menu->actions()) items.push_back({binder.IdOf(action), action->text()});
    return items;
}

// The splash picture's bob (the pendulum swung 25 degrees right of its pivot
// at 80 % across and 12 % down, 45 % of the height long) and a point of the
// plain sky near the top left.
QPoint BobCentre(QSize size) {
    const double angle = 25.0 * std::numbers::pi / 180.0;
    const double length = 0.45 * size.height();
    return QPoint(int(std::lround(0.8 * size.width() + length * std::sin(angle))),
                  int(std::lround(0.12 * size.height() + length * std::cos(angle))));
}

QImage GrabScreen() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }

TEST_F(AppShellTest, TheSplashShowsCentredOverTheMainWindowThenGoes) {
    // The splash's timer starts between these two readings.
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(Start({example_}));
    const qint64 started = clock.elapsed();
    CMainFrame* frame = app_->GetMainFrame();
    EXPECT_EQ(frame->windowHandle()->title(), "Pendula 3D - pendulum.pd3");
    CSplashWnd* splash = CSplashWnd::GetSplash();
    ASSERT_NE(splash, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(splash));
    EXPECT_EQ(splash->size(), QSize(600, 400));
    const QPoint frameCentre = frame->mapToGlobal(frame->rect().center());
    const QPoint splashCentre = splash->mapToGlobal(splash->rect().center());
    EXPECT_LE((frameCentre - splashCentre).manhattanLength(), 2);

    // On screen: the picture at the splash's place, and no warning at its
    // top left (not a pre-release build).
    QTest::qWait(100);
    const QImage picture = CSplashWnd::LoadPicture(CSplashWnd::kPicture);
    const QPoint origin = splash->mapToGlobal(QPoint(0, 0));
    const QPoint bob = BobCentre(picture.size());
    const QPoint sky(40, 40);
    ASSERT_NE(picture.pixel(bob), picture.pixel(sky));
    QImage screen = GrabScreen();
    screen.save(QString::fromStdString(ArtifactPath("app_splash_screen.png")));
    EXPECT_EQ(screen.pixel(origin + bob), picture.pixel(bob));
    EXPECT_EQ(screen.pixel(origin + sky), picture.pixel(sky));
    int written = 0;
    for (int y = 10; y < 90; ++y)
        for (int x = 10; x < 330; ++x) written += screen.pixel(origin + QPoint(x, y)) != picture.pixel(x, y);
    EXPECT_EQ(written, 0);

    // Gone after 2.5 s (a coarse timer may fire up to 5 % early): the main
    // window shows where the bob was.
    ASSERT_TRUE(QTest::qWaitFor([] { return CSplashWnd::GetSplash() == nullptr; }, 10000));
    const qint64 gone = clock.elapsed();
    EXPECT_GE(gone, 2375);
    EXPECT_LE(gone, started + 2500 + 2000);
    QTest::qWait(100);
    EXPECT_NE(GrabScreen().pixel(origin + bob), picture.pixel(bob));
}

TEST_F(AppShellTest, NoSplashWhenTheCommandLineSaysNoLogo) {
    ASSERT_TRUE(Start({"--NoLogo", example_}));
    EXPECT_EQ(CSplashWnd::GetSplash(), nullptr);
    EXPECT_EQ(app_->GetDocTemplate()->GetDocuments().size(), 1u);
}

TEST_F(AppShellTest, AboutFromTheHelpMenuShowsTheProjectsVersion) {
    ASSERT_TRUE(Start({"--nologo", example_}));
    CMainFrame* frame = app_->GetMainFrame();
    frame->UpdateCommandUI();
    for (uint32_t menu : {128u, 129u}) {
        QAction* about = FindMenuAction(frame->GetMenu(menu)->popups, 57664);
        ASSERT_NE(about, nullptr) << menu;
        EXPECT_EQ(about->text(), "&About Pendula 3D...");
        EXPECT_TRUE(about->isEnabled()) << menu;
    }

    const std::string version(PD3_PROJECT_VERSION);
    const QString expected = QString::fromStdString("Version " + version.substr(0, version.rfind('.')));
    ui::QtDialogBackend backend(frame);
    ui::DialogBackend* previous = ui::SetDialogBackend(&backend);
    bool shown = false, textVisible = false;
    int inkPixels = 0;
    QString title;
    QTimer::singleShot(300, frame, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        shown = dialog->isVisible();
        title = dialog->windowTitle();
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            if (label->text() != expected) continue;
            textVisible = label->isVisible();
            // The text is drawn: dark pixels inside the label.
            const QImage image = dialog->grab().toImage();
            const QRect area(label->mapTo(dialog, QPoint(0, 0)), label->size());
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x) inkPixels += qGray(image.pixel(x, y)) < 100;
            image.save(QString::fromStdString(ArtifactPath("app_about.png")));
        }
        dialog->reject();
    });
    // A document window routes it to the application like the menu does.
    CChildFrame* child = ActiveChild();
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(ui::RouteCommand(*child, 57664));
    ui::SetDialogBackend(previous);
    EXPECT_TRUE(shown);
    EXPECT_EQ(title, "About Pendula 3D");
    EXPECT_TRUE(textVisible) << expected.toStdString();
    EXPECT_GT(inkPixels, 10);
}

TEST_F(AppShellTest, ToolsMenusListTheToolsFolderAndStartTheChosenTool) {
    MakeTools({"beta.tool.exe", "alpha", "notes.txt"});
    fs::permissions(fs::path(files.Folder()) / "Tools" / "notes.txt", fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(Start({"--nologo", example_}));
    CMainFrame* frame = app_->GetMainFrame();
    ui::QtCommandBinder& binder = frame->GetBinder();

    // Menu 128: the placeholder makes way for the tools.
    const std::vector<std::pair<uint32_t, QString>> tools128{{32941, "alpha"}, {32942, "beta"}};
    EXPECT_EQ(Items(frame->GetToolsMenu(128), binder), tools128);
    // The document windows' menu: its own item, a separator, the tools.
    const std::vector<std::pair<uint32_t, QString>> tools129{
        {32936, "&CAD Associativity..."}, {0, ""}, {32941, "alpha"}, {32942, "beta"}};
    EXPECT_EQ(Items(frame->GetToolsMenu(129), binder), tools129);

    // A tool's command from the active document window reaches the
    // application's tools first.
    CChildFrame* child = ActiveChild();
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(ui::RouteCommand(*child, 32942));
    const std::vector<ui::RecordingShellLauncher::Launch> expected{
        {(fs::path(files.Folder()) / "Tools" / "beta.tool.exe").string(), {}}};
    EXPECT_EQ(launcher.launches, expected);
    // Ids past the tools found do nothing.
    launcher.launches.clear();
    ui::RouteCommand(*frame, 32943);
    EXPECT_TRUE(launcher.launches.empty());

    // After exit the document windows no longer reach the application.
    app_->ExitInstance();
    EXPECT_EQ(CChildFrame::GetApplicationTarget(), nullptr);
}

TEST_F(AppShellTest, WithoutToolsMenu128KeepsItsGreyedPlaceholder) {
    ASSERT_TRUE(Start({"--nologo"}));
    CMainFrame* frame = app_->GetMainFrame();
    // No file: a new document; close it to see menu 128.
    std::vector<C3DDoc*> documents;
    for (const auto& document : app_->GetDocTemplate()->GetDocuments()) documents.push_back(document.get());
    ASSERT_EQ(documents.size(), 1u);
    for (C3DDoc* document : documents) document->OnCloseDocument();
    QTest::qWait(20);
    frame->UpdateCommandUI();
    EXPECT_EQ(frame->GetShownMenu(), 128u);
    QMenu* tools = frame->GetToolsMenu(128);
    ASSERT_EQ(tools->actions().size(), 1);
    EXPECT_EQ(tools->actions()[0]->text(), "EMPTY");
    EXPECT_FALSE(tools->actions()[0]->isEnabled());
    EXPECT_TRUE(FindMenuAction(frame->GetMenu(128)->popups, 57664)->isEnabled());
}

TEST_F(AppShellTest, TheRunProgressPanelStaysOverTheCoordinatePane) {
    ASSERT_TRUE(Start({"--nologo", example_}));
    CMainFrame* frame = app_->GetMainFrame();
    frame->resize(900, 600);
    QTest::qWait(50);
    RunProgressBar* bar = RunProgressBar::Get();
    ASSERT_NE(bar, nullptr);
    auto* progress = frame->statusBar()->findChild<QProgressBar*>();
    ASSERT_NE(progress, nullptr);
    QWidget* panel = progress->parentWidget();
    ASSERT_NE(panel, nullptr);
    StatusPane* pane = frame->GetPane(1899);
    const auto paneCorner = [&] { return pane->mapTo(frame->statusBar(), QPoint(0, 0)); };
    EXPECT_EQ(panel->pos(), paneCorner());

    // The pane moves with the window's width; the panel follows.
    const QPoint before = paneCorner();
    frame->resize(1200, 600);
    QTest::qWait(50);
    EXPECT_EQ(paneCorner().x() - before.x(), 300);
    EXPECT_EQ(panel->pos(), paneCorner());
    EXPECT_TRUE(panel->isVisible());
    RunProgressBar::Release();
}

}  // namespace
}  // namespace app_test::app_shell_test_cpp
