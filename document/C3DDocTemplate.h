#pragma once
// The document template: makes documents and their child frames, keeps the
// documents it made (and deletes them when they close), numbers new
// documents' titles, and answers the document string's fields, from which
// the file pickers' filter and default extension come.

#include <memory>
#include <string>
#include <vector>

class C3DDoc;
class DocumentFrame;

class C3DDocTemplate {
public:
    static constexpr long kResourceId = 129;

    // Fields of the document string, in their order.
    enum DocStringIndex {
        windowTitle = 0,
        docName,      // "Untitled"
        fileNewName,
        filterName,   // "Pendula 3D Document (*.pd3)"
        filterExt,    // ".PD3"
        regFileTypeId,
        regFileTypeName,
    };

    C3DDocTemplate();
    // Deletes the documents still open.
    ~C3DDocTemplate();
    C3DDocTemplate(const C3DDocTemplate&) = delete;
    C3DDocTemplate& operator=(const C3DDocTemplate&) = delete;

    // The field; false (and empty text) when the string has none.
    static bool GetDocString(std::string& out, DocStringIndex index);
    // The extension documents are saved with, in lower case (".pd3"): the
    // pattern must match the files the program writes on a case-sensitive
    // file system.
    static std::string GetDefaultExtension();
    // The filter of the save picker: this template's documents, then all
    // files.
    static std::string GetFileFilter();

    // A new document (empty path: a new untitled one, else the file), with a
    // frame when the shell makes one; the frame is shown when makeVisible.
    // An opened file joins the recent-file list when addToRecentFiles.
    // A file that an open document already shows is not read again: that
    // document's window comes to the front and the document is answered.
    // Null (reported) on failure; the template keeps the document.
    C3DDoc* OpenDocumentFile(const std::string& path, bool makeVisible = true, bool addToRecentFiles = true);
    // The open document whose file is the one at `path` (however the path
    // is spelt), or null.
    C3DDoc* FindOpenDocument(const std::string& path) const;
    // Makes a child frame for the document and stores it as the document's
    // new frame. The first frame made while the shared menu exists fills
    // the Tools menu.
    DocumentFrame* CreateNewFrame(C3DDoc* document, DocumentFrame* other);
    // First update of a new frame: its views, then it is shown when
    // makeVisible, numbered and titled.
    void InitialUpdateFrame(DocumentFrame* frame, C3DDoc* document, bool makeVisible);
    // "Untitled" with the number the next new document gets.
    void SetDefaultTitle(C3DDoc* document) const;

    bool IsToolsMenuFilled() const { return toolsMenuFilled_; }
    const std::vector<std::unique_ptr<C3DDoc>>& GetDocuments() const { return documents_; }
    // Deletes a closed document.
    void RemoveDocument(C3DDoc* document);

private:
    std::vector<std::unique_ptr<C3DDoc>> documents_;
    long untitledCount_ = 0;
    bool toolsMenuFilled_ = false;
};
