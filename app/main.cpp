// pendula3d [--nologo] [file.pd3]: the program (--help prints the usage);
// pendula3d --automation SCRIPT.py [args...] runs a script without windows.

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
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

    // A script needs no screen: without one it runs on the toolkit's
    // off-screen platform rather than failing to start.
    if (commandLine.automation && !std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") &&
        !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);

    ui::SettingsStore settings;
    ViewSettingsWiring viewSettings(settings);
    QApplication application(argc, argv);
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
