/*
 * Stands in for the GL widget as the host of a view. The first showing queues TellContextFailure,
 * which hands the view a default status in OnCreate, and the destructor calls OnDestroy before
 * deleting the view, while this host still exists.
 */
#include "render/qt/EmptyViewWidget.h"

#include <QCoreApplication>
#include <QScreen>
#include <QStatusTipEvent>
#include <QTimer>

#include "platform/Guard.h"

EmptyViewWidget::EmptyViewWidget(std::unique_ptr<COpenGLView> view, QWidget* parent)
    : QWidget(parent), view_(std::move(view)) {
    if (view_) view_->SetHost(this);
}

EmptyViewWidget::~EmptyViewWidget() {
    if (view_) {
        ui::CallGuarded([&] { view_->OnDestroy(); });
        view_.reset();
    }
}

void EmptyViewWidget::Invalidate(bool /*erase*/) { update(); }

void EmptyViewWidget::GetClientSize(int& width, int& height) const {
    width = this->width();
    height = this->height();
}

void EmptyViewWidget::SetStatusText(const std::string& text) {
    QStatusTipEvent tip(QString::fromStdString(text));
    QCoreApplication::sendEvent(this, &tip);
}

int EmptyViewWidget::GetScreenDepth() const {
    const QScreen* where = screen();
    return where ? where->depth() : 24;
}

void EmptyViewWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Told after the window is up, as where a context fails to be made.
    if (!failureTold_) QTimer::singleShot(0, this, [this] { TellContextFailure(); });
}

void EmptyViewWidget::TellContextFailure() {
    // Hiding and showing again before the timer fires queues a second call; the flag lets only the
    // first reach the view.
    if (failureTold_ || !view_) return;
    failureTold_ = true;
    ui::CallGuarded([&] { view_->OnCreate(GLContextStatus{}); });
}
