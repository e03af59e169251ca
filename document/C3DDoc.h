#pragma once
// The document: one open model. It owns the model's world, builds a new world
// from the document templates, reads and writes the ".pd3" file, keeps the
// path, title and modified state, numbers the frames that show it, and offers
// every command first to the command handlers its features registered.
//
// Saving never writes into the old file: the document goes to a temporary
// file beside it that replaces the old one only once it is complete, so a
// failed save leaves file, path, title and modified state as they were.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "core/TIndexedArray.h"
#include "model/TWorld.h"
#include "platform/CommandTarget.h"
#include "resources/CommandIds.h"

class C3DDocTemplate;
class CCohandler;
class DocumentFrame;
class DocumentView;
class TByteStream;

// An automation object bound to a document. It joins the document's
// dispatcher list when made and leaves it when destroyed.
class DocumentDispatcher {
public:
    // The document goes away (and has taken the dispatcher off its list):
    // the dispatcher forgets it and lives on for the scripts that hold it.
    virtual void DetachFromDocument() = 0;

protected:
    virtual ~DocumentDispatcher() = default;
};

struct ItemRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct ItemExtent {
    int32_t width = 0, height = 0;
};

// Ids of the document's strings.
namespace doc_strings {
inline constexpr uint32_t kDocumentString = 129;  // the template's fields, "\n"-separated
inline constexpr uint32_t kAllFilesFilter = 61700;
inline constexpr uint32_t kSaveAsTitle = 61701;
inline constexpr uint32_t kAskToSave = 61702;
inline constexpr uint32_t kFailedToOpen = 61703;
inline constexpr uint32_t kFailedToSave = 61704;
inline constexpr uint32_t kFailedToCreate = 61705;
inline constexpr uint32_t kFileDamaged = 61706;
inline constexpr uint32_t kFileNotFound = 61707;
inline constexpr uint32_t kReadAccessDenied = 61708;
inline constexpr uint32_t kWriteAccessDenied = 61709;
inline constexpr uint32_t kDiskFull = 61710;
inline constexpr uint32_t kCouldNotOpenBecause = 61711;  // %1 the file, %2 the reason
inline constexpr uint32_t kCouldNotSaveBecause = 61712;
inline constexpr uint32_t kNotAFileToOpen = 61713;
inline constexpr uint32_t kNotAFileToSave = 61714;
inline constexpr uint32_t kNoSuchFolder = 61715;
inline constexpr uint32_t kPathHoldsNul = 61716;
// Their reasons are the file layer's words (ReasonOfFailure).
}  // namespace doc_strings

class C3DDoc : public ui::CommandTarget {
public:
    // The document's commands.
    static constexpr uint32_t kFileClose = cmd::kFileClose;
    static constexpr uint32_t kFileSave = cmd::kFileSave;
    static constexpr uint32_t kFileSaveAs = cmd::kFileSaveAs;
    static constexpr uint32_t kWindowNew = cmd::kWindowNew;

    // Builds the world with the managers of template 214; a failure there
    // fails the construction (the exception passes on).
    explicit C3DDoc(C3DDocTemplate* docTemplate = nullptr);
    virtual ~C3DDoc();
    C3DDoc(const C3DDoc&) = delete;
    C3DDoc& operator=(const C3DDoc&) = delete;

    // --- Commands
    // Offers the request to the command handlers in the order they were
    // made; the first that answers ends the walk. Then the document's own
    // table: Save (always enabled), Save As, Close and New Window.
    bool OnCmdMsg(uint32_t id, int code, ui::CmdUI* state, bool probe = false) override;
    static const ui::CommandTable& ClassCommandTable();
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }

    TWorld& GetWorld() { return *world_; }
    C3DDocTemplate* GetDocTemplate() const { return template_; }

    // Loads the document template with that id into the world; exceptions
    // pass to the caller.
    void LoadTemplate(long id);

    // --- New, open, save
    // Empties the path, clears the modified flag, then adds template 215
    // (a failure there is ignored).
    virtual bool OnNewDocument();
    // Reads the file; then, when a frame was made for the document, adds
    // template 216. False (reported) when the file cannot be read.
    virtual bool OnOpenDocument(const std::string& path);
    // Writes the document to the path safely; false (reported) on failure.
    virtual bool OnSaveDocument(const std::string& path);
    enum class ArchiveDirection { Load, Store };
    // Reads the world from the stream (the text form when it begins "FZZX",
    // the binary form otherwise) or writes it in the binary form.
    virtual void Serialize(TByteStream& stream, ArchiveDirection direction);
    // Brings an updated CAD model (a document file a CAD system exported)
    // into the world: stops a run, then merges through the world's "CAD_"
    // object, made on the first merge. A file that cannot be read throws
    // (CVException, FileException) and changes nothing.
    void Merge(const std::string& path);
    // Tells the user in one message which file could not be read or written
    // and why: a CVException's reason, the file error's, or the default
    // message. A CVException whose refusal was told already adds nothing.
    virtual void ReportSaveLoadException(const std::string& path, std::exception_ptr error, bool saving,
                                         uint32_t defaultMessageId);

    // Save: to the document's file, or through Save As when it has none (or
    // cannot be written). Save As: asks for a name first.
    bool DoFileSave();
    // Saves to `path`, or asks for a name when it is empty (false when the
    // user cancels). With `replace` the document takes the new path and
    // title.
    bool DoSave(const std::string& path, bool replace = true);
    // Asks whether to save a modified document: false when the user cancels
    // or the save fails.
    bool SaveModified();

    // --- Closing
    // Whether the frame may close: without asking when another frame with
    // the title bit shows the document, else after SaveModified.
    bool CanCloseFrame(DocumentFrame* frame);
    // A frame asks to close: when allowed, closes the document with it when
    // it is the document's last frame with the title bit, else only the
    // frame. False when the user kept it open.
    bool CloseFrame(DocumentFrame* frame);
    // Destroys every frame of the document; a document that belongs to a
    // template is then deleted (the caller must not touch it afterwards).
    void OnCloseDocument();

    // --- Path, title, modified state
    const std::string& GetPathName() const { return pathName_; }
    // Sets the path, the title (the file's name) and tells the application.
    void SetPathName(const std::string& path, bool addToRecentFiles = true);
    const std::string& GetTitle() const { return title_; }
    // Sets the title and re-titles the frames.
    void SetTitle(const std::string& title);
    bool IsModified() const { return modified_; }
    void SetModifiedFlag(bool modified = true) { modified_ = modified; }

    // --- Views and frames
    // A view joins or leaves; the frames are numbered anew.
    void AddView(DocumentView* view);
    void RemoveView(DocumentView* view);
    const std::vector<DocumentView*>& GetViews() const { return views_; }
    // Numbers the visible frames that show the document title and re-titles
    // them.
    void UpdateFrameCounts();
    // The frame the template made most recently and nobody took yet; null
    // while the application is hidden. Makes one (shown) when there is none.
    DocumentFrame* TakeNewFrame();
    DocumentFrame* GetNewFrame() const { return newFrame_; }
    void SetNewFrame(DocumentFrame* frame) { newFrame_ = frame; }
    // A frame of the document is being destroyed.
    void OnFrameDestroyed(DocumentFrame* frame);

    // --- Command handlers and dispatchers (not owned)
    void AddCommandHandler(CCohandler* handler);
    void RemoveCommandHandler(CCohandler* handler);
    const TIndexedArray<CCohandler*>& GetCommandHandlers() const { return handlers_; }
    void AddDispatcher(DocumentDispatcher* dispatcher);
    void RemoveDispatcher(DocumentDispatcher* dispatcher);
    long GetDispatcherCount() const { return dispatchers_.GetCount(); }

    // --- In-place extent: the size of the document's picture in a container.
    ItemExtent GetInPlaceExtent() const { return extent_; }
    void OnSetItemRects(const ItemRect& position, const ItemRect& clip);

private:
    void OnUpdateFileSave(ui::CmdUI& state);
    void OnFileSave();
    void OnFileSaveAs();
    void OnFileClose();
    void OnWindowNew();

    // Ends the world while the handler list still exists: handlers of the
    // managers destroyed with it take themselves out of the list.
    void DestroyWorld();

    ItemExtent extent_{300, 300};
    TIndexedArray<DocumentDispatcher*> dispatchers_{10};
    std::optional<TWorld> world_;
    TIndexedArray<CCohandler*> handlers_{10};
    DocumentFrame* newFrame_ = nullptr;

    C3DDocTemplate* template_;
    std::string pathName_;
    std::string title_;
    bool modified_ = false;
    std::vector<DocumentView*> views_;
};
