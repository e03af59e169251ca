#pragma once
// The window of a 3D view: a QOpenGLWidget that owns its view, hosts it
// (ViewHost) and forwards the toolkit's events to it. Losing the mouse grab
// in any way (giving it up, the toolkit taking it away, the window being
// deactivated or hidden) reaches the view as one capture change.
//
// The context exists from the first show; the view gets it through OnCreate
// and loads its own state into it before every paint and pick. No exception
// leaves an event handler: each is reported to the user.

#include <QOpenGLWidget>

#include <memory>
#include <string>

#include "render/qt/QtGLBinding.h"
#include "render/views/COpenGLView.h"
#include "render/views/ViewHost.h"

class QPrinter;

class GLViewWidget : public QOpenGLWidget, public ViewHost, public QtGLSurface {
    Q_OBJECT
public:
    explicit GLViewWidget(std::unique_ptr<COpenGLView> view, QWidget* parent = nullptr);
    // Destroys the view with the context current.
    ~GLViewWidget() override;

    // Whether GL views can be shown on this display. Where the toolkit
    // cannot draw GL widgets into their window, a window holding one cannot
    // be drawn at all; such windows get an EmptyViewWidget instead. Asked of
    // the toolkit once per program run.
    static bool CanMakeContext();
    // For tests: CanMakeContext answers no while set.
    static void SetContextFailureForTesting(bool fail);

    COpenGLView* GetView() const { return view_.get(); }
    // False when the context could not be made or cannot draw the views.
    bool IsViewReady() const { return ready_; }

    // --- ViewHost
    void Invalidate(bool erase) override;
    void RepaintNow() override;
    void SetCapture() override;
    void ReleaseCapture() override;
    bool HasCapture() const override { return captured_; }
    void ApplyCursor(CursorHandle cursor) override;
    CursorHandle LoadCursorResource(int id) override;
    CursorHandle GetSystemCursor(SystemCursor kind) override;
    // The toolkit's modifiers of the event being handled.
    bool IsShiftDown() const override;
    bool IsCtrlDown() const override;
    bool IsShown() const override { return isVisible(); }
    void GetClientSize(int& width, int& height) const override;
    // Framebuffer pixels back to widget coordinates, then onto the screen.
    ScreenPoint ClientToScreen(ScreenPoint client) const override;
    void SetStatusText(const std::string& text) override;
    gl::SurfaceHandle GetSurfaceHandle() const override;
    gl::ContextHandle GetContextHandle() const override;
    int GetScreenDepth() const override;
    // A framebuffer object with colour and depth in the widget's context.
    std::unique_ptr<OffscreenTarget> MakeOffscreenTarget(int width, int height) override;
    // The print dialog, the default printer or the preview window; a job
    // that cannot start is reported.
    bool Print(PrintJob job) override;

    // Prints the view's picture on one page of the printer (no dialog);
    // false when the page could not be begun or the view is not ready.
    bool PrintPage(QPrinter& printer);

    // --- QtGLSurface
    bool MakeSurfaceCurrent() override;
    QOpenGLContext* SurfaceContext() const override { return context(); }

    // The frame around the view activates or deactivates it.
    void SetViewActive(bool active);

protected:
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The capture is gone, however it went.
    void LoseCapture();
    void OnContextGoing();
    // Client pixels of the framebuffer for a point in widget coordinates.
    ScreenPoint ToClient(const QPointF& position) const;
    int FramebufferWidth() const;
    int FramebufferHeight() const;
    void CheckContextMade();

    std::unique_ptr<COpenGLView> view_;
    bool captured_ = false;
    bool ready_ = false;
    bool contextFailureReported_ = false;
    bool active_ = false;
    // The framebuffer holds a frame RepaintNow drew, not shown yet.
    bool paintedAhead_ = false;
};

// The key code a view's tool gets for a toolkit key, 0 for keys tools do not
// know.
int ToViewKeyCode(int qtKey);
