#pragma once
// What documents need of the application shell, which sits above them: the
// hidden-mode flag, the child frames the document template makes, the Tools
// menu filled with the first frame, and the recent-file list. The application
// installs its implementation at start-up; with none installed (tests, tools
// such as the examples generator) documents have no windows and nothing is
// shown.

#include <string>

class C3DDoc;
class DocumentFrame;

class DocumentShell {
public:
    virtual ~DocumentShell() = default;

    // True while the application runs with its main window hidden (started
    // for automation): documents then hand out no frames.
    virtual bool IsHiddenMode() const { return false; }
    // True while documents are opened without windows: their 3D windows then
    // skip their splitters and list rows.
    virtual bool IsNoWindowMode() const { return false; }
    // A new child frame for the document, made but not shown, or null when
    // none could be made. `other` is a frame of the same document to copy
    // from, or null. The shell owns the frame; it is closed through
    // DocumentFrame::DestroyFrame.
    virtual DocumentFrame* CreateChildFrame(C3DDoc& document, DocumentFrame* other) = 0;
    // Whether the menu shared by the document windows exists yet.
    virtual bool HasSharedMenu() const { return false; }
    // Fills the Tools submenu of the shared menu with the programs found
    // beside the application.
    virtual void FillToolsMenu() {}
    // A document's file became known (opened or saved as).
    virtual void AddToRecentFileList(const std::string& /*path*/) {}
};

// Installs the shell (null removes it); it must outlive its installation.
void SetDocumentShell(DocumentShell* shell);
DocumentShell* GetDocumentShell();

// Installs a shell for one scope and puts the previous one back.
class ScopedDocumentShell {
public:
    explicit ScopedDocumentShell(DocumentShell& shell) : previous_(GetDocumentShell()) { SetDocumentShell(&shell); }
    ~ScopedDocumentShell() { SetDocumentShell(previous_); }
    ScopedDocumentShell(const ScopedDocumentShell&) = delete;
    ScopedDocumentShell& operator=(const ScopedDocumentShell&) = delete;

private:
    DocumentShell* previous_;
};
