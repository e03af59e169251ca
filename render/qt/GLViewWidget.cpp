/*
 * Carries a view inside a Qt GL widget: events come in from Qt, are turned into the view's
 * buttons, key codes and device pixels, and go on to it inside a guard. initializeGL gives the
 * view its context and sets ready_, which the drawing, sizing and printing paths test;
 * OnContextGoing clears it until a new context arrives. RepaintNow draws ahead of Qt and leaves
 * paintedAhead_ for paintGL to consume, while Invalidate, a resize or a lost context cancels it.
 * Mouse capture ends through LoseCapture, whatever takes it away.
 */
#include "render/qt/GLViewWidget.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QHideEvent>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOffscreenSurface>
#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QStatusTipEvent>
#include <QTimer>

#include <cmath>
#include <functional>
#include <map>
#include <optional>

#include "core/StringTable.h"
#include "core/UserMessages.h"
#include "platform/Guard.h"
#include "platform/Loop.h"
#include "platform/qt/QtPainterCanvas.h"
#include "platform/qt/QtSharedPrinter.h"
#include "render/views/C3DOpenGLView.h"
#include "render/qt/ViewSurfaceFormat.h"

namespace {

// Runs a forwarded event inside a guard: nothing may cross the event loop.
template <class Fn>
void Guarded(Fn&& fn) {
    ui::CallGuarded(std::function<void()>(std::forward<Fn>(fn)));
}

// The view knows two buttons; -1 makes the mouse handlers leave the event to the base class.
int ButtonIndex(Qt::MouseButton button) {
    if (button == Qt::LeftButton) return 0;
    if (button == Qt::RightButton) return 1;
    return -1;
}

// A framebuffer object bound in place of the widget's own; releasing it
// binds the widget's framebuffer again.
class WidgetOffscreenTarget : public OffscreenTarget {
public:
    WidgetOffscreenTarget(QOpenGLWidget& widget, int width, int height)
        : widget_(widget),
          fbo_(QSize(width, height), QOpenGLFramebufferObject::CombinedDepthStencil, GL_TEXTURE_2D, GL_RGBA8) {}
    bool Bind() override { return fbo_.isValid() && fbo_.bind(); }
    void Release() override {
        if (QOpenGLContext* context = widget_.context())
            context->functions()->glBindFramebuffer(GL_FRAMEBUFFER, widget_.defaultFramebufferObject());
    }

private:
    // Held by reference, so the target must not outlive its widget.
    QOpenGLWidget& widget_;
    QOpenGLFramebufferObject fbo_;
};

}  // namespace

namespace {

bool contextFailureForTesting = false;

// The toolkit's own verdict on GL widgets: it only warns, while making one.
bool toolkitRefusedWidget = false;
QtMessageHandler previousHandler = nullptr;

// Swallows the one warning the probe looks for and passes other messages to the handler that was
// installed before.
void ProbeMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.contains(QLatin1String("QOpenGLWidget is not supported"))) {
        toolkitRefusedWidget = true;
        return;
    }
    if (previousHandler) previousHandler(type, context, text);
}

// Tries in two steps: a throwaway widget shows whether Qt refuses GL widgets at all, then an
// off-screen context shows whether the display can provide the format. Either failure gives false.
bool ProbeGLWidgets() {
    toolkitRefusedWidget = false;
    previousHandler = qInstallMessageHandler(ProbeMessageHandler);
    { QOpenGLWidget probe; }
    qInstallMessageHandler(previousHandler);
    previousHandler = nullptr;
    if (toolkitRefusedWidget) return false;

    // The display must also make a context in the views' format.
    ViewPixelFormat pixelFormat;
    ::ChooseViewPixelFormat(0, pixelFormat);
    QOpenGLContext context;
    context.setFormat(ToSurfaceFormat(pixelFormat));
    if (!context.create()) return false;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) return false;
    context.doneCurrent();
    return true;
}

}  // namespace

bool GLViewWidget::CanMakeContext() {
    // Tested ahead of the cached answer, so the switch works before and after the first probe, and
    // a forced failure is never cached.
    if (contextFailureForTesting) return false;
    static const bool canMake = ProbeGLWidgets();
    return canMake;
}

void GLViewWidget::SetContextFailureForTesting(bool fail) { contextFailureForTesting = fail; }

GLViewWidget::GLViewWidget(std::unique_ptr<COpenGLView> view, QWidget* parent)
    : QOpenGLWidget(parent), view_(std::move(view)) {
    QtGLBinding::Instance();
    // Without tracking, Qt reports moves only while a button is held, and the cursor could not
    // follow the mouse as it hovers.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // A frame painted at once (RepaintNow) must still be in the framebuffer
    // when the toolkit composes the window.
    setUpdateBehavior(QOpenGLWidget::PartialUpdate);
    if (view_) {
        view_->SetHost(this);
        ViewPixelFormat format;
        view_->ChooseViewPixelFormat(0, format);
        // The format must be set before the widget is first shown, because Qt makes the context
        // from it then.
        setFormat(ToSurfaceFormat(format));
    }
}

GLViewWidget::~GLViewWidget() {
    // The base class destroys the context after this destructor: its notice
    // must not reach a widget that is already gone.
    if (QOpenGLContext* made = context()) disconnect(made, nullptr, this, nullptr);
    if (view_) {
        // OnDestroy runs with the context current when there is one, so the view can still release
        // GL objects. A view that never became ready is told as well, without a context.
        if (ready_ && context()) {
            makeCurrent();
            view_->OnDestroy();
            doneCurrent();
        } else {
            view_->OnDestroy();
        }
        view_.reset();
    }
    QtGLBinding::Instance().Unregister(this);
}

// --- ViewHost

void GLViewWidget::Invalidate(bool /*erase*/) {
    // A frame drawn ahead is out of date now; clearing the flag makes the next paintGL draw again.
    paintedAhead_ = false;
    update();
}

void GLViewWidget::RepaintNow() {
    // The toolkit paints GL widgets only when it composes the window, so the
    // frame is drawn into the widget's framebuffer here and the composition
    // that follows shows it without drawing it again.
    if (!view_ || !ready_ || !isVisible()) {
        Invalidate(false);
        return;
    }
    makeCurrent();
    Guarded([&] { view_->OnDraw(); });
    paintedAhead_ = true;
    update();
}

void GLViewWidget::SetCapture() {
    captured_ = true;
    grabMouse();
}

void GLViewWidget::ReleaseCapture() { LoseCapture(); }

void GLViewWidget::LoseCapture() {
    if (!captured_) return;
    // Cleared before the mouse is released, so an UngrabMouse event arriving meanwhile finds no
    // capture and the view hears OnCaptureChanged once.
    captured_ = false;
    releaseMouse();
    if (view_) Guarded([&] { view_->OnCaptureChanged(); });
}

void GLViewWidget::ApplyCursor(CursorHandle cursor) {
    // The handle must point at a QCursor, as those from LoadCursorResource and GetSystemCursor do;
    // null gives the arrow.
    if (cursor)
        setCursor(*static_cast<const QCursor*>(cursor));
    else
        setCursor(Qt::ArrowCursor);
}

CursorHandle GLViewWidget::LoadCursorResource(int id) {
    // Cursor images are resources named by id; they live as long as the
    // program.
    static std::map<int, std::unique_ptr<QCursor>> cursors;
    auto found = cursors.find(id);
    if (found != cursors.end()) return found->second.get();
    QPixmap image(QStringLiteral(":/cursors/%1.png").arg(id));
    // A missing image is not remembered, so the next request for the id looks it up again.
    if (image.isNull()) return nullptr;
    auto cursor = std::make_unique<QCursor>(image);
    // The map owns the cursor through a pointer, so this address stays valid when further cursors
    // are added.
    const QCursor* made = cursor.get();
    cursors.emplace(id, std::move(cursor));
    return made;
}

CursorHandle GLViewWidget::GetSystemCursor(SystemCursor kind) {
    // Static, so the addresses handed out stay valid after the call.
    static const QCursor sizeAll(Qt::SizeAllCursor);
    static const QCursor northSouth(Qt::SizeVerCursor);
    static const QCursor blank(Qt::BlankCursor);
    switch (kind) {
        case SystemCursor::SizeAll: return &sizeAll;
        case SystemCursor::SizeNorthSouth: return &northSouth;
        case SystemCursor::Blank: return &blank;
    }
    return nullptr;
}

bool GLViewWidget::IsShiftDown() const {
    return QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
}

bool GLViewWidget::IsCtrlDown() const {
    return QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier);
}

void GLViewWidget::GetClientSize(int& width, int& height) const {
    // The view's client area is measured in device pixels: a widget 800 wide at a pixel ratio of
    // 1.5 reports 1200.
    width = FramebufferWidth();
    height = FramebufferHeight();
}

ScreenPoint GLViewWidget::ClientToScreen(ScreenPoint client) const {
    const double ratio = devicePixelRatioF();
    // Client points are device pixels while Qt maps logical ones: at a ratio of 1.5, x = 300
    // becomes 200 before the mapping. The result is in Qt's logical screen coordinates.
    const QPoint global = mapToGlobal(QPointF(client.x / ratio, client.y / ratio)).toPoint();
    return ScreenPoint{global.x(), global.y()};
}

void GLViewWidget::SetStatusText(const std::string& text) {
    // Status tips travel up to the frame that shows them.
    QStatusTipEvent tip(QString::fromStdString(text));
    QCoreApplication::sendEvent(this, &tip);
}

gl::SurfaceHandle GLViewWidget::GetSurfaceHandle() const {
    // Cast to QtGLSurface before the type is lost, since that base may lie at another address than
    // the widget. Code that turns the handle back must cast to QtGLSurface* and no other type.
    return static_cast<void*>(static_cast<QtGLSurface*>(const_cast<GLViewWidget*>(this)));
}

// Null until the view is ready, even if Qt already has a context.
gl::ContextHandle GLViewWidget::GetContextHandle() const { return ready_ ? context() : nullptr; }

int GLViewWidget::GetScreenDepth() const {
    const QScreen* where = screen();
    return where ? where->depth() : 24;
}

std::unique_ptr<OffscreenTarget> GLViewWidget::MakeOffscreenTarget(int width, int height) {
    // A framebuffer object is created in whichever context is current, so this refuses unless that
    // is the widget's own. Callers must be ready for null.
    if (!ready_ || !context() || QOpenGLContext::currentContext() != context()) return nullptr;
    auto target = std::make_unique<WidgetOffscreenTarget>(*this, width, height);
    return target;
}

// --- Printing

namespace {

// "Could not start print job."
constexpr uint32_t kPrintFailedString = 61750;

// A toolkit dialog's own modal loop: idle work waits until it ends.
int ExecModal(QDialog& dialog) {
    // With no loop running the scope stays empty and the dialog is still shown.
    std::optional<ui::Loop::ModalScope> modal;
    if (ui::Loop* loop = ui::Loop::Current()) modal.emplace(*loop);
    return dialog.exec();
}

}  // namespace

bool GLViewWidget::PrintPage(QPrinter& printer) {
    // Only a C3DOpenGLView can print, and only with its context ready; otherwise the printer is
    // not started.
    auto* view = dynamic_cast<C3DOpenGLView*>(view_.get());
    if (!view || !ready_) return false;
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    {
        // The canvas draws through the painter, so the inner block ends its life before
        // painter.end().
        QtPainterCanvas canvas(painter);
        // The painter's origin is the printable area's top-left corner.
        const PrintInfo info{printer.width(), printer.height()};
        Guarded([&] {
            view->OnPrepareDC(canvas, &info);
            view->OnPrint(canvas, info);
        });
    }
    painter.end();
    return true;
}

// A cancelled dialog returns false without a message, while a page that could not be started also
// tells the user. Preview returns true however it is closed.
bool GLViewWidget::Print(PrintJob job) {
    // The program run's printer: the page setup and the last print
    // dialog's choices hold.
    QPrinter& printer = ui::SharedPrinter();
    bool printed = false;
    switch (job) {
        case PrintJob::WithDialog: {
            QPrintDialog dialog(&printer, this);
            if (ExecModal(dialog) != QDialog::Accepted) return false;
            printed = PrintPage(printer);
            break;
        }
        case PrintJob::DefaultPrinter:
            printed = PrintPage(printer);
            break;
        case PrintJob::Preview: {
            QPrintPreviewDialog preview(&printer, this);
            // The preview asks again whenever it needs its pages, so PrintPage can run several
            // times for one dialog.
            connect(&preview, &QPrintPreviewDialog::paintRequested, this,
                    [this](QPrinter* target) { PrintPage(*target); });
            ExecModal(preview);
            return true;
        }
    }
    if (!printed) ShowUserMessage(LoadStringResource(kPrintFailedString).value_or(""));
    return printed;
}

bool GLViewWidget::MakeSurfaceCurrent() {
    if (!context()) return false;
    makeCurrent();
    // makeCurrent reports nothing itself, so success is read from the context that is current
    // afterwards.
    return QOpenGLContext::currentContext() == context();
}

void GLViewWidget::SetViewActive(bool active) {
    // Capture is dropped even if the view was already inactive; the test below only keeps the view
    // from hearing the same state twice.
    if (!active) LoseCapture();
    if (active == active_) return;
    active_ = active;
    if (view_) Guarded([&] { view_->OnActivateView(active); });
}

// --- GL

void GLViewWidget::initializeGL() {
    // Runs again for each new context, so all that depends on the context is set up here and not
    // in the constructor.
    QOpenGLContext* made = context();
    QtGLBinding::Instance().Register(this, made);
    if (made) connect(made, &QOpenGLContext::aboutToBeDestroyed, this, &GLViewWidget::OnContextGoing,
                      Qt::UniqueConnection);
    GLContextStatus status;
    status.created = made && made->isValid();
    if (status.created) {
        // The views need the fixed-function pipeline: a core profile of 3.2
        // or later has none.
        const QSurfaceFormat actual = made->format();
        // Versions compare as pairs, major number first: a 4.1 core profile counts as later than
        // 3.2 and has no legacy GL, while a 2.1 context or a 3.2 compatibility profile has it.
        status.legacyGL = !(actual.profile() == QSurfaceFormat::CoreProfile &&
                            actual.version() >= qMakePair(3, 2));
    }
    // Set before OnCreate so that GetContextHandle already names the context while the view sets
    // itself up; the view's answer then replaces it.
    ready_ = true;
    Guarded([&] {
        ready_ = view_ && view_->OnCreate(status);
        if (ready_) view_->OnSize(FramebufferWidth(), FramebufferHeight());
    });
    // The view has had its failed OnCreate, so CheckContextMade must not send another.
    if (!ready_) contextFailureReported_ = true;
}

void GLViewWidget::OnContextGoing() {
    // The toolkit drops the context when the window moves to another
    // top-level window; a new one follows with the next initializeGL.
    ready_ = false;
    paintedAhead_ = false;
    QtGLBinding::Instance().Unregister(this);
}

void GLViewWidget::resizeGL(int /*width*/, int /*height*/) {
    // A resize gives the widget a new framebuffer, and the frame drawn ahead is lost with the old
    // one.
    paintedAhead_ = false;
    // Qt passes logical sizes, so they are ignored in favour of the size in device pixels.
    if (view_ && ready_) Guarded([&] { view_->OnSize(FramebufferWidth(), FramebufferHeight()); });
}

void GLViewWidget::paintGL() {
    // The frame from RepaintNow is already in the framebuffer; it is used for one composition, and
    // the next paint draws again.
    if (paintedAhead_) {
        paintedAhead_ = false;
        return;
    }
    if (view_ && ready_) Guarded([&] { view_->OnDraw(); });
}

void GLViewWidget::CheckContextMade() {
    // A hidden or empty widget gives Qt no reason to make a context, so its absence proves no
    // failure yet.
    if (ready_ || contextFailureReported_ || !isVisible() || size().isEmpty()) return;
    // Where a context exists, initializeGL is the one to tell the view about it.
    if (isValid()) return;
    contextFailureReported_ = true;
    if (view_) Guarded([&] { view_->OnCreate(GLContextStatus{}); });
}

// Rounds to the nearest pixel: 801 at a ratio of 1.25 is 1001.25, giving 1001.
int GLViewWidget::FramebufferWidth() const { return static_cast<int>(std::lround(width() * devicePixelRatioF())); }

int GLViewWidget::FramebufferHeight() const {
    return static_cast<int>(std::lround(height() * devicePixelRatioF()));
}

ScreenPoint GLViewWidget::ToClient(const QPointF& position) const {
    const double ratio = devicePixelRatioF();
    // Floor keeps points left of or above the widget negative during a capture: -0.4 at a ratio of
    // 1.5 is -0.6 and gives -1, where a plain cast would give 0, a point inside.
    return ScreenPoint{static_cast<int>(std::floor(position.x() * ratio)),
                       static_cast<int>(std::floor(position.y() * ratio))};
}

// --- Events

namespace {

// Whether the view stands in the window in front of its area: the only view
// that the main window's activation makes the active one. (Every widget of
// the main window hears its activation, the views behind as well.)
bool InFrontSubWindow(const QWidget* widget) {
    // The nearest enclosing sub-window decides. A view in no sub-window, or in one without an
    // area, counts as in front.
    for (const QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
        if (const auto* sub = qobject_cast<const QMdiSubWindow*>(w))
            return !sub->mdiArea() || sub->mdiArea()->currentSubWindow() == sub;
    return true;
}

}  // namespace

bool GLViewWidget::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::UngrabMouse:
            LoseCapture();
            break;
        case QEvent::WindowActivate:
            if (InFrontSubWindow(this)) SetViewActive(true);
            break;
        case QEvent::WindowDeactivate:
            SetViewActive(false);
            break;
        default:
            break;
    }
    const bool handled = QOpenGLWidget::event(event);
    // The toolkit only warns when it cannot make a context; the user is told
    // once the window had its chance to make one.
    if (event->type() == QEvent::Show)
        QTimer::singleShot(0, this, [this] { CheckContextMade(); });
    return handled;
}

void GLViewWidget::mousePressEvent(QMouseEvent* event) {
    const int button = ButtonIndex(event->button());
    if (button < 0 || !view_) return QOpenGLWidget::mousePressEvent(event);
    const ScreenPoint p = ToClient(event->position());
    Guarded([&] { view_->OnButtonDown(button, p.x, p.y, false); });
}

void GLViewWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends this in place of the second press, so the view gets it as a button-down with the
    // double-click flag set.
    const int button = ButtonIndex(event->button());
    if (button < 0 || !view_) return QOpenGLWidget::mouseDoubleClickEvent(event);
    const ScreenPoint p = ToClient(event->position());
    Guarded([&] { view_->OnButtonDown(button, p.x, p.y, true); });
}

void GLViewWidget::mouseReleaseEvent(QMouseEvent* event) {
    const int button = ButtonIndex(event->button());
    if (button < 0 || !view_) return QOpenGLWidget::mouseReleaseEvent(event);
    const ScreenPoint p = ToClient(event->position());
    Guarded([&] { view_->OnButtonUp(button, p.x, p.y); });
}

void GLViewWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!view_) return QOpenGLWidget::mouseMoveEvent(event);
    const ScreenPoint p = ToClient(event->position());
    Guarded([&] {
        view_->OnSetCursor();
        view_->OnMouseMove(p.x, p.y);
    });
}

void GLViewWidget::leaveEvent(QEvent* event) {
    QOpenGLWidget::leaveEvent(event);
    if (view_) Guarded([&] { view_->OnMouseLeave(); });
}

void GLViewWidget::keyPressEvent(QKeyEvent* event) {
    bool handled = false;
    if (view_) {
        const int code = ToViewKeyCode(event->key());
        // A key with no code, or one the view does not handle, goes on to the base class below.
        if (code) Guarded([&] { handled = view_->OnKeyDown(code); });
    }
    if (!handled) QOpenGLWidget::keyPressEvent(event);
}

void GLViewWidget::hideEvent(QHideEvent* event) {
    // A hidden widget must not keep the mouse grabbed, or the other windows would get no mouse
    // input.
    LoseCapture();
    QOpenGLWidget::hideEvent(event);
}

int ToViewKeyCode(int qtKey) {
    // Qt's values for letters and digits are their ASCII codes, so they pass unchanged: Key_A is
    // 65 with or without Shift.
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)) return qtKey;
    // Relies on both sets of function keys being consecutive: Key_F3 becomes kF1 + 2.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) return keys::kF1 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
        case Qt::Key_Backspace: return keys::kBackspace;
        case Qt::Key_Tab: return keys::kTab;
        case Qt::Key_Return:
        case Qt::Key_Enter: return keys::kReturn;
        case Qt::Key_Shift: return keys::kShift;
        case Qt::Key_Control: return keys::kControl;
        case Qt::Key_Alt: return keys::kAlt;
        case Qt::Key_Escape: return keys::kEscape;
        case Qt::Key_Space: return keys::kSpace;
        case Qt::Key_PageUp: return keys::kPageUp;
        case Qt::Key_PageDown: return keys::kPageDown;
        case Qt::Key_End: return keys::kEnd;
        case Qt::Key_Home: return keys::kHome;
        case Qt::Key_Left: return keys::kLeft;
        case Qt::Key_Up: return keys::kUp;
        case Qt::Key_Right: return keys::kRight;
        case Qt::Key_Down: return keys::kDown;
        case Qt::Key_Insert: return keys::kInsert;
        case Qt::Key_Delete: return keys::kDelete;
        // Zero means no code, and keyPressEvent then does not call the view.
        default: return 0;
    }
}
