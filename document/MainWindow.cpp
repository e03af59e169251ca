#include "document/MainWindow.h"

#include "document/run/RunProgressBar.h"

namespace {

MainWindow* installed = nullptr;

MainWindow& Inert() {
    static MainWindow window;
    return window;
}

}  // namespace

void SetMainWindow(MainWindow* window) {
    if (window == installed) return;
    // Panels hosted by the window going away are taken from it while it is
    // still whole.
    RunProgressBar::Release();
    installed = window;
}

MainWindow& GetMainWindow() { return installed ? *installed : Inert(); }

bool HasMainWindow() { return installed != nullptr; }

ScopedMainWindow::ScopedMainWindow(MainWindow& window) : previous_(installed) { SetMainWindow(&window); }

ScopedMainWindow::~ScopedMainWindow() { SetMainWindow(previous_); }
