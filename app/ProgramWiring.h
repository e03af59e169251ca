#pragma once
// The program's wiring, in one place.
//
// Includes point down: a lower layer reaches what lies above it only through
// a port it declares itself (a class factory by tag, a service interface, a
// hook), and start-up fills the ports in. This is the one place that fills
// them in, in the order the program starts:
//
//   1. ViewSettingsWiring  main, before the toolkit's application exists: the
//                          views' settings and their surface format.
//   2. WireClasses         main, once: every layer's classes, lowest layer
//                          first, then the application's windows and managers
//                          behind the lower layers' ports.
//   3. EngineWiring        C3DApp::InitInstance, first: the engine's entry
//                          table made current and the engine started, the
//                          program's settings and the document shell.
//   4. MainWindowWiring    C3DApp::InitInstance, once the main window exists:
//                          the services the document layer shows its
//                          questions through, the clipboard, the meter and
//                          document windows' hooks, the scripts' surfaces.
//
// Each object removes what it installed when it goes (C3DApp::ExitInstance),
// leaving alone what someone else installed meanwhile. Tests wire the same
// way through tests/common/test_wiring.h.

#include <memory>

class C3DApp;
class C3DDoc;
class CMainFrame;
class DocumentFrame;
class DocumentShell;
class ScopedMeterFrameFactory;
struct EngineApi;

namespace ui {
class CommandTarget;
class QtClipboard;
class QtColorPicker;
class QtDialogBackend;
class QtFilePicker;
class QtMessageSink;
class QtPopupMenuService;
class QtPropertySheetBackend;
class SettingsStore;
}  // namespace ui

// Every layer's classes and the application's factories behind the lower
// layers' ports. Runs once; later calls do nothing.
void WireClasses();

// The program's document window: the 3D view with the list panes beside it,
// in the main window's MDI area (C3DApp::ChildFrameFactory).
DocumentFrame* MakeDocumentWindow(C3DDoc& document, DocumentFrame* other, CMainFrame& main);

// The views read their settings (pixel format, tracking) from the program's
// store, and their surfaces need the format before the toolkit's
// application is made.
class ViewSettingsWiring {
public:
    explicit ViewSettingsWiring(ui::SettingsStore& settings);
    ~ViewSettingsWiring();
    ViewSettingsWiring(const ViewSettingsWiring&) = delete;
    ViewSettingsWiring& operator=(const ViewSettingsWiring&) = delete;
};

// The engine and what documents need before any window exists.
class EngineWiring {
public:
    EngineWiring(const EngineApi& engine, ui::SettingsStore& settings, DocumentShell& shell);
    // Stops the engine; the table stays current until then.
    ~EngineWiring();
    EngineWiring(const EngineWiring&) = delete;
    EngineWiring& operator=(const EngineWiring&) = delete;

private:
    const EngineApi& engine_;
    ui::SettingsStore& settings_;
    DocumentShell& shell_;
    bool started_ = false;
};

// What hangs on the main window. The toolkit's message boxes, pickers,
// menus and sheets are installed only when asked (tests keep their own); a
// clipboard installed before (a test's own) stays.
class MainWindowWiring {
public:
    MainWindowWiring(CMainFrame& main, ui::CommandTarget& application, bool toolkitServices);
    ~MainWindowWiring();
    MainWindowWiring(const MainWindowWiring&) = delete;
    MainWindowWiring& operator=(const MainWindowWiring&) = delete;

private:
    ui::CommandTarget& application_;
    std::unique_ptr<ui::QtClipboard> clipboard_;
    std::unique_ptr<ui::QtDialogBackend> dialogBackend_;
    std::unique_ptr<ui::QtMessageSink> messageSink_;
    std::unique_ptr<ui::QtFilePicker> filePicker_;
    std::unique_ptr<ui::QtColorPicker> colorPicker_;
    std::unique_ptr<ui::QtPopupMenuService> popupMenus_;
    std::unique_ptr<ui::QtPropertySheetBackend> propertySheets_;
    std::unique_ptr<ScopedMeterFrameFactory> meterFrames_;
};
