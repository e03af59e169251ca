/*
 * Shows one splash window at a time, with a picture drawn in code, and takes it down on a timeout
 * or on the first key or mouse press. Create() picks the picture, records the window in g_splash,
 * filters the whole application's events through it and starts the clock. HideSplashScreen()
 * serves timeout and input alike and undoes those steps before deferring the deletion. Enabling
 * and SetTimeout() must come before ShowSplashScreen(), since the constructor copies the timeout
 * pointer and later changes do not reach an existing window.
 */
#include "app/CSplashWnd.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <cmath>
#include <numbers>
#include <utility>

namespace {

bool g_enabled = false;
CSplashWnd* g_splash = nullptr;
SplashTimeout* g_timeout = nullptr;

// The warning a pre-release build writes over the picture, line by line.
const char* const kWarning[] = {
    "WARNING:",
    "This version is pre-production software",
    "for demonstration purposes ONLY!",
    "NOT TO BE USED FOR PRODUCTION WORK",
};

// A pendulum hanging from a bracket, swung out to the right.
void DrawPendulum(QPainter& p, QPointF pivot, double length, double radius, const QColor& rod, const QColor& bob) {
    const double angle = 25.0 * std::numbers::pi / 180.0;
    // The angle is measured from the vertical and y grows downwards: a length of 180 puts the bob
    // about 76 right of the pivot and 163 below it.
    const QPointF end(pivot.x() + length * std::sin(angle), pivot.y() + length * std::cos(angle));
    p.setPen(QPen(rod, radius / 4));
    p.drawLine(QPointF(pivot.x() - radius * 1.5, pivot.y()), QPointF(pivot.x() + radius * 1.5, pivot.y()));
    p.drawLine(pivot, end);
    p.setPen(Qt::NoPen);
    p.setBrush(bob);
    p.drawEllipse(end, radius, radius);
}

// Both pictures keep their top-left corner plain, where a pre-release build
// writes its warning.
QImage MakePicture(int width, int height, bool fewColours) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, !fewColours);
    const QColor sky(224, 232, 244);
    const QColor ink(24, 40, 88);
    p.fillRect(image.rect(), sky);
    if (!fewColours) {
        QLinearGradient floor(0, height * 0.7, 0, height);
        // The gradient starts in the sky colour, so the floor fades in without an edge; at height
        // 400 it begins at 280.
        floor.setColorAt(0, sky);
        floor.setColorAt(1, QColor(150, 170, 205));
        p.fillRect(QRectF(0, height * 0.7, width, height * 0.3), floor);
    } else {
        p.fillRect(QRectF(0, height * 0.85, width, height * 0.15), QColor(128, 128, 192));
    }
    DrawPendulum(p, QPointF(width * 0.8, height * 0.12), height * 0.45, height * 0.06, ink, QColor(200, 40, 40));
    QFont title("Sans", int(height * 0.085), QFont::Bold);
    p.setFont(title);
    p.setPen(ink);
    p.drawText(QRectF(width * 0.06, height * 0.45, width * 0.7, height * 0.2), Qt::AlignLeft | Qt::AlignVCenter,
               "Pendula 3D");
    QFont sub("Sans", int(height * 0.03));
    p.setFont(sub);
    p.drawText(QRectF(width * 0.06, height * 0.63, width * 0.7, height * 0.1), Qt::AlignLeft | Qt::AlignVCenter,
               "Rigid-body mechanisms in three dimensions");
    return image;
}

}  // namespace

void CSplashWnd::EnableSplashScreen(bool enable) { g_enabled = enable; }
bool CSplashWnd::IsEnabled() { return g_enabled; }
CSplashWnd* CSplashWnd::GetSplash() { return g_splash; }

// Returns the previous timeout so that the caller can put it back. The pointer is not owned and
// must outlive a splash that uses it.
SplashTimeout* CSplashWnd::SetTimeout(SplashTimeout* timeout) { return std::exchange(g_timeout, timeout); }

int CSplashWnd::PictureFor(int depth) { return depth <= 8 ? kPicture16 : kPicture; }

QImage CSplashWnd::LoadPicture(int id) {
    if (id == kPicture) return MakePicture(600, 400, false);
    if (id == kPicture16) return MakePicture(448, 255, true);
    return {};
}

void CSplashWnd::ShowSplashScreen(QWidget* parent, int depth) {
    if (!g_enabled || g_splash) return;
    auto* splash = new CSplashWnd(parent);
    if (!splash->Create(parent, depth)) {
        // Create() can fail only before it sets g_splash and installs the filter, so a plain
        // delete is enough.
        delete splash;
        return;
    }
    // Paints at once, as the event loop may not run for a while during startup.
    splash->repaint();
}

void CSplashWnd::HideSplashScreen() {
    CSplashWnd* splash = g_splash;
    if (!splash) return;
    // Cleared first, so a nested call returns early and the destructor skips its own cleanup.
    g_splash = nullptr;
    qApp->removeEventFilter(splash);
    splash->timer_.stop();
    if (splash->timeout_) splash->timeout_->Stop();
    splash->hide();
    if (splash->owner_) splash->owner_->update();
    // Deferred because the call can come from the splash's own event filter or timer.
    splash->deleteLater();
}

CSplashWnd::CSplashWnd(QWidget* owner)
    : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      timeout_(g_timeout),
      owner_(owner) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [] { HideSplashScreen(); });
}

CSplashWnd::~CSplashWnd() {
    // Covers a splash deleted without HideSplashScreen(), for instance together with its owner.
    if (g_splash == this) {
        g_splash = nullptr;
        qApp->removeEventFilter(this);
    }
}

bool CSplashWnd::Create(QWidget* owner, int depth) {
    if (depth <= 0) {
        QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
        depth = screen ? screen->depth() : 24;
    }
    picture_ = LoadPicture(PictureFor(depth));
    if (picture_.isNull()) return false;
    setFixedSize(picture_.size());
    // Centred over the owner, or over the screen without one.
    QRect over = owner ? QRect(owner->mapToGlobal(QPoint(0, 0)), owner->size())
                       : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect());
    // An owner of 1000 by 700 at (100, 50) has its centre at (599, 399), which puts the 600 by 400
    // picture at (299, 199).
    move(over.center() - QPoint(width() / 2, height() / 2));
    g_splash = this;
    qApp->installEventFilter(this);
    show();
    if (timeout_)
        timeout_->Start(kTimeoutMs, [] { HideSplashScreen(); });
    else
        timer_.start(kTimeoutMs);
    return true;
}

void CSplashWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, picture_);
    // The window's thin frame.
    p.setPen(QColor(64, 64, 64));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    const VersionRecord* record = version_.GetFixedFileInfo();
    if (record && record->Has(version_flags::kPreRelease)) {
        // Crisp, as the system's default font: nothing left of x = 10.
        QFont font = QApplication::font();
        font.setStyleStrategy(QFont::NoAntialias);
        p.setFont(font);
        p.setPen(Qt::black);
        const QFontMetrics metrics(p.font());
        // drawText() takes the baseline, so the ascent is added to put the line tops at 10, 30, 50
        // and 70.
        for (int i = 0; i < 4; ++i) p.drawText(10, 10 + 20 * i + metrics.ascent(), kWarning[i]);
    }
}

bool CSplashWnd::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::ShortcutOverride:
            // Claimed, so that the key arrives as a press, which the splash
            // takes, instead of acting as a shortcut.
            if (g_splash == this) {
                event->accept();
                return true;
            }
            break;
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonDblClick:
            if (g_splash == this) {
                HideSplashScreen();
                // Returning true consumes the press, so it closes the splash without also acting
                // on the window beneath.
                return true;
            }
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}
