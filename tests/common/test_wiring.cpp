/*
 * Makes the toolkit's application at most once per process, and always before the program's
 * classes are wired.
 */
#include "test_wiring.h"

#include <QApplication>

#include "app/ProgramWiring.h"
#include "private_runtime_dir.h"
#include "render/qt/ViewSurfaceFormat.h"

void EnsureTestApplication() {
    if (QApplication::instance()) return;
    EnsurePrivateRuntimeDir();
    ApplyViewSurfaceFormat();
    // QApplication keeps referring to argc and argv, so they must outlive this call.
    static int argc = 1;
    static char name[] = "pendula3d-test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

void WireTestProgram() {
    EnsureTestApplication();
    WireClasses();
}
