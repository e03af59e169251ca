#pragma once
// The windows a document knows of: the views that show it and the frame
// windows around them. The document layer has no toolkit, so these are small
// bases that the window layers derive from (the 3D and list views, the child
// frame, meter windows) and that tests fake.
//
// A view belongs to at most one document: it joins with C3DDoc::AddView and
// leaves with C3DDoc::RemoveView or by being destroyed. A frame is told its
// document when it is made for it; frames and documents that go away tell
// each other, so neither keeps a dangling pointer.

#include <string>

class C3DDoc;
class DocumentFrame;

class DocumentView {
public:
    DocumentView() = default;
    // Leaves its document.
    virtual ~DocumentView();
    DocumentView(const DocumentView&) = delete;
    DocumentView& operator=(const DocumentView&) = delete;

    C3DDoc* GetDocument() const { return document_; }

    // The frame window that holds the view; null for a view without one.
    virtual DocumentFrame* GetParentFrame() const = 0;
    // Whether the view's window is shown; hidden views' frames get no number.
    virtual bool IsVisible() const = 0;
    // First update after the frame was made, before it is shown.
    virtual void OnInitialUpdate() {}
    // A 3D view paints the frame history's current frame at once (with its
    // frame-paint flag set for that paint) and answers true; other views
    // answer false.
    virtual bool RepaintFrameNow() { return false; }

private:
    friend class C3DDoc;
    C3DDoc* document_ = nullptr;
};

class DocumentFrame {
public:
    // The style bit of frames whose title shows the document's title.
    static constexpr long kAddToTitle = 0x8000;

    explicit DocumentFrame(long style = kAddToTitle) : style_(style) {}
    // Tells its document that it is gone.
    virtual ~DocumentFrame();
    DocumentFrame(const DocumentFrame&) = delete;
    DocumentFrame& operator=(const DocumentFrame&) = delete;

    long GetStyle() const { return style_; }
    bool AddsDocumentTitle() const { return (style_ & kAddToTitle) != 0; }

    // The frame's number among the document's titled frames: -1 none, 0 the
    // only one (no number shown), else from 1.
    int GetWindowNumber() const { return windowNumber_; }
    void SetWindowNumber(int number) { windowNumber_ = number; }

    // The document the frame was made for; null once it is gone.
    C3DDoc* GetDocument() const { return document_; }
    void SetDocument(C3DDoc* document) { document_ = document; }

    // Titles the frame from its document: the document's title, with
    // ":<number>" while more than one titled frame shows the document.
    // Frames without the title bit keep their own title.
    virtual void OnUpdateFrameTitle(bool addToTitle);
    const std::string& GetWindowTitle() const { return title_; }
    // Window layers override this to show the text, calling the base.
    virtual void SetWindowTitle(const std::string& title) { title_ = title; }

    // The frame's views get their first update; the frame is shown when
    // makeVisible.
    virtual void InitialUpdateFrame(C3DDoc* document, bool makeVisible) = 0;
    // Closes the window for good; its views are destroyed with it (and so
    // leave the document). The frame may be deleted before this returns.
    virtual void DestroyFrame() = 0;
    // Brings the frame to the front as the active window (restored when it
    // was minimised); frames without a window do nothing.
    virtual void ActivateFrame() {}

private:
    long style_;
    int windowNumber_ = -1;
    C3DDoc* document_ = nullptr;
    std::string title_;
};

// The title of a frame showing the document titled `documentTitle`.
std::string ComposeFrameTitle(const std::string& documentTitle, int windowNumber);
