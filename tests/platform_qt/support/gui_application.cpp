#include "support/gui_application.h"

#include <QApplication>

#include "private_runtime_dir.h"

void EnsureGuiApplication() {
    if (QGuiApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    EnsurePrivateRuntimeDir();
    static int argc = 1;
    static char name[] = "platform_qt_test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// Fontconfig keeps a few blocks of its configuration for the life of the
// process; they are not ours to free. Living in the file every test that
// loads fonts links, this reaches the leak checker of sanitizer builds.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
