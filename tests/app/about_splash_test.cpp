// The program's identity: the About dialog over version records, the splash
// window over its owner, and the small dialogs of the shell (Display
// Configuration, the document file picker).

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include "app/CAboutDlg.h"
#include "app/CSplashWnd.h"
#include "app/ConstraintTypeImages.h"
#include "app/ProgramDirectories.h"
#include "app/SmallDialogs.h"
#include "platform/DialogDriver.h"
#include "platform/ShellLauncher.h"
#include "platform/qt/QtDialogView.h"
#include "render/views/ViewPixelFormat.h"
#include "support/app_test_support.h"

namespace about_splash_test_cpp {
namespace {

namespace {

// Gives the file and product version the same four numbers, so a test cannot tell from these
// records which of the two the dialog reads. The defaults stand for a release build without
// strings.
VersionRecord Record(std::array<uint16_t, 4> version, uint32_t flags = 0,
                     std::map<std::string, std::string> strings = {}) {
    VersionRecord record;
    record.fileVersion = version;
    record.productVersion = version;
    record.fileFlags = flags;
    record.strings = std::move(strings);
    return record;
}

// Holds copies of the texts and the warning's visibility, because the dialog they come from is a
// local of RunAbout and is gone when the test checks them.
struct AboutTexts {
    std::string copyright, version, engine, build, warning;
    bool warningShown = false;
};

// Runs one About dialog from start to finish. The script has to be added before DoModal, since it
// runs inside that call: it copies the control texts into the result by reference and then clicks
// OK to end the modal run. Callers put their version records in place first, because the dialog is
// built and filled in here.
AboutTexts RunAbout() {
    AboutTexts texts;
    ui::DialogDriver driver([](const std::string& why) { ADD_FAILURE() << why; });
    driver.AddScript(CAboutDlg::kTemplateId, [&](ui::Dialog& dialog) {
        texts.copyright = dialog.GetControl(1243).GetText();
        texts.version = dialog.GetControl(1245).GetText();
        texts.engine = dialog.GetControl(1248).GetText();
        texts.build = dialog.GetControl(1347).GetText();
        texts.warning = dialog.GetControl(1249).GetText();
        texts.warningShown = dialog.GetControl(1249).IsVisible();
        dialog.GetModel().UserClick(ui::kIdOk);
    });
    CAboutDlg about;
    EXPECT_EQ(about.DoModal(), ui::kIdOk);
    return texts;
}

// The warning control holds this text even while it is hidden, so the tests check text and
// visibility separately.
const char* const kWarningTemplate = "*** Warning ***\nThis is PRE-RELEASE software.";

TEST(AboutDialogTest, ShowsTheProgramsAndTheEnginesVersions) {
    ScopedVersionRecords records(Record({1, 2, 3, 45}, 0, {{"LegalCopyright", "Copyright (c) Corvane"}}),
                                 Record({0, 9, 0, 12}));
    const AboutTexts texts = RunAbout();
    EXPECT_EQ(texts.copyright, "Copyright (c) Corvane");
    EXPECT_EQ(texts.version, "Version 1.2");
    EXPECT_EQ(texts.engine, "Engine Version 0.9.0.12");
    // The two trailing spaces belong to the result: the template "Build %1 %2 %3" keeps the spaces
    // between its places when the second and third are filled with nothing.
    EXPECT_EQ(texts.build, "Build 45  ");
    EXPECT_EQ(texts.warning, kWarningTemplate);
    EXPECT_FALSE(texts.warningShown);
}

TEST(AboutDialogTest, BuildMarksAndThePreReleaseWarning) {
    using namespace version_flags;
    ScopedVersionRecords records(Record({1, 2, 3, 45}, kSpecialBuild | kPrivateBuild | kPatched | kDebug | kPreRelease,
                                        {{"SpecialBuild", "Beta"}, {"PrivateBuild", "QA"}}),
                                 Record({0, 9, 0, 12}));
    const AboutTexts texts = RunAbout();
    // Every flag but kPreRelease adds to the build line; that one shows up only as the visible
    // warning.
    EXPECT_EQ(texts.build, "Build 45 Beta QA Patched (Debug)");
    EXPECT_EQ(texts.warning, kWarningTemplate);
    EXPECT_TRUE(texts.warningShown);

    // Strings whose flag is not set are not shown.
    ScopedVersionRecords unflagged(Record({1, 2, 3, 45}, 0, {{"SpecialBuild", "Beta"}, {"PrivateBuild", "QA"}}),
                                   std::nullopt);
    // The inner records apply here while the outer ones are still in scope. Both strings are
    // present but the flags are 0, so the result equals that of a record without strings.
    EXPECT_EQ(RunAbout().build, "Build 45  ");
}

TEST(AboutDialogTest, WithoutRecordsTheTemplateTextsStay) {
    ScopedVersionRecords records(std::nullopt, std::nullopt);
    const AboutTexts texts = RunAbout();
    EXPECT_EQ(texts.copyright, "");
    // With no record to read, the places are left unfilled instead of being replaced by zeros or
    // blanks.
    EXPECT_EQ(texts.version, "Version %1.%2");
    EXPECT_EQ(texts.engine, "Engine Version %1.%2.%3.%4");
    EXPECT_EQ(texts.build, "Build %1 %2 %3");
    EXPECT_FALSE(texts.warningShown);
}

TEST(AboutDialogTest, TheMakersButtonOpensTheContactPageBesideTheProgram) {
    // The two directories differ so that a path built from the first one would fail the comparison
    // below. The second already ends in a slash, and the page's name follows it directly.
    SetAppDirectories("/start", "/opt/pendula3d/");
    // Declared before the scope that installs it, so it is destroyed after that scope has ended.
    ui::RecordingShellLauncher launcher;
    ui::ScopedShellLauncher scope(launcher);
    ui::DialogDriver driver([](const std::string& why) { ADD_FAILURE() << why; });
    driver.AddScript(CAboutDlg::kTemplateId, [](ui::Dialog& dialog) {
        dialog.GetModel().UserClick(CAboutDlg::kContact);
        dialog.GetModel().UserClick(ui::kIdOk);
    });
    CAboutDlg about;
    about.DoModal();
    const std::vector<ui::RecordingShellLauncher::Launch> expected{{"/opt/pendula3d/Contact.html", {}}};
    EXPECT_EQ(launcher.launches, expected);
    // The directories are program-wide state, so they are cleared for the tests that follow.
    SetAppDirectories("", "");
}

TEST(AboutDialogTest, OnScreenTheLabelsShowTheVersions) {
    EnsureGLApplication();
    ScopedVersionRecords records(Record({1, 2, 3, 45}, version_flags::kPreRelease,
                                        {{"LegalCopyright", "Copyright (c) Corvane"}}),
                                 Record({0, 9, 0, 12}));
    InstallDialogListImages();
    struct Uninstall {
        // Runs on every way out, including the early return of a failed ASSERT. As the object is
        // declared before the dialog and the view, the image sources are cleared only after both
        // are destroyed.
        ~Uninstall() {
            ui::QtDialogView::SetImageSource(nullptr);
            ui::QtDialogView::SetIconSource(nullptr);
        }
    } uninstall;
    CAboutDlg about;
    // No DoModal runs here, so the dialog is initialised by hand before the view is built over it.
    about.InitDialog();
    ui::QtDialogView view(about, nullptr);
    view.GetWidget()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.GetWidget()));
    // The program's icon stands left of the texts: the square the template
    // gives it holds colours the dialog's empty corner does not.
    const QImage shot = view.GetWidget()->grab().toImage();
    const QRect icon = view.ToPixels({10, 10, 21, 20});
    const QColor background = shot.pixelColor(view.ToPixels({2, 2, 0, 0}).topLeft());
    int drawn = 0;
    // QRect's bottom and right are inclusive, hence <=. More than a fifth of the square must
    // differ from the background: for 40 by 40 pixels, more than 320 of 1600. This leaves room for
    // transparent parts of the icon.
    for (int y = icon.top(); y <= icon.bottom(); ++y)
        for (int x = icon.left(); x <= icon.right(); ++x) drawn += shot.pixelColor(x, y) != background;
    EXPECT_GT(drawn, icon.width() * icon.height() / 5) << "of " << icon.width() * icon.height();
    const auto textOf = [&view](int id) {
        // A missing control or one that is no QLabel gives a marker text, so the comparison fails
        // readably instead of dereferencing null.
        auto* label = qobject_cast<QLabel*>(view.WidgetFor(id));
        return label ? label->text().toStdString() : std::string("(no label)");
    };
    EXPECT_EQ(textOf(1245), "Version 1.2");
    EXPECT_EQ(textOf(1248), "Engine Version 0.9.0.12");
    EXPECT_EQ(textOf(1347), "Build 45  ");
    ASSERT_NE(view.WidgetFor(1249), nullptr);
    EXPECT_TRUE(view.WidgetFor(1249)->isVisible());
    view.GetWidget()->grab().save(QString::fromStdString(ArtifactPath("about.png")));
}

TEST(VersionInfoTest, TheBuildsOwnRecordsCarryTheProjectsVersion) {
    // No scoped records are installed here, so this reads what the build itself carries. The
    // version string is checked against the numeric fields rather than a fixed text, so a new
    // version number needs no change here.
    const VersionInfo program;
    const VersionInfo engine(kEngineModuleName);
    ASSERT_NE(program.GetFixedFileInfo(), nullptr);
    ASSERT_NE(engine.GetFixedFileInfo(), nullptr);
    const auto& v = program.GetFixedFileInfo()->fileVersion;
    EXPECT_EQ(program.GetString("FileVersion"), std::to_string(v[0]) + "." + std::to_string(v[1]) + "." +
                                                    std::to_string(v[2]) + "." + std::to_string(v[3]));
    EXPECT_EQ(program.GetString("ProductName"), "Pendula 3D");
    EXPECT_EQ(program.GetString("NoSuchKey"), "");
    EXPECT_FALSE(program.GetFixedFileInfo()->Has(version_flags::kPreRelease));
    EXPECT_EQ(VersionInfo("OTHER.DLL").GetFixedFileInfo(), nullptr);
}

// --- Splash

class Owner : public QWidget {
public:
    // Counts the presses that really arrive at the owner, which shows whether the splash swallowed
    // one.
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    int presses = 0;
};

// Times a splash out when the test says so.
class ManualTimeout : public SplashTimeout {
public:
    // Only stores the interval and the callback; no clock runs, so nothing expires until Expire is
    // called.
    void Start(int ms, std::function<void()> expired) override {
        interval = ms;
        expired_ = std::move(expired);
    }
    void Stop() override { expired_ = nullptr; }
    bool Running() const { return expired_ != nullptr; }
    void Expire() {
        // The slot is emptied before the call, so the callback may call Stop or Start without
        // destroying the function being run, and a second Expire does nothing.
        if (auto expired = std::exchange(expired_, nullptr)) expired();
    }
    int interval = 0;

private:
    std::function<void()> expired_;
};

// The splash, its enabled flag and its timeout are static state of CSplashWnd, so each test sets
// them up and puts them back. Each test starts with the splash enabled, the manual timeout
// installed and an owner on screen.
class SplashTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureGLApplication();
        previousTimeout_ = CSplashWnd::SetTimeout(&timeout_);
        ownerWidget_ = std::make_unique<Owner>();
        owner_ = ownerWidget_.get();
        owner_->setGeometry(100, 80, 800, 600);
        owner_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(owner_));
        CSplashWnd::EnableSplashScreen(true);
    }
    void TearDown() override {
        // The splash is hidden while timeout_ is still installed, and the previous timeout returns
        // before the member is destroyed.
        CSplashWnd::HideSplashScreen();
        CSplashWnd::EnableSplashScreen(false);
        CSplashWnd::SetTimeout(previousTimeout_);
        // Delivers pending deleteLater requests now, while the owner widget still exists, instead
        // of leaving them to a later test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ManualTimeout timeout_;
    SplashTimeout* previousTimeout_ = nullptr;
    std::unique_ptr<Owner> ownerWidget_;
    Owner* owner_ = nullptr;
};

TEST_F(SplashTest, ThePictureFollowsTheScreenDepth) {
    struct Case {
        int depth, width, height;
    };
    for (Case c : {Case{8, 448, 255}, Case{16, 600, 400}, Case{24, 600, 400}, Case{32, 600, 400}}) {
        CSplashWnd::ShowSplashScreen(owner_, c.depth);
        CSplashWnd* splash = CSplashWnd::GetSplash();
        ASSERT_NE(splash, nullptr) << c.depth;
        EXPECT_EQ(splash->size(), QSize(c.width, c.height)) << c.depth;
        CSplashWnd::HideSplashScreen();
        EXPECT_EQ(CSplashWnd::GetSplash(), nullptr);
    }
    // Not enabled: nothing.
    CSplashWnd::EnableSplashScreen(false);
    CSplashWnd::ShowSplashScreen(owner_, 24);
    EXPECT_EQ(CSplashWnd::GetSplash(), nullptr);
}

TEST_F(SplashTest, CentredOverItsOwnerAndGoneAfterTwoAndAHalfSeconds) {
    CSplashWnd::ShowSplashScreen(owner_, 24);
    CSplashWnd* splash = CSplashWnd::GetSplash();
    ASSERT_NE(splash, nullptr);
    // The local points are the halves of the 800 by 600 owner and the 600 by 400 picture. Two
    // pixels of difference are allowed.
    const QPoint ownerCentre = owner_->mapToGlobal(QPoint(400, 300));
    const QPoint splashCentre = splash->mapToGlobal(QPoint(300, 200));
    EXPECT_LE((ownerCentre - splashCentre).manhattanLength(), 2);
    splash->grab().save(QString::fromStdString(ArtifactPath("splash.png")));

    // Up until its 2.5 s are over, then gone. (The app shell's test times the
    // real timer.)
    EXPECT_EQ(timeout_.interval, 2500);
    ASSERT_TRUE(timeout_.Running());
    QTest::qWait(20);
    EXPECT_EQ(CSplashWnd::GetSplash(), splash);
    timeout_.Expire();
    EXPECT_EQ(CSplashWnd::GetSplash(), nullptr);
    // Uses the pointer taken before the expiry, so it relies on the splash being hidden but not
    // yet destroyed at this point.
    EXPECT_FALSE(splash->isVisible());
}

TEST_F(SplashTest, TheFirstPressHidesItAndNeverReachesTheOwner) {
    CSplashWnd::ShowSplashScreen(owner_, 24);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(CSplashWnd::GetSplash()));
    // Still up, so the press and not the timer hides it.
    ASSERT_NE(CSplashWnd::GetSplash(), nullptr);
    // The click is sent to the owner, not to the splash. The second click below must arrive, which
    // shows that input is held back only while the splash is up.
    QTest::mouseClick(owner_, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(CSplashWnd::GetSplash(), nullptr);
    EXPECT_FALSE(timeout_.Running());
    EXPECT_EQ(owner_->presses, 0);
    QTest::mouseClick(owner_, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(owner_->presses, 1);

    // A key does the same.
    CSplashWnd::ShowSplashScreen(owner_, 24);
    ASSERT_NE(CSplashWnd::GetSplash(), nullptr);
    QTest::keyClick(owner_, Qt::Key_A);
    EXPECT_EQ(CSplashWnd::GetSplash(), nullptr);
}

TEST_F(SplashTest, APreReleaseBuildWritesItsWarningAtTheTopLeft) {
    // The records must be in place before the splash is shown. Both pictures use the same depth
    // and owner, so the flags are the only input that differs.
    const auto grab = [this](uint32_t flags) {
        ScopedVersionRecords records(Record({1, 0, 0, 1}, flags), std::nullopt);
        CSplashWnd::ShowSplashScreen(owner_, 24);
        QImage image = CSplashWnd::GetSplash()->grab().toImage();
        CSplashWnd::HideSplashScreen();
        return image;
    };
    const QImage plain = grab(0);
    const QImage warned = grab(version_flags::kPreRelease);
    warned.save(QString::fromStdString(ArtifactPath("splash_prerelease.png")));
    ASSERT_EQ(plain.size(), warned.size());
    // Text only right of x = 10, in four bands starting at 10, 30, 50, 70.
    std::vector<int> rows;
    // Going row by row keeps the list ascending with one entry per row, so its front and back are
    // the topmost and lowest changed rows.
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            if (plain.pixel(x, y) != warned.pixel(x, y)) {
                EXPECT_GE(x, 10) << y;
                if (rows.empty() || rows.back() != y) rows.push_back(y);
            }
    ASSERT_FALSE(rows.empty());
    for (int top : {10, 30, 50, 70}) {
        // Each band is 20 rows high, so the last covers 70 to 89, which gives the limit of 90
        // below.
        const bool inBand = std::any_of(rows.begin(), rows.end(), [top](int y) { return y >= top && y < top + 20; });
        EXPECT_TRUE(inBand) << top;
    }
    EXPECT_GE(rows.front(), 10);
    EXPECT_LT(rows.back(), 90);
}

// --- Small dialogs

TEST(DisplayConfigurationTest, ShowsTheDriversTextsAndStoresTheChoice) {
    ResetDisplayStateForTesting();
    DetectRenderer(RendererTexts{"Mesa", "llvmpipe", "2.1 Mesa 22"});
    // Set after the detection, so the test starts from 0 whatever the detection chose.
    SetWorkaroundFlags(0);
    InstallDisplayConfigurationDialog();
    ui::DialogDriver driver([](const std::string& why) { ADD_FAILURE() << why; });
    driver.AddScript(CDisplayConfigDlg::kTemplateId, [](ui::Dialog& dialog) {
        EXPECT_EQ(dialog.GetControl(1438).GetText(), "Mesa");
        EXPECT_EQ(dialog.GetControl(1440).GetText(), "llvmpipe");
        EXPECT_EQ(dialog.GetControl(1245).GetText(), "2.1 Mesa 22");
        // The box is the inverse of the flag: flags 0 show it checked, and unchecking it with OK
        // stores 1. The second showing therefore starts unchecked.
        EXPECT_EQ(dialog.GetControl(1434).GetCheck(), 1);
        dialog.GetModel().UserClick(1434);
        dialog.GetModel().UserClick(ui::kIdOk);
    });
    ShowDisplayConfiguration();
    EXPECT_EQ(GetWorkaroundFlags(), 1);

    // Cancel keeps the setting; the box shows it.
    driver.AddScript(CDisplayConfigDlg::kTemplateId, [](ui::Dialog& dialog) {
        EXPECT_EQ(dialog.GetControl(1434).GetCheck(), 0);
        dialog.GetModel().UserClick(1434);
        dialog.GetModel().UserClick(ui::kIdCancel);
    });
    ShowDisplayConfiguration();
    EXPECT_EQ(GetWorkaroundFlags(), 1);
    SetDisplayConfigurationDialog(nullptr);
    ResetDisplayStateForTesting();
}

TEST(DocFileDialogTest, AsksForAnExistingDocument) {
    ui::ScriptedFilePicker picker;
    ui::FilePicker* previous = ui::SetFilePicker(&picker);
    picker.Answer(std::optional<std::string>("/models/crane"));
    CDocFileDialog dialog(7);
    // The picker's answer has no extension, and the dialog adds ".pd3" to it.
    EXPECT_EQ(dialog.DoModal(), std::optional<std::string>("/models/crane.pd3"));
    ASSERT_EQ(picker.requests.size(), 1u);
    const ui::FileRequest& request = picker.requests[0];
    EXPECT_EQ(request.mode, ui::FileRequest::Mode::Open);
    EXPECT_EQ(request.filter, "Pendula 3D Files (*.pd3)|*.pd3|All Files (*.*)|*.*||");
    EXPECT_TRUE(request.fileMustExist);
    EXPECT_TRUE(request.hideReadOnly);
    EXPECT_EQ(dialog.GetCallerValue(), 7);
    // The picker is a local, so the previous one must be back before it goes out of scope.
    ui::SetFilePicker(previous);
}

}  // namespace

}  // namespace
}  // namespace about_splash_test_cpp
