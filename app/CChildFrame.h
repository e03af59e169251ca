#pragma once
// The window of one document in the main window's MDI area: an outer
// splitter with the two list panes (object list above, connection list
// below, in an inner splitter) on the left and the 3D view on the right.
//
// Commands go to the active view (and its document), then to the other pane
// views, then to the frame's own table, then to the application. The 3D
// window's accelerators act only while the 3D view is the active view.
//
// Closing asks the document: the last frame that shows the document's title
// closes the document with it (asking to save first); any other frame just
// goes.
//
// A document that keeps its window as an item (TViewWindowRecord) has the
// item bind the 3D view, place the frame and size its panes; the frame binds
// the view itself only when no item took it.

#include <QMdiSubWindow>
#include <QRect>

#include "app/AcceleratorTable.h"
#include "document/DocumentWindows.h"
#include "platform/CommandTarget.h"
#include "render/camera/ViewWindowFrame.h"

class C3DDoc;
class C3DOpenGLView;
class CConnectionListView;
class CMain3DListView;
class GLViewWidget;
class QMdiArea;
class QSplitter;

class CChildFrame : public QMdiSubWindow, public ui::CommandTarget, public DocumentFrame, public ViewWindowFrame {
    Q_OBJECT
public:
    // Initial pane sizes: the list panes' column width and their heights,
    // and the 3D view's.
    static constexpr int kListWidth = 200;
    static constexpr int kListHeight = 300;
    static constexpr int kConnectionHeight = 100;
    static constexpr int kViewWidth = 200;
    static constexpr int kViewHeight = 50;

    explicit CChildFrame(QWidget* parent = nullptr);
    // The views leave their document before the frame goes.
    ~CChildFrame() override;

    // A frame for the document with its panes, added to the area when one is
    // given; null when the panes could not be made.
    static CChildFrame* Create(C3DDoc& document, QMdiArea* area);

    // Makes the splitters and the three views, which join the document; the
    // 3D view becomes the active view. False when that fails.
    bool OnCreateClient(C3DDoc* document);

    // Commands nobody in the window handles go here last (the application);
    // not owned.
    static void SetApplicationTarget(ui::CommandTarget* target);
    static ui::CommandTarget* GetApplicationTarget();

    C3DOpenGLView* Get3DView() const { return m_p3DView; }
    // Null where no GL context can be made (the view area is then empty).
    GLViewWidget* Get3DWidget() const { return viewWidget_; }
    CMain3DListView* GetListView() const { return m_pListView; }
    CConnectionListView* GetConnectionView() const { return m_pConnectionView; }
    QSplitter* GetOuterSplitter() const { return m_wndSplitter; }
    QSplitter* GetInnerSplitter() const { return m_wndSplitter2; }

    // The view commands go to first; the views are the 3D view and the two
    // list panes.
    ui::CommandTarget* GetActiveView() const { return activeView_; }
    bool Is3DViewActive() const;
    // Makes the view active; with `notify` the views hear of it and the
    // view's window takes the focus.
    void SetActiveView(ui::CommandTarget* view, bool notify = true);

    // The accelerators that apply now: the 3D window's while the 3D view is
    // active, otherwise none of the frame's own (the main window's apply).
    const AcceleratorTable* GetDefaultAccelerator() const;

    // --- ui::CommandTarget
    static const ui::CommandTable& ClassCommandTable();
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }
    bool OnCmdMsg(uint32_t id, int code, ui::CmdUI* state, bool probe = false) override;

    // --- DocumentFrame
    void SetWindowTitle(const std::string& title) override;
    void InitialUpdateFrame(C3DDoc* document, bool makeVisible) override;
    // The views leave the document at once; the window goes once control is
    // back in the event loop.
    void DestroyFrame() override;
    // Restored when minimised, then made the MDI area's active window.
    void ActivateFrame() override;

    // The user closes the window (the close box, Close on its menu).
    void OnClose();

    // --- ViewWindowFrame
    C3DOpenGLView* GetView3D() const override { return m_p3DView; }
    // The object list's columns.
    ListViewColumns* GetListColumns() const override;
    int GetSplitterColumnWidth() const override;
    void SetSplitterColumnWidth(int width) override;
    bool HasSecondSplitter() const override { return m_wndSplitter2 != nullptr; }
    int GetSecondSplitterRowHeight() const override;
    void SetSecondSplitterRowHeight(int height) override;
    // The normal position is the frame's rectangle in the MDI area while it
    // is neither maximised nor minimised, kept from then on. A frame not yet
    // shown takes the show state when it is first shown.
    FramePlacement GetPlacement() const override;
    void SetPlacement(const FramePlacement& placement) override;

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Binds the 3D view to the document's world and its first camera.
    void BindViewToDocument(C3DDoc* document);
    // The lists' rows, when no window item made them.
    void MakeListRows(C3DDoc* document);
    void DetachViews();
    // Shares the outer splitter's width out after a resize: the list column
    // keeps its width (`before` it, unless squeezed) while that leaves the 3D
    // view the larger share, else it takes a third.
    void FitListColumn(int before);
    // Gives the list column a width of its own, shown as far as the frame
    // allows.
    void SetListColumnWidth(int width);
    // Before the active frame goes: the window active before it becomes the
    // active one, so that commands reach the document the user sees in
    // front.
    void HandOverActivation();
    // Before the frame goes: the main window's keyboard focus, when it waits
    // in this frame, goes to the window active before it.
    void HandOverFocus();
    void RememberNormalGeometry();
    // Shows the frame in the state a placement asked for. A frame given no
    // placement (its document was written without a window, as the
    // examples are) opens as a new document's window does: maximised,
    // unless the other document windows are not.
    void ShowInPlacedState();
    bool OpensMaximized() const;

    QSplitter* m_wndSplitter = nullptr;
    QSplitter* m_wndSplitter2 = nullptr;
    C3DOpenGLView* m_p3DView = nullptr;
    GLViewWidget* viewWidget_ = nullptr;
    CMain3DListView* m_pListView = nullptr;
    CConnectionListView* m_pConnectionView = nullptr;
    const AcceleratorTable* m_h3DAccel;
    ui::CommandTarget* activeView_ = nullptr;
    bool destroying_ = false;
    QRect normalGeometry_;
    // The show command a placement gave before the frame was shown; 0 none.
    int pendingShowCommand_ = 0;
    // A placement was given before the frame was shown.
    bool placed_ = false;
    // Pane sizes given before the frame was shown, applied once the panes
    // have their real size; -1 none.
    int pendingListWidth_ = -1;
    int pendingPaneHeight_ = -1;
    // The list column's own width, and whether a narrow frame holds it
    // below that.
    int listWidth_ = kListWidth;
    bool squeezed_ = false;
};
