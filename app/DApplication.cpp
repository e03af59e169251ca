#include "app/DApplication.h"

#include <QMdiArea>
#include <QWidget>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/C3DApp.h"
#include "app/CMainFrame.h"
#include "app/DDocuments.h"
#include "app/automation/AutomationErrors.h"
#include "app/automation/DDocument.h"
#include "core/FileLayer.h"
#include "core/StringTable.h"
#include "document/C3DDoc.h"
#include "platform/VersionInfo.h"
#include "platform/dispatch/ActiveObjectTable.h"
#include "render/views/C3DOpenGLView.h"
#include "render/views/ViewTools.h"

namespace dapplication_cpp {

bool SameModuleName(std::string a, std::string b) {
    auto lower = [](std::string& text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    };
    lower(a);
    lower(b);
    return a == b;
}

// Why a folder could not be entered, in the words every message about a
// path uses for the system's error; the system's own words for an error
// the file layer does not tell apart.
std::string FolderReason(int error, const std::string& path) {
    const std::string reason = ReasonOfFailure(FileException::FromErrno(error, path));
    if (!reason.empty()) return reason;
    return FormatStringResource(automation_strings::kFolderCannotBeEntered, {std::strerror(error)});
}

}  // namespace dapplication_cpp

DApplication::DApplication(C3DApp* app) : app_(app) {}

DApplication::~DApplication() { RevokeActive(); }

const MemberTable& DApplication::ClassMembers() {
    using A = DApplication;
    static const MemberTable table("DApplication", &DispatchObject::ClassMembers(), {
        DispatchMember::Property("Application", &A::GetApplication),
        DispatchMember::Property("FullName", &A::GetFullName),
        DispatchMember::Property("Name", &A::GetName),
        DispatchMember::Property("Visible", &A::GetVisible, &A::SetVisible),
        DispatchMember::Property("Documents", &A::GetDocuments),
        DispatchMember::Property("ActiveDocument", &A::GetActiveDocument),
        DispatchMember::Property("CurrentDirectory", &A::GetCurrentDirectory, &A::SetCurrentDirectory),
        DispatchMember::Method("Quit", &A::Quit),
        DispatchMember::Method("Activate", &A::Activate),
        DispatchMember::Method("DoAbout", &A::DoAbout),
        DispatchMember::Method("GetVersion", &A::GetVersion).Optional(0),
        DispatchMember::Method("SelectTool", &A::SelectTool).Optional(1),
        DispatchMember::Method("Tile", &A::Tile),
        DispatchMember::Method("Maximize", &A::Maximize),
    });
    return table;
}

void DApplication::BeforeInvoke() {
    if (!app_) ThrowAutomationError(AutomationError::ObjectGone);
}

bool DApplication::RegisterActive() {
    if (cookie_ != 0) return true;
    cookie_ = ActiveObjectTable::Global().Register(kProgId, DispatchPtr(this));
    return cookie_ != 0;
}

bool DApplication::RevokeActive() {
    if (cookie_ == 0) return true;
    const uint32_t cookie = std::exchange(cookie_, 0u);
    return ActiveObjectTable::Global().Revoke(cookie);
}

void DApplication::DetachFromApp() {
    app_ = nullptr;
    RevokeActive();
}

DispatchPtr DApplication::GetApplication() { return DispatchPtr(this); }

std::string DApplication::GetFullName() const {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

std::string DApplication::GetName() const {
    return LoadStringResource(dispatch_strings::kProgramTitle).value_or("Pendula 3D");
}

bool DApplication::GetVisible() const {
    CMainFrame* main = app_->GetMainFrame();
    return main && main->isVisible();
}

void DApplication::SetVisible(bool visible) {
    // Shown where nobody can see it, the program would wait for ever on its
    // first question: it stays hidden, and its questions go on to the script.
    if (visible && !C3DApp::CanShowWindows()) ThrowAutomationError(AutomationError::NoDisplay);
    app_->SetUserControl(visible);
}

DispatchPtr DApplication::GetDocuments() { return MakeDispatch<DDocuments>(app_); }

DispatchPtr DApplication::GetActiveDocument() {
    C3DDoc* document = app_->GetActiveDocument();
    return document ? DispatchPtr(DDocument::ForDocument(document)) : DispatchPtr();
}

std::string DApplication::GetCurrentDirectory() const {
    std::error_code error;
    return std::filesystem::current_path(error).string();
}

void DApplication::SetCurrentDirectory(const std::string& path) {
    auto refuse = [&path](std::string reason) {
        ThrowDispatchException(static_cast<int32_t>(AutomationError::FolderNotEntered),
                               FormatStringResource(automation_strings::kFolderNotEntered, {ShownPath(path), reason}));
    };
    if (HoldsNul(path))
        ThrowDispatchException(static_cast<int32_t>(AutomationError::FolderNotEntered),
                               FormatStringResource(doc_strings::kPathHoldsNul, {ShownPath(path)}));
    if (path.empty()) refuse(LoadStringResource(automation_strings::kNoFolderGiven).value_or(std::string()));
    if (::chdir(path.c_str()) != 0) refuse(dapplication_cpp::FolderReason(errno, path));
}

void DApplication::Quit() {
    if (CMainFrame* main = app_->GetMainFrame()) main->close();
}

void DApplication::Activate() {
    CMainFrame* main = app_->GetMainFrame();
    if (!main) return;
    if (main->isMinimized()) main->showNormal();
    main->raise();
    main->activateWindow();
}

void DApplication::DoAbout() { app_->OnAppAbout(); }

std::string DApplication::GetVersion(const Variant& which) {
    const Variant module = which.Dereferenced();
    if (module.GetType() != VarType::BStr) return VersionInfo().GetString("FileVersion");
    if (!dapplication_cpp::SameModuleName(module.GetBStr(), kEngineModuleName)) return std::string();
    return VersionInfo(kEngineModuleName).GetString("FileVersion");
}

int32_t DApplication::SelectTool(int32_t commandId, const Variant& sticky) {
    // Only the commands of the views' tools choose one: another number would
    // leave the views with no tool of their own and come back as the
    // previous tool.
    if (commandId <= 0 ||
        DescribeToolForMode(static_cast<unsigned>(commandId), false).toolClass == ToolClass::TSelectionTool)
        ThrowAutomationError(AutomationError::InvalidParameter, 1L);
    const int32_t previous = static_cast<int32_t>(C3DOpenGLView::GetToolMode());
    const bool stays = !sticky.IsMissing() && sticky.ToBool().value_or(false);
    C3DOpenGLView::SetToolMode(static_cast<unsigned>(commandId), stays);
    return previous;
}

void DApplication::Tile() {
    if (CMainFrame* main = app_->GetMainFrame()) main->TileChildWindows(-1);
}

void DApplication::Maximize() {
    CMainFrame* main = app_->GetMainFrame();
    if (!main) return;
    // A maximized window shows: a hidden program is shown as Visible = True
    // shows it (handed to the user, its documents given their windows), and
    // where no window can be shown it stays hidden with that error.
    if (!main->isVisible()) SetVisible(true);
    main->showMaximized();
}
