#include "platform/qt/QtSharedPrinter.h"

#include <QCoreApplication>
#include <QPageSetupDialog>
#include <QPrinter>

#include <optional>

#include "platform/Loop.h"

namespace ui {

namespace {

// Deleted by the toolkit's application object as it goes: the printer's
// engine needs the toolkit's print support, which is gone at process exit.
QPrinter* sharedPrinter = nullptr;
bool cleanupAdded = false;

void DeleteSharedPrinter() {
    delete sharedPrinter;
    sharedPrinter = nullptr;
}

}  // namespace

QPrinter& SharedPrinter() {
    if (!sharedPrinter) {
        sharedPrinter = new QPrinter(QPrinter::ScreenResolution);
        if (!cleanupAdded) {
            qAddPostRoutine(DeleteSharedPrinter);
            cleanupAdded = true;
        }
    }
    return *sharedPrinter;
}

bool RunPrintSetup(QWidget* parent) {
    QPageSetupDialog dialog(&SharedPrinter(), parent);
    // The dialog's own modal loop: idle work waits until it ends.
    std::optional<Loop::ModalScope> modal;
    if (Loop* loop = Loop::Current()) modal.emplace(*loop);
    return dialog.exec() == QDialog::Accepted;
}

void ResetSharedPrinter() { DeleteSharedPrinter(); }

}  // namespace ui
