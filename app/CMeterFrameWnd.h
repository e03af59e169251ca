#pragma once
// A meter's window: an MDI child of the document windows' area holding the
// surface its CMeterView draws on. The view owns the window through a
// MeterFrame link; closing the window only hides it, and it goes when its
// meter goes. Its title is the meter's name alone, and the main window tiles
// it among the meter windows.
//
// Commands reach the window's own table first (printing, exporting this
// meter), then the document. Activating the window selects only its meter;
// a double click opens the properties window; hovering shows the meter's
// description in the status bar.

#include <QMdiSubWindow>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "document/DocumentWindows.h"
#include "document/meters/MeterFrame.h"
#include "platform/CommandTarget.h"
#include "resources/CommandIds.h"

class CMeterFrameWnd;
class CMeterView;
class QMdiArea;
class QPrinter;
class TMeter;
class TMeterExporter;
class TWorld;

// The window's client area, where the view paints. It is the document's view
// of the meter window, so the document closes the window with the others.
class CMeterViewWidget : public QWidget, public DocumentView {
    Q_OBJECT
public:
    explicit CMeterViewWidget(CMeterFrameWnd& frame);

    DocumentFrame* GetParentFrame() const override;
    bool IsVisible() const override;

    // A repaint of the whole area has been asked for and not done yet.
    bool HasPendingFullUpdate() const { return pendingFull_; }
    void RequestUpdate(const QRect* rect);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    CMeterFrameWnd& frame_;
    bool pendingFull_ = false;
};

class CMeterFrameWnd : public QMdiSubWindow, public DocumentFrame, public ui::CommandTarget {
    Q_OBJECT
public:
    // The dynamic property by which the main window's tiling finds meter
    // windows.
    static constexpr const char* kMeterFrameProperty = "pd3MeterFrame";

    static constexpr uint32_t kFilePrint = cmd::kFilePrint;
    static constexpr uint32_t kFilePrintDirect = cmd::kFilePrintDirect;
    static constexpr uint32_t kFilePrintPreview = cmd::kFilePrintPreview;
    static constexpr uint32_t kExportMeter = cmd::kExportMeters;

    explicit CMeterFrameWnd(CMeterView* view);
    ~CMeterFrameWnd() override;

    // The window of a view, null when it has none.
    static CMeterFrameWnd* FromView(const CMeterView& view);

    CMeterView* GetView() const { return m_pView; }
    CMeterViewWidget* GetViewWidget() const { return viewWidget_; }
    // The view is going: nothing of it is reached any more.
    void DetachView() { m_pView = nullptr; }
    TMeter* GetMeter() const;

    // Shows (activating) or hides the window; hiding the active window first
    // activates the next shown one.
    void ShowFrame(bool show);

    // Draws the graph on one page of the printer, scaled to the printable
    // area as the window shows it. False when the printer cannot be opened.
    bool PrintPage(QPrinter& printer);

    // --- ui::CommandTarget
    static const ui::CommandTable& ClassCommandTable();
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }
    bool OnCmdMsg(uint32_t id, int code, ui::CmdUI* state, bool probe = false) override;

    // --- DocumentFrame
    void SetWindowTitle(const std::string& title) override;
    void InitialUpdateFrame(C3DDoc* document, bool makeVisible) override;
    // The window leaves its document and hides; it is deleted with its meter.
    void DestroyFrame() override;

    // The window became the active one: its meter becomes the selection.
    void OnActivateView();
    void OnLButtonDblClk();
    void ShowDescription();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    TWorld* GetWorld() const;
    TMeterExporter* FindExporter() const;
    void LeaveDocument();

    void OnFilePrint();
    void OnFilePrintDirect();
    void OnFilePrintPreview();
    void OnExportMeter();
    void OnUpdateExportMeter(ui::CmdUI& state);
    void OnUpdatePrint(ui::CmdUI& state);

    CMeterView* m_pView;
    CMeterViewWidget* viewWidget_ = nullptr;
};

// The view's hold on its window. Qt may delete the window first (the main
// window closing); the link then only answers for a window that is gone.
class CMeterFrameLink : public MeterFrame {
public:
    explicit CMeterFrameLink(CMeterFrameWnd* window);
    // The window leaves the view and its document and is deleted once
    // control is back in the event loop (a command of the window itself may
    // have deleted the meter).
    ~CMeterFrameLink() override;

    CMeterFrameWnd* GetWindow() const { return window_.data(); }

    void SetVisible(bool show) override;
    bool IsVisible() const override;
    void UpdateTitle(const std::string& title) override;
    void Move(int x, int y) override;
    void Resize(int width, int height) override;
    MeterPlacement GetPlacement() const override;
    CanvasRect GetClientRect() const override;
    // Qt paints only in paint events: there is never a canvas outside one,
    // and the view asks for repaints instead.
    Canvas* BeginDrawing() override { return nullptr; }
    void EndDrawing(Canvas*) override {}
    void Invalidate(const CanvasRect* rect, bool erase) override;
    // Only a pending repaint of the whole area counts: the toolkit merges
    // smaller ones, so each new segment still asks for its own.
    bool HasPendingUpdate() const override;

private:
    QPointer<CMeterFrameWnd> window_;
};

// Makes the meter windows of the program's documents in the MDI area the
// function gives. None while the program runs without windows, for worlds
// without a document, or without an area.
class CMeterFrameFactory : public MeterFrameFactory {
public:
    using AreaSource = std::function<QMdiArea*()>;
    explicit CMeterFrameFactory(AreaSource area) : area_(std::move(area)) {}

    std::unique_ptr<MeterFrame> CreateFrame(CMeterView& view, TWorldObject* world) override;

private:
    AreaSource area_;
};

// Installs a factory for its lifetime, putting back the one before.
class ScopedMeterFrameFactory {
public:
    explicit ScopedMeterFrameFactory(CMeterFrameFactory::AreaSource area);
    ~ScopedMeterFrameFactory();
    ScopedMeterFrameFactory(const ScopedMeterFrameFactory&) = delete;
    ScopedMeterFrameFactory& operator=(const ScopedMeterFrameFactory&) = delete;

private:
    CMeterFrameFactory factory_;
    MeterFrameFactory* previous_;
};
