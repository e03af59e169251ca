#include "app/automation/DDocument.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/automation/AutomationErrors.h"
#include "app/automation/DBodies.h"
#include "app/automation/DCnstrs.h"
#include "app/automation/DGravity.h"
#include "app/automation/DInputs.h"
#include "app/automation/DMeters.h"
#include "app/automation/DSelectSet.h"
#include "app/automation/DUnitSettings.h"
#include "core/CVException.h"
#include "core/StringTable.h"
#include "core/UserMessages.h"
#include "document/C3DDoc.h"
#include "document/DocumentMergeServices.h"
#include "document/run/KHistory.h"
#include "platform/FilePicker.h"
#include "platform/dispatch/DispatchException.h"

namespace ddocument_cpp {

// The documents' objects while they are held.
std::unordered_map<const C3DDoc*, DDocument*>& Objects() {
    static std::unordered_map<const C3DDoc*, DDocument*> objects;
    return objects;
}

void Forget(const DDocument* object) {
    auto& objects = Objects();
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        if (it->second != object) continue;
        objects.erase(it);
        return;
    }
}

DDocument::WindowsMaker& TheWindowsMaker() {
    static DDocument::WindowsMaker maker = nullptr;
    return maker;
}

DDocument::GLContextMaker& TheGLContextMaker() {
    static DDocument::GLContextMaker maker = nullptr;
    return maker;
}

// While a script saves: the save's messages are kept, and the file picker,
// which nobody can answer, cancels.
class ScriptSaveScope {
public:
    ScriptSaveScope() : picker_(ui::SetFilePicker(nullptr)) {}
    ~ScriptSaveScope() { ui::SetFilePicker(picker_); }
    ScriptSaveScope(const ScriptSaveScope&) = delete;
    ScriptSaveScope& operator=(const ScriptSaveScope&) = delete;

    ScriptMessageCapture messages;

private:
    ui::FilePicker* picker_;
};

// A boolean argument: missing gives the default; a value that is no
// boolean is error 1009 naming its position.
bool BoolArgument(const Variant& argument, bool missing, long position) {
    const Variant value = argument.Dereferenced();
    if (value.IsMissing()) return missing;
    std::optional<bool> flag = value.ToBool();
    if (!flag) ThrowAutomationError(AutomationError::InvalidParameter, position);
    return *flag;
}

bool IsText(const Variant& argument) { return argument.Dereferenced().GetType() == VarType::BStr; }

// Why MaintainHistory cannot change, and how to get to where it can.
constexpr uint32_t kSwitchOnlyAtStart = 61800;  // "%1": the frame shown
constexpr uint32_t kResetOrEraseFirst = 61801;
// Reset with MaintainHistory off, once a frame after the first was reached.
constexpr uint32_t kStartNotKept = 61802;  // "%1": the frame shown
// A model file that was read, and refused by the merge.
constexpr uint32_t kMergeRefused = 61804;  // "%1" the file, "%2" the reason
// Save of a document that has never had a file.
constexpr uint32_t kNoFileName = 61805;  // "%1": the document's title

}  // namespace ddocument_cpp

// Scripts often give paths relative to where they run; the document keeps
// a full one.
std::string DDocument::FullPath(const std::string& path) {
    if (path.empty()) return path;
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(path, error);
    return error ? path : full.lexically_normal().string();
}

DDocument::DDocument(C3DDoc* document) : DDocDispatchers(document) {
    if (document) ddocument_cpp::Objects()[document] = this;
}

DDocument::~DDocument() { ddocument_cpp::Forget(this); }

DispatchRef<DDocument> DDocument::ForDocument(C3DDoc* document) {
    if (!document) return nullptr;
    if (DDocument* held = Find(document)) return DispatchRef<DDocument>(held);
    return DispatchRef<DDocument>::Adopt(new DDocument(document));
}

DDocument* DDocument::Find(const C3DDoc* document) {
    const auto& objects = ddocument_cpp::Objects();
    auto it = objects.find(document);
    return it == objects.end() ? nullptr : it->second;
}

void DDocument::DetachFromDocument() {
    ddocument_cpp::Forget(this);
    DDocDispatchers::DetachFromDocument();
}

const MemberTable& DDocument::ClassMembers() {
    static const MemberTable table(
        "DDocument", &DDocDispatchers::ClassMembers(),
        {
            DispatchMember::Property("Name", &DDocument::GetName),
            DispatchMember::Property("FullName", &DDocument::GetFullName),
            DispatchMember::Property("IsRunning", &DDocument::GetIsRunning),
            DispatchMember::Property("Meters", &DDocument::GetMeters),
            DispatchMember::Property("Inputs", &DDocument::GetInputs),
            DispatchMember::Property("Bodies", &DDocument::GetBodies),
            DispatchMember::Property("NumFrames", &DDocument::GetNumFrames),
            DispatchMember::Property("Gravity", &DDocument::GetGravity),
            DispatchMember::Property("UnitSettings", &DDocument::GetUnitSettings),
            DispatchMember::Property("SelectSet", &DDocument::GetSelectSet),
            DispatchMember::Property("Constraints", &DDocument::GetConstraints),
            DispatchMember::Property("Time", &DDocument::GetTime),
            DispatchMember::Property("CurrentFrame", &DDocument::GetCurrentFrame, &DDocument::SetCurrentFrame),
            DispatchMember::Property("Windows", &DDocument::GetWindows),
            DispatchMember::Property("MaintainHistory", &DDocument::GetMaintainHistory,
                                     &DDocument::SetMaintainHistory),
            DispatchMember::Method("Save", &DDocument::Save),
            DispatchMember::Method("SaveAs", &DDocument::SaveAs),
            DispatchMember::Method("Run", &DDocument::Run),
            DispatchMember::Method("RunTo", &DDocument::RunTo).Optional(1),
            DispatchMember::Method("Stop", &DDocument::Stop),
            DispatchMember::Method("Reset", &DDocument::Reset),
            DispatchMember::Method("Close", &DDocument::Close).Optional(0),
            DispatchMember::Method("Merge", &DDocument::Merge),
            DispatchMember::Method("EraseHistory", &DDocument::EraseHistory),
            DispatchMember::Method("GoTo", &DDocument::GoTo),
            DispatchMember::Method("GLContextAdd", &DDocument::GLContextAdd),
            DispatchMember::Method("Step", &DDocument::Step).Optional(0),
        });
    return table;
}

KHistory* DDocument::GetHistory() const {
    auto* history = dynamic_cast<KHistory*>(GetDocument()->GetWorld().GetObjectByTag(RunHistoryServices::kHistoryTag));
    if (!history) ThrowAutomationError(AutomationError::ObjectGone);
    return history;
}

// --- Name, file, collections

std::string DDocument::GetName() const { return GetDocument()->GetTitle(); }

std::string DDocument::GetFullName() const { return GetDocument()->GetPathName(); }

DispatchPtr DDocument::GetMeters() { return MakeDispatch<DMeters>(GetDocument()); }

DispatchPtr DDocument::GetInputs() { return MakeDispatch<DInputs>(GetDocument()); }

DispatchPtr DDocument::GetBodies() { return MakeDispatch<DBodies>(GetDocument()); }

DispatchPtr DDocument::GetGravity() { return MakeDispatch<DGravity>(GetDocument()); }

DispatchPtr DDocument::GetUnitSettings() { return MakeDispatch<DUnitSettings>(GetDocument()); }

DispatchPtr DDocument::GetSelectSet() { return MakeDispatch<DSelectSet>(GetDocument()); }

DispatchPtr DDocument::GetConstraints() { return MakeDispatch<DCnstrs>(GetDocument()); }

DispatchPtr DDocument::GetWindows() {
    C3DDoc* document = GetDocument();
    if (WindowsMaker maker = ddocument_cpp::TheWindowsMaker()) return maker(document);
    ThrowDispatchException(dispatch_errors::kMemberNotFound,
                           FormatStringResource(dispatch_strings::kMemberNotFound, {"14", GetClassName()}));
}

DispatchPtr DDocument::GLContextAdd(int32_t first, int32_t second) {
    C3DDoc* document = GetDocument();
    if (GLContextMaker maker = ddocument_cpp::TheGLContextMaker()) return maker(document, first, second);
    ThrowDispatchException(dispatch_errors::kMemberNotFound,
                           FormatStringResource(dispatch_strings::kMemberNotFound, {"26", GetClassName()}));
}

DDocument::WindowsMaker DDocument::SetWindowsMaker(WindowsMaker maker) {
    return std::exchange(ddocument_cpp::TheWindowsMaker(), maker);
}

DDocument::GLContextMaker DDocument::SetGLContextMaker(GLContextMaker maker) {
    return std::exchange(ddocument_cpp::TheGLContextMaker(), maker);
}

// --- Frames and runs

bool DDocument::GetIsRunning() const { return GetHistory()->IsRunning(); }

int32_t DDocument::GetNumFrames() const {
    KHistory* history = GetHistory();
    if (history->GetLastFrame() < 0) return 0;
    // Without a maintained history the newest frame alone is kept, under its
    // own number: the frames computed so far are counted up to it, as the
    // frame shown and the time count them.
    if (!history->GetMaintainHistory()) return static_cast<int32_t>(history->GetShownFrameNumber() + 1);
    return static_cast<int32_t>(history->GetLastFrame() + 1);
}

double DDocument::GetTime() const {
    KHistory* history = GetHistory();
    // An empty history has no frame -1 to take a time from.
    return history->GetCurrentFrame() < 0 ? 0.0 : history->GetCurrentTime();
}

int32_t DDocument::GetCurrentFrame() const {
    return static_cast<int32_t>(std::max(0L, GetHistory()->GetShownFrameNumber()));
}

void DDocument::SetCurrentFrame(int32_t frame) {
    if (!GoTo(frame)) ThrowAutomationError(AutomationError::FrameOutOfRange);
}

bool DDocument::GetMaintainHistory() const { return GetHistory()->GetMaintainHistory(); }

void DDocument::SetMaintainHistory(bool maintain) {
    KHistory* history = GetHistory();
    if (maintain == history->GetMaintainHistory()) return;
    // Switching erases the frames, and the objects keep the state they show:
    // from any other frame than the first that state would become the
    // starting state, numbered 0 at time 0, without a word.
    const long shown = history->GetShownFrameNumber();
    if (shown > 0) {
        const std::string how = history->GetMaintainHistory()
                                    ? FormatStringResource(ddocument_cpp::kResetOrEraseFirst)
                                    : FormatStringResource(ddocument_cpp::kStartNotKept, {std::to_string(shown)});
        ThrowDispatchException(
            static_cast<int32_t>(AutomationError::InvalidParameter),
            FormatStringResource(ddocument_cpp::kSwitchOnlyAtStart, {std::to_string(shown)}) + "  " + how);
    }
    history->SetMaintainHistory(maintain);
}

void DDocument::Run() { GetHistory()->Run(); }

bool DDocument::RunTo(int32_t frame, const Variant& wait) {
    KHistory* history = GetHistory();
    if (frame < 0) ThrowAutomationError(AutomationError::InvalidParameter, 1L);
    // Without a history the frames before the newest are gone.
    if (!history->GetMaintainHistory() && frame < history->GetShownFrameNumber())
        ThrowAutomationError(AutomationError::FrameOutOfRange);
    if (ddocument_cpp::BoolArgument(wait, true, 2)) return history->RunTo(frame, true);
    history->StartRun(frame);
    return true;
}

bool DDocument::Step(const Variant& wait) {
    const int32_t next = GetCurrentFrame() + 1;
    if (ddocument_cpp::BoolArgument(wait, true, 1)) return GetHistory()->RunTo(next, true);
    GetHistory()->StartRun(next);
    return true;
}

void DDocument::Stop() { GetHistory()->StopRun(); }

void DDocument::Reset() {
    KHistory* history = GetHistory();
    history->StopRun();
    // Without a maintained history the frame kept is the newest: showing it
    // again would leave the objects where they are.
    const long shown = history->GetShownFrameNumber();
    if (!history->GetMaintainHistory() && shown > 0)
        ThrowDispatchException(static_cast<int32_t>(AutomationError::FrameOutOfRange),
                               FormatStringResource(ddocument_cpp::kStartNotKept, {std::to_string(shown)}));
    history->Reset();
}

void DDocument::EraseHistory() { GetHistory()->EraseHistory(); }

bool DDocument::GoTo(int32_t frame) {
    KHistory* history = GetHistory();
    // Without a maintained history only the newest frame is kept, under its
    // own number.
    const bool held = history->GetMaintainHistory() ? frame >= 0 && frame <= history->GetLastFrame()
                                                    : frame >= 0 && frame == history->GetShownFrameNumber();
    if (!held) return false;
    // A run going on would show its next frame over this one: it stops
    // first, as the frame slider stops it.
    history->StopRun();
    history->GoToFrame(history->GetMaintainHistory() ? frame : 0);
    return true;
}

// --- Save, close, merge

void DDocument::SaveOrThrow(const std::string& path) {
    C3DDoc* document = GetDocument();
    const std::string name = document->GetPathName().empty() ? document->GetTitle() : document->GetPathName();
    if (HoldsNul(path)) ThrowDispatchException(static_cast<int32_t>(AutomationError::SaveFailed),
                                               FormatStringResource(doc_strings::kPathHoldsNul, {ShownPath(path)}));
    const std::string& file = document->GetPathName();
    // Nobody here can be asked for the name File Save would ask for.
    if (path.empty() && file.empty())
        ThrowDispatchException(static_cast<int32_t>(AutomationError::SaveFailed),
                               FormatStringResource(ddocument_cpp::kNoFileName, {document->GetTitle()}));
    ddocument_cpp::ScriptSaveScope scope;
    // A script cannot answer the picker that Save offers for a file it may
    // not write: the save is tried, and its refusal says why.
    const bool saved = path.empty() ? document->DoSave(file, true) : document->DoSave(path, true);
    if (saved) {
        scope.messages.PassOn();
        return;
    }
    ThrowWithMessages(AutomationError::SaveFailed, scope.messages, path.empty() ? name : path);
}

void DDocument::Save() { SaveOrThrow(std::string()); }

void DDocument::SaveAs(const Variant& fileName) {
    if (!ddocument_cpp::IsText(fileName)) return;
    const std::string path = FullPath(fileName.Dereferenced().GetBStr());
    if (path.empty()) throw MakeAutomationError(AutomationError::SaveFailed, GetDocument()->GetTitle());
    SaveOrThrow(path);
}

void DDocument::Close(const Variant& saveChanges, const Variant& fileName) {
    C3DDoc* document = GetDocument();
    if (ddocument_cpp::IsText(fileName)) {
        SaveAs(fileName);
    } else if (document->IsModified()) {
        if (ddocument_cpp::BoolArgument(saveChanges, false, 1))
            Save();
        else
            document->SetModifiedFlag(false);
    }
    // A document its template keeps is deleted by this; the document's end
    // detaches this object, which its holders release as they please.
    document->OnCloseDocument();
}

void DDocument::Merge(const std::string& path) {
    C3DDoc* document = GetDocument();
    if (HoldsNul(path))
        ThrowDispatchException(static_cast<int32_t>(AutomationError::FileOpenFailed),
                               FormatStringResource(doc_strings::kPathHoldsNul, {ShownPath(path)}));
    const std::string file = FullPath(path);
    ScriptMessageCapture messages;
    std::exception_ptr failure;
    try {
        document->Merge(file);
    } catch (const DispatchException&) {
        throw;
    } catch (const CVException& error) {
        // The file was read, and the model it holds cannot be merged: the
        // reason is the model's, not the file's.
        if (error.GetCode() == DocumentMergeServices::kModelRefused)
            ThrowDispatchException(static_cast<int32_t>(AutomationError::FileOpenFailed),
                                   FormatStringResource(ddocument_cpp::kMergeRefused,
                                                        {file, LoadStringResource(error.GetCode()).value_or("")}));
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The file's failure in the words an open of it would show.
        document->ReportSaveLoadException(file, failure, false, doc_strings::kFailedToOpen);
        ThrowWithReasons(AutomationError::FileOpenFailed, messages);
    }
    messages.PassOn();
}
