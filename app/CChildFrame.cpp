#include "app/CChildFrame.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QSplitter>

#include <algorithm>
#include <exception>
#include <functional>
#include <utility>
#include <memory>

#include "app/C3DListView.h"
#include "app/CMainFrame.h"
#include "core/CVException.h"
#include "core/FourCC.h"
#include "core/Tags.h"
#include "core/UserMessages.h"
#include "document/C3DDoc.h"
#include "model/TWorld.h"
#include "render/camera/TCameraBase.h"
#include "render/camera/TCameraMgr.h"
#include "render/qt/EmptyViewWidget.h"
#include "render/qt/GLViewWidget.h"
#include "render/views/C3DOpenGLView.h"

namespace {

ui::CommandTarget* g_applicationTarget = nullptr;

C3DDoc* DocumentOf(ui::CommandTarget* view) {
    auto* documentView = dynamic_cast<DocumentView*>(view);
    return documentView ? documentView->GetDocument() : nullptr;
}

// No exception may leave a toolkit event handler: it is reported instead.
template <class Fn>
void Reported(Fn&& fn) {
    try {
        fn();
    } catch (const CVException& e) {
        e.ReportError();
    } catch (const std::exception& e) {
        ShowUserMessage(e.what());
    }
}

// Sets the first pane of the splitter to `size`, giving the rest to the
// second; the splitter keeps the panes' minimum sizes.
void SetFirstPaneSize(QSplitter* splitter, int size) {
    if (!splitter || splitter->count() < 2) return;
    QList<int> sizes = splitter->sizes();
    int total = 0;
    for (int s : sizes) total += s;
    sizes[0] = std::max(size, 0);
    sizes[1] = std::max(total - sizes[0], 1);
    splitter->setSizes(sizes);
}

int FirstPaneSize(const QSplitter* splitter) {
    return splitter && splitter->count() > 0 ? splitter->sizes().value(0) : 0;
}

}  // namespace

namespace c_child_frame_cpp {

// The outer splitter; after each resize it tells the frame how wide the
// list column was before, so that the frame can share the new width out.
class OuterSplitter : public QSplitter {
public:
    explicit OuterSplitter(std::function<void(int)> resized)
        : QSplitter(Qt::Horizontal), resized_(std::move(resized)) {}

protected:
    void resizeEvent(QResizeEvent* event) override {
        const int before = FirstPaneSize(this);
        QSplitter::resizeEvent(event);
        if (resized_) resized_(before);
    }

private:
    std::function<void(int)> resized_;
};

}  // namespace c_child_frame_cpp

CChildFrame::CChildFrame(QWidget* parent) : QMdiSubWindow(parent), m_h3DAccel(&Get3DAccelerators()) {
    setAttribute(Qt::WA_DeleteOnClose, false);
}

CChildFrame::~CChildFrame() {
    // The views are child widgets that would otherwise go after this frame's
    // DocumentFrame part, and their document would number a frame that is
    // gone.
    DetachViews();
    delete m_wndSplitter;
}

CChildFrame* CChildFrame::Create(C3DDoc& document, QMdiArea* area) {
    auto frame = std::make_unique<CChildFrame>();
    if (!frame->OnCreateClient(&document)) return nullptr;
    if (area) area->addSubWindow(frame.get());
    return frame.release();
}

void CChildFrame::SetApplicationTarget(ui::CommandTarget* target) { g_applicationTarget = target; }
ui::CommandTarget* CChildFrame::GetApplicationTarget() { return g_applicationTarget; }

bool CChildFrame::OnCreateClient(C3DDoc* document) {
    try {
        m_wndSplitter = new c_child_frame_cpp::OuterSplitter([this](int before) { FitListColumn(before); });
        m_wndSplitter->setChildrenCollapsible(false);
        m_wndSplitter2 = new QSplitter(Qt::Vertical, m_wndSplitter);
        m_wndSplitter2->setChildrenCollapsible(false);
        // The list column may become as narrow as the frame needs: its
        // lists scroll.
        m_wndSplitter2->setMinimumWidth(1);
        m_wndSplitter2->setFrameShape(QFrame::StyledPanel);

        m_pListView = new CMain3DListView(m_wndSplitter2);
        m_pConnectionView = new CConnectionListView(m_wndSplitter2);
        m_pListView->setObjectName("objectList");
        m_pConnectionView->setObjectName("connectionList");
        m_wndSplitter2->setSizes({kListHeight, kConnectionHeight});

        auto view = std::make_unique<C3DOpenGLView>();
        m_p3DView = view.get();
        // Without GL the window still opens, with an empty view area: the
        // toolkit cannot draw a window that holds a GL widget there.
        QWidget* viewArea = nullptr;
        if (GLViewWidget::CanMakeContext()) viewArea = viewWidget_ = new GLViewWidget(std::move(view), m_wndSplitter);
        else viewArea = new EmptyViewWidget(std::move(view), m_wndSplitter);
        viewArea->setObjectName("view3D");
        viewArea->setMinimumSize(1, 1);
        m_wndSplitter->setStretchFactor(0, 0);
        m_wndSplitter->setStretchFactor(1, 1);
        m_wndSplitter->setSizes({kListWidth, kViewWidth});
        resize(kListWidth + kViewWidth, kListHeight + kConnectionHeight);
        setWidget(m_wndSplitter);
    } catch (const std::exception&) {
        delete m_wndSplitter;
        m_wndSplitter = nullptr;
        m_wndSplitter2 = nullptr;
        m_pListView = nullptr;
        m_pConnectionView = nullptr;
        m_p3DView = nullptr;
        viewWidget_ = nullptr;
        return false;
    }

    m_pListView->SetParentFrame(this);
    m_pConnectionView->SetParentFrame(this);
    m_p3DView->SetParentFrame(this);
    if (document) {
        document->AddView(m_pListView);
        document->AddView(m_pConnectionView);
        document->AddView(m_p3DView);
    }
    connect(m_pListView, &C3DListView::focusEntered, this, [this] { SetActiveView(m_pListView, false); });
    connect(m_pConnectionView, &C3DListView::focusEntered, this, [this] { SetActiveView(m_pConnectionView, false); });
    if (viewWidget_) viewWidget_->installEventFilter(this);
    // A width the user drags the column to is the one it goes back to.
    connect(m_wndSplitter, &QSplitter::splitterMoved, this, [this](int, int) {
        listWidth_ = FirstPaneSize(m_wndSplitter);
        squeezed_ = false;
    });
    SetActiveView(m_p3DView, true);
    return true;
}

void CChildFrame::FitListColumn(int before) {
    if (!m_wndSplitter || m_wndSplitter->count() < 2 || !isVisible() || pendingListWidth_ >= 0) return;
    const QList<int> sizes = m_wndSplitter->sizes();
    const int total = sizes[0] + sizes[1];
    if (total <= 0) return;
    // The column had the width it was given (by the user, the window item
    // or the program) unless the frame was too narrow for it.
    if (!squeezed_ && before > 0) listWidth_ = before;
    int list = listWidth_;
    // In a narrow frame the 3D view keeps the larger share: the column
    // takes a third.
    squeezed_ = 2 * list > total;
    if (squeezed_) list = total / 3;
    if (list != sizes[0]) m_wndSplitter->setSizes({list, total - list});
}

bool CChildFrame::Is3DViewActive() const { return m_p3DView && activeView_ == m_p3DView; }

void CChildFrame::SetActiveView(ui::CommandTarget* view, bool notify) {
    if (view == activeView_) {
        if (notify && view == m_p3DView && viewWidget_) viewWidget_->setFocus(Qt::OtherFocusReason);
        return;
    }
    const bool was3D = Is3DViewActive();
    activeView_ = view;
    if (!viewWidget_) return;
    if (was3D) viewWidget_->SetViewActive(false);
    if (Is3DViewActive()) viewWidget_->SetViewActive(true);
    if (notify) {
        if (view == m_p3DView) viewWidget_->setFocus(Qt::OtherFocusReason);
        else if (auto* pane = dynamic_cast<C3DListView*>(view)) pane->setFocus(Qt::OtherFocusReason);
    }
}

const AcceleratorTable* CChildFrame::GetDefaultAccelerator() const {
    return Is3DViewActive() ? m_h3DAccel : nullptr;
}

// --- Commands

const ui::CommandTable& CChildFrame::ClassCommandTable() {
    static const ui::CommandTable table(&ui::CommandTarget::ClassCommandTable(), {});
    return table;
}

bool CChildFrame::OnCmdMsg(uint32_t id, int code, ui::CmdUI* state, bool probe) {
    if (activeView_) {
        if (activeView_->OnCmdMsg(id, code, state, probe)) return true;
        if (C3DDoc* document = DocumentOf(activeView_))
            if (document->OnCmdMsg(id, code, state, probe)) return true;
    }
    // The other panes in their order: the object list, the 3D view, the
    // connection list.
    for (ui::CommandTarget* view : {static_cast<ui::CommandTarget*>(m_pListView),
                                    static_cast<ui::CommandTarget*>(m_p3DView),
                                    static_cast<ui::CommandTarget*>(m_pConnectionView)}) {
        if (view && view != activeView_ && view->OnCmdMsg(id, code, state, probe)) return true;
    }
    if (ui::CommandTarget::OnCmdMsg(id, code, state, probe)) return true;
    return g_applicationTarget && g_applicationTarget->OnCmdMsg(id, code, state, probe);
}

bool CChildFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewWidget_ && !destroying_) {
        switch (event->type()) {
            case QEvent::FocusIn:
                SetActiveView(m_p3DView, false);
                break;
            case QEvent::ShortcutOverride: {
                // Claimed here so that the key reaches the view as a key
                // press rather than a window-wide shortcut.
                auto* key = static_cast<QKeyEvent*>(event);
                const AcceleratorTable* table = GetDefaultAccelerator();
                if (table && table->Find(key->key(), static_cast<int>(key->modifiers()))) {
                    event->accept();
                    return true;
                }
                break;
            }
            case QEvent::KeyPress: {
                auto* key = static_cast<QKeyEvent*>(event);
                const AcceleratorTable* table = GetDefaultAccelerator();
                if (!table) break;
                if (uint32_t id = table->Find(key->key(), static_cast<int>(key->modifiers()))) {
                    // A command that is disabled does nothing, as from its menu.
                    Reported([&] {
                        ui::CmdUI state(id);
                        ui::UpdateCommandState(*this, state);
                        if (state.IsEnabled()) ui::RouteCommand(*this, id);
                    });
                    return true;
                }
                break;
            }
            default:
                break;
        }
    }
    return QMdiSubWindow::eventFilter(watched, event);
}

// --- Document frame

void CChildFrame::SetWindowTitle(const std::string& title) {
    DocumentFrame::SetWindowTitle(title);
    CMainFrame::ShowSubWindowTitle(*this, title);
}

void CChildFrame::changeEvent(QEvent* event) {
    // Cleared before the window takes its maximized place, given back once
    // it has left it.
    const bool stateChange = event->type() == QEvent::WindowStateChange;
    if (stateChange && isMaximized()) CMainFrame::ShowSubWindowTitle(*this, GetWindowTitle());
    QMdiSubWindow::changeEvent(event);
    if (stateChange && !isMaximized()) CMainFrame::ShowSubWindowTitle(*this, GetWindowTitle());
}

void CChildFrame::InitialUpdateFrame(C3DDoc* document, bool makeVisible) {
    for (DocumentView* view : {static_cast<DocumentView*>(m_pListView), static_cast<DocumentView*>(m_pConnectionView),
                               static_cast<DocumentView*>(m_p3DView)})
        if (view) Reported([view] { view->OnInitialUpdate(); });
    // A window item has bound the view already and put back what it stored.
    if (!m_p3DView || !m_p3DView->GetWindowItem()) BindViewToDocument(document ? document : GetDocument());
    MakeListRows(document ? document : GetDocument());
    if (makeVisible) {
        ShowInPlacedState();
        SetActiveView(m_p3DView, true);
    }
}

void CChildFrame::ShowInPlacedState() {
    int command = std::exchange(pendingShowCommand_, 0);
    if (!std::exchange(placed_, true)) command = OpensMaximized() ? show_commands::kMaximized : 0;
    if (command == show_commands::kMaximized)
        showMaximized();
    else if (command == show_commands::kMinimized)
        showMinimized();
    else
        show();
    // Sizes given to hidden splitters would be scaled by their first layout.
    if (pendingListWidth_ >= 0) SetListColumnWidth(std::exchange(pendingListWidth_, -1));
    if (pendingPaneHeight_ >= 0) SetFirstPaneSize(m_wndSplitter2, std::exchange(pendingPaneHeight_, -1));
}

bool CChildFrame::OpensMaximized() const {
    QMdiArea* area = mdiArea();
    if (!area) return false;
    // The document window the user had in front last.
    const CChildFrame* other = nullptr;
    for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::ActivationHistoryOrder))
        if (auto* frame = qobject_cast<CChildFrame*>(sub); frame && frame != this && frame->isVisible()) other = frame;
    return !other || other->isMaximized();
}

// --- Placement and panes

int CChildFrame::GetSplitterColumnWidth() const {
    if (pendingListWidth_ >= 0) return pendingListWidth_;
    // A column squeezed by a narrow frame keeps the width it had.
    return squeezed_ ? listWidth_ : FirstPaneSize(m_wndSplitter);
}

void CChildFrame::SetSplitterColumnWidth(int width) {
    if (isVisible())
        SetListColumnWidth(width);
    else
        pendingListWidth_ = std::max(width, 0);
}

void CChildFrame::SetListColumnWidth(int width) {
    listWidth_ = std::max(width, 0);
    squeezed_ = false;
    SetFirstPaneSize(m_wndSplitter, listWidth_);
    FitListColumn(listWidth_);
}

int CChildFrame::GetSecondSplitterRowHeight() const {
    return pendingPaneHeight_ >= 0 ? pendingPaneHeight_ : FirstPaneSize(m_wndSplitter2);
}

void CChildFrame::SetSecondSplitterRowHeight(int height) {
    if (isVisible())
        SetFirstPaneSize(m_wndSplitter2, height);
    else
        pendingPaneHeight_ = std::max(height, 0);
}

FramePlacement CChildFrame::GetPlacement() const {
    FramePlacement placement;
    if (pendingShowCommand_ != 0)
        placement.showCommand = pendingShowCommand_;
    else if (isMinimized())
        placement.showCommand = show_commands::kMinimized;
    else if (isMaximized())
        placement.showCommand = show_commands::kMaximized;
    const QRect normal = normalGeometry_.isValid() ? normalGeometry_ : geometry();
    placement.left = normal.x();
    placement.top = normal.y();
    placement.right = normal.x() + normal.width();
    placement.bottom = normal.y() + normal.height();
    return placement;
}

void CChildFrame::SetPlacement(const FramePlacement& placement) {
    const QRect normal(placement.left, placement.top, std::max(placement.right - placement.left, 1),
                       std::max(placement.bottom - placement.top, 1));
    if (!isVisible()) {
        // Shown later, in InitialUpdateFrame.
        setGeometry(normal);
        normalGeometry_ = normal;
        pendingShowCommand_ = placement.showCommand;
        placed_ = true;
        return;
    }
    if (isMaximized() || isMinimized()) showNormal();
    setGeometry(normal);
    normalGeometry_ = normal;
    if (placement.showCommand == show_commands::kMaximized)
        showMaximized();
    else if (placement.showCommand == show_commands::kMinimized)
        showMinimized();
}

void CChildFrame::RememberNormalGeometry() {
    if (isVisible() && !isMaximized() && !isMinimized()) normalGeometry_ = geometry();
}

void CChildFrame::moveEvent(QMoveEvent* event) {
    QMdiSubWindow::moveEvent(event);
    RememberNormalGeometry();
}

void CChildFrame::resizeEvent(QResizeEvent* event) {
    QMdiSubWindow::resizeEvent(event);
    RememberNormalGeometry();
}

void CChildFrame::BindViewToDocument(C3DDoc* document) {
    if (!m_p3DView || !document) return;
    Reported([&] {
        TWorld& world = document->GetWorld();
        m_p3DView->AttachWorld(&world);
        // A new window shows its bodies shaded.
        m_p3DView->SetShadingMode(1);
        if (m_p3DView->GetCamera()) return;
        auto* cameras = dynamic_cast<TCameraMgr*>(world.FindObjectByTag(tags::kCameraManager));
        if (TCameraBase* camera = cameras ? cameras->GetFirstCamera() : nullptr)
            m_p3DView->AttachCamera(camera);
    });
}

ListViewColumns* CChildFrame::GetListColumns() const { return m_pListView; }

void CChildFrame::MakeListRows(C3DDoc* document) {
    if (!document || !m_pListView || m_pListView->GetModel()) return;
    Reported([&] {
        if (const ListRowModelFactory& factory = GetListRowModelFactory())
            if (TWorldObject* rows = factory(*this)) document->GetWorld().AddChild(rows);
    });
}

void CChildFrame::DetachViews() {
    if (m_p3DView) {
        m_p3DView->AttachCamera(nullptr);
        m_p3DView->AttachWorld(nullptr);
    }
    for (DocumentView* view : {static_cast<DocumentView*>(m_pListView), static_cast<DocumentView*>(m_pConnectionView),
                               static_cast<DocumentView*>(m_p3DView)}) {
        if (!view) continue;
        if (C3DDoc* document = view->GetDocument()) document->RemoveView(view);
    }
    if (m_pListView) m_pListView->SetParentFrame(nullptr);
    if (m_pConnectionView) m_pConnectionView->SetParentFrame(nullptr);
    if (m_p3DView) m_p3DView->SetParentFrame(nullptr);
}

void CChildFrame::HandOverActivation() {
    QMdiArea* area = mdiArea();
    if (!area || area->currentSubWindow() != this) return;
    // The window that was active before this one takes over, as the
    // desktop's own window lists do; left to the focus chain, the next
    // window would be whichever was made after this one. The main window
    // knows which were really active: Qt counts a window added and never
    // shown (that of a file that failed to open) as the latest.
    if (auto* main = qobject_cast<CMainFrame*>(window())) {
        if (QMdiSubWindow* before = main->GetLastActiveSubWindow(this)) {
            area->setActiveSubWindow(before);
            return;
        }
    }
    const QList<QMdiSubWindow*> windows = area->subWindowList(QMdiArea::ActivationHistoryOrder);
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (*it != this && !(*it)->isHidden()) {
            area->setActiveSubWindow(*it);
            return;
        }
    }
}

void CChildFrame::HandOverFocus() {
    // The main window's keyboard focus may wait in this frame (one made for
    // a file that failed to open takes it while hidden): once the frame is
    // gone the main window would give it, when next active, to the first
    // window it finds, which would then come to the front.
    QWidget* top = window();
    QWidget* focus = top && top != this ? top->focusWidget() : nullptr;
    if (!focus || !isAncestorOf(focus)) return;
    auto* main = qobject_cast<CMainFrame*>(top);
    if (QMdiSubWindow* next = main ? main->GetLastActiveSubWindow(this) : nullptr)
        next->setFocus(Qt::OtherFocusReason);
    else
        top->setFocus(Qt::OtherFocusReason);
}

void CChildFrame::DestroyFrame() {
    if (destroying_) return;
    destroying_ = true;
    HandOverActivation();
    HandOverFocus();
    hide();
    // Out of the MDI area now: deleted inside it, the window would count as
    // the active one if it was the last added, shown or not (that of a file
    // that failed to open), and its going would bring the window made after
    // it to the front.
    if (QMdiArea* area = mdiArea()) area->removeSubWindow(this);
    DetachViews();
    if (C3DDoc* document = GetDocument()) {
        document->OnFrameDestroyed(this);
        SetDocument(nullptr);
    }
    deleteLater();
}

void CChildFrame::ActivateFrame() {
    if (destroying_) return;
    if (isMinimized()) showNormal();
    if (QMdiArea* area = mdiArea()) area->setActiveSubWindow(this);
}

void CChildFrame::OnClose() {
    if (destroying_) return;
    C3DDoc* document = DocumentOf(activeView_);
    if (!document) document = GetDocument();
    if (!document) {
        DestroyFrame();
        return;
    }
    if (!document->CanCloseFrame(this)) return;
    HandOverActivation();
    hide();
    // Every view counts: a window without the document's title (a meter
    // window) may stand between this frame and another 3D window, and the
    // document must stay open while any titled window still shows it.
    bool otherWindow = false;
    for (DocumentView* view : document->GetViews()) {
        DocumentFrame* frame = view->GetParentFrame();
        if (frame && frame != this && frame->AddsDocumentTitle()) {
            otherWindow = true;
            break;
        }
    }
    if (!otherWindow) {
        document->OnCloseDocument();
        return;
    }
    DestroyFrame();
}

void CChildFrame::closeEvent(QCloseEvent* event) {
    // The frame decides itself whether and how it goes.
    event->ignore();
    Reported([this] { OnClose(); });
}
