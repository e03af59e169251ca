#include "qt_test_app.h"

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

QApplication& EnsureQtTestApp() {
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // Qt wants a private runtime folder; tests must not depend on the
        // user's session having one.
        if (!std::getenv("XDG_RUNTIME_DIR")) {
            std::string pattern = (std::filesystem::temp_directory_path() / "pd3-runtime-XXXXXX").string();
            if (char* dir = mkdtemp(pattern.data())) setenv("XDG_RUNTIME_DIR", dir, 1);
        }
        static int argc = 1;
        static char name[] = "platform_tests";
        static char* argv[] = {name, nullptr};
        // Lives until the process ends: Qt objects of later tests need it.
        return new QApplication(argc, argv);
    }();
    return *app;
}
