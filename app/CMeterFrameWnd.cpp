/*
 * Puts a meter's graph in an MDI child window and ties that window's life to the view that draws
 * it. The factory builds window and link together, places the window, joins it to the document and
 * returns the link; the view's later calls pass through the link, which first checks that the
 * window still exists. Painting runs the other way: Qt's paint event reaches the surface, which
 * gets the view from the frame and lets it draw through a canvas. Printing makes the same drawing
 * call with a printer behind the canvas. The window can outlast its view until the event loop
 * deletes it, hence the null tests on view, meter and world.
 */
#include "app/CMeterFrameWnd.h"

#include <QCloseEvent>
#include <QDialog>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QMdiArea>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <algorithm>
#include <optional>

#include "app/CMainFrame.h"
#include "core/FileLayer.h"
#include "core/FourCC.h"
#include "core/StringTable.h"
#include "core/UserMessages.h"
#include "document/C3DDoc.h"
#include "document/DocumentShell.h"
#include "document/MainWindow.h"
#include "document/TSelectMgr.h"
#include "document/dialogs/PropertiesWindowServices.h"
#include "document/export/TMeterExporter.h"
#include "document/meters/CMeterView.h"
#include "document/meters/TMeter.h"
#include "model/DocumentServices.h"
#include "model/TWorld.h"
#include "platform/Guard.h"
#include "platform/Loop.h"
#include "platform/qt/QtPainterCanvas.h"
#include "platform/qt/QtSharedPrinter.h"

namespace {

constexpr uint32_t kPrintFailedString = 61750;
// GetPlacement() reports these two values, while CreateFrame() tests only for kHide, so a stored
// value other than 0 brings the window up shown.
constexpr int kShowNormal = 5;
constexpr int kHide = 0;

// QRect's right and bottom name the last pixel inside, a CanvasRect's edges lie one past it: a
// QRect at (0, 0) of 200 by 100 has right 199 and bottom 99 and becomes {0, 0, 200, 100}.
CanvasRect ToCanvasRect(const QRect& r) { return {r.left(), r.top(), r.right() + 1, r.bottom() + 1}; }

// A toolkit dialog's own modal loop: idle work waits until it ends.
int ExecModal(QDialog& dialog) {
    std::optional<ui::Loop::ModalScope> modal;
    if (ui::Loop* loop = ui::Loop::Current()) modal.emplace(*loop);
    return dialog.exec();
}

}  // namespace

// --- The drawing surface

CMeterViewWidget::CMeterViewWidget(CMeterFrameWnd& frame) : frame_(frame) {
    setObjectName("meterView");
    // The window's background is the page the graph is drawn on.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    setAutoFillBackground(true);
    // Without tracking, Qt sends move events only while a button is held, and the description
    // would not follow plain hovering.
    setMouseTracking(true);
}

DocumentFrame* CMeterViewWidget::GetParentFrame() const { return &frame_; }

bool CMeterViewWidget::IsVisible() const { return !frame_.isHidden(); }

void CMeterViewWidget::RequestUpdate(const QRect* rect) {
    if (!rect) {
        // A hidden widget gets no paint event to clear the flag, so it is set only while both
        // surface and frame are shown. A partial request leaves it as it was.
        pendingFull_ = !isHidden() && !frame_.isHidden();
        update();
    } else {
        update(*rect);
    }
}

void CMeterViewWidget::paintEvent(QPaintEvent*) {
    // Cleared before drawing, so a full update requested from within OnDraw() sets it again and
    // stays pending.
    pendingFull_ = false;
    CMeterView* view = frame_.GetView();
    if (!view) return;
    ui::CallGuarded([&] {
        QPainter painter(this);
        QtPainterCanvas canvas(painter);
        view->OnDraw(canvas, ToCanvasRect(rect()));
    });
}

void CMeterViewWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    QWidget::mouseDoubleClickEvent(event);
    ui::CallGuarded([this] { frame_.OnLButtonDblClk(); });
}

void CMeterViewWidget::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    ui::CallGuarded([this] { frame_.ShowDescription(); });
}

void CMeterViewWidget::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    ui::CallGuarded([this] { frame_.ShowDescription(); });
}

void CMeterViewWidget::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // The description is the pointer's: it goes with it.
    ui::CallGuarded([] {
        if (HasMainWindow()) GetMainWindow().SetMessageText(std::string());
    });
}

// --- The frame

CMeterFrameWnd::CMeterFrameWnd(CMeterView* view) : DocumentFrame(0), m_pView(view) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setProperty(kMeterFrameProperty, true);
    setObjectName("meterFrame");
    viewWidget_ = new CMeterViewWidget(*this);
    setWidget(viewWidget_);
    connect(this, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates before, Qt::WindowStates now) {
        // The signal also comes for other state changes. Maximizing a window that is already
        // active has the active bit in both states, so the selection is left alone.
        if ((now & Qt::WindowActive) && !(before & Qt::WindowActive))
            ui::CallGuarded([this] { OnActivateView(); });
    });
}

CMeterFrameWnd::~CMeterFrameWnd() {
    // The surface is a child widget that would leave the document only after
    // this frame's DocumentFrame part is gone.
    LeaveDocument();
}

CMeterFrameWnd* CMeterFrameWnd::FromView(const CMeterView& view) {
    auto* link = dynamic_cast<CMeterFrameLink*>(view.GetFrame());
    return link ? link->GetWindow() : nullptr;
}

TMeter* CMeterFrameWnd::GetMeter() const { return m_pView ? m_pView->GetMeter() : nullptr; }

TWorld* CMeterFrameWnd::GetWorld() const {
    TMeter* meter = GetMeter();
    return meter ? GetWorldOf(meter) : nullptr;
}

void CMeterFrameWnd::LeaveDocument() {
    // On the link's path this runs twice, from DestroyFrame() and again from the destructor; the
    // test skips the removal when the surface has no document.
    if (viewWidget_ && viewWidget_->GetDocument()) viewWidget_->GetDocument()->RemoveView(viewWidget_);
    SetDocument(nullptr);
}

void CMeterFrameWnd::ShowFrame(bool show) {
    QMdiArea* area = mdiArea();
    if (show) {
        showNormal();
        if (area) area->setActiveSubWindow(this);
        return;
    }
    if (isHidden()) return;
    // Activation is handed on while this window is still the current one, so the choice of
    // successor is made here and not left to the area.
    if (area && area->currentSubWindow() == this) {
        // The next shown window after this one, wrapping round.
        const QList<QMdiSubWindow*> windows = area->subWindowList(QMdiArea::ActivationHistoryOrder);
        QMdiSubWindow* next = nullptr;
        // The list ends with the latest activated window, so walking it backwards finds the most
        // recently used shown one: with A, B, C activated in that order and C being hidden, B is
        // tried first, then A.
        for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
            if (*it != this && !(*it)->isHidden()) {
                next = *it;
                break;
            }
        }
        if (next) area->setActiveSubWindow(next);
    }
    hide();
}

void CMeterFrameWnd::SetWindowTitle(const std::string& title) {
    DocumentFrame::SetWindowTitle(title);
    CMainFrame::ShowSubWindowTitle(*this, title);
}

void CMeterFrameWnd::changeEvent(QEvent* event) {
    // Cleared before the window takes its maximized place, given back once
    // it has left it.
    const bool stateChange = event->type() == QEvent::WindowStateChange;
    // isMaximized() already tells the new state here, so the title call runs before the base
    // handler on entering the maximized state and after it for other changes, such as minimized to
    // normal.
    if (stateChange && isMaximized()) CMainFrame::ShowSubWindowTitle(*this, GetWindowTitle());
    QMdiSubWindow::changeEvent(event);
    if (stateChange && !isMaximized()) CMainFrame::ShowSubWindowTitle(*this, GetWindowTitle());
}

void CMeterFrameWnd::InitialUpdateFrame(C3DDoc*, bool makeVisible) {
    if (makeVisible) ShowFrame(true);
    else hide();
}

void CMeterFrameWnd::DestroyFrame() {
    LeaveDocument();
    hide();
}

void CMeterFrameWnd::closeEvent(QCloseEvent* event) {
    // Closing only hides: the meter and its window live on.
    event->ignore();
    ui::CallGuarded([this] {
        // The request goes through the view while there is one; hide() covers a window whose view
        // has been detached.
        if (m_pView) m_pView->SetVisible(false);
        else hide();
    });
}

void CMeterFrameWnd::OnActivateView() {
    TMeter* meter = GetMeter();
    TWorld* world = GetWorld();
    if (!meter || !world) return;
    // The selection changes first, so that the property pages are updated with this meter already
    // selected.
    if (auto* selection = dynamic_cast<TSelectMgr*>(FindSelectionManager(world))) selection->SelectOnly(meter);
    if (PropertiesWindowServices* properties = FindPropertiesWindow(world)) properties->UpdatePages();
}

void CMeterFrameWnd::OnLButtonDblClk() {
    if (PropertiesWindowServices* properties = FindPropertiesWindow(GetWorld())) properties->ShowWindow();
}

void CMeterFrameWnd::ShowDescription() {
    TMeter* meter = GetMeter();
    if (!meter || !HasMainWindow()) return;
    std::string description;
    meter->GetDescription(description);
    GetMainWindow().SetMessageText(description);
}

// --- Commands

const ui::CommandTable& CMeterFrameWnd::ClassCommandTable() {
    using F = CMeterFrameWnd;
    static const ui::CommandTable table(&ui::CommandTarget::ClassCommandTable(), {
        ui::Command(kFilePrint, &F::OnFilePrint),
        ui::Update(kFilePrint, &F::OnUpdatePrint),
        ui::Command(kFilePrintDirect, &F::OnFilePrintDirect),
        ui::Update(kFilePrintDirect, &F::OnUpdatePrint),
        ui::Command(kFilePrintPreview, &F::OnFilePrintPreview),
        ui::Update(kFilePrintPreview, &F::OnUpdatePrint),
        ui::Command(kExportMeter, &F::OnExportMeter),
        ui::Update(kExportMeter, &F::OnUpdateExportMeter),
    });
    return table;
}

bool CMeterFrameWnd::OnCmdMsg(uint32_t id, int code, ui::CmdUI* state, bool probe) {
    if (ui::CommandTarget::OnCmdMsg(id, code, state, probe)) return true;
    // The document is looked up through the surface, so once the window has left its document,
    // commands end at the window's own table.
    C3DDoc* document = viewWidget_ ? viewWidget_->GetDocument() : nullptr;
    return document && document->OnCmdMsg(id, code, state, probe);
}

void CMeterFrameWnd::OnUpdatePrint(ui::CmdUI& state) { state.Enable(m_pView != nullptr); }

bool CMeterFrameWnd::PrintPage(QPrinter& printer) {
    if (!m_pView) return false;
    QPainter painter;
    // begin() is called explicitly because its result tells whether the printer could be opened.
    if (!painter.begin(&printer)) return false;
    {
        // The inner block ends the canvas before painter.end(), since the canvas draws through
        // that painter.
        QtPainterCanvas canvas(painter);
        const QSize client = viewWidget_->size();
        // The page shows the window's picture, scaled alike in both
        // directions to the printable area.
        CMeterView::PreparePrintCanvas(canvas, {std::max(1, client.width()), std::max(1, client.height())},
                                       {printer.width(), printer.height()});
        // The view draws in window coordinates and the prepared canvas does the scaling: a client
        // area of 300 by 200 is drawn as {0, 0, 300, 200} whatever the paper size.
        m_pView->OnDraw(canvas, ToCanvasRect(QRect(QPoint(0, 0), client)));
    }
    painter.end();
    return true;
}

// The program run's printer, at screen resolution: the canvas draws pens one
// device pixel wide, which at a printer's own resolution would be hairlines.
void CMeterFrameWnd::OnFilePrint() {
    // The dialog works on the shared printer itself, so settings accepted here also hold for
    // direct printing and the preview.
    QPrinter& printer = ui::SharedPrinter();
    QPrintDialog dialog(&printer, this);
    if (ExecModal(dialog) != QDialog::Accepted) return;
    if (!PrintPage(printer)) ShowUserMessage(LoadStringResource(kPrintFailedString).value_or(""));
}

void CMeterFrameWnd::OnFilePrintDirect() {
    QPrinter& printer = ui::SharedPrinter();
    if (!PrintPage(printer)) ShowUserMessage(LoadStringResource(kPrintFailedString).value_or(""));
}

void CMeterFrameWnd::OnFilePrintPreview() {
    QPrintPreviewDialog preview(&ui::SharedPrinter(), this);
    // Connected before the dialog runs, because the preview asks for its page from inside exec()
    // and may ask again when its settings change.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* printer) {
        ui::CallGuarded([&] { PrintPage(*printer); });
    });
    ExecModal(preview);
}

TMeterExporter* CMeterFrameWnd::FindExporter() const {
    TWorld* world = GetWorld();
    return world ? dynamic_cast<TMeterExporter*>(world->FindObjectByTag(TMeterExporter::kExporterTag, false)) : nullptr;
}

void CMeterFrameWnd::OnExportMeter() {
    TMeterExporter* exporter = FindExporter();
    TMeter* meter = GetMeter();
    if (!exporter || !meter) return;
    try {
        exporter->ExportMeter(meter);
    } catch (const FileException& e) {
        // The exporter's output name is preferred; the exception's own file name stands in when
        // that is empty. Exceptions of other types pass on to the caller.
        ReportExportFileError(exporter->GetOutputName().empty() ? e.GetFileName() : exporter->GetOutputName(),
                              e.GetOsError());
    }
}

void CMeterFrameWnd::OnUpdateExportMeter(ui::CmdUI& state) {
    TMeterExporter* exporter = FindExporter();
    state.Enable(exporter && GetMeter() && exporter->CanExport());
}

// --- The view's link

CMeterFrameLink::CMeterFrameLink(CMeterFrameWnd* window) : window_(window) {}

CMeterFrameLink::~CMeterFrameLink() {
    if (CMeterFrameWnd* window = window_.data()) {
        // Detaching comes first: hiding moves the activation and can cause repaints, and none of
        // that may reach a view that is being destroyed.
        window->DetachView();
        // The meter went while its window was active: the next window
        // takes over, as when the window is hidden.
        window->ShowFrame(false);
        window->DestroyFrame();
        // Until then the area still parents it, so a program that stops
        // before the loop runs again frees it with the main window.
        window->deleteLater();
    }
}

void CMeterFrameLink::SetVisible(bool show) {
    if (window_) window_->ShowFrame(show);
}

bool CMeterFrameLink::IsVisible() const { return window_ && !window_->isHidden(); }

void CMeterFrameLink::UpdateTitle(const std::string& title) {
    if (window_) window_->SetWindowTitle(title);
}

void CMeterFrameLink::Move(int x, int y) {
    // A -1 in either coordinate leaves the window where it is: Move(-1, 40) changes nothing, while
    // Move(0, 0) goes to the area's top left corner.
    if (window_ && x != -1 && y != -1) window_->move(x, y);
}

void CMeterFrameLink::Resize(int width, int height) {
    if (window_ && width > 0 && height > 0) window_->resize(width, height);
}

MeterPlacement CMeterFrameLink::GetPlacement() const {
    MeterPlacement placement;
    if (!window_) return placement;
    placement.showCommand = window_->isHidden() ? kHide : kShowNormal;
    const QRect r = window_->geometry();
    placement.x = r.x();
    placement.y = r.y();
    placement.width = r.width();
    placement.height = r.height();
    return placement;
}

CanvasRect CMeterFrameLink::GetClientRect() const {
    if (!window_ || !window_->GetViewWidget()) return {};
    return ToCanvasRect(window_->GetViewWidget()->rect());
}

void CMeterFrameLink::Invalidate(const CanvasRect* rect, bool) {
    if (!window_ || !window_->GetViewWidget()) return;
    if (!rect) {
        window_->GetViewWidget()->RequestUpdate(nullptr);
        return;
    }
    // Undoes ToCanvasRect(): {10, 10, 60, 40} gives the corners (10, 10) and (59, 39), again 50 by
    // 30 pixels.
    const QRect r(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1));
    window_->GetViewWidget()->RequestUpdate(&r);
}

bool CMeterFrameLink::HasPendingUpdate() const {
    return window_ && window_->GetViewWidget() && window_->GetViewWidget()->HasPendingFullUpdate();
}

// --- The factory

std::unique_ptr<MeterFrame> CMeterFrameFactory::CreateFrame(CMeterView& view, TWorldObject* world) {
    if (DocumentShell* shell = GetDocumentShell(); shell && shell->IsHiddenMode()) return nullptr;
    auto* theWorld = dynamic_cast<TWorld*>(world);
    C3DDoc* document = theWorld ? theWorld->GetDocument() : nullptr;
    QMdiArea* area = area_ ? area_() : nullptr;
    if (!document || !area) return nullptr;

    // The null returns all lie above, so a refused request leaves no window to free. From the next
    // line on the link answers for the window, also if a later step throws.
    auto* window = new CMeterFrameWnd(&view);
    auto link = std::make_unique<CMeterFrameLink>(window);
    const MeterPlacement& placement = view.GetPlacement();
    area->addSubWindow(window);
    link->Resize(placement.width, placement.height);
    link->Move(placement.x, placement.y);
    window->SetDocument(document);
    document->AddView(window->GetViewWidget());
    window->SetWindowTitle(view.GetTitle());
    // Showing comes last, so the window first appears with its place, document and title set.
    window->InitialUpdateFrame(document, placement.showCommand != kHide);
    return link;
}

ScopedMeterFrameFactory::ScopedMeterFrameFactory(CMeterFrameFactory::AreaSource area)
    : factory_(std::move(area)), previous_(GetMeterFrameFactory()) {
    SetMeterFrameFactory(&factory_);
}

ScopedMeterFrameFactory::~ScopedMeterFrameFactory() {
    // Puts the previous factory back only while its own is still installed; one installed later by
    // someone else stays.
    if (GetMeterFrameFactory() == &factory_) SetMeterFrameFactory(previous_);
}
