// The program starting and ending as main runs it: the command line's
// document, recent files, launch actions, the start directory and the order
// of shut-down. Settings in temporary files, the scripted engine, a recorded
// launcher and message sink.

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTest>
#include <QWindow>

#include <filesystem>
#include <fstream>

#include "app/C3DApp.h"
#include "app/CMainFrame.h"
#include "core/EngineApi.h"
#include "core/MemoryBlock.h"
#include "core/TByteStream.h"
#include "core/TObjectStreamWriter.h"
#include "document/C3DDoc.h"
#include "document/C3DDocTemplate.h"
#include "scripted_engine.h"
#include "support/app_fixture.h"

namespace app_test::app_start_test_cpp {
namespace {

namespace fs = std::filesystem;

// What the engine's start and stop saw.
struct EngineLog {
    // Counting calls instead of setting a flag also catches an engine that is started or stopped
    // twice.
    int inits = 0;
    int frees = 0;
    // Sampled inside the engine's stop. It is also true when no application is registered in
    // currentApp, so a test must register one for the value to mean anything.
    bool windowGoneAtFree = false;
    // The user settings file as it stood when the engine stopped. Anything written later is
    // missing here, which is how the order of shut-down becomes visible.
    std::string settingsAtFree;
};
// The engine table holds plain function pointers that carry no context, so the hooks reach the
// running test through these globals. SetUp and TearDown keep them from leaking between tests.
EngineLog engineLog;
const TempSettings* currentFiles = nullptr;
C3DApp* currentApp = nullptr;

pd_long RecordInit() {
    ++engineLog.inits;
    return 0;
}

pd_long RecordFree() {
    ++engineLog.frees;
    // Exit clears currentApp only after ExitInstance returns, so during a normal stop this asks
    // the live application whether its window is already gone.
    engineLog.windowGoneAtFree = !currentApp || !currentApp->GetMainFrame();
    if (currentFiles) engineLog.settingsAtFree = currentFiles->ReadUserFile();
    return 0;
}

// Starts from the scripted table and replaces just the start and stop entries, so the other engine
// calls keep their scripted behaviour.
EngineApi RecordingEngine() {
    EngineApi api = scripted::ScriptedEngineApi();
    api.init_engine = &RecordInit;
    api.free_engine = &RecordFree;
    return api;
}

// A document whose one object has a record of negative length.
void WriteDamagedDocument(const std::string& path) {
    // The real writer produces the header, so reading gets past it and fails at the object behind
    // it.
    TObjectStreamWriter header(nullptr, kPurposeDocument);
    header.WriteHeader();
    const auto* data = reinterpret_cast<const char*>(header.GetBuffer()->Data());
    // The stream position is the number of bytes written, so only that much of the buffer is
    // taken.
    std::string bytes(data, data + header.GetStream()->GetPosition());
    // Appends the highest byte first: 100001 is 0x000186A1 and becomes 00 01 86 A1. The cast to
    // unsigned keeps the shifts well defined for negative values, so -8 becomes FF FF FF F8.
    auto add = [&](int32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(uint32_t(value) >> shift);
    };
    add(100001);
    bytes += "Sphr    ";
    for (int32_t value : {100006, -8, -1, -1}) add(value);
    std::ofstream(path, std::ios::binary) << bytes;
}

class AppStartTest : public AppTest {
protected:
    // The base set-up must run first because it provides the settings folder used here. The
    // working directory is remembered before it is changed, and "start" lies inside "docs" so that
    // a move to the parent can be told from staying.
    void SetUp() override {
        AppTest::SetUp();
        engineLog = {};
        currentFiles = &files;
        startDir_ = fs::current_path();
        docs_ = fs::path(files.Folder()) / "docs";
        fs::create_directories(docs_ / "start");
        fs::current_path(docs_ / "start");
        fs::copy_file(fs::path(PD3_EXAMPLES_DIR) / "pendulum.pd3", docs_ / "a.pd3");
        fs::copy_file(fs::path(PD3_EXAMPLES_DIR) / "pendulum.pd3", docs_ / "b.pd3");
    }
    // The application goes before the globals its engine hooks read. The working directory belongs
    // to the whole process, so it is put back for the tests that follow.
    void TearDown() override {
        app_.reset();
        currentApp = nullptr;
        currentFiles = nullptr;
        fs::current_path(startDir_);
        AppTest::TearDown();
    }

    // Starts the application as main does; false when the start failed.
    bool Start(std::vector<std::string> args) {
        // A new store for each start makes values written earlier arrive through the settings
        // files, as they would in a new process. The previous application must be gone by now,
        // since it was built on the old store.
        settings = files.NewStore();
        app_ = std::make_unique<C3DApp>(*settings, engine_, C3DApp::Options{false});
        // Set before InitInstance, so that an engine stop during a failed start would also find
        // the application.
        currentApp = app_.get();
        app_->SetChildFrameFactory([](C3DDoc&, DocumentFrame*, CMainFrame& main) {
            auto* child = new TestChildFrame;
            main.AddDocumentWindow(child);
            return child;
        });
        bool started = app_->InitInstance(args);
        // Runs the event loop briefly so that posted events and short timers are handled before
        // the test looks at the result.
        QTest::qWait(10);
        return started;
    }
    int Exit() {
        int code = app_->ExitInstance();
        app_.reset();
        currentApp = nullptr;
        return code;
    }

    // The targets handed to the desktop, in order.
    std::vector<std::string> Launched() const {
        std::vector<std::string> targets;
        for (const auto& launch : launcher.launches) targets.push_back(launch.target);
        return targets;
    }
    std::string Doc(const char* name) const { return (docs_ / name).string(); }
    // Reads the list as the user sees it, from the File menu of menu 129. Recent entries are
    // recognised by an ampersand and a digit, as in "&1 /docs/a.pd3"; other actions are skipped.
    std::vector<std::string> RecentItems() const {
        std::vector<std::string> items;
        for (QAction* action : app_->GetMainFrame()->GetMenu(129)->fileMenu->actions()) {
            if (action->text().startsWith('&') && action->text().at(1).isDigit())
                items.push_back(action->text().toStdString());
        }
        return items;
    }

    // Declared before app_, so it is destroyed after the application that was built with it.
    const EngineApi engine_ = RecordingEngine();
    std::unique_ptr<C3DApp> app_;
    fs::path startDir_;
    fs::path docs_;
};

TEST_F(AppStartTest, OpensTheCommandLinesDocumentAndRemembersRecentFiles) {
    ASSERT_TRUE(Start({Doc("a.pd3")}));
    CMainFrame* frame = app_->GetMainFrame();
    EXPECT_TRUE(frame->isVisible());
    ASSERT_EQ(app_->GetDocTemplate()->GetDocuments().size(), 1u);
    EXPECT_EQ(frame->GetShownMenu(), 129u);
    EXPECT_EQ(frame->windowHandle()->title(), "Pendula 3D - a.pd3");
    // With a file the current directory stays.
    EXPECT_EQ(fs::current_path(), docs_ / "start");
    // b.pd3 is now the most recent file. The second start opens a.pd3 again, which must move its
    // entry to the front and not add a third.
    ASSERT_NE(app_->OpenDocumentFile(Doc("b.pd3")), nullptr);
    frame->move(120, 90);
    frame->resize(700, 500);
    EXPECT_EQ(Exit(), 0);

    ASSERT_TRUE(Start({Doc("a.pd3")}));
    std::vector<std::string> items = RecentItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], "&1 " + Doc("a.pd3"));
    EXPECT_EQ(items[1], "&2 " + Doc("b.pd3"));
    EXPECT_EQ(app_->GetMainFrame()->pos(), QPoint(120, 90));

    // An entry whose file is gone shows the open error and leaves the list.
    fs::remove(Doc("b.pd3"));
    // Command numbers follow the list from kRecentFileFirst, so adding 1 picks the second entry,
    // the b.pd3 just removed.
    ui::RouteCommand(*app_->GetMainFrame(), CMainFrame::kRecentFileFirst + 1);
    EXPECT_FALSE(messages.messages.empty());
    EXPECT_EQ(app_->GetRecentFiles().GetPaths(), std::vector<std::string>{Doc("a.pd3")});
    EXPECT_EQ(RecentItems().size(), 1u);
    Exit();
}

TEST_F(AppStartTest, ADamagedDocumentEndsTheStartWithItsMessage) {
    ASSERT_TRUE(settings->SetText("Settings", "WindowsPos", "0,1,-1,-1,-1,-1,10,10,500,400"));
    ASSERT_TRUE(settings->SetText("Recent File List", "File1", Doc("a.pd3")));
    // Taken after both settings are written, so any change made by the failed start or its exit
    // shows as a difference.
    const std::string before = files.ReadUserFile();
    WriteDamagedDocument(Doc("damaged.pd3"));

    EXPECT_FALSE(Start({Doc("damaged.pd3")}));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, "Could not open \"" + Doc("damaged.pd3") + "\": the file contains errors.");
    // ExitInstance runs after a failed start too; the engine that was started must still be
    // stopped exactly once.
    Exit();
    EXPECT_EQ(engineLog.inits, 1);
    EXPECT_EQ(engineLog.frees, 1);
    EXPECT_EQ(files.ReadUserFile(), before);
}

TEST_F(AppStartTest, WithoutAFileANewDocumentInTheParentOfTheStartDirectory) {
    ASSERT_TRUE(Start({}));
    ASSERT_EQ(app_->GetDocTemplate()->GetDocuments().size(), 1u);
    EXPECT_EQ(app_->GetDocTemplate()->GetDocuments()[0]->GetPathName(), "");
    EXPECT_EQ(fs::current_path(), docs_);
    Exit();
}

TEST_F(AppStartTest, LaunchActionsOfBothScopes) {
    files.WriteMachine(R"({"Startup": {"m1.html": "", "m2.html": ""}, "First Launch": {"mf.html": ""}})");
    // Kept as raw bytes for the comparison after the loop: the launch marker must go to the user's
    // settings and leave the machine file alone.
    const std::string machineBefore = [&] {
        std::ifstream in(files.MachineFile());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    ASSERT_TRUE(settings->SetText("Startup", "u1.html", ""));
    ASSERT_TRUE(settings->SetText("First Launch", "uf.html", ""));

    struct Case {
        std::optional<std::string> firstLaunch;  // the user's default value before the start
        bool firstEntriesOpen;
    };
    // The marker has to match in letter case as well: "already launched" still opens the
    // first-launch entries.
    const Case cases[] = {
        {std::nullopt, true},
        {"already launched", true},
        {"Already Launched", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstLaunch.value_or("(absent)"));
        if (c.firstLaunch) ASSERT_TRUE(settings->SetDefault("First Launch", *c.firstLaunch));
        else ASSERT_TRUE(settings->Remove("First Launch", ""));
        launcher.launches.clear();
        ASSERT_TRUE(Start({Doc("a.pd3")}));
        // Startup entries come before first-launch ones, and within each group the machine's come
        // before the user's.
        std::vector<std::string> expected = {"m1.html", "m2.html", "u1.html"};
        if (c.firstEntriesOpen) expected.insert(expected.end(), {"mf.html", "uf.html"});
        EXPECT_EQ(Launched(), expected);
        EXPECT_EQ(settings->GetDefault("First Launch"), "Already Launched");
        Exit();
        settings = files.NewStore();
    }
    std::ifstream in(files.MachineFile());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), machineBefore);
}

TEST_F(AppStartTest, ExitClosesTheWindowAndWritesSettingsBeforeTheEngineStops) {
    ASSERT_TRUE(Start({Doc("a.pd3")}));
    app_->GetMainFrame()->move(140, 100);
    app_->GetMainFrame()->resize(640, 480);
    EXPECT_EQ(engineLog.frees, 0);
    Exit();
    EXPECT_EQ(engineLog.inits, 1);
    EXPECT_EQ(engineLog.frees, 1);
    EXPECT_TRUE(engineLog.windowGoneAtFree);
    // The position is stored as edges, not as a size: 140 + 640 = 780 and 100 + 480 = 580.
    EXPECT_NE(engineLog.settingsAtFree.find("140,100,780,580"), std::string::npos) << engineLog.settingsAtFree;
    EXPECT_NE(engineLog.settingsAtFree.find(Doc("a.pd3")), std::string::npos);
}

}  // namespace
}  // namespace app_test::app_start_test_cpp
