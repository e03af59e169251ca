// Meter windows in the program: a Position meter of the pendulum made from
// the World menu gets its own window, whose curves grow through a real run;
// closing hides, the meter's shown attribute brings the same window back,
// hidden windows stay hidden in saved documents, activation selects the
// meter, printing gives one page and Export Meters from the window exports
// that meter alone.

#include <QImage>
#include <QMdiArea>
#include <QPointer>
#include <QApplication>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTimer>
#include <QStatusBar>
#include <QTest>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/C3DApp.h"
#include "app/CMainFrame.h"
#include "app/CMeterFrameWnd.h"
#include "core/ClassRegistry.h"
#include "core/EngineApi.h"
#include "core/FourCC.h"
#include "core/TFormulaField.h"
#include "core/TGroup.h"
#include "document/C3DDoc.h"
#include "document/C3DDocTemplate.h"
#include "document/DocumentShell.h"
#include "document/TSelectMgr.h"
#include "document/dialogs/PropertiesWindowServices.h"
#include "document/meters/CMeterView.h"
#include "document/meters/TMeter.h"
#include "document/run/KHistory.h"
#include "document/run/TRunControl.h"
#include "model/DocumentServices.h"
#include "model/TBoxBody.h"
#include "model/TObjectLists.h"
#include "model/TWorld.h"
#include "platform/FilePicker.h"
#include "platform/Loop.h"
#include "resources/CommandIds.h"
#include "scripted_engine.h"
#include "support/app_fixture.h"
#include "support/app_test_support.h"

namespace app_test::meter_window_test_cpp {
namespace {


QRgb ToQRgb(ColorRef c) { return qRgb(int(c & 0xff), int((c >> 8) & 0xff), int((c >> 16) & 0xff)); }

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Counts the notices of one tag that an observable passes on.
class NoticeCounter : public Observable {
public:
    explicit NoticeCounter(FourCC tag) : tag_(tag) {}
    void Notify(const FourCC& tag, const ChangeNotice&, Observable*) override {
        if (tag == tag_) ++count;
    }
    int count = 0;

private:
    FourCC tag_;
};

// Stands in for the shell's properties window ("Flot").
class PropertiesStandIn : public TGroup, public PropertiesWindowServices {
public:
    PropertiesStandIn() : TGroup(true, true) {}
    const ClassTagEntry& GetClassEntry() const override { return ClassEntryFor(FourCC("Flot")); }
    void UpdatePages() override { ++updates; }
    void ShowWindow() override { ++shows; }
    bool HasSelection() override { return true; }
    int updates = 0;
    int shows = 0;
};

class MeterWindowTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        const std::filesystem::path copy = std::filesystem::path(files.Folder()) / "pendulum.pd3";
        std::filesystem::copy_file(std::filesystem::path(PD3_EXAMPLES_DIR) / "pendulum.pd3", copy);
        app_ = std::make_unique<C3DApp>(*settings, RealEngine(), C3DApp::Options{false});
        app_->SetChildFrameFactory([](C3DDoc&, DocumentFrame*, CMainFrame& main) {
            auto* child = new TestChildFrame;
            main.AddDocumentWindow(child);
            return child;
        });
        ui::SetFilePicker(&picker_);
        // No splash: it would take the first click of a test for itself.
        ASSERT_TRUE(app_->InitInstance({"--nologo", copy.string()}));
        frame_ = app_->GetMainFrame();
        QTest::qWait(10);
        document_ = frame_->GetActiveDocument();
        ASSERT_NE(document_, nullptr);
        world_ = &document_->GetWorld();
    }
    void TearDown() override {
        if (app_) app_->ExitInstance();
        app_.reset();
        AppEnvironment::FlushDeletes();
        ui::SetFilePicker(nullptr);
        EngineApi::SetCurrent(&scripted::ScriptedEngineApi());
        AppTest::TearDown();
    }

    TSelectMgr* Selection(TWorld* world) { return dynamic_cast<TSelectMgr*>(FindSelectionManager(world)); }

    // The World menu's Position meter of the pendulum bar, the newest meter.
    TMeter* MeasurePosition() {
        TBoxBody* bar = nullptr;
        const ObservableList& children = world_->GetChildren();
        for (long i = 1; i <= children.GetCount() && !bar; ++i) bar = dynamic_cast<TBoxBody*>(children[i]);
        if (!bar || !Selection(world_)) return nullptr;
        Selection(world_)->SelectOnly(bar);
        if (!ui::RouteCommand(*frame_, cmd::kMeasurePosition)) return nullptr;
        const TObjectLists::List& meters = FindObjectLists(world_)->GetMeters();
        return meters.GetCount() ? dynamic_cast<TMeter*>(meters[meters.GetCount()]) : nullptr;
    }

    static CMeterView* ViewOf(TMeter* meter) { return meter ? dynamic_cast<CMeterView*>(meter->GetView()) : nullptr; }
    static CMeterFrameWnd* WindowOf(TMeter* meter) {
        CMeterView* view = ViewOf(meter);
        return view ? CMeterFrameWnd::FromView(*view) : nullptr;
    }

    // Runs from the World menu until the frame, where a pause control stops.
    void RunTo(long last) {
        auto* control = dynamic_cast<TRunControl*>(world_->FindObjectByTag(FourCC("RunX")));
        auto* history = dynamic_cast<KHistory*>(world_->FindObjectByTag(FourCC("Hist")));
        ASSERT_TRUE(control && history);
        control->SetCondition(TFormulaField(("frame()>=" + std::to_string(last)).c_str()));
        control->SetAction(TRunControl::kStop);
        ASSERT_TRUE(ui::RouteCommand(*frame_, cmd::kToggleRun));
        ui::Loop& loop = *ui::Loop::Current();
        ASSERT_TRUE(loop.PumpUntil([&] { return history->GetLastFrame() >= last && !history->IsRunning(); },
                                   std::chrono::seconds(120)));
        QTest::qWait(20);
    }

    std::unique_ptr<C3DApp> app_;
    CMainFrame* frame_ = nullptr;
    C3DDoc* document_ = nullptr;
    TWorld* world_ = nullptr;
    ui::ScriptedFilePicker picker_;
};

TEST_F(MeterWindowTest, AfterARunTheWindowShowsEachCurveAtItsSamplesAndMarksTheCurrentFrame) {
    TMeter* meter = MeasurePosition();
    ASSERT_NE(meter, nullptr);
    ASSERT_EQ(meter->GetColumnCount(), 4);  // t, x, y, z
    CMeterFrameWnd* window = WindowOf(meter);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isHidden());
    EXPECT_EQ(window->windowTitle().toStdString(), meter->GetName());
    EXPECT_EQ(window->mdiArea(), frame_->GetMdiArea());
    // The creator tiled it into the right two fifths.
    const int areaWidth = frame_->GetMdiArea()->viewport()->width();
    EXPECT_GE(window->geometry().left(), areaWidth * 3 / 5 - 1);
    EXPECT_LE(window->geometry().right(), areaWidth);

    constexpr long kLast = 40;
    RunTo(kLast);
    ASSERT_EQ(meter->GetSampleCount(), kLast + 1);
    CMeterView* view = ViewOf(meter);
    EXPECT_EQ(view->GetCurrentFrame(), kLast);

    const QImage image = window->GetViewWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    image.save(QString::fromStdString(ArtifactPath("meter_window.png")));
    ASSERT_GT(image.width(), 100);
    ASSERT_GT(image.height(), 100);

    // The plot area of the client and the ranges the run left.
    const double left = 61, top = 29, right = image.width() - 10, bottom = image.height() - 31;
    double x0, x1, y0, y1;
    view->GetDrawRange(&x0, &x1, &y0, &y1);
    ASSERT_LT(x0, x1);
    ASSERT_LT(y0, y1);
    EXPECT_LE(x0, meter->GetValue(0, 0));
    EXPECT_GE(x1, meter->GetValue(kLast, 0));
    auto pixelOf = [&](long f, long i) {
        const double px = left + (meter->GetValue(f, 0) - x0) / (x1 - x0) * (right - left);
        const double py = top + (y1 - meter->GetValue(f, i)) / (y1 - y0) * (bottom - top);
        return QPoint(int(px), int(py));
    };
    // Another curve's samples near the point may have drawn over it.
    auto crowded = [&](long f, long i, int distance) {
        const QPoint p = pixelOf(f, i);
        for (long j = 1; j < 4; ++j) {
            if (j == i) continue;
            for (long g = std::max(0L, f - 1); g <= std::min(kLast, f + 1); ++g) {
                const QPoint q = pixelOf(g, j);
                if (std::abs(q.x() - p.x()) <= distance && std::abs(q.y() - p.y()) <= distance) return true;
            }
        }
        return false;
    };

    int checked[4] = {0, 0, 0, 0};
    for (long f = 2; f < kLast - 2; f += 3) {
        for (long i = 1; i < 4; ++i) {
            if (crowded(f, i, 3)) continue;
            const QPoint p = pixelOf(f, i);
            const QRgb want = ToQRgb(CMeterView::CurveColor(i));
            bool found = false;
            for (int dx = -1; dx <= 1 && !found; ++dx)
                for (int dy = -1; dy <= 1 && !found; ++dy)
                    found = image.valid(p.x() + dx, p.y() + dy) && image.pixel(p.x() + dx, p.y() + dy) == want;
            EXPECT_TRUE(found) << "frame " << f << " column " << i << " at " << p.x() << "," << p.y();
            ++checked[i];
        }
    }
    for (long i = 1; i < 4; ++i) EXPECT_GE(checked[i], 4) << "column " << i;

    // The frame mark: a diamond of half-width 2 in XOR white around each
    // point of the current frame, black where it crosses the white page.
    for (long i = 1; i < 4; ++i) {
        if (crowded(kLast, i, 5)) continue;
        const QPoint p = pixelOf(kLast, i);
        int black = 0;
        for (QPoint d : {QPoint(1, 1), QPoint(1, -1), QPoint(-1, 1), QPoint(-1, -1)})
            if (image.pixel(p + d) == qRgb(0, 0, 0)) ++black;
        EXPECT_GE(black, 2) << "column " << i;
    }
    // Away from the plot's lines and curves the page stays white.
    EXPECT_EQ(image.pixel(2, image.height() / 2), qRgb(255, 255, 255));
}

TEST_F(MeterWindowTest, CloseHidesShownBringsTheSameWindowBackAndActivationSelectsTheMeter) {
    TMeter* a = MeasurePosition();
    TMeter* b = MeasurePosition();
    ASSERT_TRUE(a && b && a != b);
    RunTo(10);
    CMeterFrameWnd* wa = WindowOf(a);
    CMeterFrameWnd* wb = WindowOf(b);
    ASSERT_TRUE(wa && wb);
    QMdiArea* area = frame_->GetMdiArea();
    TSelectMgr* selection = Selection(world_);
    ASSERT_NE(selection, nullptr);

    // Activating a meter window selects that meter alone.
    area->setActiveSubWindow(wa);
    ASSERT_EQ(selection->GetSelection().GetCount(), 1);
    EXPECT_EQ(selection->GetSelection()[1], a);
    area->setActiveSubWindow(wb);
    ASSERT_EQ(selection->GetSelection().GetCount(), 1);
    EXPECT_EQ(selection->GetSelection()[1], b);
    EXPECT_EQ(frame_->GetActiveDocument(), document_);

    // Hiding the active window activates the one active before it.
    b->SetVisible(false);
    EXPECT_TRUE(wb->isHidden());
    EXPECT_EQ(area->activeSubWindow(), wa);
    EXPECT_EQ(selection->GetSelection()[1], a);

    // Closing hides: the meter, its data and its window stay.
    NoticeCounter visibility(FourCC("Visi"));
    ViewOf(a)->AddObserver(&visibility, true);
    EXPECT_FALSE(wa->close());
    EXPECT_TRUE(wa->isHidden());
    EXPECT_FALSE(a->IsVisible());
    EXPECT_EQ(visibility.count, 1);
    EXPECT_EQ(a->GetSampleCount(), 11);
    EXPECT_NE(frame_->GetActiveSubWindow(), wa);

    // "Shown" brings the same window back, active, with its curves.
    ASSERT_TRUE(ViewOf(a)->SetBoolAttr(FourCC(CMeterView::kShownAttribute), true));
    EXPECT_EQ(WindowOf(a), wa);
    EXPECT_FALSE(wa->isHidden());
    EXPECT_TRUE(a->IsVisible());
    EXPECT_EQ(area->activeSubWindow(), wa);
    EXPECT_EQ(visibility.count, 2);
    EXPECT_EQ(a->GetSampleCount(), 11);
    ViewOf(a)->RemoveObserver(&visibility, true);

    // The status bar tells what the meter under the mouse is.
    std::string description;
    a->GetDescription(description);
    ASSERT_FALSE(description.empty());
    frame_->statusBar()->clearMessage();
    QTest::mouseMove(wa->GetViewWidget(), QPoint(100, 100));
    QTest::mouseMove(wa->GetViewWidget(), QPoint(120, 110));
    // On an X server the pointer's move comes back as an event, later on a
    // loaded machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !frame_->statusBar()->currentMessage().isEmpty(); }, 10000));
    EXPECT_EQ(frame_->statusBar()->currentMessage().toStdString(), description);
}

TEST_F(MeterWindowTest, ActivationRefreshesThePropertiesPagesAndADoubleClickShowsThem) {
    TMeter* a = MeasurePosition();
    TMeter* b = MeasurePosition();
    ASSERT_TRUE(a && b);
    // The stand-in takes the place of the document's own properties item.
    if (TWorldObject* real = world_->FindObjectByTag(FourCC("Flot"))) {
        world_->RemoveChild(real);
        real->Destroy();
    }
    auto* properties = new PropertiesStandIn;
    world_->AddChild(properties);
    ASSERT_EQ(FindPropertiesWindow(world_), properties);

    frame_->GetMdiArea()->setActiveSubWindow(WindowOf(a));
    EXPECT_EQ(properties->updates, 1);
    EXPECT_EQ(properties->shows, 0);
    QTest::mouseDClick(WindowOf(a)->GetViewWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    EXPECT_EQ(properties->shows, 1);
    // Activating the window that is active already changes nothing.
    frame_->GetMdiArea()->setActiveSubWindow(WindowOf(a));
    EXPECT_EQ(properties->updates, 1);
    frame_->GetMdiArea()->setActiveSubWindow(WindowOf(b));
    EXPECT_EQ(properties->updates, 2);
}

TEST_F(MeterWindowTest, ASavedHiddenWindowReopensHiddenAndAShownOneShown) {
    TMeter* a = MeasurePosition();
    TMeter* b = MeasurePosition();
    ASSERT_TRUE(a && b);
    const std::string shownName = a->GetName(), hiddenName = b->GetName();
    ASSERT_NE(shownName, hiddenName);
    WindowOf(b)->close();
    ASSERT_TRUE(WindowOf(b)->isHidden());
    const std::string path = files.Folder() + "/meters.pd3";
    ASSERT_TRUE(document_->DoSave(path));
    ASSERT_TRUE(app_->CloseAllDocuments());
    AppEnvironment::FlushDeletes();

    C3DDoc* reopened = app_->OpenDocumentFile(path);
    ASSERT_NE(reopened, nullptr);
    QTest::qWait(10);
    const TObjectLists::List& meters = FindObjectLists(&reopened->GetWorld())->GetMeters();
    ASSERT_EQ(meters.GetCount(), 2);
    for (long i = 1; i <= 2; ++i) {
        auto* meter = dynamic_cast<TMeter*>(meters[i]);
        ASSERT_NE(meter, nullptr);
        CMeterFrameWnd* window = WindowOf(meter);
        ASSERT_NE(window, nullptr) << meter->GetName();
        EXPECT_EQ(window->isHidden(), meter->GetName() == hiddenName) << meter->GetName();
        EXPECT_EQ(window->windowTitle().toStdString(), meter->GetName());
    }
}

TEST_F(MeterWindowTest, PrintingGivesOnePageWithTheGraph) {
    TMeter* meter = MeasurePosition();
    ASSERT_NE(meter, nullptr);
    RunTo(20);
    CMeterFrameWnd* window = WindowOf(meter);
    ASSERT_NE(window, nullptr);
    const std::string pdf = files.Folder() + "/meter.pdf";
    {
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        ASSERT_TRUE(window->PrintPage(printer));
    }
    const std::string prefix = files.Folder() + "/page";
    ASSERT_EQ(std::system(("pdftoppm -r 60 -png '" + pdf + "' '" + prefix + "'").c_str()), 0);
    std::vector<std::string> pages;
    for (const auto& entry : std::filesystem::directory_iterator(files.Folder()))
        if (entry.path().filename().string().rfind("page", 0) == 0) pages.push_back(entry.path().string());
    ASSERT_EQ(pages.size(), 1u);
    // The page holds the curves: pixels near each curve colour.
    QImage page(QString::fromStdString(pages[0]));
    ASSERT_FALSE(page.isNull());
    for (long i = 1; i < 4; ++i) {
        const QRgb want = ToQRgb(CMeterView::CurveColor(i));
        long near = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QRgb c = page.pixel(x, y);
                if (std::abs(qRed(c) - qRed(want)) + std::abs(qGreen(c) - qGreen(want)) +
                        std::abs(qBlue(c) - qBlue(want)) < 60)
                    ++near;
            }
        EXPECT_GT(near, 10) << "column " << i;
    }

    // Print Preview from the main window's menu shows the same single page.
    frame_->GetMdiArea()->setActiveSubWindow(window);
    int previewPages = -1;
    QTimer::singleShot(300, [&] {
        if (auto* preview = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget())) {
            if (auto* pages = preview->findChild<QPrintPreviewWidget*>()) previewPages = pages->pageCount();
            preview->reject();
        }
    });
    ASSERT_TRUE(ui::RouteCommand(*frame_, CMeterFrameWnd::kFilePrintPreview));
    EXPECT_EQ(previewPages, 1);
}

TEST_F(MeterWindowTest, ExportMetersFromTheWindowExportsOnlyItsMeter) {
    TMeter* a = MeasurePosition();
    TMeter* b = MeasurePosition();
    ASSERT_TRUE(a && b);
    RunTo(5);
    frame_->GetMdiArea()->setActiveSubWindow(WindowOf(a));
    ui::CmdUI state(CMeterFrameWnd::kExportMeter);
    ui::UpdateCommandState(*frame_, state, true);
    EXPECT_TRUE(state.IsEnabled());

    const std::string out = files.Folder() + "/out.txt";
    picker_.Answer(out);
    ASSERT_TRUE(ui::RouteCommand(*frame_, CMeterFrameWnd::kExportMeter));
    const std::string text = ReadText(out);
    EXPECT_NE(text.find(a->GetName() + "\t"), std::string::npos) << text;
    EXPECT_EQ(text.find(b->GetName()), std::string::npos) << text;
    // One line per frame with the x column and the meter's three.
    std::istringstream lines(text);
    std::string line;
    int dataLines = 0;
    while (std::getline(lines, line)) {
        if (line.empty() || !(std::isdigit(static_cast<unsigned char>(line[0])) || line[0] == '-')) continue;
        ++dataLines;
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 4) << line;
    }
    EXPECT_EQ(dataLines, 6);
}

TEST_F(MeterWindowTest, NoWindowsWithoutADocumentOrInTheNoWindowMode) {
    class HiddenShell : public DocumentShell {
    public:
        bool IsHiddenMode() const override { return true; }
        DocumentFrame* CreateChildFrame(C3DDoc&, DocumentFrame*) override { return nullptr; }
    } hidden;
    {
        ScopedDocumentShell scope(hidden);
        auto* meter = new TMeter();
        meter->SetId(world_->NewObjectId());
        world_->AddChild(meter);
        ASSERT_NE(ViewOf(meter), nullptr);
        EXPECT_EQ(ViewOf(meter)->GetFrame(), nullptr);
        EXPECT_FALSE(meter->IsVisible());
    }
    TWorld loose;
    auto* meter = new TMeter();
    meter->SetId(loose.NewObjectId());
    loose.AddChild(meter);
    EXPECT_EQ(ViewOf(meter)->GetFrame(), nullptr);
}

TEST_F(MeterWindowTest, DeletingTheMeterOrClosingTheDocumentFreesTheWindowOnce) {
    TMeter* a = MeasurePosition();
    TMeter* b = MeasurePosition();
    ASSERT_TRUE(a && b);
    QPointer<CMeterFrameWnd> wa = WindowOf(a), wb = WindowOf(b);
    ASSERT_TRUE(wa && wb);
    const auto viewCount = document_->GetViews().size();

    // The meter goes while its window is the active one.
    frame_->GetMdiArea()->setActiveSubWindow(wa);
    world_->RemoveChild(a);
    a->Destroy();
    EXPECT_TRUE(!wa || wa->isHidden());
    EXPECT_EQ(document_->GetViews().size(), viewCount - 1);
    AppEnvironment::FlushDeletes();
    EXPECT_TRUE(wa.isNull());
    // The next window became the active one.
    EXPECT_EQ(frame_->GetActiveSubWindow(), wb.data());

    // Delete from the Edit menu while the meter window is active: the
    // command reaches the document through that window.
    frame_->GetMdiArea()->setActiveSubWindow(wb);
    ASSERT_EQ(Selection(world_)->GetSelection().GetCount(), 1);
    ASSERT_TRUE(ui::RouteCommand(*frame_, 57632));
    AppEnvironment::FlushDeletes();
    EXPECT_TRUE(wb.isNull());
    EXPECT_NE(frame_->GetActiveSubWindow(), nullptr);
    EXPECT_EQ(FindObjectLists(world_)->GetMeters().GetCount(), 0);
    // Undo brings the meter back in a window of its own.
    ASSERT_TRUE(ui::RouteCommand(*frame_, 57643));
    ASSERT_EQ(FindObjectLists(world_)->GetMeters().GetCount(), 1);
    b = dynamic_cast<TMeter*>(FindObjectLists(world_)->GetMeters()[1]);
    wb = WindowOf(b);
    ASSERT_TRUE(wb);
    EXPECT_FALSE(wb->isHidden());

    // A closed (hidden) window goes with its document.
    wb->close();
    ASSERT_TRUE(app_->CloseAllDocuments());
    AppEnvironment::FlushDeletes();
    EXPECT_TRUE(wb.isNull());
}

}  // namespace
}  // namespace app_test::meter_window_test_cpp
