// The document windows in the program's main window: a run started from
// the run-control bar stays with the document whose window was active and
// Stop reaches it; Window > New Window opens a second window of the
// document, while opening an open file again brings its window forward;
// when a document window closes, the one active before takes the
// commands and the bars follow it; tiled windows keep most of their width
// for the 3D view.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMessageBox>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/C3DApp.h"
#include "app/CChildFrame.h"
#include "app/CMainFrame.h"
#include "app/CRunControlBar.h"
#include "app/ProgramWiring.h"
#include "core/UserMessages.h"
#include "document/C3DDoc.h"
#include "document/C3DDocTemplate.h"
#include "document/MainWindow.h"
#include "document/run/KHistory.h"
#include "model/TWorld.h"
#include "platform/Loop.h"
#include "platform/qt/QtCommandBinder.h"
#include "platform/qt/QtDialogView.h"
#include "render/qt/GLViewWidget.h"
#include "render/views/C3DOpenGLView.h"
#include "resources/CommandIds.h"
#include "scripted_engine.h"
#include "support/app_fixture.h"

namespace app_test::active_document_test_cpp {
namespace {

namespace fs = std::filesystem;


KHistory* HistoryOf(C3DDoc* document) {
    return document ? dynamic_cast<KHistory*>(document->GetWorld().FindObjectByTag("Hist")) : nullptr;
}

class ActiveDocumentTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        scripted::SetScript(scripted::Script{});
        for (const char* name : {"pendulum.pd3", "fourbar.pd3", "spring-mass.pd3"})
            fs::copy_file(fs::path(PD3_EXAMPLES_DIR) / name, fs::path(files.Folder()) / name);
        app_ = std::make_unique<C3DApp>(*settings, scripted::ScriptedEngineApi(), C3DApp::Options{false});
        // The program's own document windows, as its entry makes them.
        app_->SetChildFrameFactory(&MakeDocumentWindow);
        ASSERT_TRUE(app_->InitInstance({"--nologo", Example("pendulum.pd3")}));
        frame_ = app_->GetMainFrame();
        frame_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame_));
        Settle();
    }
    void TearDown() override {
        if (app_) app_->ExitInstance();
        app_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AppTest::TearDown();
    }

    std::string Example(const char* name) const { return (fs::path(files.Folder()) / name).string(); }

    // Events, then the idle updates of menus, bars and panes.
    void Settle() {
        QTest::qWait(100);
        frame_->UpdateCommandUI();
    }

    // A click on a button of the run-control bar, as the user gives it.
    void ClickBar(uint32_t id) {
        auto* button = qobject_cast<QPushButton*>(frame_->GetRunControlBar().GetView()->WidgetFor(int(id)));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled()) << id;
        QTest::mouseClick(button, Qt::LeftButton);
        Settle();
    }

    C3DDoc* Active() const { return frame_->GetActiveDocument(); }

    CChildFrame* WindowOf(C3DDoc* document) const {
        for (QMdiSubWindow* sub : frame_->GetMdiArea()->subWindowList()) {
            auto* child = dynamic_cast<CChildFrame*>(sub);
            if (child && child->GetDocument() == document) return child;
        }
        return nullptr;
    }
    // The user brings the document's window to the front.
    void Activate(C3DDoc* document) {
        frame_->GetMdiArea()->setActiveSubWindow(WindowOf(document));
        Settle();
        ASSERT_EQ(Active(), document);
    }

    std::unique_ptr<C3DApp> app_;
    CMainFrame* frame_ = nullptr;
};

TEST_F(ActiveDocumentTest, EachRunStaysInFrontWithItsDocumentAndStopStopsIt) {
    C3DDoc* pendulum = Active();
    ASSERT_NE(pendulum, nullptr);
    std::vector<C3DDoc*> documents{pendulum};
    for (const char* name : {"fourbar.pd3", "spring-mass.pd3"}) {
        C3DDoc* opened = app_->OpenDocumentFile(Example(name));
        ASSERT_NE(opened, nullptr) << name;
        Settle();
        ASSERT_EQ(Active(), opened) << name;
        documents.push_back(opened);
    }
    // Newest first, then back to the first one opened.
    for (C3DDoc* document : {documents[2], documents[1], documents[0]}) {
        SCOPED_TRACE(document->GetTitle());
        if (Active() != document) Activate(document);
        ClickBar(cmd::kRun);
        ASSERT_TRUE(ui::Loop::Current()->PumpUntil([&] { return HistoryOf(document)->GetLastFrame() >= 5; }));
        Settle();
        // The running document is still the one in front, and the only one
        // running.
        EXPECT_EQ(Active(), document);
        EXPECT_EQ(frame_->GetMdiArea()->activeSubWindow(), frame_->GetActiveSubWindow());
        for (C3DDoc* other : documents) EXPECT_EQ(HistoryOf(other)->IsRunning(), other == document);
        EXPECT_TRUE(frame_->GetRunControlBar().GetControl(int(cmd::kStop)).IsEnabled());

        ClickBar(cmd::kStop);
        EXPECT_FALSE(HistoryOf(document)->IsRunning());
        const long stoppedAt = HistoryOf(document)->GetLastFrame();
        Settle();
        EXPECT_EQ(HistoryOf(document)->GetLastFrame(), stoppedAt);
        EXPECT_EQ(Active(), document);
    }
}

TEST_F(ActiveDocumentTest, NewWindowOpensASecondWindowOfTheDocument) {
    C3DDoc* pendulum = Active();
    ASSERT_NE(pendulum, nullptr);
    auto* first = dynamic_cast<CChildFrame*>(frame_->GetActiveSubWindow());
    ASSERT_NE(first, nullptr);

    ASSERT_TRUE(ui::RouteCommand(*frame_, cmd::kWindowNew));
    Settle();
    auto* second = dynamic_cast<CChildFrame*>(frame_->GetActiveSubWindow());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_TRUE(second->isVisible());
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(second->GetDocument(), pendulum);
    EXPECT_EQ(Active(), pendulum);
    // Its own view of the same world, through a camera.
    C3DOpenGLView* view = second->Get3DView();
    ASSERT_NE(view, nullptr);
    EXPECT_NE(view, first->Get3DView());
    EXPECT_EQ(view->GetWorld(), &pendulum->GetWorld());
    EXPECT_NE(view->GetCamera(), nullptr);
    // The titles the windows keep (a maximised one leaves its title to the
    // main window's).
    EXPECT_EQ(first->GetWindowTitle(), "pendulum.pd3:1");
    EXPECT_EQ(second->GetWindowTitle(), "pendulum.pd3:2");
    EXPECT_EQ(frame_->GetMdiArea()->subWindowList().size(), 2);
}

// File > Open of a file that is open already shows its window again, even
// minimised behind another document, instead of a second copy of the file.
TEST_F(ActiveDocumentTest, OpeningAnOpenFileAgainBringsItsWindowToTheFront) {
    C3DDoc* pendulum = Active();
    ASSERT_NE(pendulum, nullptr);
    C3DDoc* fourbar = app_->OpenDocumentFile(Example("fourbar.pd3"));
    ASSERT_NE(fourbar, nullptr);
    Settle();
    ASSERT_EQ(Active(), fourbar);
    WindowOf(pendulum)->showMinimized();
    Settle();

    EXPECT_EQ(app_->OpenDocumentFile(Example("pendulum.pd3")), pendulum);
    Settle();
    EXPECT_EQ(app_->GetDocTemplate()->GetDocuments().size(), 2u);
    EXPECT_EQ(frame_->GetMdiArea()->subWindowList().size(), 2);
    EXPECT_EQ(frame_->GetMdiArea()->activeSubWindow(), WindowOf(pendulum));
    EXPECT_FALSE(WindowOf(pendulum)->isMinimized());
    EXPECT_EQ(Active(), pendulum);
}

TEST_F(ActiveDocumentTest, AfterADocumentClosesTheOneActiveBeforeItTakesTheCommands) {
    C3DDoc* pendulum = Active();
    C3DDoc* fourbar = app_->OpenDocumentFile(Example("fourbar.pd3"));
    C3DDoc* springMass = app_->OpenDocumentFile(Example("spring-mass.pd3"));
    ASSERT_NE(fourbar, nullptr);
    ASSERT_NE(springMass, nullptr);
    // Back to the pendulum, then the four-bar, which is closed.
    Activate(pendulum);
    Activate(fourbar);
    WindowOf(fourbar)->close();
    Settle();
    ASSERT_EQ(app_->GetDocTemplate()->GetDocuments().size(), 2u);

    // The window in front is the one active before, and commands reach it.
    CChildFrame* front = WindowOf(pendulum);
    EXPECT_EQ(frame_->GetMdiArea()->activeSubWindow(), front);
    EXPECT_EQ(frame_->GetActiveSubWindow(), front);
    EXPECT_EQ(Active(), pendulum);
    EXPECT_TRUE(front->isAncestorOf(QApplication::focusWidget()));
    EXPECT_EQ(frame_->windowHandle()->title().toStdString(), "Pendula 3D - pendulum.pd3");
    // The toolbars and the run-control bar are live for it.
    EXPECT_TRUE(frame_->GetRunControlBar().GetControl(int(cmd::kRun)).IsEnabled());
    EXPECT_TRUE(frame_->GetBinder().Action(cmd::kRun)->isEnabled());
    EXPECT_TRUE(frame_->GetBinder().Action(57603)->isEnabled());  // Save
    ClickBar(cmd::kRun);
    EXPECT_TRUE(HistoryOf(pendulum)->IsRunning());
    ClickBar(cmd::kStop);
    EXPECT_FALSE(HistoryOf(pendulum)->IsRunning());

    // File > Close of the pendulum: the last one left takes over.
    ASSERT_TRUE(ui::RouteCommand(*frame_, C3DDoc::kFileClose));
    Settle();
    EXPECT_EQ(frame_->GetMdiArea()->activeSubWindow(), WindowOf(springMass));
    EXPECT_EQ(Active(), springMass);
    EXPECT_TRUE(frame_->GetRunControlBar().GetControl(int(cmd::kRun)).IsEnabled());
}

TEST_F(ActiveDocumentTest, TheTitleNamesTheDocumentOnceAndMarksItsChanges) {
    C3DDoc* document = Active();
    CChildFrame* child = WindowOf(document);
    ASSERT_NE(child, nullptr);
    const auto title = [&] { return frame_->windowHandle()->title().toStdString(); };
    EXPECT_EQ(title(), "Pendula 3D - pendulum.pd3");
    // Maximized, the document window adds nothing to the title.
    child->showMaximized();
    Settle();
    EXPECT_EQ(title(), "Pendula 3D - pendulum.pd3");
    // A change marks it; saved (or undone to the saved state) the mark goes.
    document->SetModifiedFlag(true);
    Settle();
    EXPECT_EQ(title(), "Pendula 3D - pendulum.pd3*");
    child->showNormal();
    Settle();
    EXPECT_EQ(title(), "Pendula 3D - pendulum.pd3*");
    EXPECT_EQ(child->windowTitle().toStdString(), "pendulum.pd3");
    document->SetModifiedFlag(false);
    Settle();
    EXPECT_EQ(title(), "Pendula 3D - pendulum.pd3");
}

TEST_F(ActiveDocumentTest, TheDocumentInFrontStaysThereAfterAFileFailsToOpenOrALongOperationEnds) {
    C3DDoc* pendulum = Active();
    C3DDoc* fourbar = app_->OpenDocumentFile(Example("fourbar.pd3"));
    C3DDoc* springMass = app_->OpenDocumentFile(Example("spring-mass.pd3"));
    ASSERT_TRUE(pendulum && fourbar && springMass);
    Settle();
    Activate(fourbar);
    auto inFront = [&](C3DDoc* document) {
        Settle();
        EXPECT_EQ(Active(), document);
        EXPECT_EQ(frame_->GetMdiArea()->activeSubWindow(), WindowOf(document));
        EXPECT_TRUE(WindowOf(document)->isAncestorOf(QApplication::focusWidget()))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
    };

    // A damaged file: its message, and the second document stays in front.
    const std::string damaged = Example("damaged.pd3");
    {
        std::ifstream in(Example("pendulum.pd3"), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(damaged, std::ios::binary) << bytes.substr(0, bytes.size() / 3);
    }
    // Its message in a real box over the main window, closed by OK.
    struct BoxSink : UserMessageSink {
        MessageReply Show(const UserMessage& message) override {
            ++shown;
            QMessageBox box(QMessageBox::Warning, "Pendula 3D", QString::fromStdString(message.text), QMessageBox::Ok,
                            QApplication::activeWindow());
            QTimer::singleShot(300, &box, &QMessageBox::accept);
            box.exec();
            return MessageReply::Ok;
        }
        int shown = 0;
    } boxes;
    {
        // Opened from the file dialog: another window is the active one.
        QWidget fileDialog;
        fileDialog.setGeometry(50, 50, 200, 100);
        fileDialog.show();
        fileDialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&fileDialog));
        ScopedUserMessageSink sink(boxes);
        EXPECT_EQ(app_->OpenDocumentFile(damaged), nullptr);
    }
    EXPECT_EQ(boxes.shown, 1);
    // The main window active again, as a window manager makes it once the
    // box is gone.
    frame_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_));
    {
        SCOPED_TRACE("after the damaged file");
        inFront(fourbar);
    }
    // The keys act on it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(ui::Loop::Current()->PumpUntil([&] { return HistoryOf(fourbar)->GetLastFrame() >= 1; }));
    HistoryOf(fourbar)->StopRun();
    EXPECT_EQ(HistoryOf(pendulum)->GetLastFrame(), -1);

    // The main window disabled for a long operation and given back.
    {
        MainWindowBusyScope busy(nullptr);
        Settle();
    }
    inFront(fourbar);
}

TEST_F(ActiveDocumentTest, TiledWindowsGiveTheViewTheLargerShareAndTheColumnComesBack) {
    for (const char* name : {"fourbar.pd3", "spring-mass.pd3"}) ASSERT_NE(app_->OpenDocumentFile(Example(name)), nullptr);
    frame_->resize(1000, 700);
    Settle();
    const auto windows = frame_->GetMdiArea()->subWindowList();
    ASSERT_EQ(windows.size(), 3);
    // The examples keep the window item's column of 180 pixels.
    for (QMdiSubWindow* sub : windows) ASSERT_EQ(dynamic_cast<CChildFrame*>(sub)->GetOuterSplitter()->sizes()[0], 180);

    ASSERT_TRUE(ui::RouteCommand(*frame_, cmd::kWindowTile));
    Settle();
    for (QMdiSubWindow* sub : windows) {
        auto* child = dynamic_cast<CChildFrame*>(sub);
        SCOPED_TRACE(child->windowTitle().toStdString());
        ASSERT_LT(sub->width(), 400);
        const QList<int> sizes = child->GetOuterSplitter()->sizes();
        EXPECT_GE(sizes[1], 2 * sizes[0] - 2);
        EXPECT_GE(child->Get3DWidget()->width(), sub->width() / 2);
        // The column's own width is what the document keeps.
        EXPECT_EQ(child->GetSplitterColumnWidth(), 180);
    }

    // Made wide again, a window gives the column its width back.
    auto* child = dynamic_cast<CChildFrame*>(windows[0]);
    child->resize(800, child->height());
    Settle();
    EXPECT_EQ(child->GetOuterSplitter()->sizes()[0], 180);
    EXPECT_EQ(child->GetSplitterColumnWidth(), 180);
}

}  // namespace
}  // namespace app_test::active_document_test_cpp
