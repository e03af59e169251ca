#include "document/C3DDoc.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include "core/CVException.h"
#include "core/FileLayer.h"
#include "core/Interruption.h"
#include "core/StringHelpers.h"
#include "core/StringTable.h"
#include "core/MemoryBlock.h"
#include "core/ObjectStreamMagic.h"
#include "core/TArchiveStream.h"
#include "core/TMemoryStream.h"
#include "core/TObjectStreamReader.h"
#include "core/TObjectStreamTextReader.h"
#include "core/TObjectStreamWriter.h"
#include "core/TTemplateLoader.h"
#include "core/UserMessages.h"
#include "document/C3DDocTemplate.h"
#include "document/DocumentMergeServices.h"
#include "document/DocumentShell.h"
#include "document/CCohandler.h"
#include "document/DocumentWindows.h"
#include "model/RunServices.h"
#include "platform/FilePicker.h"
#include "platform/WaitCursor.h"

namespace {

// Keeps the frame history from erasing itself while a file is read, and puts
// the lock back however the read ends.
class EraseLockScope {
public:
    explicit EraseLockScope(RunHistoryServices* history) : history_(history) {
        if (history_) previous_ = history_->SetEraseLock(true);
    }
    ~EraseLockScope() {
        if (history_) history_->SetEraseLock(previous_);
    }
    EraseLockScope(const EraseLockScope&) = delete;
    EraseLockScope& operator=(const EraseLockScope&) = delete;

private:
    RunHistoryServices* history_;
    bool previous_ = false;
};

// The last part of a path.
std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void ShowDocumentMessage(uint32_t id, const std::string& argument, MessageIcon icon) {
    UserMessage message;
    message.text = FormatStringResource(id, {argument});
    message.icon = icon;
    ShowUserMessage(message);
}

}  // namespace

C3DDoc::C3DDoc(C3DDocTemplate* docTemplate) : template_(docTemplate) {
    world_.emplace();
    world_->SetDocument(this);
    try {
        LoadTemplate(kManagersTemplate);
    } catch (...) {
        DestroyWorld();
        throw;
    }
    extent_ = ItemExtent{300, 300};
}

C3DDoc::~C3DDoc() {
    if (world_) world_->SetDocument(nullptr);
    // Scripts may still hold dispatchers: each only forgets the document,
    // taken off the list first so that it never reaches back.
    while (dispatchers_.GetCount() > 0) {
        DocumentDispatcher* dispatcher = dispatchers_[1];
        dispatchers_.RemoveAt(1);
        dispatcher->DetachFromDocument();
    }
    DestroyWorld();
    // Windows that outlive the document must not call back into it.
    for (DocumentView* view : views_) {
        view->document_ = nullptr;
        if (DocumentFrame* frame = view->GetParentFrame())
            if (frame->GetDocument() == this) frame->SetDocument(nullptr);
    }
    views_.clear();
    if (newFrame_ && newFrame_->GetDocument() == this) newFrame_->SetDocument(nullptr);
    newFrame_ = nullptr;
}

void C3DDoc::DestroyWorld() {
    if (!world_) return;
    world_->SetDocument(nullptr);
    world_.reset();
}

void C3DDoc::LoadTemplate(long id) {
    TTemplateLoader loader(&*world_, id);
    loader.Load(nullptr);
}

// --- New, open, save

bool C3DDoc::OnNewDocument() {
    pathName_.clear();
    SetModifiedFlag(false);
    try {
        LoadTemplate(kNewDocumentTemplate);
    } catch (const std::exception&) {
        // A document without its first window and camera still works.
    }
    return true;
}

void C3DDoc::Merge(const std::string& path) {
    if (RunHistoryServices* history = FindRunHistory(&GetWorld())) history->StopRun();
    auto* merger = dynamic_cast<DocumentMergeServices*>(GetWorld().GetObjectByTag(DocumentMergeServices::kMergeTag));
    ThrowIfNull(merger);
    merger->MergeDocument(path);
}

bool C3DDoc::OnOpenDocument(const std::string& path) {
    try {
        // The file is read whole and parsed from memory: the reader takes
        // values a few bytes at a time.
        TMemoryStream stream(ReadWholeFile(path));
        // Unsaved until the read is through.
        SetModifiedFlag(true);
        // A script's interruption abandons the read: the document is not opened.
        interruption::StreamScope interruptible;
        Serialize(stream, ArchiveDirection::Load);
    } catch (...) {
        ReportSaveLoadException(path, std::current_exception(), false, doc_strings::kFailedToOpen);
        return false;
    }
    SetModifiedFlag(false);
    if (newFrame_) {
        try {
            LoadTemplate(kNewWindowTemplate);
        } catch (const CVException& e) {
            // The model is open; only its first window is missing.
            e.ReportError();
        } catch (const std::exception& e) {
            ShowUserMessage(e.what());
        }
    }
    return true;
}

bool C3DDoc::OnSaveDocument(const std::string& path) {
    try {
        // Written to the temporary file as the writer goes (it goes back to
        // patch record lengths, mostly within the save's buffer): no copy of
        // the whole document is held, so a document that fills memory still
        // saves. A failure or a script's interruption part-way leaves the
        // document on disk as it was; the temporary file goes.
        SaveFileSafely(path, [this](TByteStream& stream) {
            interruption::StreamScope interruptible;
            Serialize(stream, ArchiveDirection::Store);
        });
    } catch (...) {
        ReportSaveLoadException(path, std::current_exception(), true, doc_strings::kFailedToSave);
        return false;
    }
    SetModifiedFlag(false);
    return true;
}

void C3DDoc::Serialize(TByteStream& stream, ArchiveDirection direction) {
    if (direction == ArchiveDirection::Store) {
        TObjectStreamWriter writer(&stream, kPurposeDocument);
        world_->WriteObjects(writer);
        return;
    }
    char magic[4];
    stream.ReadAt(0, 4, magic, true);
    EraseLockScope lock(FindRunHistory(&*world_));
    std::unique_ptr<TObjectStreamReader, DestroyReader> reader;
    if (FourCC(magic) == kTextStreamMagic)
        reader.reset(new TObjectStreamTextReader(&stream, &*world_));
    else
        reader.reset(new TObjectTableReader(&stream, &*world_));
    reader->ReadAll();
    reader->FinishLoading();
}

void C3DDoc::ReportSaveLoadException(const std::string& path, std::exception_ptr error, bool saving,
                                     uint32_t defaultMessageId) {
    // A NUL would end the message where it stands, and a path far longer
    // than any the system takes would bury the reason: its start shows.
    const std::string shown = QuotedForMessage(path, 2 * PATH_MAX);
    const uint32_t withReason = saving ? doc_strings::kCouldNotSaveBecause : doc_strings::kCouldNotOpenBecause;
    uint32_t messageId = defaultMessageId;
    try {
        if (error) std::rethrow_exception(error);
    } catch (const CVException& e) {
        // One message names the file and gives the reason; a refusal that
        // was told already gets no second one.
        if (e.GetReportCode() == 0) return;
        if (e.GetCode() > 0) {
            if (std::optional<std::string> reason = LoadStringResource(static_cast<uint32_t>(e.GetCode()))) {
                UserMessage message;
                message.text = FormatStringResource(withReason, {shown, *reason});
                message.icon = MessageIcon::Warning;
                ShowUserMessage(message);
                return;
            }
        }
    } catch (const FileException& e) {
        switch (e.GetCause()) {
            case FileException::endOfFile:
                if (!saving) messageId = doc_strings::kFileDamaged;
                break;
            case FileException::fileNotFound:
            case FileException::badPath:
                if (path.find('\0') != std::string::npos)
                    messageId = doc_strings::kPathHoldsNul;
                else
                    messageId = saving ? doc_strings::kNoSuchFolder : doc_strings::kFileNotFound;
                break;
            case FileException::notRegularFile:
                messageId = saving ? doc_strings::kNotAFileToSave : doc_strings::kNotAFileToOpen;
                break;
            case FileException::accessDenied:
                messageId = saving ? doc_strings::kWriteAccessDenied : doc_strings::kReadAccessDenied;
                break;
            case FileException::diskFull:
                messageId = doc_strings::kDiskFull;
                break;
            default:
                if (const std::string reason = ReasonOfFailure(e); !reason.empty()) {
                    UserMessage message;
                    message.text = FormatStringResource(withReason, {shown, reason});
                    message.icon = MessageIcon::Warning;
                    ShowUserMessage(message);
                    return;
                }
                break;
        }
    } catch (...) {
    }
    ShowDocumentMessage(messageId, shown, MessageIcon::Warning);
}

bool C3DDoc::DoFileSave() {
    // A file that is gone or cannot be written is saved under a new name.
    if (pathName_.empty() || ::access(pathName_.c_str(), W_OK) != 0) return DoSave(std::string());
    return DoSave(pathName_);
}

bool C3DDoc::DoSave(const std::string& path, bool replace) {
    std::string newName = path;
    if (newName.empty()) {
        newName = pathName_;
        if (replace && newName.empty()) {
            // The title, up to the first character a file name should not
            // hold, with the documents' extension.
            newName = title_.substr(0, title_.find_first_of(" #%;/\\"));
            newName += C3DDocTemplate::GetDefaultExtension();
        }
        ui::FileRequest request;
        request.mode = ui::FileRequest::Mode::Save;
        request.title = LoadStringResource(doc_strings::kSaveAsTitle).value_or(std::string());
        request.filter = C3DDocTemplate::GetFileFilter();
        request.defaultExtension = C3DDocTemplate::GetDefaultExtension();
        request.initialName = newName;
        request.promptOverwrite = true;
        request.hideReadOnly = true;
        std::optional<std::string> chosen = ui::PickFile(request);
        if (!chosen) return false;
        newName = *chosen;
    }
    ui::WaitCursor wait;
    // Nothing of a failed save reached the disk: the file chosen keeps what
    // it held before.
    if (!OnSaveDocument(newName)) return false;
    if (replace) SetPathName(newName);
    return true;
}

bool C3DDoc::SaveModified() {
    if (!IsModified()) return true;
    UserMessage message;
    message.text = FormatStringResource(doc_strings::kAskToSave, {pathName_.empty() ? title_ : pathName_});
    message.icon = MessageIcon::Question;
    message.buttons = MessageButtons::YesNoCancel;
    message.defaultReply = MessageReply::Yes;
    switch (ShowUserMessage(message)) {
        case MessageReply::Cancel:
            return false;
        case MessageReply::Yes:
            return DoFileSave();
        default:
            return true;
    }
}

// --- Closing

bool C3DDoc::CanCloseFrame(DocumentFrame* frame) {
    for (DocumentView* view : views_) {
        DocumentFrame* other = view->GetParentFrame();
        if (other && other != frame && other->AddsDocumentTitle()) return true;
    }
    return SaveModified();
}

bool C3DDoc::CloseFrame(DocumentFrame* frame) {
    if (!CanCloseFrame(frame)) return false;
    // The document goes with its last titled frame: frames without the
    // title (meter windows, which closing only hides) cannot keep it open,
    // or it would live on with no window to reach it by.
    const bool otherTitledFrame = std::any_of(views_.begin(), views_.end(), [frame](DocumentView* view) {
        DocumentFrame* other = view->GetParentFrame();
        return other && other != frame && other->AddsDocumentTitle();
    });
    if (!otherTitledFrame) {
        OnCloseDocument();
        return true;
    }
    frame->DestroyFrame();
    return true;
}

void C3DDoc::OnCloseDocument() {
    // Frames are cut loose before they are destroyed: one whose window goes
    // only later must not call back into a document that is gone by then.
    while (!views_.empty()) {
        DocumentView* view = views_.front();
        if (DocumentFrame* frame = view->GetParentFrame()) {
            frame->SetDocument(nullptr);
            frame->DestroyFrame();
        }
        // A frame that kept its view must not keep this loop going.
        if (!views_.empty() && views_.front() == view) RemoveView(view);
    }
    if (newFrame_) {
        DocumentFrame* frame = newFrame_;
        newFrame_ = nullptr;
        frame->SetDocument(nullptr);
        frame->DestroyFrame();
    }
    if (template_) template_->RemoveDocument(this);
}

// --- Path, title

void C3DDoc::SetPathName(const std::string& path, bool addToRecentFiles) {
    // Kept whole: a path relative to the folder the program started in would
    // read differently from those the file dialogs give, and would name
    // another file once a dialog has changed the folder.
    pathName_ = path;
    if (!path.empty()) {
        std::error_code error;
        const std::filesystem::path full = std::filesystem::absolute(std::filesystem::path(path), error);
        if (!error) pathName_ = full.lexically_normal().string();
    }
    SetTitle(FileNameOf(pathName_));
    if (addToRecentFiles)
        if (DocumentShell* shell = GetDocumentShell()) shell->AddToRecentFileList(pathName_);
}

void C3DDoc::SetTitle(const std::string& title) {
    title_ = title;
    UpdateFrameCounts();
}

// --- Views and frames

void C3DDoc::AddView(DocumentView* view) {
    if (!view || view->document_ == this) return;
    if (view->document_) view->document_->RemoveView(view);
    views_.push_back(view);
    view->document_ = this;
    UpdateFrameCounts();
}

void C3DDoc::RemoveView(DocumentView* view) {
    auto it = std::find(views_.begin(), views_.end(), view);
    if (it == views_.end()) return;
    views_.erase(it);
    view->document_ = nullptr;
    UpdateFrameCounts();
}

void C3DDoc::UpdateFrameCounts() {
    // Every frame of a visible view starts unnumbered; frames shown by
    // several views are met several times.
    for (DocumentView* view : views_)
        if (view->IsVisible())
            if (DocumentFrame* frame = view->GetParentFrame()) frame->SetWindowNumber(-1);

    int frames = 0;
    for (DocumentView* view : views_) {
        if (!view->IsVisible()) continue;
        DocumentFrame* frame = view->GetParentFrame();
        // Frames that do not show the document's title use up no number.
        if (frame && frame->GetWindowNumber() == -1 && frame->AddsDocumentTitle()) frame->SetWindowNumber(++frames);
    }

    int expected = 1;
    for (DocumentView* view : views_) {
        if (!view->IsVisible()) continue;
        DocumentFrame* frame = view->GetParentFrame();
        if (frame && frame->GetWindowNumber() == expected) {
            if (frames == 1) frame->SetWindowNumber(0);
            frame->OnUpdateFrameTitle(true);
            ++expected;
        }
    }
}

DocumentFrame* C3DDoc::TakeNewFrame() {
    DocumentShell* shell = GetDocumentShell();
    if (shell && shell->IsHiddenMode()) return nullptr;
    if (!newFrame_ && template_) {
        if (DocumentFrame* frame = template_->CreateNewFrame(this, nullptr))
            template_->InitialUpdateFrame(frame, this, true);
    }
    DocumentFrame* frame = newFrame_;
    newFrame_ = nullptr;
    return frame;
}

void C3DDoc::OnFrameDestroyed(DocumentFrame* frame) {
    if (newFrame_ == frame) newFrame_ = nullptr;
}

// --- Commands

const ui::CommandTable& C3DDoc::ClassCommandTable() {
    static const ui::CommandTable table(&ui::CommandTarget::ClassCommandTable(), {
        ui::Update(kFileSave, &C3DDoc::OnUpdateFileSave),
        ui::Command(kWindowNew, &C3DDoc::OnWindowNew),
        ui::Command(kFileSave, &C3DDoc::OnFileSave),
        ui::Command(kFileSaveAs, &C3DDoc::OnFileSaveAs),
        ui::Command(kFileClose, &C3DDoc::OnFileClose),
    });
    return table;
}

bool C3DDoc::OnCmdMsg(uint32_t id, int code, ui::CmdUI* state, bool probe) {
    // A live iterator: handlers may come and go while one of them runs. Once
    // one has answered, the document may be gone (its command closed it), so
    // nothing of it is touched after.
    TIndexedArrayIterator<CCohandler*> it(&handlers_);
    while (it.Next()) {
        CCohandler** handler = it.Current();
        if (handler && *handler && (*handler)->OnCmdMsg(id, code, state, probe)) return true;
    }
    return ui::CommandTarget::OnCmdMsg(id, code, state, probe);
}

void C3DDoc::OnUpdateFileSave(ui::CmdUI& state) {
    // Saving an unchanged document is allowed: it writes the file anew.
    state.Enable(true);
}

void C3DDoc::OnFileSave() { DoFileSave(); }

void C3DDoc::OnFileSaveAs() { DoSave(std::string()); }

void C3DDoc::OnFileClose() {
    if (!SaveModified()) return;
    OnCloseDocument();
}

void C3DDoc::OnWindowNew() {
    // The template's window item takes a new frame for its view.
    try {
        LoadTemplate(kNewWindowTemplate);
    } catch (const CVException& e) {
        e.ReportError();
    } catch (const std::exception& e) {
        ShowUserMessage(e.what());
    }
}

// --- Command handlers and dispatchers

void C3DDoc::AddCommandHandler(CCohandler* handler) {
    if (handler) handlers_.Add(handler);
}

void C3DDoc::RemoveCommandHandler(CCohandler* handler) {
    if (long i = handlers_.Find(handler)) handlers_.RemoveAt(i);
}

void C3DDoc::AddDispatcher(DocumentDispatcher* dispatcher) {
    if (dispatcher) dispatchers_.Add(dispatcher);
}

void C3DDoc::RemoveDispatcher(DocumentDispatcher* dispatcher) {
    if (long i = dispatchers_.Find(dispatcher)) dispatchers_.RemoveAt(i);
}

// --- In-place extent

void C3DDoc::OnSetItemRects(const ItemRect& position, const ItemRect& /*clip*/) {
    extent_ = ItemExtent{position.right - position.left, position.bottom - position.top};
}
