#include "app/InputSliderDialog.h"

#include <QAction>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <vector>

#include "core/NumberFormat.h"
#include "core/TDocItem.h"
#include "core/Tags.h"
#include "document/C3DDoc.h"
#include "document/DocumentShell.h"
#include "document/TSelectMgr.h"
#include "document/dialogs/PropertiesWindowServices.h"
#include "model/DocumentServices.h"
#include "model/TInput.h"
#include "model/TWorld.h"
#include "platform/Guard.h"
#include "platform/qt/QtDialogView.h"

namespace input_slider_dialog_cpp {

// The field shows this many significant digits.
constexpr int kFieldDigits = 15;

// How long the window must keep still after being shown or placed before a
// move counts as the user's: the window manager places a new window (and
// adds its frame) a moment after it is mapped, and that is nobody's edit.
constexpr int kSettleMilliseconds = 300;
// A mouse press this soon after an activation caused it (the window manager
// may activate the window before the press reaches it).
constexpr qint64 kClickActivationMilliseconds = 500;

// Hears what happens to the slider window on screen and tells the dialog.
class WindowWatcher : public QObject {
public:
    WindowWatcher(InputSliderDialog& dialog, QWidget* window) : QObject(window), dialog_(dialog), window_(window) {
        settle_.setSingleShot(true);
        settle_.setInterval(kSettleMilliseconds);
        connect(&settle_, &QTimer::timeout, this, [this] { ui::CallGuarded([this] { Settled(); }); });
        window->installEventFilter(this);
        for (QWidget* child : window->findChildren<QWidget*>()) child->installEventFilter(this);
    }

    // The window manager may now move the window about for a while.
    void StartSettling() {
        settling_ = true;
        settle_.start();
    }
    bool IsSettling() const { return settling_; }
    void SetFixedHeight(int height) { fixedHeight_ = height; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        bool handled = false;
        ui::CallGuarded([&] { handled = Handle(watched, event); });
        return handled || QObject::eventFilter(watched, event);
    }

private:
    bool Handle(QObject* watched, QEvent* event) {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
                if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) OnPress();
                return false;
            case QEvent::MouseButtonDblClick:
                if (watched == window_ && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                    dialog_.OnLButtonDblClk();
                return false;
            case QEvent::WindowActivate:
                if (watched != window_) return false;
                if (pressPending_) {
                    pressPending_ = false;
                    dialog_.OnClickActivate();
                } else {
                    activationUnclaimed_ = true;
                    sinceActivation_.start();
                }
                return false;
            case QEvent::WindowDeactivate:
                if (watched == window_) activationUnclaimed_ = pressPending_ = false;
                return false;
            case QEvent::Move:
            case QEvent::Resize:
                if (watched == window_) OnGeometry(event->type() == QEvent::Resize);
                return false;
            default:
                return false;
        }
    }

    void OnPress() {
        if (!window_->isActiveWindow()) {
            // Without a window manager nobody activates a clicked window.
            pressPending_ = true;
            window_->activateWindow();
        } else if (activationUnclaimed_ && sinceActivation_.elapsed() < kClickActivationMilliseconds) {
            activationUnclaimed_ = false;
            dialog_.OnClickActivate();
        } else {
            activationUnclaimed_ = false;
        }
    }

    void OnGeometry(bool resized) {
        if (!dialog_.IsInitialised()) return;
        // Only the width can change: a taller window imposed from outside
        // goes back to its height.
        if (resized && fixedHeight_ > 0 && window_->height() != fixedHeight_) {
            window_->resize(window_->width(), fixedHeight_);
            return;
        }
        if (resized) dialog_.OnSize(window_->width());
        if (!window_->isVisible()) return;
        if (settling_) {
            settle_.start();
            return;
        }
        dialog_.OnUserMovedOrSized(dialog_.CurrentPlacement());
    }

    void Settled() {
        settling_ = false;
        // A window never placed by the document stays where it was put.
        if (!dialog_.placementKnown_ && window_->isVisible()) dialog_.placement_ = dialog_.CurrentPlacement();
    }

    InputSliderDialog& dialog_;
    QWidget* window_;
    QTimer settle_;
    bool settling_ = false;
    int fixedHeight_ = 0;
    bool pressPending_ = false;
    bool activationUnclaimed_ = false;
    QElapsedTimer sinceActivation_;
};

}  // namespace input_slider_dialog_cpp

using input_slider_dialog_cpp::WindowWatcher;

namespace input_slider_dialog_cpp {

// Every slider dialog alive, to follow the active document.
std::vector<InputSliderDialog*>& LiveSliders() {
    static std::vector<InputSliderDialog*> sliders;
    return sliders;
}

}  // namespace input_slider_dialog_cpp

InputSliderDialog::InputSliderDialog(TInput& input)
    : ui::Dialog(kTemplateId), TDocItem(&input), input_(&input), value_(input.GetValue()) {
    // Showing the slider or changing its steps leaves a computed run alone.
    for (FourCC attribute : {kShownAttribute, kStepsAttribute})
        NoRewindAttributeSet::Add(attribute, &ObjectCarries<InputSliderDialog>);
    input.AddObserver(this, true);
    input_slider_dialog_cpp::LiveSliders().push_back(this);
}

InputSliderDialog::~InputSliderDialog() {
    std::erase(input_slider_dialog_cpp::LiveSliders(), this);
    // The window and its watcher refer to this dialog: they go first.
    delete watcher_.data();
    ui::Dialog::Destroy();
    if (input_) input_->RemoveObserver(this, true);
    input_ = nullptr;
}

const ui::CommandTable& InputSliderDialog::ClassCommandTable() {
    static const ui::CommandTable table(&ui::Dialog::ClassCommandTable(), {
        ui::Notify(ui::notify::kScrolled, kTrackbar, &InputSliderDialog::OnHScroll),
    });
    return table;
}

// --- Showing

bool InputSliderDialog::IsWindowVisible() const { return IsCreated() && windowVisible_; }

void InputSliderDialog::SetWindowShown(bool shown) {
    if (window_) {
        window_->setVisible(shown && documentActive_);
        // Shown without taking the focus, a window manager may leave it
        // under the main window: it comes to the front all the same.
        if (window_->isVisible()) RaiseWindow();
    }
    // A Qt window that is gone already (its main window closed) stays gone.
    else if (!dynamic_cast<ui::QtDialogBackend*>(ui::GetDialogBackend())) ShowWindow(shown);
}

void InputSliderDialog::ShowSlider(bool show) {
    if (!show) {
        if (!IsWindowVisible()) return;
        SetWindowShown(false);
        windowVisible_ = false;
        showState_ = kHide;
        TDocItem::AnnounceChange(tags::kVisi);
        return;
    }
    if (!IsCreated()) {
        if (input_) GetModel().SetCaption(input_->GetName());
        Create();
        UpdateFromInput();
    }
    if (IsWindowVisible()) return;
    SetWindowShown(true);
    windowVisible_ = true;
    if (watcher_) watcher_->StartSettling();
    showState_ = kShowNormal;
    TDocItem::AnnounceChange(tags::kVisi);
}

void InputSliderDialog::FollowActiveDocument(const C3DDoc* activeDocument) {
    // A copy: showing a window may run events that delete a slider.
    const std::vector<InputSliderDialog*> sliders = input_slider_dialog_cpp::LiveSliders();
    for (InputSliderDialog* slider : sliders) {
        if (std::find(input_slider_dialog_cpp::LiveSliders().begin(), input_slider_dialog_cpp::LiveSliders().end(),
                      slider) == input_slider_dialog_cpp::LiveSliders().end())
            continue;
        TWorld* world = slider->input_ ? GetWorldOf(slider->input_) : nullptr;
        const bool active = world && world->GetDocument() == activeDocument;
        if (active == slider->documentActive_) continue;
        slider->documentActive_ = active;
        if (!slider->window_ || !slider->windowVisible_) continue;
        slider->window_->setVisible(active);
        if (active) slider->RaiseWindow();
        // Mapped again, the window manager places it anew: not the user's move.
        if (active && slider->watcher_) slider->watcher_->StartSettling();
    }
}

void InputSliderDialog::RaiseWindow() {
    if (!window_) return;
    window_->raise();
    // A window manager stacks a window it has not managed yet when it maps
    // it: asked again once it has.
    QTimer::singleShot(input_slider_dialog_cpp::kSettleMilliseconds, window_.data(), [window = window_] {
        if (window && window->isVisible()) window->raise();
    });
}

void InputSliderDialog::EnableControls(bool enable) {
    // Remembered also without a window, which takes the state when made.
    if (IsCreated() && enable == enabled_) return;
    enabled_ = enable;
    if (!IsCreated()) return;
    GetControl(kTrackbar).Enable(enable);
    GetControl(kValueField).Enable(enable);
}

// --- Value

void InputSliderDialog::UpdateFromInput() {
    if (updating_ || !IsCreated() || !input_) return;
    ui::Control& trackbar = GetControl(kTrackbar);
    // The trackbar counts in int: a larger number of steps stops at its end.
    const long steps = input_->GetSteps();
    if (trackbar.GetRangeMax() != steps)
        trackbar.SetRange(0, static_cast<int>(std::clamp(steps, 0L, static_cast<long>(INT_MAX))));
    const long position = input_->GetSliderPosition(input_->GetValue());
    trackbar.SetPosition(static_cast<int>(std::min(position, static_cast<long>(trackbar.GetRangeMax()))));
    value_ = input_->GetValue();
    ShowValue();
}

void InputSliderDialog::ShowValue() { UpdateData(false); }

void InputSliderDialog::DoDataExchange(ui::DataExchange& dx) {
    if (dx.IsSaving()) {
        ui::ExchangeReal(dx, kValueField, value_);
        return;
    }
    shownText_ = FormatGeneral(value_, input_slider_dialog_cpp::kFieldDigits);
    dx.Get(kValueField).SetText(shownText_);
}

void InputSliderDialog::OnHScroll() {
    if (!input_) return;
    const long position = GetControl(kTrackbar).GetPosition();
    // Without a range or steps the value stays as it is.
    const double value = input_->GetSliderValue(position);
    updating_ = true;
    try {
        input_->SetValue(value);
    } catch (...) {
        updating_ = false;
        throw;
    }
    updating_ = false;
    value_ = input_->GetValue();
    ShowValue();
}

void InputSliderDialog::OnOK() {
    if (!input_) return;
    // The field shows 15 digits, so the text of a value such as
    // 28.64788975654116 reads back as another number. Only a text the user
    // changed is a new value: setting a value at frame 0 erases the run.
    if (GetControl(kValueField).GetText() == shownText_) return;
    if (!UpdateData(true)) return;
    if (value_ < input_->GetValue() || value_ > input_->GetValue()) input_->SetValue(value_);
}

void InputSliderDialog::OnCancel() { ShowSlider(false); }

// --- The window on screen

void InputSliderDialog::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    AttachWindow();
    if (!enabled_) {
        GetControl(kTrackbar).Enable(false);
        GetControl(kValueField).Enable(false);
    }
    initialised_ = true;
}

void InputSliderDialog::AttachWindow() {
    auto* backend = dynamic_cast<ui::QtDialogBackend*>(ui::GetDialogBackend());
    ui::QtDialogView* view = backend ? backend->ViewOf(*this) : nullptr;
    QWidget* window = view ? view->GetWidget() : nullptr;
    if (!window || !window->isWindow()) return;
    window_ = window;
    window->setObjectName("inputSlider");
    // Shown with its document, it leaves the keyboard where it was (in the
    // document's view).
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    // The main window's keys act here too, as in any window it owns; a key
    // the value field uses for its typing stays the field's.
    if (QWidget* main = window->parentWidget()) {
        for (QAction* action : main->findChildren<QAction*>()) {
            if (action->shortcuts().isEmpty()) continue;
            // A document window's own keys (its system menu's) stay with it.
            bool ofSubWindow = false;
            for (QObject* up = action->parent(); up && up != main; up = up->parent())
                if (qobject_cast<QMdiSubWindow*>(up)) ofSubWindow = true;
            if (!ofSubWindow) window->addAction(action);
        }
    }
    auto* watcher = new WindowWatcher(*this, window);
    watcher_ = watcher;

    // The template's height stays; the width may change, down to what the
    // value field needs.
    const int height = window->height();
    int minimumWidth = 1;
    if (QWidget* field = view->WidgetFor(kValueField)) {
        minimumWidth = field->geometry().right() + 1 + view->BaseUnits().width();
        if (auto* edit = qobject_cast<QLineEdit*>(field))
            QObject::connect(edit, &QLineEdit::returnPressed, watcher, [this] {
                ui::CallGuarded([this] { GetModel().UserPressEnter(); });
            });
    }
    window->setMinimumSize(minimumWidth, height);
    window->setMaximumSize(QWIDGETSIZE_MAX, height);
    watcher->SetFixedHeight(height);

    if (placementKnown_) ApplyPlacement();

    if (QWidget* trackbar = view->WidgetFor(kTrackbar)) {
        const QRect r = trackbar->geometry();
        trackbarRect_ = {r.left(), r.top(), window->width(), r.bottom() + 1};
        trackbar->resize(trackbarRect_.Width(), r.height());
    }
}

void InputSliderDialog::ApplyPlacement() {
    if (!window_) return;
    // Qt places a top-level window by its frame's corner and sizes it by its
    // client area: the placement is that pair, so applying what was stored
    // gives back the same window whatever frame the window manager adds.
    QWidget* main = window_->parentWidget();
    QPoint corner(placement_.left, placement_.top);
    if (main) corner = main->mapToGlobal(corner);
    int width = std::max(placement_.Width(), window_->minimumWidth());
    const int height = window_->minimumHeight();
    // A placement from another screen (or a damaged one) is kept on this
    // one, with a size that shows the window.
    QScreen* screen = main ? main->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect available = screen->availableGeometry();
        width = std::min(width, std::max(available.width(), window_->minimumWidth()));
        corner.setX(std::clamp(corner.x(), available.left(), std::max(available.left(), available.right() + 1 - width)));
        corner.setY(
            std::clamp(corner.y(), available.top(), std::max(available.top(), available.bottom() + 1 - height)));
    }
    window_->resize(width, height);
    window_->move(corner);
    if (watcher_) watcher_->StartSettling();
}

bool InputSliderDialog::IsWindowSettling() const { return watcher_ && watcher_->IsSettling(); }

SliderRect InputSliderDialog::CurrentPlacement() const {
    if (!window_) return placement_;
    QPoint corner = window_->pos();
    if (QWidget* main = window_->parentWidget()) corner = main->mapFromGlobal(corner);
    return {corner.x(), corner.y(), corner.x() + window_->width(), corner.y() + window_->height()};
}

void InputSliderDialog::OnSize(int width) {
    if (!initialised_ || !window_) return;
    auto* backend = dynamic_cast<ui::QtDialogBackend*>(ui::GetDialogBackend());
    ui::QtDialogView* view = backend ? backend->ViewOf(*this) : nullptr;
    QWidget* trackbar = view ? view->WidgetFor(kTrackbar) : nullptr;
    trackbarRect_.right = width;
    if (trackbar) trackbar->resize(std::max(0, trackbarRect_.Width()), trackbar->height());
}

void InputSliderDialog::OnUserMovedOrSized(const SliderRect& placement) {
    if (placement == placement_) return;
    placement_ = placement;
    MarkDocumentModified();
}

void InputSliderDialog::MarkDocumentModified() {
    TWorld* world = input_ ? GetWorldOf(input_) : nullptr;
    if (world && world->GetDocument()) world->GetDocument()->SetModifiedFlag(true);
}

void InputSliderDialog::OnLButtonDblClk() {
    if (!input_) return;
    if (PropertiesWindowServices* properties = FindPropertiesWindow(GetWorldOf(input_))) properties->ShowWindow();
}

void InputSliderDialog::OnClickActivate() {
    TWorld* world = input_ ? GetWorldOf(input_) : nullptr;
    if (!world) return;
    if (auto* selection = dynamic_cast<TSelectMgr*>(FindSelectionManager(world))) selection->SelectOnly(input_);
    if (PropertiesWindowServices* properties = FindPropertiesWindow(world)) properties->UpdatePages();
}

// --- Notices

void InputSliderDialog::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* /*sender*/) {
    if (input_ && notice.GetSubject() == static_cast<Observable*>(input_)) {
        if (tag == tags::kName) {
            if (IsCreated()) GetModel().SetCaption(input_->GetName());
        } else if (tag == tags::kInputValueChanged || tag == tags::kInputRangeChanged ||
                   tag == tags::kInputStepsChanged) {
            UpdateFromInput();
        }
    }
    NotifyObservers(notice);
}

void InputSliderDialog::OnObjectDeleted(Observable* object, bool /*flag*/) {
    if (object == static_cast<Observable*>(input_)) input_ = nullptr;
    // The input owns this dialog: it never deletes itself for it.
    Observable::OnObjectDeleted(object, false);
}

// --- Records

bool InputSliderDialog::ReadRecord(long kind, ObjectStreamReader* reader) {
    switch (kind) {
        case kPlacementRecord: {
            SliderRect placement;
            placement.left = static_cast<int>(reader->ReadLong());
            placement.top = static_cast<int>(reader->ReadLong());
            placement.right = static_cast<int>(reader->ReadLong());
            placement.bottom = static_cast<int>(reader->ReadLong());
            placement_ = placement;
            placementKnown_ = true;
            if (window_) ApplyPlacement();
            return true;
        }
        case kShownRecord: {
            const bool shown = reader->ReadBool();
            showState_ = shown ? kShowNormal : kHide;
            ShowSlider(shown);
            return true;
        }
        default:
            return TDocItem::ReadRecord(kind, reader);
    }
}

bool InputSliderDialog::WriteRecord(long kind, ObjectStreamWriter* writer) {
    switch (kind) {
        case kPlacementRecord:
            writer->WriteInt(placement_.left);
            writer->WriteInt(placement_.top);
            writer->WriteInt(placement_.right);
            writer->WriteInt(placement_.bottom);
            return true;
        case kShownRecord:
            writer->WriteBool(showState_ == kShowNormal);
            return true;
        default:
            return TDocItem::WriteRecord(kind, writer);
    }
}

void InputSliderDialog::WriteRecords(ObjectStreamWriter* writer) {
    if (input_) {
        writer->WriteRecord(input_, kPlacementRecord, 0);
        writer->WriteRecord(input_, kShownRecord, 0);
    }
    TDocItem::WriteRecords(writer);
}

// --- Attributes

bool InputSliderDialog::GetBoolAttr(FourCC attribute, bool* value, bool* editable) {
    if (attribute != kShownAttribute) return TDocItem::GetBoolAttr(attribute, value, editable);
    *value = showState_ == kShowNormal;
    return true;
}

bool InputSliderDialog::SetBoolAttr(FourCC attribute, bool value) {
    if (attribute != kShownAttribute) return TDocItem::SetBoolAttr(attribute, value);
    ShowSlider(value);
    return true;
}

bool InputSliderDialog::GetLongAttr(FourCC attribute, int32_t* value, bool* editable) {
    if (attribute != kStepsAttribute || !input_) return TDocItem::GetLongAttr(attribute, value, editable);
    *value = static_cast<int32_t>(input_->GetSteps());
    return true;
}

bool InputSliderDialog::SetLongAttr(FourCC attribute, int32_t value) {
    if (attribute != kStepsAttribute || !input_) return TDocItem::SetLongAttr(attribute, value);
    input_->SetSteps(value);
    UpdateFromInput();
    return true;
}

// --- Factory

std::unique_ptr<InputSliderWindow> InputSliderDialogFactory::CreateSlider(TInput& input) {
    if (DocumentShell* shell = GetDocumentShell(); shell && shell->IsHiddenMode()) return nullptr;
    return std::make_unique<InputSliderDialog>(input);
}

InputSliderDialogFactory& GetInputSliderDialogFactory() {
    static InputSliderDialogFactory factory;
    return factory;
}
