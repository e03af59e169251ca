#pragma once
// The application object: starts the engine, builds the main window and the
// document template, opens what the command line and the launch settings
// ask for, drives idle processing (which releases the run thread between
// frames) and shuts down in order. It is also the document layer's shell
// (child frames, the shared menu, the recent-file list) and answers the
// application-wide commands.
//
// One exists at a time, on the user-interface thread, after the toolkit's
// application object and the message loop.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/RecentFileList.h"
#include "app/ToolsMenu.h"
#include "document/DocumentShell.h"
#include "platform/CommandTarget.h"

class C3DDoc;
class C3DDocTemplate;
class CMainFrame;
class ScopedMeterFrameFactory;
class QWidget;
struct EngineApi;

namespace ui {
class SettingsStore;
class Loop;
class QtClipboard;
class QtDialogBackend;
class QtColorPicker;
class QtPopupMenuService;
class QtPropertySheetBackend;
class QtFilePicker;
class QtMessageSink;
}  // namespace ui

class C3DApp : public ui::CommandTarget, public DocumentShell {
public:
    static constexpr std::size_t kRecentFileCount = 8;
    static constexpr const char* kAlreadyLaunched = "Already Launched";

    // Makes a document window for a document; set by the window layer that
    // owns the child frames. Returns the frame's widget (added to the main
    // window) and the frame.
    using ChildFrameFactory = std::function<DocumentFrame*(C3DDoc& document, DocumentFrame* other, CMainFrame& main)>;

    struct Options {
        // The toolkit's message boxes, file picker and dialogs; tests keep
        // their own.
        bool toolkitServices = true;
    };

    // The engine table is made current before the engine starts.
    C3DApp(ui::SettingsStore& settings, const EngineApi& engine, Options options = Options{true});
    ~C3DApp() override;
    C3DApp(const C3DApp&) = delete;
    C3DApp& operator=(const C3DApp&) = delete;

    // The running application, null when none.
    static C3DApp* Current();
    // The program is never started by OLE on this system.
    static bool IsStartedByOle() { return false; }

    static const ui::CommandTable& ClassCommandTable();
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }
    // The Tools menu's programs first, then the application's own commands.
    bool OnCmdMsg(uint32_t id, int code, ui::CmdUI* state, bool probe = false) override;

    // Start-up with the command line (without the program name); false ends
    // the program (ExitInstance still runs).
    bool InitInstance(const std::vector<std::string>& args);
    bool FinishInitInstance();
    // Idle processing; the answer says whether more idle work is wanted.
    bool OnIdle(int count);
    // Shut-down; returns the exit code. Runs once.
    int ExitInstance();

    void SetChildFrameFactory(ChildFrameFactory factory) { childFrameFactory_ = std::move(factory); }

    CMainFrame* GetMainFrame() const { return mainFrame_.get(); }
    C3DDocTemplate* GetDocTemplate() const { return docTemplate_.get(); }
    const RecentFileList& GetRecentFiles() const { return recentFiles_; }
    const CommandLineInfo& GetCommandLine() const { return commandLine_; }
    ui::SettingsStore& GetSettings() const { return settings_; }

    // Opens a document file in a new window; null (reported) on failure.
    C3DDoc* OpenDocumentFile(const std::string& path);
    // Opens the "Startup" entries, then (first start) the "First Launch" ones.
    void RunLaunchActions();

    // --- DocumentShell
    bool IsHiddenMode() const override { return IsStartedByOle(); }
    DocumentFrame* CreateChildFrame(C3DDoc& document, DocumentFrame* other) override;
    bool HasSharedMenu() const override { return mainFrame_ != nullptr; }
    void AddToRecentFileList(const std::string& path) override;
    void FillToolsMenu() override;

    // Closes every document (asking to save the modified ones); false when
    // the user cancelled.
    bool CloseAllDocuments();

private:
    void OnFileNew();
    void OnFileOpen();
    void OnOpenRecentFile(uint32_t id);
    void OnUpdateRecentFile(ui::CmdUI& state);
    // Page setup of the printer the views and meter windows print to.
    void OnFilePrintSetup();
    void OnAppExit();
    void OnAppAbout();
    void OnDisplayConfiguration();
    void OnUpdateAlwaysEnabled(ui::CmdUI& state);
    void Launch(const std::string& entry);
    void OpenSectionEntries(const std::string& section);

    // Receives every command before the application's own table.
    CToolsCmdTarget m_toolsTarget;
    ui::SettingsStore& settings_;
    const EngineApi& engine_;
    Options options_;
    CommandLineInfo commandLine_;
    RecentFileList recentFiles_{kRecentFileCount};
    std::unique_ptr<C3DDocTemplate> docTemplate_;
    std::unique_ptr<CMainFrame> mainFrame_;
    // Meter windows go into the main window's MDI area.
    std::unique_ptr<ScopedMeterFrameFactory> meterFrames_;
    std::unique_ptr<ui::QtDialogBackend> dialogBackend_;
    std::unique_ptr<ui::QtFilePicker> filePicker_;
    std::unique_ptr<ui::QtColorPicker> colorPicker_;
    std::unique_ptr<ui::QtPopupMenuService> popupMenus_;
    std::unique_ptr<ui::QtPropertySheetBackend> propertySheets_;
    std::unique_ptr<ui::QtMessageSink> messageSink_;
    std::unique_ptr<ui::QtClipboard> clipboard_;
    ChildFrameFactory childFrameFactory_;
    int idleHook_ = 0;
    bool engineStarted_ = false;
    bool exited_ = false;
    bool shown_ = false;
    bool displayDialogInstalled_ = false;
};
