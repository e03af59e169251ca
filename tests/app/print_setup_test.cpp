// One printer for the program run: File > Print Setup... opens the page setup
// of the printer that 3D views and meter windows print to, and the paper and
// orientation chosen there (or set on that printer) hold for the later
// print dialogs, direct prints and previews of both kinds of window.

#include <QApplication>
#include <QMenu>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/C3DApp.h"
#include "app/CChildFrame.h"
#include "app/CMainFrame.h"
#include "app/CMeterFrameWnd.h"
#include "app/ProgramWiring.h"
#include "document/C3DDoc.h"
#include "document/TSelectMgr.h"
#include "document/meters/CMeterView.h"
#include "document/meters/TMeter.h"
#include "model/DocumentServices.h"
#include "model/TBoxBody.h"
#include "model/TObjectLists.h"
#include "model/TWorld.h"
#include "platform/qt/QtSharedPrinter.h"
#include "render/qt/GLViewWidget.h"
#include "render/views/C3DOpenGLView.h"
#include "resources/CommandIds.h"
#include "scripted_engine.h"
#include "support/app_fixture.h"
#include "support/app_test_support.h"

namespace app_test::print_setup_test_cpp {
namespace {

namespace fs = std::filesystem;


// Width and height in points of each page of a PDF file (its media boxes).
std::vector<QSizeF> PdfPageSizes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    std::vector<QSizeF> sizes;
    for (std::size_t at = text.find("/MediaBox"); at != std::string::npos; at = text.find("/MediaBox", at + 1)) {
        const std::size_t open = text.find('[', at), close = text.find(']', at);
        if (open == std::string::npos || close == std::string::npos || close < open) break;
        std::istringstream numbers(text.substr(open + 1, close - open - 1));
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        if (numbers >> x0 >> y0 >> x1 >> y1) sizes.emplace_back(x1 - x0, y1 - y0);
    }
    return sizes;
}

// Answers the next modal dialog of type T (polled, since the command that
// opens it does not return until it closes); the answer closes it.
template <typename T>
void AnswerModal(std::function<void(T*)> answer, int tries = 100) {
    QTimer::singleShot(50, [answer, tries] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            if (dialog->isVisible()) {
                answer(dialog);
                return;
            }
        }
        if (tries > 0) AnswerModal<T>(answer, tries - 1);
    });
}

class PrintSetupTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        ui::ResetSharedPrinter();
        example_ = (fs::path(files.Folder()) / "pendulum.pd3").string();
        fs::copy_file(fs::path(PD3_EXAMPLES_DIR) / "pendulum.pd3", example_);
        app_ = std::make_unique<C3DApp>(*settings, scripted::ScriptedEngineApi(), C3DApp::Options{false});
        app_->SetChildFrameFactory(&MakeDocumentWindow);
        ASSERT_TRUE(app_->InitInstance({"--nologo", example_}));
        frame_ = app_->GetMainFrame();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_));
        child_ = dynamic_cast<CChildFrame*>(frame_->GetActiveSubWindow());
        ASSERT_NE(child_, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(child_->Get3DWidget()));
    }
    void TearDown() override {
        if (app_) app_->ExitInstance();
        app_.reset();
        AppEnvironment::FlushDeletes();
        ui::ResetSharedPrinter();
        AppTest::TearDown();
    }

    // The World menu's Position meter of the pendulum bar, in its window.
    CMeterFrameWnd* MakeMeterWindow() {
        C3DDoc* document = frame_->GetActiveDocument();
        if (!document) return nullptr;
        TWorld& world = document->GetWorld();
        TBoxBody* bar = nullptr;
        const ObservableList& children = world.GetChildren();
        for (long i = 1; i <= children.GetCount() && !bar; ++i) bar = dynamic_cast<TBoxBody*>(children[i]);
        auto* selection = dynamic_cast<TSelectMgr*>(FindSelectionManager(&world));
        if (!bar || !selection) return nullptr;
        selection->SelectOnly(bar);
        if (!ui::RouteCommand(*frame_, cmd::kMeasurePosition)) return nullptr;
        const TObjectLists::List& meters = FindObjectLists(&world)->GetMeters();
        auto* meter = meters.GetCount() ? dynamic_cast<TMeter*>(meters[meters.GetCount()]) : nullptr;
        auto* view = meter ? dynamic_cast<CMeterView*>(meter->GetView()) : nullptr;
        return view ? CMeterFrameWnd::FromView(*view) : nullptr;
    }

    // The shared printer writes an A5 PDF page to the file, in the
    // orientation given.
    void PrintToPdf(const std::string& path, QPageLayout::Orientation orientation) {
        QPrinter& printer = ui::SharedPrinter();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(path));
        ASSERT_TRUE(printer.setPageSize(QPageSize(QPageSize::A5)));
        ASSERT_TRUE(printer.setPageOrientation(orientation));
    }

    std::string example_;
    std::unique_ptr<C3DApp> app_;
    CMainFrame* frame_ = nullptr;
    CChildFrame* child_ = nullptr;
};

// A5 in points, rounded as the PDF writer does.
constexpr double kA5Short = 420, kA5Long = 595;

void ExpectPage(const std::string& pdf, double width, double height) {
    const std::vector<QSizeF> pages = PdfPageSizes(pdf);
    ASSERT_EQ(pages.size(), 1u) << pdf;
    EXPECT_NEAR(pages[0].width(), width, 1.0) << pdf;
    EXPECT_NEAR(pages[0].height(), height, 1.0) << pdf;
}

TEST_F(PrintSetupTest, PrintSetupIsEnabledInBothMenusAndItsDialogChangesTheSharedPrinter) {
    frame_->UpdateCommandUI();
    for (uint32_t menu : {128u, 129u}) {
        QAction* setup = FindMenuAction(frame_->GetMenu(menu)->popups, cmd::kFilePrintSetup);
        ASSERT_NE(setup, nullptr) << menu;
        EXPECT_EQ(setup->text(), "P&rint Setup...");
        EXPECT_TRUE(setup->isEnabled()) << menu;
    }
    ASSERT_EQ(ui::SharedPrinter().pageLayout().orientation(), QPageLayout::Portrait);

    // Landscape chosen in the dialog, reached from a document window.
    bool shown = false, onShared = false, clicked = false;
    AnswerModal<QPageSetupDialog>([&](QPageSetupDialog* dialog) {
        shown = true;
        onShared = dialog->printer() == &ui::SharedPrinter();
        for (QRadioButton* button : dialog->findChildren<QRadioButton*>()) {
            if (button->objectName() == "landscape" && button->isVisible()) {
                button->click();
                clicked = true;
            }
        }
        dialog->accept();
    });
    EXPECT_TRUE(ui::RouteCommand(*child_, cmd::kFilePrintSetup));
    EXPECT_TRUE(shown);
    EXPECT_TRUE(onShared);
    ASSERT_TRUE(clicked);
    EXPECT_EQ(ui::SharedPrinter().pageLayout().orientation(), QPageLayout::Landscape);

    // A cancelled dialog leaves the choice alone.
    AnswerModal<QPageSetupDialog>([](QPageSetupDialog* dialog) {
        for (QRadioButton* button : dialog->findChildren<QRadioButton*>())
            if (button->objectName() == "portrait") button->click();
        dialog->reject();
    });
    EXPECT_TRUE(ui::RouteCommand(*frame_, cmd::kFilePrintSetup));
    EXPECT_EQ(ui::SharedPrinter().pageLayout().orientation(), QPageLayout::Landscape);
}

TEST_F(PrintSetupTest, ThePageSetUpHoldsForTheViewsAndMeterWindowsPrints) {
    const std::string viewPdf = files.Folder() + "/view.pdf";
    PrintToPdf(viewPdf, QPageLayout::Landscape);

    // The 3D view's print dialog starts from the shared page and prints on it.
    QPageLayout::Orientation dialogOrientation = QPageLayout::Portrait;
    AnswerModal<QPrintDialog>([&](QPrintDialog* dialog) {
        dialogOrientation = dialog->printer()->pageLayout().orientation();
        dialog->accept();
    });
    EXPECT_TRUE(ui::RouteCommand(*child_, cmd::kFilePrint));
    EXPECT_EQ(dialogOrientation, QPageLayout::Landscape);
    ExpectPage(viewPdf, kA5Long, kA5Short);

    // The view's preview shows the same page.
    QPageLayout::Orientation previewOrientation = QPageLayout::Portrait;
    int previewPages = -1;
    AnswerModal<QPrintPreviewDialog>([&](QPrintPreviewDialog* preview) {
        if (auto* widget = preview->findChild<QPrintPreviewWidget*>()) {
            previewOrientation = widget->orientation();
            previewPages = widget->pageCount();
        }
        preview->reject();
    });
    EXPECT_TRUE(ui::RouteCommand(*child_, cmd::kFilePrintPreview));
    EXPECT_EQ(previewOrientation, QPageLayout::Landscape);
    EXPECT_EQ(previewPages, 1);

    // A meter window's direct print goes to the same page, and a change of
    // the shared setting reaches it.
    CMeterFrameWnd* meterWindow = MakeMeterWindow();
    ASSERT_NE(meterWindow, nullptr);
    frame_->GetMdiArea()->setActiveSubWindow(meterWindow);
    const std::string meterPdf = files.Folder() + "/meter.pdf";
    PrintToPdf(meterPdf, QPageLayout::Landscape);
    EXPECT_TRUE(ui::RouteCommand(*frame_, CMeterFrameWnd::kFilePrintDirect));
    ExpectPage(meterPdf, kA5Long, kA5Short);

    const std::string portraitPdf = files.Folder() + "/meter-portrait.pdf";
    PrintToPdf(portraitPdf, QPageLayout::Portrait);
    EXPECT_TRUE(ui::RouteCommand(*frame_, CMeterFrameWnd::kFilePrintDirect));
    ExpectPage(portraitPdf, kA5Short, kA5Long);

    AnswerModal<QPrintPreviewDialog>([&](QPrintPreviewDialog* preview) {
        if (auto* widget = preview->findChild<QPrintPreviewWidget*>()) previewOrientation = widget->orientation();
        preview->reject();
    });
    EXPECT_TRUE(ui::RouteCommand(*frame_, CMeterFrameWnd::kFilePrintPreview));
    EXPECT_EQ(previewOrientation, QPageLayout::Portrait);
    EXPECT_TRUE(messages.messages.empty());
}

}  // namespace
}  // namespace app_test::print_setup_test_cpp
