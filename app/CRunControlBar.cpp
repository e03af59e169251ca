#include "app/CRunControlBar.h"

#include <QEvent>
#include <QPushButton>
#include <QResizeEvent>

#include "app/AppImages.h"
#include "core/StringTable.h"
#include "document/C3DDoc.h"
#include "document/run/KHistory.h"
#include "platform/qt/QtDialogView.h"
#include "resources/CommandIds.h"

namespace {

// Resizes of the bar's widget reach the bar.
class ResizeWatcher : public QObject {
public:
    ResizeWatcher(CRunControlBar& bar, QObject* parent) : QObject(parent), bar_(bar) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) bar_.OnSize(static_cast<QResizeEvent*>(event)->size().width());
        return QObject::eventFilter(watched, event);
    }

private:
    CRunControlBar& bar_;
};

}  // namespace

CRunControlBar::CRunControlBar(std::function<C3DDoc*()> activeDocument)
    : DialogBar(kTemplateId), activeDocument_(std::move(activeDocument)) {}

CRunControlBar::~CRunControlBar() {
    // The view refers to this bar's model; it goes first.
    view_.reset();
}

const ui::CommandTable& CRunControlBar::ClassCommandTable() {
    static const ui::CommandTable table(&ui::DialogBar::ClassCommandTable(), {
        ui::Notify(ui::notify::kScrolled, kSlider, &CRunControlBar::OnHScroll),
    });
    return table;
}

QWidget* CRunControlBar::CreateWidget(QWidget* parent) {
    if (view_) return view_->GetWidget();
    view_ = std::make_unique<ui::QtDialogView>(*this, parent);
    InitDialog();
    QWidget* widget = view_->GetWidget();
    // The buttons show their commands' pictures, as the Run toolbar does.
    for (uint32_t id : {cmd::kReset, cmd::kRunBackwards, kStepBackwards, cmd::kStop, kStep, cmd::kRun}) {
        if (auto* button = qobject_cast<QPushButton*>(view_->WidgetFor(static_cast<int>(id)))) {
            button->setIcon(CommandIcon(id));
            button->setIconSize(QSize(16, 16));
            button->setFocusPolicy(Qt::NoFocus);
            // Pictures only: the tip names the command, as on the toolbars.
            const QString prompt = QString::fromStdString(LoadStringResource(id).value_or(std::string()));
            QString tip = prompt.section('\n', 1);
            if (tip.isEmpty()) tip = CommandTip(id);
            button->setToolTip(tip);
            if (!prompt.isEmpty()) button->setStatusTip(prompt.section('\n', 0, 0));
        }
    }
    // The frame number is a read-out: it never takes the focus, and clicks
    // on it select nothing.
    if (QWidget* field = view_->WidgetFor(static_cast<int>(kFrameField))) {
        field->setFocusPolicy(Qt::NoFocus);
        field->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // The panel is made at its template's size; along the bar it stretches.
    widget->setMinimumWidth(view_->ToPixels({0, 0, GetTemplate().width, 0}).width());
    widget->setMaximumWidth(QWIDGETSIZE_MAX);
    widget->setFixedHeight(view_->ToPixels({0, 0, 0, GetTemplate().height}).height());
    widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    widget->installEventFilter(new ResizeWatcher(*this, widget));
    return widget;
}

QWidget* CRunControlBar::GetWidget() const { return view_ ? view_->GetWidget() : nullptr; }

void CRunControlBar::OnSize(int width) {
    if (width < kMinimumWidth) return;
    if (lastWidth_ >= 0 && view_) {
        int d = width - lastWidth_;
        if (QWidget* slider = view_->WidgetFor(static_cast<int>(kSlider)))
            slider->resize(slider->width() + d, slider->height());
        for (uint32_t id : {kFrameField, kStepBackwards, kStep}) {
            if (QWidget* control = view_->WidgetFor(static_cast<int>(id))) control->move(control->x() + d, control->y());
        }
    } else if (view_) {
        // The first size: lay out from the template's width.
        int templateWidth = view_->ToPixels({0, 0, GetTemplate().width, 0}).width();
        lastWidth_ = templateWidth;
        OnSize(width);
        return;
    }
    lastWidth_ = width;
}

void CRunControlBar::OnHScroll() {
    int position = GetControl(static_cast<int>(kSlider)).GetPosition();
    C3DDoc* document = activeDocument_ ? activeDocument_() : nullptr;
    if (!document) return;
    auto* history = dynamic_cast<KHistory*>(document->GetWorld().FindObjectByTag(RunHistoryServices::kHistoryTag));
    if (!history || history->GetLastFrame() < position) return;
    history->StopRun();
    history->GoToFrame(position);
}
