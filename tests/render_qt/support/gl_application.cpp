#include "support/gl_application.h"

#include <QApplication>

#include <stdlib.h>

#include "render/qt/ViewSurfaceFormat.h"
#include "private_runtime_dir.h"

void EnsureGLApplication() {
    if (QApplication::instance()) return;
    EnsurePrivateRuntimeDir();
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
