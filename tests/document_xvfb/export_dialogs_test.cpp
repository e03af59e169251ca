// The document properties dialog and the export progress window on an X
// server: captions, texts, each control where the template's dialog units
// put it, and the frame count after the first frame; screenshots of both are
// kept in the build tree for a look.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cmath>
#include <string>

#include "core/CoordinateFrame.h"
#include "core/TFormulaField.h"
#include "document/C3DDoc.h"
#include "document/export/TAnnotation.h"
#include "document/export/TFrameExporter.h"
#include "document/run/KHistory.h"
#include "model/TSphereBody.h"
#include "platform/DialogTemplate.h"
#include "platform/VersionInfo.h"
#include "platform/qt/QtDialogView.h"
#include "support/document_fixture.h"
#include "support/gui_application.h"

namespace export_dialogs_test_cpp {
namespace {

namespace {

// Rounds like the conversion of dialog units (half away from zero).
int Scale(int units, int base, int per) {
    // The product is divided as a double, so the fraction survives until rounding: 7 units with
    // base 6 per 4 give 10.5 and so 11, where integer division would give 10.
    return static_cast<int>(std::lround(static_cast<double>(units) * base / per));
}

// Pixels of a dialog-unit rectangle, from the dialog font's own metrics.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font) {
        QFontMetrics metrics(font);
        // The string holds 52 letters, so dividing by 26 gives twice the average width, and adding
        // 1 before halving rounds it to the nearest pixel. An advance of 390 gives 15, then 16 / 2
        // = 8.
        w_ = (metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2;
        h_ = metrics.height();
    }
    // A horizontal unit is a quarter of the average character width, a vertical one an eighth of
    // the font height. Width and height are scaled on their own, not taken as the difference of
    // two scaled edges, which could be a pixel off.
    QRect Rect(int x, int y, int cx, int cy) const {
        return QRect(Scale(x, w_, 4), Scale(y, h_, 8), Scale(cx, w_, 4), Scale(cy, h_, 8));
    }
    // With a font that has next to no metrics the rectangles would shrink to almost nothing and
    // the geometry checks would prove little.
    bool Usable() const { return w_ > 2 && h_ > 6; }

private:
    int w_ = 0, h_ = 0;
};

void SaveScreenshot(QWidget* widget, const char* name) {
    // Creates missing parent directories too, and succeeds if the directory is already there.
    QDir().mkpath(PD3_SCREENSHOT_DIR);
    EXPECT_TRUE(widget->grab().save(QString(PD3_SCREENSHOT_DIR) + "/" + name)) << name;
}

class ExportDialogsTest : public doc_test::DocumentTest {
protected:
    ExportDialogsTest() {
        // The X server of the test run, not the offscreen platform.
        if (!qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "xcb");
        // Qt chooses its platform plugin when the application object is constructed, so the
        // variable has to be set before this call. A value already given in QT_QPA_PLATFORM is
        // kept.
        EnsureGuiApplication();
    }
    // Runs before the members are destroyed, so the backend is uninstalled while it still exists.
    ~ExportDialogsTest() override { ui::SetDialogBackend(previous); }

    ui::QtDialogBackend backend;
    // Must stay declared after backend: members are initialized in declaration order, and this
    // initializer installs the backend by its address.
    ui::DialogBackend* previous = ui::SetDialogBackend(&backend);
};

TEST_F(ExportDialogsTest, ThePropertiesDialogShowsTheDocumentWhereItsTemplateSays) {
    C3DDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    const std::string path = folder_.File("gantry.pd3");
    doc.SetPathName(path, false);
    auto* annotation = dynamic_cast<TAnnotation*>(doc.GetWorld().FindObjectByTag(FourCC("Anno")));
    ASSERT_NE(annotation, nullptr);
    // The attribute numbers 1209 and 1323 are also the ids of the controls that show them below.
    ASSERT_TRUE(annotation->SetStringAttr(FourCC(1209u), "Creator Name"));
    ASSERT_TRUE(annotation->SetStringAttr(FourCC(1323u), "Welds checked"));

    CDocPropertiesDlg dialog(annotation, doc.GetTitle());
    // This view is built directly around the dialog instead of through the installed backend, and
    // it has to exist before InitDialog so that the texts reach its widgets.
    ui::QtDialogView view(dialog, nullptr);
    dialog.InitDialog();
    QWidget* top = view.GetWidget();
    top->show();
    QApplication::processEvents();
    EXPECT_EQ(top->windowTitle().toStdString(), doc.GetTitle() + " Properties");
    EXPECT_EQ(qobject_cast<QLineEdit*>(view.WidgetFor(1207))->text().toStdString(), path);
    EXPECT_TRUE(qobject_cast<QLineEdit*>(view.WidgetFor(1207))->isReadOnly());
    EXPECT_EQ(qobject_cast<QLineEdit*>(view.WidgetFor(1209))->text(), "Creator Name");
    EXPECT_EQ(qobject_cast<QPlainTextEdit*>(view.WidgetFor(1323))->toPlainText(), "Welds checked");
    EXPECT_EQ(qobject_cast<QLabel*>(view.WidgetFor(1349))->text().toStdString(),
              VersionInfo().GetString("FileVersion"));

    // The expected pixels come from the font the dialog really uses, so the test holds whichever
    // font the machine supplies.
    DialogUnits units(top->font());
    ASSERT_TRUE(units.Usable());
    EXPECT_EQ(top->size(), units.Rect(0, 0, 281, 239).size());
    struct Place {
        int id;
        int x, y, cx, cy;
    };
    // Each row is a control id and its template rectangle in dialog units; geometry() is measured
    // in the parent widget, so no window offset enters.
    const Place places[] = {
        {1207, 57, 7, 153, 12}, {1208, 57, 24, 153, 10},  {1209, 57, 39, 153, 12}, {1210, 57, 57, 153, 12},
        {1323, 57, 76, 153, 138}, {ui::kIdOk, 224, 7, 50, 14}, {ui::kIdCancel, 224, 24, 50, 14},
        {1349, 141, 221, 70, 11},
    };
    for (const Place& p : places) {
        QWidget* widget = view.WidgetFor(p.id);
        ASSERT_NE(widget, nullptr) << p.id;
        EXPECT_EQ(widget->geometry(), units.Rect(p.x, p.y, p.cx, p.cy)) << p.id;
    }
    // The labels stand at their own places left of the fields.
    int labels = 0;
    for (QLabel* label : top->findChildren<QLabel*>()) {
        if (label->text() == "Created in version:") {
            EXPECT_EQ(label->geometry(), units.Rect(57, 221, 79, 11));
            ++labels;
        } else if (label->text() == "Comments:") {
            // Only the corner is compared, which is why the size is passed as zero.
            EXPECT_EQ(label->geometry().topLeft(), units.Rect(7, 78, 0, 0).topLeft());
            ++labels;
        }
    }
    // Without this count a missing label would simply skip its comparison in the loop.
    EXPECT_EQ(labels, 2);
    SaveScreenshot(top, "document-properties.png");
}

// An export of its own that looks at the progress window as it goes.
class WatchingExporter : public TFrameExporter {
public:
    explicit WatchingExporter(ui::QtDialogBackend& backend) : backend_(backend) {}
    const ClassTagEntry& GetClassEntry() const override { return ClassEntryFor(FourCC("Grup")); }
    // Nothing is written, so the null argument given to Export below does no harm here.
    bool BeginExport(void*) override { return true; }
    void ExportFrame(long frame) override {
        // The window shows what the previous frame left in it.
        if (frame != 1) return;
        ui::QtDialogView* view = backend_.ViewOf(*GetProgressDialog());
        // A failed ASSERT leaves only this method and the export runs on; the text then stays
        // empty and the test's own check fails as well.
        ASSERT_NE(view, nullptr);
        // Lets pending updates reach the widgets before the label is read and the window is
        // grabbed.
        QApplication::processEvents();
        auto* label = qobject_cast<QLabel*>(view->WidgetFor(CExportProgressDlg::kFrameText));
        ASSERT_NE(label, nullptr);
        textAfterFirstFrame = label->text().toStdString();
        visible = view->GetWidget()->isVisible();
        SaveScreenshot(view->GetWidget(), "export-progress.png");
    }
    std::string textAfterFirstFrame;
    bool visible = false;

private:
    // Has to be the backend that is installed during the export, since the progress window's view
    // is looked up in it.
    ui::QtDialogBackend& backend_;
};

TEST_F(ExportDialogsTest, TheProgressWindowCountsTheFirstOfTenFrames) {
    C3DDoc doc;
    TWorld& world = doc.GetWorld();
    auto* ball = new TSphereBody();
    ball->SetId(100001);
    world.AddChild(ball);
    auto* history = dynamic_cast<KHistory*>(world.FindObjectByTag(FourCC("Hist")));
    ASSERT_NE(history, nullptr);
    // Running to frame 9 gives frames 0 to 9, the ten in the expected text.
    ASSERT_TRUE(history->RunTo(9, false));
    auto* exporter = new WatchingExporter(backend);
    exporter->SetId(world.NewObjectId());
    world.AddChild(exporter);
    exporter->Export(nullptr);
    // Read at the start of frame 1, when only frame 0 has been counted.
    EXPECT_EQ(exporter->textAfterFirstFrame, "1 of 10 frames");
    EXPECT_TRUE(exporter->visible);
}

}  // namespace

}  // namespace
}  // namespace export_dialogs_test_cpp
