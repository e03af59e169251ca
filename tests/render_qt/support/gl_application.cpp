#include "support/gl_application.h"

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <stdlib.h>

#include "render/qt/ViewSurfaceFormat.h"

void EnsureGLApplication() {
    if (QApplication::instance()) return;
    // A private runtime folder: the toolkit refuses shared ones.
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        std::string pattern = (std::filesystem::temp_directory_path() / "pd3-runtime-XXXXXX").string();
        if (mkdtemp(pattern.data())) setenv("XDG_RUNTIME_DIR", pattern.c_str(), 1);
    }
    // GL views need GLX on the X server the tests run under; the offscreen
    // platform other Qt tests ask for has no OpenGL widgets.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    ApplyViewSurfaceFormat();
    static int argc = 1;
    static char name[] = "render_qt_test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: at exit the toolkit's per-thread storage is gone
    // before static objects are.
    new QApplication(argc, argv);
}
