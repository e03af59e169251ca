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
#include <optional>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/RecentFileList.h"
#include "app/ScriptMessageSink.h"
#include "app/ToolsMenu.h"
#include "document/DocumentShell.h"
#include "platform/CommandTarget.h"
#include "platform/dispatch/DispatchObject.h"

class C3DDoc;
class C3DDocTemplate;
class CMainFrame;
class DApplication;
class EngineWiring;
class MainWindowWiring;
class UserMessageSink;
class QWidget;
struct EngineApi;

namespace ui {
class DialogBackend;
class FilePicker;
class ColorPicker;
class PopupMenuService;
class PropertySheetBackend;
class MessageTarget;
class SettingsStore;
class Loop;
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
    // Started to run an automation script ("--automation SCRIPT"): the main
    // window stays hidden and the script runs once start-up is done. Fixed
    // by InitInstance.
    static bool IsStartedByOle();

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
    // The file joins the recent-file list when addToRecentFiles. A file
    // already open comes to the front instead. Either way the document
    // becomes the last active one.
    C3DDoc* OpenDocumentFile(const std::string& path, bool addToRecentFiles = true);
    // The document in front: the active window's while the main window
    // shows; while it is hidden, of the documents still open the one opened
    // or brought to the front last (by opening it again, or by being in
    // front when the window was hidden); null without documents.
    C3DDoc* GetActiveDocument() const;
    // Whether a window of the program can be seen: false on a platform that
    // draws off-screen (no display could be opened).
    static bool CanShowWindows();

    // --- Automation
    // The application's automation object, made on first request.
    DApplication* CreateAutomationObject();
    DispatchPtr GetAutomationObject() const;
    // True shows the main window and gives the program to the user: hidden
    // mode ends (the documents opened while hidden get their windows) and
    // questions go to the usual dialogs again. False hides the main window;
    // while a script runs its questions are then answered for it again.
    void SetUserControl(bool user);
    bool IsUserControl() const { return userControl_; }
    bool IsScriptRunning() const { return scriptRunning_; }
    // Runs the command line's script (InitInstance posts it to the loop);
    // when it ends, the program ends with its status unless the user has it
    // now (then the program ends with that status when the user closes it).
    // Closes the documents without asking.
    void RunStartScript();
    // Opens the "Startup" entries, then (first start) the "First Launch" ones.
    void RunLaunchActions();

    // --- DocumentShell
    bool IsHiddenMode() const override { return hiddenMode_; }
    DocumentFrame* CreateChildFrame(C3DDoc& document, DocumentFrame* other) override;
    bool HasSharedMenu() const override { return mainFrame_ != nullptr; }
    void AddToRecentFileList(const std::string& path) override;
    void FillToolsMenu() override;

    // Closes every document (asking to save the modified ones); false when
    // the user cancelled.
    bool CloseAllDocuments();

private:
    friend class DApplication;

    // While a script has the program: messages to standard error with the
    // least changing answer, dialogs and pickers cancelled.
    void InstallScriptServices();
    // The usual services again (the toolkit's, or those the test kept).
    void RestoreServices();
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
    // What start-up installs for the lower layers (app/ProgramWiring.h).
    std::unique_ptr<EngineWiring> engineWiring_;
    std::unique_ptr<MainWindowWiring> mainWindowWiring_;
    ChildFrameFactory childFrameFactory_;
    DispatchRef<DApplication> dispApp_;
    std::unique_ptr<ui::MessageTarget> scriptStart_;
    ScriptMessageSink scriptSink_;
    // What InstallScriptServices replaced.
    struct Services {
        UserMessageSink* messages = nullptr;
        ui::DialogBackend* dialogs = nullptr;
        ui::FilePicker* files = nullptr;
        ui::ColorPicker* colors = nullptr;
        ui::PopupMenuService* popups = nullptr;
        ui::PropertySheetBackend* sheets = nullptr;
    };
    std::optional<Services> replacedServices_;
    bool startedByOle_ = false;
    bool hiddenMode_ = false;
    bool userControl_ = false;
    bool scriptRunning_ = false;
    // The status of the command line's script once it ended with the
    // program in the user's hands: the program's exit status.
    int scriptStatus_ = 0;
    int idleHook_ = 0;
    bool exited_ = false;
    bool shown_ = false;
    // The documents in the order they were opened or brought to the front,
    // the last one last (GetActiveDocument); compared with the open
    // documents before use, never followed once closed.
    std::vector<C3DDoc*> activeOrder_;
    void BringToFront(C3DDoc* document);
};
