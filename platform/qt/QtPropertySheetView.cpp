#include "platform/qt/QtPropertySheetView.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/Guard.h"
#include "platform/qt/QtDialogView.h"

namespace ui {

namespace qt_property_sheet_view_cpp {

// A tab's text: "&&" is an ampersand, a lone "&" marks no letter here.
QString TabText(const std::string& caption) {
    QString text = QString::fromStdString(caption);
    text.replace("&&", QString(QChar(0x1)));
    text.remove('&');
    text.replace(QChar(0x1), "&&");
    return text;
}

}  // namespace qt_property_sheet_view_cpp

QtPropertySheetView::QtPropertySheetView(PropertySheet& sheet, QWidget* parent) : sheet_(sheet) {
    window_ = new QWidget(parent, Qt::Tool);
    window_->setObjectName("PropertySheet");
    auto* layout = new QVBoxLayout(window_);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    tabs_ = new QTabWidget(window_);
    // One row of tabs: scroll buttons when they do not fit, no stacking.
    tabs_->setUsesScrollButtons(true);
    tabs_->tabBar()->setExpanding(false);
    tabs_->setElideMode(Qt::ElideNone);
    layout->addWidget(tabs_);
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        if (applying_ || index < 0) return;
        CallGuarded([&] { sheet_.UserSelectPage(index); });
        // The sheet decides which page is in front.
        ActivePageChanged(sheet_.GetActiveIndex());
    });
    window_->installEventFilter(this);
    // The main window's keys act here too, as in any window it owns.
    if (parent) {
        for (QAction* action : parent->findChildren<QAction*>())
            if (!action->shortcuts().isEmpty()) window_->addAction(action);
        qApp->installEventFilter(this);
    }
}

QtPropertySheetView::~QtPropertySheetView() {
    qApp->removeEventFilter(this);
    pages_.clear();
    if (window_) {
        window_->removeEventFilter(this);
        window_->hide();
        // The window may be the one whose close box brought us here.
        window_->deleteLater();
    }
}

QtDialogView* QtPropertySheetView::ViewOf(const PropertyPage& page) const {
    auto found = pages_.find(&page);
    return found == pages_.end() ? nullptr : found->second.get();
}

void QtPropertySheetView::PageAdded(PropertyPage& page, int index) {
    auto view = std::make_unique<QtDialogView>(page, tabs_);
    QWidget* widget = view->GetWidget();
    pages_[&page] = std::move(view);
    const bool was = applying_;
    applying_ = true;
    tabs_->insertTab(index, widget, qt_property_sheet_view_cpp::TabText(page.GetTabText()));
    applying_ = was;
    FitToPages();
}

void QtPropertySheetView::PageRemoved(PropertyPage& page, int index) {
    const bool was = applying_;
    applying_ = true;
    if (index >= 0 && index < tabs_->count()) tabs_->removeTab(index);
    pages_.erase(&page);
    applying_ = was;
    FitToPages();
}

void QtPropertySheetView::ActivePageChanged(int index) {
    if (index < 0 || index >= tabs_->count() || tabs_->currentIndex() == index) return;
    const bool was = applying_;
    applying_ = true;
    tabs_->setCurrentIndex(index);
    applying_ = was;
}

void QtPropertySheetView::TitleChanged(const std::string& title) {
    if (window_) window_->setWindowTitle(QString::fromStdString(title));
}

void QtPropertySheetView::ShowAndActivate() {
    if (!window_) return;
    if (!window_->isVisible() && !window_->testAttribute(Qt::WA_Moved)) PlaceInOwner();
    window_->showNormal();
    window_->raise();
    window_->activateWindow();
}

void QtPropertySheetView::PlaceInOwner() {
    QWidget* owner = window_->parentWidget();
    if (!owner) return;
    // Over the owner's work area, clear of its menu bar and toolbars: the
    // top-right corner of a main window's central widget.
    QWidget* area = owner;
    if (auto* main = qobject_cast<QMainWindow*>(owner); main && main->centralWidget()) area = main->centralWidget();
    window_->adjustSize();
    constexpr int kInset = 8;
    const QPoint left = area->mapToGlobal(QPoint(kInset, kInset));
    QPoint corner = area->mapToGlobal(QPoint(area->width() - window_->width() - kInset, kInset));
    corner.setX(std::max(corner.x(), left.x()));
    window_->move(corner);
}

void QtPropertySheetView::GetPosition(int* left, int* top) const {
    const QPoint at = window_ ? window_->pos() : QPoint();
    *left = at.x();
    *top = at.y();
}

void QtPropertySheetView::MoveTo(int left, int top) {
    if (window_) window_->move(left, top);
}

void QtPropertySheetView::FitToPages() {
    if (window_) window_->adjustSize();
}

bool QtPropertySheetView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // A field would take Undo and Redo for its own typing; here they are
        // the document's (the fields commit as they are left).
        auto* widget = qobject_cast<QWidget*>(watched);
        auto* key = static_cast<QKeyEvent*>(event);
        if (widget && window_ && widget->window() == window_ &&
            (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) ||
             key->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Y))) {
            event->ignore();
            return true;
        }
        return false;
    }
    if (watched == window_) {
        switch (event->type()) {
            case QEvent::Close:
                // The sheet decides; the window goes only when it destroys it.
                event->ignore();
                CallGuarded([&] { sheet_.UserClose(); });
                return true;
            case QEvent::WindowActivate:
                CallGuarded([&] { sheet_.UserActivateWindow(true); });
                break;
            case QEvent::WindowDeactivate:
                CallGuarded([&] { sheet_.UserActivateWindow(false); });
                break;
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

std::unique_ptr<PropertySheetView> QtPropertySheetBackend::CreateView(PropertySheet& sheet) {
    return std::make_unique<QtPropertySheetView>(sheet, parent_.data());
}

}  // namespace ui
