#include "platform/qt/QtDialogView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/Guard.h"
#include "platform/Loop.h"

namespace ui {
namespace {

// A window built from a template. Escape and the close box go to the
// model as Cancel; only the model ends the dialog.
class TemplateDialog : public QDialog {
public:
    TemplateDialog(DialogModel& model, QWidget* parent, Qt::WindowFlags flags)
        : QDialog(parent, flags), model_(model) {}
    void reject() override {
        CallGuarded([&] { model_.UserCancel(); });
    }

private:
    DialogModel& model_;
};

// Check boxes and radio buttons take clicks anywhere in their rectangle,
// as the template's controls do, not only on the mark and the text.
class WholeCheckBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

class WholeRadioButton : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// The mnemonic marks of a Windows label: "&&" is an ampersand, "&" marks
// the next letter.
QString WithoutMnemonics(const std::string& text) {
    QString in = QString::fromStdString(text);
    QString out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '&') {
            if (i + 1 < in.size() && in[i + 1] == '&') out += '&';
            ++i;
            if (i < in.size() && in[i] != '&') out += in[i];
            continue;
        }
        out += in[i];
    }
    return out;
}

// The same for a widget's text: what a button shows of "&Close".
QString WithoutMnemonics(const QString& text) { return WithoutMnemonics(text.toStdString()); }

// A text shown as it is on a button, whose "&" would mark a letter.
QString WithMnemonicsEscaped(QString text) { return text.replace('&', "&&"); }

// Properties of a widget with text: the model's text, and whether the
// widget shows it shortened.
constexpr const char* kFullTextProperty = "pd3FullText";
constexpr const char* kElidedProperty = "pd3Elided";

void SetShownText(QWidget* widget, const QString& text) {
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(text);
}

QString ShownText(QWidget* widget) {
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    return QString();
}

int MulDiv(int value, int numerator, int denominator) {
    return static_cast<int>(std::lround(static_cast<double>(value) * numerator / denominator));
}

constexpr const char* kNoThumbStyle = "QSlider::handle { background: transparent; border: none; }";

QtDialogView::ImageSource& ImageSourceSlot() {
    static QtDialogView::ImageSource source;
    return source;
}

QtDialogView::IconSource& IconSourceSlot() {
    static QtDialogView::IconSource source;
    return source;
}

}  // namespace

void QtDialogView::SetImageSource(ImageSource source) { ImageSourceSlot() = std::move(source); }

void QtDialogView::SetIconSource(IconSource source) { IconSourceSlot() = std::move(source); }

QSize QtDialogView::BaseUnitsOf(const QFont& font) {
    QFontMetrics metrics(font);
    int width = metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return QSize((width / 26 + 1) / 2, metrics.height());
}

QtDialogView::QtDialogView(Dialog& dialog, QWidget* parent) : dialog_(dialog) {
    const DialogTemplate& templ = dialog.GetTemplate();
    DialogModel& model = dialog.GetModel();
    if (templ.style == DialogStyle::Child) {
        top_ = new QWidget(parent);
    } else {
        Qt::WindowFlags flags = Qt::Dialog;
        if (templ.style == DialogStyle::Strip) flags = Qt::Tool | Qt::FramelessWindowHint;
        top_ = new TemplateDialog(model, parent, flags);
    }
    QFont font(QString::fromStdString(templ.fontName), templ.fontSize);
    top_->setFont(font);
    base_ = BaseUnitsOf(top_->font());
    Build();
    model.SetView(this);
}

QtDialogView::~QtDialogView() {
    // Focus leaving widgets that are going away tells the model nothing.
    destroying_ = true;
    if (dialog_.GetModel().GetView() == this) dialog_.GetModel().SetView(nullptr);
    delete top_.data();
}

QRect QtDialogView::ToPixels(const DialogRect& rect) const {
    int left = MulDiv(rect.x, base_.width(), 4);
    int top = MulDiv(rect.y, base_.height(), 8);
    return QRect(left, top, MulDiv(rect.width, base_.width(), 4), MulDiv(rect.height, base_.height(), 8));
}

QWidget* QtDialogView::WidgetFor(int id) const {
    auto found = widgets_.find(id);
    return found == widgets_.end() ? nullptr : found->second.data();
}

QWidget* QtDialogView::WidgetOf(const Control& control) const {
    auto found = widgetOf_.find(&control);
    return found == widgetOf_.end() ? nullptr : found->second.data();
}

void QtDialogView::Build() {
    const DialogTemplate& templ = dialog_.GetTemplate();
    QSize size = ToPixels(DialogRect{0, 0, templ.width, templ.height}).size();
    if (auto* window = qobject_cast<QDialog*>(top_.data())) {
        window->setWindowTitle(QString::fromStdString(dialog_.GetModel().GetCaption()));
        window->setFixedSize(size);
    } else {
        top_->setFixedSize(size);
    }
    QButtonGroup* group = nullptr;
    building_ = true;
    for (const auto& control : dialog_.GetModel().GetControls()) {
        if (control->GetTemplate().Has(kControlGroupStart)) group = nullptr;
        QWidget* widget = MakeWidget(*control);
        PlaceAtTemplate(*control, widget);
        if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
            if (!group) {
                group = new QButtonGroup(top_);
                group->setExclusive(false);  // the model keeps one checked
                radioGroups_.push_back(group);
            }
            group->addButton(radio);
        }
        if (qobject_cast<QGroupBox*>(widget)) widget->lower();
        AdoptWidget(*control, widget);
    }
    building_ = false;
    for (const auto& control : dialog_.GetModel().GetControls())
        if (QWidget* widget = WidgetOf(*control)) FitText(widget);
    top_->installEventFilter(this);
}

void QtDialogView::PlaceAtTemplate(const Control& control, QWidget* widget) {
    widget->setGeometry(ToPixels(control.GetTemplate().rect));
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // A drop-down's template height is that of its open list.
        combo->resize(combo->width(), combo->sizeHint().height());
    }
}

void QtDialogView::AdoptWidget(Control& control, QWidget* widget) {
    controlsOf_[widget] = &control;
    widgetOf_[&control] = widget;
    // Labels may share an id: the first one answers for it.
    if (control.GetId() != kIdNone) widgets_.emplace(control.GetId(), widget);
    widget->installEventFilter(this);
    Apply(control);
}

bool QtDialogView::MapToPixels(const DialogRect& rect, DialogRect* pixels) const {
    const QRect mapped = ToPixels(rect);
    *pixels = DialogRect{mapped.x(), mapped.y(), mapped.width(), mapped.height()};
    return true;
}

int QtDialogView::GetScrollBarExtent() const {
    return top_ ? top_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, top_) : 0;
}

void QtDialogView::ControlReplaced(Control& control) {
    QPointer<QWidget> old = WidgetOf(control);
    QWidget* widget = MakeWidget(control);
    PlaceAtTemplate(control, widget);
    if (old) {
        controlsOf_.erase(old.data());
        for (auto it = widgets_.begin(); it != widgets_.end(); ++it) {
            if (it->second == old) {
                widgets_.erase(it);
                break;
            }
        }
        // The new widget takes the old one's place among its siblings and
        // in the tab order: after the nearest control before it that takes
        // the focus (Qt orders no widget after one that takes none).
        widget->stackUnder(old);
        QWidget* before = nullptr;
        for (const auto& other : dialog_.GetModel().GetControls()) {
            if (other.get() == &control) break;
            QWidget* candidate = WidgetOf(*other);
            if (candidate && candidate->focusPolicy() != Qt::NoFocus) before = candidate;
        }
        if (before) QWidget::setTabOrder(before, widget);
        destroying_ = true;
        delete old.data();
        destroying_ = false;
    }
    widgetOf_.erase(&control);
    AdoptWidget(control, widget);
}

QWidget* QtDialogView::MakeWidget(Control& control) {
    DialogModel& model = dialog_.GetModel();
    const ControlTemplate& templ = control.GetTemplate();
    const int id = control.GetId();
    const QString text = QString::fromStdString(templ.text);
    switch (control.GetKind()) {
        case ControlKind::PushButton: {
            auto* button = new QPushButton(text, top_);
            if (templ.Has(kControlDefaultButton)) button->setDefault(true);
            connect(button, &QPushButton::clicked, this, [&model, id] { CallGuarded([&] { model.UserClick(id); }); });
            return button;
        }
        case ControlKind::CheckBox: {
            QCheckBox* box = new WholeCheckBox(text, top_);
            box->setTristate(templ.Has(kControlThreeState));
            // The model decides the next state; the box then shows it.
            connect(box, &QCheckBox::clicked, this, [this, &model, &control, id] {
                CallGuarded([&] { model.UserClick(id); });
                Apply(control);
            });
            return box;
        }
        case ControlKind::RadioButton: {
            QRadioButton* radio = new WholeRadioButton(text, top_);
            radio->setAutoExclusive(false);
            connect(radio, &QRadioButton::clicked, this, [this, &model, &control, id] {
                CallGuarded([&] { model.UserClick(id); });
                Apply(control);
            });
            return radio;
        }
        case ControlKind::Edit: {
            if (templ.Has(kControlMultiLine)) {
                auto* edit = new QPlainTextEdit(top_);
                edit->setReadOnly(templ.Has(kControlReadOnly));
                edit->setVerticalScrollBarPolicy(templ.Has(kControlVerticalScroll) ? Qt::ScrollBarAsNeeded
                                                                                    : Qt::ScrollBarAlwaysOff);
                connect(edit, &QPlainTextEdit::textChanged, this, [this, &model, edit, id] {
                    if (applying_) return;
                    CallGuarded([&] { model.UserSetText(id, edit->toPlainText().toStdString()); });
                });
                return edit;
            }
            auto* edit = new QLineEdit(top_);
            edit->setReadOnly(templ.Has(kControlReadOnly));
            if (edit->isReadOnly()) {
                // A field that takes no typing looks it: the window's colour
                // behind the text, as the desktop draws read-only fields.
                QPalette palette = edit->palette();
                palette.setColor(QPalette::Base, palette.color(QPalette::Window));
                edit->setPalette(palette);
            }
            connect(edit, &QLineEdit::textEdited, this, [&model, id](const QString& value) {
                CallGuarded([&] { model.UserSetText(id, value.toStdString()); });
            });
            return edit;
        }
        case ControlKind::StaticText: {
            if (templ.Has(kControlIcon)) {
                // The icon at the size of the control, in its top-left corner.
                auto* picture = new QLabel(top_);
                const QRect area = ToPixels(templ.rect);
                const IconSource& icons = IconSourceSlot();
                const QIcon icon = icons ? icons(templ.text) : QIcon();
                if (!icon.isNull()) picture->setPixmap(icon.pixmap(std::min(area.width(), area.height())));
                picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                return picture;
            }
            auto* label = new QLabel(WithoutMnemonics(templ.text), top_);
            label->setTextFormat(Qt::PlainText);
            // A text longer than its rectangle is wide goes on in the lines
            // below, as a template's static text does.
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            return label;
        }
        case ControlKind::GroupBox: return new QGroupBox(WithoutMnemonics(templ.text), top_);
        case ControlKind::DropDownList: {
            auto* combo = new QComboBox(top_);
            connect(combo, &QComboBox::activated, this, [&model, id](int index) {
                CallGuarded([&] { model.UserSelect(id, index); });
            });
            return combo;
        }
        case ControlKind::ProgressBar: {
            auto* bar = new QProgressBar(top_);
            bar->setTextVisible(false);
            return bar;
        }
        case ControlKind::Slider: {
            auto* slider = new QSlider(templ.rect.height > templ.rect.width ? Qt::Vertical : Qt::Horizontal, top_);
            connect(slider, &QSlider::valueChanged, this, [this, &model, id](int value) {
                if (applying_) return;
                CallGuarded([&] { model.UserScroll(id, value); });
            });
            return slider;
        }
        case ControlKind::CheckListBox: {
            auto* list = new QListWidget(top_);
            list->setSelectionMode(QAbstractItemView::NoSelection);
            connect(list, &QListWidget::itemChanged, this, [this, &model, &control, list, id](QListWidgetItem* item) {
                if (applying_) return;
                const int row = list->row(item);
                const bool checked = item->checkState() == Qt::Checked;
                CallGuarded([&] { model.UserCheckItem(id, row, checked); });
                // The model decides what stays ticked.
                Apply(control);
            });
            return list;
        }
        case ControlKind::ListBox: {
            auto* list = new QListWidget(top_);
            list->setSelectionMode(control.TakesSelection() ? QAbstractItemView::SingleSelection
                                                            : QAbstractItemView::NoSelection);
            // The selection, not the current row: focus alone moves the
            // current row to the first one.
            connect(list, &QListWidget::itemSelectionChanged, this, [this, &model, list, id] {
                if (applying_) return;
                const QList<QListWidgetItem*> chosen = list->selectedItems();
                const int row = chosen.isEmpty() ? -1 : list->row(chosen.front());
                CallGuarded([&] { model.UserSelect(id, row); });
            });
            return list;
        }
        case ControlKind::ListControl: {
            auto* tree = new QTreeWidget(top_);
            tree->setRootIsDecorated(false);
            tree->setItemsExpandable(false);
            tree->setUniformRowHeights(true);
            tree->setAllColumnsShowFocus(true);
            tree->setHeaderHidden(templ.Has(kControlNoHeader));
            // Columns are as wide as the model says, the last one too.
            tree->header()->setStretchLastSection(false);
            tree->setSelectionMode(templ.Has(kControlSingleSelection) ? QAbstractItemView::SingleSelection
                                                                       : QAbstractItemView::ExtendedSelection);
            connect(tree, &QTreeWidget::itemSelectionChanged, this, [this, &model, &control, tree, id] {
                if (applying_) return;
                std::vector<int> rows;
                for (QTreeWidgetItem* item : tree->selectedItems()) rows.push_back(tree->indexOfTopLevelItem(item));
                std::sort(rows.begin(), rows.end());
                CallGuarded([&] { model.UserSelectRows(id, rows); });
                // The model decides what stays selected.
                Apply(control);
            });
            return tree;
        }
    }
    return new QWidget(top_);
}

void QtDialogView::Apply(Control& control) {
    QWidget* widget = WidgetOf(control);
    if (!widget) return;
    bool wasApplying = applying_;
    applying_ = true;
    const QSignalBlocker blocker(widget);
    // A panel inside another window (a bar of the main window) gives up the
    // focus of a control it disables or hides: Qt would hand it to the next
    // widget along the window's chain, which may sit in a document window
    // and make that one the active document.
    const bool leaving = !control.IsEnabled() || !control.IsVisible();
    if (leaving && top_ && !top_->isWindow() && widget->hasFocus()) widget->clearFocus();
    widget->setEnabled(control.IsEnabled());
    widget->setVisible(control.IsVisible());
    const QString text = QString::fromStdString(control.GetText());
    bool textChanged = false;
    if (auto* button = qobject_cast<QCheckBox*>(widget)) {
        textChanged = SetFullText(button, text);
        button->setCheckState(control.GetCheck() == 2 ? Qt::PartiallyChecked
                                                      : control.GetCheck() == 1 ? Qt::Checked : Qt::Unchecked);
    } else if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
        textChanged = SetFullText(radio, text);
        radio->setChecked(control.GetCheck() != 0);
    } else if (auto* push = qobject_cast<QPushButton*>(widget)) {
        textChanged = SetFullText(push, text);
    } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        if (line->text() != text) line->setText(text);
        const Qt::Alignment alignment = (control.IsRightAligned() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        if (line->alignment() != alignment) line->setAlignment(alignment);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        if (plain->toPlainText() != text) plain->setPlainText(text);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        // An icon's text names it; shown, it would replace the picture.
        if (!control.GetTemplate().Has(kControlIcon))
            textChanged = SetFullText(label, WithoutMnemonics(control.GetText()));
    } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
        box->setTitle(WithoutMnemonics(control.GetText()));
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        QStringList items;
        for (const std::string& item : control.GetItems()) items << QString::fromStdString(item);
        QStringList shown;
        for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
        if (shown != items) {
            combo->clear();
            combo->addItems(items);
        }
        combo->setCurrentIndex(control.GetSelection());
    } else if (auto* bar = qobject_cast<QProgressBar*>(widget)) {
        bar->setRange(control.GetRangeMin(), control.GetRangeMax());
        // Below the range the bar is empty (Qt's reset state is min - 1).
        if (control.GetPosition() < control.GetRangeMin()) bar->reset();
        else bar->setValue(std::min(control.GetPosition(), control.GetRangeMax()));
    } else if (auto* slider = qobject_cast<QSlider*>(widget)) {
        slider->setRange(control.GetRangeMin(), control.GetRangeMax());
        slider->setValue(control.GetPosition());
        slider->setProperty("noThumb", control.HasNoThumb());
        slider->setStyleSheet(control.HasNoThumb() ? kNoThumbStyle : "");
    } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
        QStringList items;
        for (const std::string& item : control.GetItems()) items << QString::fromStdString(item);
        QStringList shown;
        for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
        if (shown != items) {
            list->clear();
            list->addItems(items);
        }
        if (control.GetKind() == ControlKind::CheckListBox) {
            for (int i = 0; i < list->count(); ++i) {
                QListWidgetItem* item = list->item(i);
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
                item->setCheckState(control.GetItemCheck(i) ? Qt::Checked : Qt::Unchecked);
            }
        } else if (control.GetSelection() >= 0) {
            list->setCurrentRow(control.GetSelection());
        } else {
            list->clearSelection();
        }
    } else if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
        ApplyRows(control, *tree);
    }
    if (textChanged) TextChanged(widget);
    applying_ = wasApplying;
}

QString QtDialogView::FullTextOf(QWidget* widget) const {
    const QVariant full = widget->property(kFullTextProperty);
    return full.isValid() ? full.toString() : ShownText(widget);
}

bool QtDialogView::SetFullText(QWidget* widget, const QString& text) {
    const QVariant was = widget->property(kFullTextProperty);
    if (was.isValid() && was.toString() == text) return false;
    widget->setProperty(kFullTextProperty, text);
    if (widget->property(kElidedProperty).toBool()) {
        widget->setProperty(kElidedProperty, false);
        widget->setToolTip(QString());
    }
    SetShownText(widget, text);
    return true;
}

void QtDialogView::ShowWhole(QWidget* widget) {
    if (!widget->property(kElidedProperty).toBool()) return;
    widget->setProperty(kElidedProperty, false);
    widget->setToolTip(QString());
    SetShownText(widget, FullTextOf(widget));
}

void QtDialogView::Elide(QWidget* widget) {
    const QString full = FullTextOf(widget);
    const QFontMetrics metrics = widget->fontMetrics();
    const int width = widget->width();
    QString shown;
    QString tip = full;
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        if (widget->height() < 2 * metrics.lineSpacing() || !label->wordWrap()) {
            shown = metrics.elidedText(full, Qt::ElideRight, std::max(0, width - 2 * label->margin()));
        } else {
            // The longest beginning that, with the ellipsis, wraps within the
            // label's lines.
            const QString ellipsis(QChar(0x2026));
            qsizetype fits = 0, over = full.size();
            while (fits < over) {
                const qsizetype middle = (fits + over + 1) / 2;
                label->setText(full.left(middle) + ellipsis);
                if (label->heightForWidth(width) <= widget->height())
                    fits = middle;
                else
                    over = middle - 1;
            }
            shown = full.left(fits) + ellipsis;
        }
    } else if (qobject_cast<QAbstractButton*>(widget)) {
        // Shown whole now: what the button puts beside its text (its mark or
        // its frame) is what its whole width needs beyond the text's.
        const QString plain = WithoutMnemonics(full);
        const int around = WidthForText(widget) - metrics.horizontalAdvance(plain);
        shown = WithMnemonicsEscaped(metrics.elidedText(plain, Qt::ElideRight, std::max(0, width - around)));
        tip = plain;
    } else {
        return;
    }
    SetShownText(widget, shown);
    widget->setToolTip(tip);
    widget->setProperty(kElidedProperty, true);
}

int QtDialogView::WidthForText(QWidget* widget) const {
    const int width = widget->width();
    if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget)) {
        if (static_cast<QAbstractButton*>(widget)->text().isEmpty()) return width;
        return std::max(width, widget->sizeHint().width());
    }
    if (auto* push = qobject_cast<QPushButton*>(widget)) {
        if (push->text().isEmpty()) return width;
        const QStyle* style = push->style();
        const int margins = 2 * (style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, push) +
                                 style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, push));
        return std::max(width, push->fontMetrics().horizontalAdvance(push->text().remove('&')) + margins);
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        if (label->text().isEmpty() || !label->pixmap().isNull()) return width;
        const QFontMetrics metrics = label->fontMetrics();
        const int line = metrics.horizontalAdvance(label->text()) + 2 * label->margin();
        // A label of one line's height shows its text on one line.
        if (widget->height() < 2 * metrics.lineSpacing() || !label->wordWrap()) return std::max(width, line);
        // A taller one wraps: it needs the width at which its lines fit its
        // height.
        int fits = width;
        while (fits < line && label->heightForWidth(fits) > widget->height()) fits += base_.width();
        return std::max(width, std::min(fits, line));
    }
    return width;
}

void QtDialogView::FitText(QWidget* widget) {
    // While the window is built its later widgets are not there to move
    // along: Build fits them all at its end.
    if (building_ || !top_ || widget->parentWidget() != top_) return;
    ShowWhole(widget);
    const int needed = WidthForText(widget);
    const QRect was = widget->geometry();
    if (needed <= was.width()) return;
    // What stands to the right of it on its rows moves along, a group box
    // around it widens to keep the margin its template gave it; the rest
    // stays. The window keeps the margin it had at its right and stays
    // within the screen: the widget grows only as far as that leaves room.
    const int margin = MulDiv(7, base_.width(), 4);
    const int limit = std::max(top_->width(), WidestWindow()) - 1 - margin;
    int room = limit - was.right();
    std::vector<QWidget*> moving;
    std::vector<std::pair<QWidget*, int>> groups;
    for (const auto& entry : widgetOf_) {
        QWidget* other = entry.second.data();
        if (!other || other == widget || other->parentWidget() != top_) continue;
        const QRect at = other->geometry();
        const bool sameRows = at.top() <= was.bottom() && was.top() <= at.bottom();
        if (sameRows && at.left() > was.right() - base_.width() / 2) {
            moving.push_back(other);
            room = std::min(room, limit - at.right());
        } else if (qobject_cast<QGroupBox*>(other) && at.contains(was)) {
            const auto own = controlsOf_.find(widget);
            const int inside = own == controlsOf_.end()
                                   ? at.right() - was.right()
                                   : std::max(0, ToPixels(entry.first->GetTemplate().rect).right() -
                                                     ToPixels(own->second->GetTemplate().rect).right());
            groups.emplace_back(other, inside);
            room = std::min(room, limit - was.right() - inside);
        }
    }
    const int grow = std::clamp(needed - was.width(), 0, std::max(0, room));
    if (grow > 0) {
        widget->resize(was.width() + grow, was.height());
        for (QWidget* other : moving) other->move(other->x() + grow, other->y());
        for (const auto& [group, inside] : groups) {
            const int right = was.right() + grow + inside;
            if (right > group->geometry().right()) group->resize(right - group->x() + 1, group->height());
        }
        int right = 0;
        for (const auto& entry : widgetOf_)
            if (QWidget* other = entry.second.data(); other && other->parentWidget() == top_)
                right = std::max(right, other->geometry().right());
        const int width = std::max(top_->width(), right + 1 + margin);
        if (width != top_->width()) {
            if (top_->minimumSize() == top_->maximumSize())
                top_->setFixedSize(width, top_->height());
            else
                top_->resize(width, top_->height());
        }
    }
    if (widget->width() < needed) Elide(widget);
}

int QtDialogView::WidestWindow() const {
    QWidget* window = top_ ? top_->window() : nullptr;
    QScreen* screen = window ? window->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return std::numeric_limits<int>::max();
    // Less the frame around the window: its own once the window manager has
    // framed it, or that of the window it belongs to, which the same window
    // manager framed (a window just shown has no frame yet).
    int frame = 0;
    for (QWidget* framed : {window, window && window->parentWidget() ? window->parentWidget()->window() : nullptr})
        if (framed && framed->isVisible()) frame = std::max(frame, framed->frameGeometry().width() - framed->width());
    return std::max(screen->availableGeometry().width() - frame, 1);
}

bool QtDialogView::OwnsGeometry() const {
    return top_ && top_->isWindow() && top_->minimumSize() == top_->maximumSize();
}

void QtDialogView::Relayout() {
    if (!top_) return;
    const DialogTemplate& templ = dialog_.GetTemplate();
    top_->setFixedSize(ToPixels(DialogRect{0, 0, templ.width, templ.height}).size());
    const auto& controls = dialog_.GetModel().GetControls();
    for (const auto& control : controls) {
        QWidget* widget = WidgetOf(*control);
        if (!widget || widget->parentWidget() != top_) continue;
        PlaceAtTemplate(*control, widget);
        ShowWhole(widget);
    }
    for (const auto& control : controls)
        if (QWidget* widget = WidgetOf(*control)) FitText(widget);
}

void QtDialogView::TextChanged(QWidget* widget) {
    if (building_) return;
    if (OwnsGeometry()) {
        // Laid out afresh: a shorter text narrows the window again.
        Relayout();
        KeepOnScreen();
    } else {
        FitText(widget);
    }
}

void QtDialogView::FitForOpening() {
    if (OwnsGeometry()) Relayout();
    KeepOnScreen();
}

void QtDialogView::KeepOnScreen() {
    if (!top_ || !top_->isWindow() || !top_->isVisible()) return;
    QScreen* screen = top_->screen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    const QRect frame = top_->frameGeometry();
    QPoint shift;
    if (frame.right() > available.right()) shift.rx() = available.right() - frame.right();
    if (frame.left() + shift.x() < available.left()) shift.rx() = available.left() - frame.left();
    if (frame.bottom() > available.bottom()) shift.ry() = available.bottom() - frame.bottom();
    if (frame.top() + shift.y() < available.top()) shift.ry() = available.top() - frame.top();
    if (!shift.isNull()) top_->move(top_->pos() + shift);
}

void QtDialogView::ApplyRows(Control& control, QTreeWidget& tree) {
    const std::vector<ListColumn>& columns = control.GetColumns();
    const int columnCount = std::max(1, static_cast<int>(columns.size()));
    if (tree.columnCount() != columnCount) tree.setColumnCount(columnCount);
    QStringList titles;
    for (const ListColumn& column : columns) titles << QString::fromStdString(column.title);
    if (!columns.empty()) tree.setHeaderLabels(titles);
    for (int i = 0; i < static_cast<int>(columns.size()); ++i)
        if (tree.columnWidth(i) != columns[static_cast<size_t>(i)].width)
            tree.setColumnWidth(i, columns[static_cast<size_t>(i)].width);

    const std::vector<ListRow>& rows = control.GetRows();
    while (tree.topLevelItemCount() > static_cast<int>(rows.size()))
        delete tree.takeTopLevelItem(tree.topLevelItemCount() - 1);
    while (tree.topLevelItemCount() < static_cast<int>(rows.size())) tree.addTopLevelItem(new QTreeWidgetItem);
    const ImageSource& images = ImageSourceSlot();
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const ListRow& row = rows[static_cast<size_t>(r)];
        QTreeWidgetItem* item = tree.topLevelItem(r);
        for (int c = 0; c < columnCount; ++c) {
            const QString text = static_cast<size_t>(c) < row.texts.size()
                                     ? QString::fromStdString(row.texts[static_cast<size_t>(c)])
                                     : QString();
            if (item->text(c) != text) item->setText(c, text);
        }
        QIcon icon;
        if (row.image >= 0 && images) icon = images(control.GetImageList(), row.image);
        item->setIcon(0, icon);
        item->setSelected((row.state & kRowSelected) != 0);
    }
}

void QtDialogView::ControlChanged(Control& control) { Apply(control); }

void QtDialogView::FocusChanged(int id) {
    QWidget* widget = WidgetFor(id);
    // A control made to take no focus (the buttons of a bar) keeps it where
    // it is, as a click on it does.
    if (!widget || widget->focusPolicy() == Qt::NoFocus) return;
    bool wasApplying = applying_;
    applying_ = true;
    widget->setFocus(Qt::OtherFocusReason);
    applying_ = wasApplying;
    // A window not shown or not active gets no focus event now.
    SelectPendingText(widget);
}

void QtDialogView::ActivateWindow() {
    QWidget* window = top_ ? top_->window() : nullptr;
    if (!window || !window->isVisible()) return;
    window->raise();
    window->activateWindow();
    FocusChanged(dialog_.GetModel().GetFocus());
}

void QtDialogView::CaptionChanged(const std::string& caption) {
    if (top_) top_->setWindowTitle(QString::fromStdString(caption));
}

void QtDialogView::TextSelected(Control& control) {
    auto* line = qobject_cast<QLineEdit*>(WidgetOf(control));
    if (!line) return;
    // Only the field that takes the keys (or will, once the dialog shows)
    // shows a selection: a refresh selects every field's text, and the
    // fields would all be drawn selected. The others get it when the focus
    // comes to them.
    const bool takesKeys = line->hasFocus() || line->window()->focusWidget() == line ||
                           (control.GetId() != kIdNone && dialog_.GetModel().GetFocus() == control.GetId());
    if (!takesKeys) {
        selectOnFocus_.insert(&control);
        return;
    }
    selectOnFocus_.erase(&control);
    // The whole text, with the caret at its end in view.
    line->selectAll();
}

void QtDialogView::SelectPendingText(QObject* widget) {
    auto found = controlsOf_.find(widget);
    if (found == controlsOf_.end() || !selectOnFocus_.erase(found->second)) return;
    if (auto* line = qobject_cast<QLineEdit*>(widget)) line->selectAll();
}

void QtDialogView::Ended(int result) {
    if (auto* window = qobject_cast<QDialog*>(top_.data())) window->done(result);
}

void QtDialogView::FocusLeftDialog(QObject* watched, QEvent* event) {
    // A popup (an edit's own menu) takes the focus only for a moment.
    if (static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason) return;
    auto found = controlsOf_.find(watched);
    if (found == controlsOf_.end()) return;
    DialogModel& model = dialog_.GetModel();
    if (found->second->GetId() == kIdNone || model.GetFocus() != found->second->GetId()) return;
    // Within the dialog the control that takes the focus says so itself.
    QWidget* next = QApplication::focusWidget();
    if (next && controlsOf_.count(next)) return;
    CallGuarded([&] { model.SetFocus(kIdNone); });
}

bool QtDialogView::KeyToModel(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !qobject_cast<QLineEdit*>(watched)) return false;
    auto found = controlsOf_.find(watched);
    // Only an edit that code has taken over decides its keys itself; the
    // others keep the toolkit's Tab order and default button.
    if (found == controlsOf_.end() || found->second->GetId() == kIdNone || !found->second->GetHook()) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers();
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    KeyPress press;
    press.shift = (modifiers & Qt::ShiftModifier) != 0;
    press.autoRepeat = key->isAutoRepeat();
    switch (key->key()) {
        case Qt::Key_Tab:
            press.key = KeyPress::kTab;
            break;
        case Qt::Key_Backtab:
            press.key = KeyPress::kTab;
            press.shift = true;
            break;
        case Qt::Key_Return:
            press.key = KeyPress::kReturn;
            break;
        case Qt::Key_Enter:
            press.key = KeyPress::kReturn;
            press.keypad = (modifiers & Qt::KeypadModifier) != 0;
            break;
        default:
            return false;
    }
    const int id = found->second->GetId();
    CallGuarded([&] { dialog_.GetModel().UserKey(id, press); });
    return true;
}

bool QtDialogView::eventFilter(QObject* watched, QEvent* event) {
    if (destroying_) return QObject::eventFilter(watched, event);
    if (KeyToModel(watched, event)) return true;
    if (event->type() == QEvent::FocusOut) FocusLeftDialog(watched, event);
    if (watched == top_ && event->type() == QEvent::EnabledChange) {
        // Qt disables a window with its disabled parent; a dialog of ours
        // stays usable (an export's progress dialog over the disabled main
        // window).
        if (top_->isWindow() && !top_->isEnabled()) top_->setEnabled(true);
        return false;
    }
    if (event->type() == QEvent::FocusIn) SelectPendingText(watched);
    if (event->type() == QEvent::FocusIn && !applying_) {
        auto found = controlsOf_.find(watched);
        if (found != controlsOf_.end() && found->second->GetId() != kIdNone) {
            int id = found->second->GetId();
            CallGuarded([&] { dialog_.GetModel().UserFocus(id); });
        }
    }
    return QObject::eventFilter(watched, event);
}

// --- Backend

int QtDialogBackend::RunModal(Dialog& dialog) {
    QtDialogView view(dialog, parent_.data());
    auto* window = qobject_cast<QDialog*>(view.GetWidget());
    if (!window) return kIdCancel;  // a panel cannot run by itself
    CallGuarded([&] { dialog.InitDialog(); });
    view.FitForOpening();
    if (!dialog.GetModel().HasEnded()) {
        if (Loop* loop = Loop::Current()) {
            Loop::ModalScope modal(*loop);
            window->exec();
        } else {
            window->exec();
        }
    }
    return dialog.GetModel().HasEnded() ? dialog.GetModel().GetResult() : kIdCancel;
}

void QtDialogBackend::CreateModeless(Dialog& dialog) {
    auto view = std::make_unique<QtDialogView>(dialog, parent_.data());
    QWidget* widget = view->GetWidget();
    QtDialogView* shown = view.get();
    modeless_[&dialog] = std::move(view);
    CallGuarded([&] { dialog.InitDialog(); });
    shown->FitForOpening();
    widget->show();
    if (widget->isWindow()) widget->setEnabled(true);
    shown->KeepOnScreen();
}

void QtDialogBackend::DestroyModeless(Dialog& dialog) { modeless_.erase(&dialog); }

void QtDialogBackend::ShowModeless(Dialog& dialog, bool visible) {
    QtDialogView* view = ViewOf(dialog);
    if (!view) return;
    QWidget* widget = view->GetWidget();
    // Opened again, it fits what it shows now, not what it showed before.
    if (visible) view->FitForOpening();
    widget->setVisible(visible);
    // A window shown again comes to the front, where the user looks for it,
    // and inside the screen.
    if (visible) {
        widget->raise();
        view->KeepOnScreen();
    }
}

QtDialogView* QtDialogBackend::ViewOf(Dialog& dialog) const {
    auto found = modeless_.find(&dialog);
    return found == modeless_.end() ? nullptr : found->second.get();
}

}  // namespace ui
