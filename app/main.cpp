// pendula3d [--nologo] [file.pd3]: the program (--help prints the usage);
// pendula3d --automation SCRIPT.py [args...] runs a script without windows.

#include <QApplication>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/AppImages.h"
#include "app/C3DApp.h"
#include "app/CommandLine.h"
#include "app/ProgramWiring.h"
#include "app/scripting/ScriptRunner.h"
#include "core/EngineApi.h"
#include "core/linked/LinkedEngine.h"
#include "platform/Guard.h"
#include "platform/SettingsStore.h"
#include "platform/qt/QtLoop.h"

namespace main_cpp {

bool Names(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

// The platforms a script may run on, in the order the toolkit tries them:
// those whose display the environment names (Wayland first in a Wayland
// session, as the toolkit itself would choose, X first otherwise), then the
// off-screen one, which needs none.
std::string ScriptPlatforms() {
    const char* session = std::getenv("XDG_SESSION_TYPE");
    const bool waylandSession = session && std::string_view(session) == "wayland";
    std::string platforms;
    if (waylandSession && Names("WAYLAND_DISPLAY")) platforms += "wayland;";
    if (Names("DISPLAY")) platforms += "xcb;";
    if (!waylandSession && Names("WAYLAND_DISPLAY")) platforms += "wayland;";
    return platforms + "offscreen";
}

QtMessageHandler previousHandler = nullptr;

// While the toolkit looks for a script's platform: a display that cannot be
// opened is no failure (the next platform is tried), and the toolkit's
// messages about it would only puzzle the script's user.
void QuietPlatformSearch(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const std::string_view category = context.category ? context.category : "";
    if (type != QtFatalMsg && category.starts_with("qt.qpa.")) return;
    if (previousHandler) {
        previousHandler(type, context, message);
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

}  // namespace main_cpp

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    CommandLineInfo commandLine = ParseCommandLine(args);
    if (commandLine.help) {
        std::fputs(CommandLineUsage().c_str(), stdout);
        return 0;
    }
    if (!commandLine.unknownSwitches.empty()) {
        std::fprintf(stderr, "pendula3d: unknown option %s\n", commandLine.unknownSwitches.front().c_str());
        std::fputs(CommandLineUsage().c_str(), stderr);
        return 2;
    }
    if (commandLine.embedding) {
        // Nothing could connect to a hidden server here, and it would run forever.
        std::fprintf(stderr, "pendula3d: embedding servers are not available on this system\n");
        return 2;
    }
    if (commandLine.automation) {
        // Only a script drives a hidden program here.
        std::string why = "--automation needs a script: pendula3d --automation SCRIPT.py [args...]";
        if (commandLine.RunsScript() && CanReadScript(commandLine.automationScript, &why)) why.clear();
        if (!why.empty()) {
            std::fprintf(stderr, "pendula3d: %s\n", why.c_str());
            return 2;
        }
    }

    // A script needs no screen: the display the environment names is tried,
    // and when none can be opened (none named, a closed forward, a stopped
    // server) the script runs on the toolkit's off-screen platform rather
    // than failing to start. A platform the user names is left alone.
    const bool choosePlatform = commandLine.automation && !std::getenv("QT_QPA_PLATFORM");
    if (choosePlatform) {
        setenv("QT_QPA_PLATFORM", main_cpp::ScriptPlatforms().c_str(), 1);
        main_cpp::previousHandler = qInstallMessageHandler(&main_cpp::QuietPlatformSearch);
    }

    ui::SettingsStore settings;
    ViewSettingsWiring viewSettings(settings);
    QApplication application(argc, argv);
    if (choosePlatform) {
        qInstallMessageHandler(main_cpp::previousHandler);
        // The script's own programs choose theirs.
        unsetenv("QT_QPA_PLATFORM");
    }
    QApplication::setApplicationName("Pendula 3D");
    // The desktop matches the windows to the installed entry (and its icon).
    QGuiApplication::setDesktopFileName("pendula3d");
    QApplication::setWindowIcon(ProgramIcon());
    QApplication::setQuitOnLastWindowClosed(false);
    ui::QtLoop loop;

    WireClasses();

    static const EngineApi engine = LinkedEngineApi();
    int exitCode = 1;
    {
        C3DApp app(settings, engine);
        app.SetChildFrameFactory(&MakeDocumentWindow);
        bool started = false;
        ui::CallGuarded([&] { started = app.InitInstance(args); });
        if (started) exitCode = loop.Run();
        app.ExitInstance();
    }
    return exitCode;
}
