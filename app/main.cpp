// pendula3d [--nologo] [file.pd3]: the program (--help prints the usage).

#include <QApplication>

#include <cstdio>
#include <string>
#include <vector>

#include "app/AppClasses.h"
#include "app/AppImages.h"
#include "app/C3DApp.h"
#include "app/CChildFrame.h"
#include "app/CMainFrame.h"
#include "app/CommandLine.h"
#include "core/EngineApi.h"
#include "document/DocumentClasses.h"
#include "document/run/RunThreadControl.h"
#include "engine/linked/LinkedEngine.h"
#include "interaction/InteractionClasses.h"
#include "model/ModelClasses.h"
#include "platform/Guard.h"
#include "platform/SettingsStore.h"
#include "platform/qt/QtLoop.h"
#include "render/RenderClasses.h"
#include "render/qt/ViewSurfaceFormat.h"
#include "render/views/ViewPixelFormat.h"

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
    if (commandLine.AsksForOleServer()) {
        // Nothing could connect to a hidden server here, and it would run forever.
        std::fprintf(stderr, "pendula3d: %s\n",
                     commandLine.embedding ? "embedding servers are not available on this system"
                                           : "automation servers are not available on this system");
        return 2;
    }

    ui::SettingsStore settings;
    SetViewSettingsStore(&settings);
    ApplyViewSurfaceFormat();
    QApplication application(argc, argv);
    QApplication::setApplicationName("Pendula 3D");
    // The desktop matches the windows to the installed entry (and its icon).
    QGuiApplication::setDesktopFileName("pendula3d");
    QApplication::setWindowIcon(ProgramIcon());
    QApplication::setQuitOnLastWindowClosed(false);
    ui::QtLoop loop;

    RegisterModelClasses();
    RegisterDocumentClasses();
    RegisterRenderClasses();
    RegisterInteractionClasses();
    RegisterRunMessages();
    RegisterAppClasses();

    static const EngineApi engine = LinkedEngineApi();
    int exitCode = 1;
    {
        C3DApp app(settings, engine);
        // Each document window: the 3D view with the list panes beside it.
        app.SetChildFrameFactory([](C3DDoc& document, DocumentFrame*, CMainFrame& main) -> DocumentFrame* {
            return CChildFrame::Create(document, main.GetMdiArea());
        });
        bool started = false;
        ui::CallGuarded([&] { started = app.InitInstance(args); });
        if (started) exitCode = loop.Run();
        app.ExitInstance();
    }
    SetViewSettingsStore(nullptr);
    return exitCode;
}
