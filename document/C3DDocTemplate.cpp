/*
 * Makes documents, owns them in one list and gives each a frame when the shell can make one.
 * OpenDocumentFile drives the rest: it looks for a document already showing the file, builds a new
 * one, has its frame made, runs the document's new or open step, then updates and titles the
 * frame. A document enters the list before it is loaded, so a failed load can close it through
 * OnCloseDocument. Titles and picker filters are cut from one newline-separated string resource.
 */
#include "document/C3DDocTemplate.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "core/CVException.h"
#include "core/StringTable.h"
#include "core/UserMessages.h"
#include "document/C3DDoc.h"
#include "document/DocumentShell.h"
#include "document/DocumentWindows.h"
#include "platform/WaitCursor.h"

namespace {

// Whether the two names lead to the same file: the same file on disk, or,
// where either is missing, the same absolute name.
bool NameTheSameFile(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code error;
    // This gives false when either file is missing, so the spelt names are compared next:
    // "/m/./b.pd3" and "/m/b.pd3" both come out as "/m/b.pd3".
    if (fs::equivalent(a, b, error)) return true;
    const fs::path first = fs::weakly_canonical(a, error);
    if (error) return false;
    const fs::path second = fs::weakly_canonical(b, error);
    return !error && first == second;
}

// Brings the document's window to the front: the frame of its first view
// that is shown, else of its first view that has one.
void ActivateDocumentFrame(C3DDoc& document) {
    DocumentFrame* frame = nullptr;
    for (DocumentView* view : document.GetViews()) {
        DocumentFrame* parent = view->GetParentFrame();
        if (!parent) continue;
        if (view->IsVisible()) {
            frame = parent;
            break;
        }
        if (!frame) frame = parent;
    }
    if (frame) frame->ActivateFrame();
}

void ShowFailure(uint32_t id) {
    UserMessage message;
    message.text = LoadStringResource(id).value_or(std::string());
    message.icon = MessageIcon::Warning;
    ShowUserMessage(message);
}

}  // namespace

C3DDocTemplate::C3DDocTemplate() = default;

C3DDocTemplate::~C3DDocTemplate() {
    // Documents are taken out one at a time, so one that looks at the list
    // while it goes finds only documents still alive.
    while (!documents_.empty()) {
        std::unique_ptr<C3DDoc> document = std::move(documents_.back());
        documents_.pop_back();
    }
}

bool C3DDocTemplate::GetDocString(std::string& out, DocStringIndex index) {
    out.clear();
    const std::string text = LoadStringResource(doc_strings::kDocumentString).value_or(std::string());
    size_t start = 0;
    for (int field = 0; field < index; ++field) {
        start = text.find('\n', start);
        if (start == std::string::npos) return false;
        ++start;
    }
    // For the last field find gives npos, and substr cuts the oversized count to the end of the
    // text, so that field needs no closing newline. Of a, b and c parted by newlines, index 1
    // skips one newline and yields b.
    out = text.substr(start, text.find('\n', start) - start);
    return !out.empty();
}

std::string C3DDocTemplate::GetDefaultExtension() {
    std::string extension;
    GetDocString(extension, filterExt);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

std::string C3DDocTemplate::GetFileFilter() {
    std::string filter;
    std::string name;
    const std::string extension = GetDefaultExtension();
    // Without a name or an extension this pair is left out and the picker offers all files only.
    // With ".pd3" the pair ends in "|*.pd3|".
    if (GetDocString(name, filterName) && !extension.empty()) filter += name + "|*" + extension + "|";
    filter += LoadStringResource(doc_strings::kAllFilesFilter).value_or(std::string()) + "|*.*||";
    return filter;
}

C3DDoc* C3DDocTemplate::FindOpenDocument(const std::string& path) const {
    // Untitled documents have empty paths, so an empty path must match nothing; OpenDocumentFile
    // relies on this to make a new document each time.
    if (path.empty()) return nullptr;
    for (const std::unique_ptr<C3DDoc>& document : documents_) {
        const std::string& open = document->GetPathName();
        if (!open.empty() && NameTheSameFile(open, path)) return document.get();
    }
    return nullptr;
}

C3DDoc* C3DDocTemplate::OpenDocumentFile(const std::string& path, bool makeVisible, bool addToRecentFiles) {
    // A second copy of an open file would let one overwrite the other's
    // edits when both are saved.
    if (C3DDoc* open = FindOpenDocument(path)) {
        ActivateDocumentFrame(*open);
        return open;
    }
    C3DDoc* document = nullptr;
    try {
        // If the constructor throws, nothing has been added to the list, so the handlers below
        // have nothing to undo.
        documents_.push_back(std::make_unique<C3DDoc>(this));
        document = documents_.back().get();
    } catch (const CVException& e) {
        e.ReportError();
        ShowFailure(doc_strings::kFailedToCreate);
        return nullptr;
    } catch (const std::exception&) {
        ShowFailure(doc_strings::kFailedToCreate);
        return nullptr;
    }

    // The frame comes before the load because OnOpenDocument adds template 216 only when the
    // document has one.
    DocumentFrame* frame = CreateNewFrame(document, nullptr);
    bool opened;
    if (path.empty()) {
        SetDefaultTitle(document);
        opened = document->OnNewDocument();
        // Counting only successes lets the next document reuse the number of one that failed.
        if (opened) ++untitledCount_;
    } else {
        ui::WaitCursor wait;
        opened = document->OnOpenDocument(path);
        // The path is set only after a successful read, so FindOpenDocument can't match this
        // document by that path earlier.
        if (opened) document->SetPathName(path, addToRecentFiles);
    }
    if (!opened) {
        // The failure was reported; the document and its frame go.
        if (frame) {
            const auto& views = document->GetViews();
            // A frame that is neither the document's new frame nor the parent of one of its views
            // can't be reached through the document, so it is destroyed here first.
            const bool closedWithDocument =
                document->GetNewFrame() == frame ||
                std::any_of(views.begin(), views.end(),
                            [frame](DocumentView* view) { return view->GetParentFrame() == frame; });
            if (!closedWithDocument) frame->DestroyFrame();
        }
        // This deletes the document through its template; neither the pointer nor its view list
        // may be used afterwards.
        document->OnCloseDocument();
        return nullptr;
    }
    InitialUpdateFrame(frame, document, makeVisible);
    return document;
}

DocumentFrame* C3DDocTemplate::CreateNewFrame(C3DDoc* document, DocumentFrame* other) {
    DocumentShell* shell = GetDocumentShell();
    if (!shell || !document) return nullptr;
    // The flag is set only once a shared menu exists, so frames made before that leave the filling
    // to a later one.
    if (!toolsMenuFilled_ && shell->HasSharedMenu()) {
        shell->FillToolsMenu();
        toolsMenuFilled_ = true;
    }
    DocumentFrame* frame = shell->CreateChildFrame(*document, other);
    if (!frame) return nullptr;
    frame->SetDocument(document);
    document->SetNewFrame(frame);
    return frame;
}

void C3DDocTemplate::InitialUpdateFrame(DocumentFrame* frame, C3DDoc* document, bool makeVisible) {
    if (!frame) return;
    frame->InitialUpdateFrame(document, makeVisible);
    if (document) document->UpdateFrameCounts();
    frame->OnUpdateFrameTitle(true);
}

void C3DDocTemplate::SetDefaultTitle(C3DDoc* document) const {
    std::string name;
    GetDocString(name, docName);
    // With a count of 0 the title ends in 1; the count itself is raised in OpenDocumentFile.
    document->SetTitle(name + std::to_string(untitledCount_ + 1));
}

void C3DDocTemplate::RemoveDocument(C3DDoc* document) {
    auto it = std::find_if(documents_.begin(), documents_.end(),
                           [document](const std::unique_ptr<C3DDoc>& d) { return d.get() == document; });
    if (it == documents_.end()) return;
    // The document leaves the list before it is destroyed at the end of the function, so its
    // destructor never finds itself there. An unknown pointer is ignored above.
    std::unique_ptr<C3DDoc> closing = std::move(*it);
    documents_.erase(it);
}
