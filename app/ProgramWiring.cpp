#include "app/ProgramWiring.h"

#include <QMdiArea>
#include <QPointer>

#include <mutex>

#include "app/C3DListView.h"
#include "app/CChildFrame.h"
#include "app/CMainFrame.h"
#include "app/CMeterFrameWnd.h"
#include "app/ConstraintTypeImages.h"
#include "app/InputSliderDialog.h"
#include "app/SetCmdUICheck.h"
#include "app/SmallDialogs.h"
#include "app/automation/AutomationClasses.h"
#include "app/automation/DGLContext.h"
#include "app/cad/CadClasses.h"
#include "app/import/TImportMgr.h"
#include "core/ClassRegistry.h"
#include "core/EngineApi.h"
#include "core/UserMessages.h"
#include "document/DocumentClasses.h"
#include "document/DocumentShell.h"
#include "document/ProgramSettings.h"
#include "document/dialogs/JointPropertyPage.h"
#include "document/dialogs/PropertiesWindowItem.h"
#include "document/lists/ListRowModel.h"
#include "document/run/RunThreadControl.h"
#include "interaction/InteractionClasses.h"
#include "model/ModelClasses.h"
#include "model/RunServices.h"
#include "platform/Clipboard.h"
#include "platform/Dialog.h"
#include "platform/FilePicker.h"
#include "platform/PopupMenu.h"
#include "platform/PropertySheet.h"
#include "platform/qt/QtClipboard.h"
#include "platform/qt/QtDialogView.h"
#include "platform/qt/QtMessageSink.h"
#include "platform/qt/QtPickers.h"
#include "platform/qt/QtPopupMenu.h"
#include "platform/qt/QtPropertySheetView.h"
#include "render/RenderClasses.h"
#include "render/camera/ViewWindowFrame.h"
#include "render/qt/OffscreenGLContext.h"
#include "render/qt/ViewSurfaceFormat.h"
#include "render/views/ViewPixelFormat.h"

namespace program_wiring_cpp {

// A 3D window's lists get their rows once, from whoever binds the window
// first (its window item, or the window itself).
TWorldObject* MakeListRows(ViewWindowFrame& frame) {
    auto* child = dynamic_cast<CChildFrame*>(&frame);
    if (!child || !child->GetListView() || child->GetListView()->GetModel()) return nullptr;
    return new ListRowModel(child->GetListView(), child->GetConnectionView());
}

// The surfaces of scripts' GL contexts: off-screen framebuffers, none
// without a display to make them on.
std::unique_ptr<GLContextProvider> MakeScriptSurface(int width, int height) {
    auto surface = std::make_unique<OffscreenGLContext>(width, height);
    if (!surface->IsValid()) return nullptr;
    return surface;
}

// Puts back nothing when another installed its own meanwhile.
template <class T, class Get, class Set>
void RemoveIfOurs(const std::unique_ptr<T>& ours, Get get, Set set) {
    if (ours && get() == ours.get()) set(nullptr);
}

}  // namespace program_wiring_cpp

void WireClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Each layer's own classes, readers and messages, lowest first.
        RegisterModelClasses();
        RegisterDocumentClasses();
        RegisterRenderClasses();
        RegisterInteractionClasses();
        RegisterRunMessages();
        RegisterAutomationClasses();
        // The application's classes behind the lower layers' ports: the
        // import manager and the properties window read from documents, the
        // slider and joint page windows the model opens, the CAD link, and
        // the rows of a document window's lists.
        AttachClassFactory(TImportMgr::kImportManagerTag, &MakeTaggedObject<TImportMgr>);
        AttachClassFactory(PropertiesWindowServices::kPropertiesWindowTag, &MakeTaggedObject<PropertiesWindowItem>);
        SetInputSliderFactory(&GetInputSliderDialogFactory());
        SetJointPageServices(&JointPageWindow::Instance());
        RegisterCadClasses();
        SetListRowModelFactory(&program_wiring_cpp::MakeListRows);
    });
}

DocumentFrame* MakeDocumentWindow(C3DDoc& document, DocumentFrame*, CMainFrame& main) {
    return CChildFrame::Create(document, main.GetMdiArea());
}

ViewSettingsWiring::ViewSettingsWiring(ui::SettingsStore& settings) {
    SetViewSettingsStore(&settings);
    ApplyViewSurfaceFormat();
}

ViewSettingsWiring::~ViewSettingsWiring() { SetViewSettingsStore(nullptr); }

EngineWiring::EngineWiring(const EngineApi& engine, ui::SettingsStore& settings, DocumentShell& shell)
    : engine_(engine), settings_(settings), shell_(shell) {
    EngineApi::SetCurrent(&engine_);
    if (engine_.init_engine) {
        engine_.init_engine();
        started_ = true;
    }
    SetProgramSettingsStore(&settings_);
    SetDocumentShell(&shell_);
}

EngineWiring::~EngineWiring() {
    if (GetDocumentShell() == &shell_) SetDocumentShell(nullptr);
    if (GetProgramSettingsStore() == &settings_) SetProgramSettingsStore(nullptr);
    if (started_ && engine_.free_engine) engine_.free_engine();
    if (EngineApi::Current() == &engine_) EngineApi::SetCurrent(nullptr);
}

MainWindowWiring::MainWindowWiring(CMainFrame& main, ui::CommandTarget& application, bool toolkitServices)
    : application_(application) {
    // Copied objects go to the desktop's clipboard, where every document
    // window (and this program started again) can paste them.
    if (!ui::GetClipboard()) {
        clipboard_ = std::make_unique<ui::QtClipboard>();
        ui::SetClipboard(clipboard_.get());
    }
    if (toolkitServices) {
        // The document layer shows its questions, pickers and dialogs
        // through these, over the main window.
        dialogBackend_ = std::make_unique<ui::QtDialogBackend>(&main);
        ui::SetDialogBackend(dialogBackend_.get());
        messageSink_ = std::make_unique<ui::QtMessageSink>(&main);
        SetUserMessageSink(messageSink_.get());
        filePicker_ = std::make_unique<ui::QtFilePicker>(&main);
        ui::SetFilePicker(filePicker_.get());
        colorPicker_ = std::make_unique<ui::QtColorPicker>(&main);
        ui::SetColorPicker(colorPicker_.get());
        popupMenus_ = std::make_unique<ui::QtPopupMenuService>(&main);
        ui::SetPopupMenuService(popupMenus_.get());
        propertySheets_ = std::make_unique<ui::QtPropertySheetBackend>(&main);
        ui::SetPropertySheetBackend(propertySheets_.get());
        InstallDialogListImages();
    }
    // Menu items whose objects disagree show a dash in place of the check.
    InstallMixedStateMark();
    // Meter windows go into the main window's MDI area.
    QPointer<CMainFrame> frame(&main);
    meterFrames_ = std::make_unique<ScopedMeterFrameFactory>(
        [frame]() -> QMdiArea* { return frame ? frame->GetMdiArea() : nullptr; });
    // Commands of the document windows end at the application when nothing
    // before took them.
    CChildFrame::SetApplicationTarget(&application_);
    InstallDisplayConfigurationDialog();
    DGLContext::SetSurfaceFactory(&program_wiring_cpp::MakeScriptSurface);
}

MainWindowWiring::~MainWindowWiring() {
    using program_wiring_cpp::RemoveIfOurs;
    DGLContext::SetSurfaceFactory(nullptr);
    SetDisplayConfigurationDialog(nullptr);
    if (CChildFrame::GetApplicationTarget() == &application_) CChildFrame::SetApplicationTarget(nullptr);
    meterFrames_.reset();
    RemoveIfOurs(filePicker_, &ui::GetFilePicker, &ui::SetFilePicker);
    RemoveIfOurs(colorPicker_, &ui::GetColorPicker, &ui::SetColorPicker);
    RemoveIfOurs(popupMenus_, &ui::GetPopupMenuService, &ui::SetPopupMenuService);
    RemoveIfOurs(propertySheets_, &ui::GetPropertySheetBackend, &ui::SetPropertySheetBackend);
    RemoveIfOurs(dialogBackend_, &ui::GetDialogBackend, &ui::SetDialogBackend);
    if (messageSink_) {
        UserMessageSink* current = SetUserMessageSink(nullptr);
        if (current != messageSink_.get()) SetUserMessageSink(current);
    }
    RemoveIfOurs(clipboard_, &ui::GetClipboard, &ui::SetClipboard);
}
