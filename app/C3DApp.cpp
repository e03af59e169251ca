#include "app/C3DApp.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLatin1String>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "app/CAboutDlg.h"
#include "app/CMainFrame.h"
#include "app/CSplashWnd.h"
#include "app/DApplication.h"
#include "app/ProgramDirectories.h"
#include "app/ProgramWiring.h"
#include "app/scripting/ScriptRunner.h"
#include "core/EngineApi.h"
#include "core/TUnitTable.h"
#include "core/Tags.h"
#include "core/UnitSystemItem.h"
#include "core/UserMessages.h"
#include "document/C3DDoc.h"
#include "document/C3DDocTemplate.h"
#include "document/dialogs/CPropertiesSheet.h"
#include "document/dialogs/DialogValueBinder.h"
#include "document/dialogs/JointPropertyPage.h"
#include "document/run/KHistory.h"
#include "document/run/RunThreadControl.h"
#include "model/TWorld.h"
#include "platform/Dialog.h"
#include "platform/FilePicker.h"
#include "platform/Guard.h"
#include "platform/Loop.h"
#include "platform/PopupMenu.h"
#include "platform/PropertySheet.h"
#include "platform/SettingsStore.h"
#include "platform/ShellLauncher.h"
#include "platform/qt/QtCommandBinder.h"
#include "platform/qt/QtSharedPrinter.h"
#include "render/camera/TViewWindowRecord.h"
#include "render/views/COpenGLView.h"
#include "resources/CommandIds.h"

namespace {


C3DApp* current = nullptr;

}  // namespace

C3DApp::C3DApp(ui::SettingsStore& settings, const EngineApi& engine, Options options)
    : settings_(settings), engine_(engine), options_(options) {
    current = this;
}

C3DApp::~C3DApp() {
    ExitInstance();
    if (current == this) current = nullptr;
}

C3DApp* C3DApp::Current() { return current; }

bool C3DApp::IsStartedByOle() { return current && current->startedByOle_; }

const ui::CommandTable& C3DApp::ClassCommandTable() {
    using A = C3DApp;
    static const ui::CommandTable table(&ui::CommandTarget::ClassCommandTable(), {
        ui::Command(cmd::kFileNew, &A::OnFileNew),
        ui::Command(cmd::kFileOpen, &A::OnFileOpen),
        ui::CommandRange(CMainFrame::kRecentFileFirst, CMainFrame::kRecentFileLast, &A::OnOpenRecentFile),
        ui::UpdateRange(CMainFrame::kRecentFileFirst, CMainFrame::kRecentFileLast, &A::OnUpdateRecentFile),
        ui::Command(cmd::kFilePrintSetup, &A::OnFilePrintSetup),
        ui::Command(cmd::kAppExit, &A::OnAppExit),
        ui::Command(cmd::kAppAbout, &A::OnAppAbout),
        ui::Command(cmd::kDisplayConfiguration, &A::OnDisplayConfiguration),
        ui::Update(cmd::kDisplayConfiguration, &A::OnUpdateAlwaysEnabled),
    });
    return table;
}

bool C3DApp::OnCmdMsg(uint32_t id, int code, ui::CmdUI* state, bool probe) {
    if (m_toolsTarget.OnCmdMsg(id, code, state, probe)) return true;
    return ui::CommandTarget::OnCmdMsg(id, code, state, probe);
}

bool C3DApp::InitInstance(const std::vector<std::string>& args) {
    // The engine services. The directories are recorded before anything
    // below changes the current directory.
    InitAppDirectories();
    engineWiring_ = std::make_unique<EngineWiring>(engine_, settings_, *this);

    commandLine_ = ParseCommandLine(args);
    // Only a script can drive a hidden program here: nothing else could
    // connect to it.
    startedByOle_ = commandLine_.RunsScript();
    hiddenMode_ = startedByOle_;
    userControl_ = !startedByOle_;
    recentFiles_.Load(settings_);

    docTemplate_ = std::make_unique<C3DDocTemplate>();

    // Without a document the program starts one level above where it was
    // started. A script is named on the command line as a document would
    // be, and the paths it and its arguments give are relative to where it
    // was started.
    if (commandLine_.fileName.empty() && !startedByOle_) {
        std::error_code error;
        std::filesystem::current_path(std::filesystem::current_path(error).parent_path(), error);
    }

    CSplashWnd::EnableSplashScreen(commandLine_.showSplash && !startedByOle_);

    mainFrame_ = std::make_unique<CMainFrame>(settings_, this);
    mainFrame_->SetKeepsLayout(!startedByOle_);
    mainWindowWiring_ = std::make_unique<MainWindowWiring>(*mainFrame_, *this, options_.toolkitServices);
    if (hiddenMode_) InstallScriptServices();
    if (!mainFrame_->OnCreate()) return false;
    ToolsMenu(mainFrame_->GetToolsMenu(128), mainFrame_->GetBinder());
    mainFrame_->SetRecentFiles(recentFiles_.GetPaths());
    mainFrame_->SetCloseHandler([this] {
        if (!CloseAllDocuments()) return false;
        if (ui::Loop* loop = ui::Loop::Current()) loop->Quit(scriptStatus_);
        return true;
    });
    QObject::connect(mainFrame_.get(), &CMainFrame::filesDropped, [this](const QStringList& paths) {
        ui::CallGuarded([&] {
            for (const QString& path : paths) OpenDocumentFile(path.toStdString());
        });
    });

    if (ui::Loop* loop = ui::Loop::Current()) idleHook_ = loop->AddIdleHook([this](int count) { return OnIdle(count); });

    // The automation object, which scripts find by its program id.
    CreateAutomationObject()->RegisterActive();
    if (startedByOle_) {
        // The script starts from the loop, once start-up is over; the main
        // window stays hidden until the script shows it.
        if (ui::Loop* loop = ui::Loop::Current()) {
            scriptStart_ = std::make_unique<ui::MessageTarget>([this](const ui::Message&) { RunStartScript(); }, loop);
            loop->Post(scriptStart_->GetId(), ui::kUserMessage);
        }
        return true;
    }
    return FinishInitInstance();
}

DApplication* C3DApp::CreateAutomationObject() {
    if (!dispApp_) dispApp_ = MakeDispatch<DApplication>(this);
    return dispApp_.Get();
}

DispatchPtr C3DApp::GetAutomationObject() const { return DispatchPtr(dispApp_); }

void C3DApp::RunStartScript() {
    if (scriptRunning_ || !startedByOle_) return;
    scriptRunning_ = true;
    ScriptRequest request{commandLine_.automationScript, commandLine_.automationArgs, GetAutomationObject()};
    // Whatever the script did, the program goes on to end with it: a hidden
    // program left in its loop would never end.
    int status = 1;
    try {
        status = RunScript(request);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "pendula3d: %s\n", failure.what());
    } catch (...) {
        std::fprintf(stderr, "pendula3d: the script ended with an unknown failure\n");
    }
    scriptRunning_ = false;
    request.application.Reset();
    if (userControl_) {
        // The user closes the program, which then still ends with the
        // script's status: a script that failed is not reported as a
        // success. A close asked before the script ended is told it now.
        scriptStatus_ = status;
        if (ui::Loop* loop = ui::Loop::Current(); loop && loop->IsQuitRequested()) loop->Quit(status);
        return;
    }

    // A run the script left going stops, what waits is delivered, and the
    // documents close unsaved.
    RunThreadControl::Global().Stop();
    ui::Loop* loop = ui::Loop::Current();
    if (loop) loop->PumpUntilIdle();
    if (docTemplate_) {
        std::vector<C3DDoc*> documents;
        for (const auto& document : docTemplate_->GetDocuments()) documents.push_back(document.get());
        for (C3DDoc* document : documents) document->OnCloseDocument();
    }
    if (loop) loop->Quit(status);
}

void C3DApp::SetUserControl(bool user) {
    if (!mainFrame_) return;
    if (!user) {
        // The document in front stays the active one while hidden.
        if (mainFrame_->isVisible()) BringToFront(mainFrame_->GetActiveDocument());
        mainFrame_->hide();
        userControl_ = false;
        if (scriptRunning_) InstallScriptServices();
        return;
    }
    userControl_ = true;
    RestoreServices();
    const bool wasHidden = std::exchange(hiddenMode_, false);
    if (mainFrame_->StartsMaximized()) mainFrame_->showMaximized();
    else mainFrame_->show();
    shown_ = true;
    if (wasHidden && docTemplate_) {
        // The documents opened while hidden have their window records but
        // no windows: each record takes one now.
        std::vector<C3DDoc*> documents;
        for (const auto& document : docTemplate_->GetDocuments()) documents.push_back(document.get());
        for (C3DDoc* document : documents) {
            std::vector<TViewWindowRecord*> records;
            document->GetWorld().ForEachOfKind(tags::kViewWindowRecord, [&](TWorldObject* object) {
                if (auto* record = dynamic_cast<TViewWindowRecord*>(object); record && !record->GetFrame())
                    records.push_back(record);
            });
            for (TViewWindowRecord* record : records) record->BindFrame();
        }
    }
    mainFrame_->UpdateCommandUI();
}

void C3DApp::InstallScriptServices() {
    if (replacedServices_) return;
    Services replaced;
    replaced.messages = SetUserMessageSink(&scriptSink_);
    replaced.dialogs = ui::SetDialogBackend(nullptr);
    replaced.files = ui::SetFilePicker(nullptr);
    replaced.colors = ui::SetColorPicker(nullptr);
    replaced.popups = ui::SetPopupMenuService(nullptr);
    replaced.sheets = ui::SetPropertySheetBackend(nullptr);
    replacedServices_ = replaced;
}

void C3DApp::RestoreServices() {
    if (!replacedServices_) return;
    const Services replaced = *replacedServices_;
    replacedServices_.reset();
    SetUserMessageSink(replaced.messages);
    ui::SetDialogBackend(replaced.dialogs);
    ui::SetFilePicker(replaced.files);
    ui::SetColorPicker(replaced.colors);
    ui::SetPopupMenuService(replaced.popups);
    ui::SetPropertySheetBackend(replaced.sheets);
}

bool C3DApp::FinishInitInstance() {
    if (!commandLine_.fileName.empty()) {
        if (!OpenDocumentFile(commandLine_.fileName)) return false;
    } else if (!docTemplate_->OpenDocumentFile(std::string())) {
        return false;
    }
    if (mainFrame_->StartsMaximized()) mainFrame_->showMaximized();
    else mainFrame_->show();
    shown_ = true;
    mainFrame_->UpdateCommandUI();
    CSplashWnd::ShowSplashScreen(mainFrame_.get());
    RunLaunchActions();
    return true;
}

bool C3DApp::OnIdle(int count) {
    // The first idle call after messages were handled shows what the
    // handling changed in every bound dialog.
    if (count == 0) DialogValueBinder::RefreshStaleBinders();
    // Runs after the windows' own idle updates; a handled run message's
    // thread goes on once the loop has nothing else to do.
    KHistory::ResumePendingRun();
    return false;
}

int C3DApp::ExitInstance() {
    if (exited_) return 0;
    exited_ = true;
    scriptStart_.reset();
    if (ui::Loop* loop = ui::Loop::Current(); loop && idleHook_) loop->RemoveIdleHook(idleHook_);
    idleHook_ = 0;
    CSplashWnd::HideSplashScreen();
    if (mainFrame_) {
        // A window that never showed keeps what the settings held.
        if (shown_) mainFrame_->SaveState();
        CloseAllDocuments();
        mainFrame_->SetCloseHandler({});
        mainFrame_->hide();
    }
    // Whoever still holds the automation object is told the program went.
    if (dispApp_) {
        dispApp_->DetachFromApp();
        dispApp_.Reset();
    }
    RestoreServices();
    recentFiles_.Save(settings_);
    docTemplate_.reset();
    // The properties window belongs to the main window, and goes first.
    CPropertiesSheet::DeleteSheet();
    JointPageWindow::Instance().DeleteDialog();
    mainFrame_.reset();
    mainWindowWiring_.reset();
    FreeUnitTables();
    ReleaseGlobalUnitSystem();
    engineWiring_.reset();
    return 0;
}

C3DDoc* C3DApp::OpenDocumentFile(const std::string& path, bool addToRecentFiles) {
    C3DDoc* document = docTemplate_ ? docTemplate_->OpenDocumentFile(path, true, addToRecentFiles) : nullptr;
    BringToFront(document);
    return document;
}

void C3DApp::BringToFront(C3DDoc* document) {
    if (!document || !docTemplate_) return;
    // Documents that closed go; so does this one's earlier place.
    std::erase_if(activeOrder_, [&](C3DDoc* seen) {
        if (seen == document) return true;
        for (const auto& open : docTemplate_->GetDocuments())
            if (open.get() == seen) return false;
        return true;
    });
    activeOrder_.push_back(document);
}

C3DDoc* C3DApp::GetActiveDocument() const {
    if (mainFrame_ && mainFrame_->isVisible()) return mainFrame_->GetActiveDocument();
    if (!docTemplate_) return nullptr;
    const auto& open = docTemplate_->GetDocuments();
    auto isOpen = [&open](const C3DDoc* document) {
        return std::any_of(open.begin(), open.end(), [document](const auto& each) { return each.get() == document; });
    };
    for (auto it = activeOrder_.rbegin(); it != activeOrder_.rend(); ++it)
        if (isOpen(*it)) return *it;
    // One made some other way (the File menu's New, before the window hid).
    return open.empty() ? nullptr : open.back().get();
}

bool C3DApp::CanShowWindows() {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

bool C3DApp::CloseAllDocuments() {
    if (!docTemplate_) return true;
    std::vector<C3DDoc*> documents;
    for (const auto& document : docTemplate_->GetDocuments()) documents.push_back(document.get());
    for (C3DDoc* document : documents) {
        if (!document->SaveModified()) return false;
    }
    for (C3DDoc* document : documents) document->OnCloseDocument();
    return true;
}

DocumentFrame* C3DApp::CreateChildFrame(C3DDoc& document, DocumentFrame* other) {
    if (hiddenMode_ || !childFrameFactory_ || !mainFrame_) return nullptr;
    return childFrameFactory_(document, other, *mainFrame_);
}

void C3DApp::AddToRecentFileList(const std::string& path) {
    // The list is the user's: a script's batch of saves stays off it unless
    // the script showed the program to the user.
    if (startedByOle_ && !shown_) return;
    recentFiles_.Add(path);
    if (mainFrame_) mainFrame_->SetRecentFiles(recentFiles_.GetPaths());
}

void C3DApp::FillToolsMenu() {
    if (mainFrame_) ToolsMenu(mainFrame_->GetToolsMenu(129), mainFrame_->GetBinder());
}

void C3DApp::RunLaunchActions() {
    OpenSectionEntries(ui::SettingsStore::kStartup);
    // The machine scope is only read: the "already launched" mark is the user's.
    if (settings_.GetDefault(ui::SettingsStore::kFirstLaunch) != kAlreadyLaunched) {
        OpenSectionEntries(ui::SettingsStore::kFirstLaunch);
        settings_.SetDefault(ui::SettingsStore::kFirstLaunch, kAlreadyLaunched);
    }
}

void C3DApp::OpenSectionEntries(const std::string& section) {
    using Scope = ui::SettingsStore::Scope;
    for (Scope scope : {Scope::Machine, Scope::User}) {
        for (const std::string& name : settings_.ValueNames(section, scope)) {
            if (!name.empty()) Launch(name);
        }
    }
}

void C3DApp::Launch(const std::string& entry) {
    // A document of ours opens here rather than in another copy.
    QString path = QString::fromStdString(entry);
    if (path.endsWith(".pd3", Qt::CaseInsensitive) && QFileInfo(path).isFile()) {
        OpenDocumentFile(entry);
        return;
    }
    // What the desktop does with anything else is its own affair; a failure
    // to start it is not reported.
    ui::ShellOpen(entry);
}

void C3DApp::OnFileNew() { docTemplate_->OpenDocumentFile(std::string()); }

void C3DApp::OnFileOpen() {
    ui::FileRequest request;
    request.mode = ui::FileRequest::Mode::Open;
    request.filter = C3DDocTemplate::GetFileFilter();
    request.defaultExtension = C3DDocTemplate::GetDefaultExtension();
    request.fileMustExist = true;
    request.hideReadOnly = true;
    std::optional<std::string> path = ui::PickFile(request);
    if (path) OpenDocumentFile(*path);
}

void C3DApp::OnOpenRecentFile(uint32_t id) {
    std::size_t index = id - CMainFrame::kRecentFileFirst;
    if (index >= recentFiles_.GetPaths().size()) return;
    std::string path = recentFiles_.GetPaths()[index];
    if (!OpenDocumentFile(path)) {
        recentFiles_.Remove(index);
        if (mainFrame_) mainFrame_->SetRecentFiles(recentFiles_.GetPaths());
    }
}

void C3DApp::OnUpdateRecentFile(ui::CmdUI& state) {
    state.Enable(state.id - CMainFrame::kRecentFileFirst < recentFiles_.GetPaths().size());
}

void C3DApp::OnAppExit() {
    if (mainFrame_) mainFrame_->close();
}

void C3DApp::OnFilePrintSetup() { ui::RunPrintSetup(mainFrame_.get()); }

void C3DApp::OnAppAbout() {
    CAboutDlg about;
    about.DoModal();
}

void C3DApp::OnDisplayConfiguration() { COpenGLView::ShowDisplayConfiguration(); }

void C3DApp::OnUpdateAlwaysEnabled(ui::CmdUI& state) { state.Enable(true); }
