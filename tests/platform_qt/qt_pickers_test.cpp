/*
 * Checks the file and colour pickers along two routes. A dialog built straight from a request is
 * inspected without being shown. The modal route queues a zero-delay timer and then calls Pick,
 * whose event loop runs the callback, which finds the active modal dialog and accepts or rejects
 * it. The timer must therefore be queued before Pick, or nothing would close the dialog.
 */
#include "platform/qt/QtPickers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QTimer>

#include "support/gui_application.h"

namespace qt_pickers_test_cpp {
namespace {

namespace {

ui::FileRequest LoadTransferRequest() {
    ui::FileRequest request;
    request.mode = ui::FileRequest::Mode::Save;
    request.title = "Tranfer Load Data";
    // Label and pattern alternate between bars, and a double bar ends the list. The first test
    // expects one Qt name filter for each pair.
    request.filter = "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||";
    request.defaultExtension = "txt";
    request.initialName = "fourbar";
    request.promptOverwrite = true;
    request.hideReadOnly = true;
    return request;
}

TEST(QtFilePicker, DialogCarriesTheRequest) {
    EnsureGuiApplication();
    auto dialog = ui::QtFilePicker::BuildDialog(LoadTransferRequest());
    EXPECT_EQ(dialog->windowTitle(), "Tranfer Load Data");
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    // The Qt option is a negative one, so promptOverwrite = true must leave it unset.
    EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    // "*.*" would hide every file without a dot.
    EXPECT_EQ(dialog->nameFilters(), (QStringList{"Text Files (*.txt)", "All Files (*)"}));
    EXPECT_EQ(dialog->defaultSuffix(), "txt");
}

TEST(QtFilePicker, AcceptedNameGetsTheExtensionAndCancelGivesNothing) {
    EnsureGuiApplication();
    QString folder = QDir::tempPath();
    ui::QtFilePicker picker;
    ui::FileRequest request = LoadTransferRequest();
    // The name has no suffix, so the .txt expected below can come only from defaultExtension.
    request.initialName = (folder + "/pd3-picker-report").toStdString();
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // QFileDialog makes accept() protected; called through QDialog it is public, and virtual
        // dispatch still reaches the override.
        static_cast<QDialog*>(dialog)->accept();
    });
    std::optional<std::string> chosen = picker.Pick(request);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, (folder + "/pd3-picker-report.txt").toStdString());

    QTimer::singleShot(0, [] {
        if (QWidget* dialog = QApplication::activeModalWidget()) qobject_cast<QDialog*>(dialog)->reject();
    });
    EXPECT_EQ(picker.Pick(request), std::nullopt);
}

TEST(QtColorPicker, StartsFromTheInitialColourWithTheCustomColours) {
    EnsureGuiApplication();
    ui::ColorRequest request;
    request.initial = 0x00336699;  // red 0x99, green 0x66, blue 0x33
    request.custom.fill(0xFFFFFF);
    auto dialog = ui::QtColorPicker::BuildDialog(request);
    EXPECT_EQ(dialog->currentColor(), QColor(0x99, 0x66, 0x33));
    // Custom colours are static in QColorDialog, so they are read back without the dialog.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(QColorDialog::customColor(i), QColor(Qt::white)) << i;

    ui::QtColorPicker picker;
    QTimer::singleShot(0, [] {
        auto* shown = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(shown, nullptr);
        shown->setCurrentColor(QColor(0x11, 0x22, 0x33));
        static_cast<QDialog*>(shown)->accept();
    });
    // Red sits in the lowest byte: 0x11 + (0x22 << 8) + (0x33 << 16) = 0x332211.
    EXPECT_EQ(picker.Pick(request), 0x00332211u);
}

}  // namespace

}  // namespace
}  // namespace qt_pickers_test_cpp
