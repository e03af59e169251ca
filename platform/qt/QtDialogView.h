#pragma once
// Dialogs on screen: a QDialog (or, for child templates, a plain QWidget)
// built from the template with one widget per control at its place. Dialog
// units become pixels from the dialog font's average character width w and
// height h: x * w / 4 across, y * h / 8 down. The model drives the widgets;
// the widgets' signals become the model's user actions, so the same dialog
// code runs here and under the headless driver. A one-line edit that code
// has taken over (ControlHook) hands Tab, Shift+Tab and both Enter keys to
// the model (UserKey) instead of Qt, so that code decides what they do and
// the focus moves in template order.

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <functional>
#include <map>
#include <set>

#include "platform/Dialog.h"

class QButtonGroup;
class QTreeWidget;

namespace ui {

class QtDialogView : public QObject, public DialogView {
    Q_OBJECT
public:
    // Builds the widgets and attaches itself to the dialog's model. Modal and
    // strip templates become a QDialog (a window of `parent`), child
    // templates a QWidget inside `parent`.
    QtDialogView(Dialog& dialog, QWidget* parent);
    ~QtDialogView() override;

    QWidget* GetWidget() const { return top_; }
    // The widget of the control with this id (the first, for labels that
    // share one), or null.
    QWidget* WidgetFor(int id) const;
    QWidget* WidgetOf(const Control& control) const;
    // Pixels per 4 dialog units across and 8 down.
    QSize BaseUnits() const { return base_; }
    QRect ToPixels(const DialogRect& rect) const;

    // Average character width and height of a font, the dialog-unit base.
    static QSize BaseUnitsOf(const QFont& font);

    // Draws the images of list controls: (image list, index) -> picture.
    // Without one, rows show no images.
    using ImageSource = std::function<QIcon(int imageList, int index)>;
    static void SetImageSource(ImageSource source);
    // The picture of a static control marked "icon", by the icon's name (the
    // control's text); without one the control stays empty.
    using IconSource = std::function<QIcon(const std::string& name)>;
    static void SetIconSource(IconSource source);

    void ControlChanged(Control& control) override;
    void FocusChanged(int id) override;
    void CaptionChanged(const std::string& caption) override;
    void Ended(int result) override;
    void TextSelected(Control& control) override;
    // The window the dialog's widgets sit in is raised and activated, and
    // the focused control's widget takes the keyboard; a hidden window is
    // left alone.
    void ActivateWindow() override;
    // A new widget of the control's new kind in the old one's place, in
    // the same place of the tab order.
    void ControlReplaced(Control& control) override;
    bool MapToPixels(const DialogRect& rect, DialogRect* pixels) const override;
    // The style's scroll bar extent.
    int GetScrollBarExtent() const override;

    // The dialog is about to open (again): a window the view sizes itself
    // fits its texts afresh, and a shown window is moved inside the screen.
    void FitForOpening();
    void KeepOnScreen();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    QWidget* MakeWidget(Control& control);
    // Places a new widget of the control and starts following it.
    void AdoptWidget(Control& control, QWidget* widget);
    void Apply(Control& control);
    void ApplyRows(Control& control, QTreeWidget& tree);
    // The width the widget needs to show its whole text in our fonts; its
    // own width when it has no text or shows it whole already.
    int WidthForText(QWidget* widget) const;
    // Widens a widget too narrow for its text; the widgets beside it on its
    // right move along, and the window grows to keep them inside it, never
    // wider than the screen (WidestWindow). A text that still does not fit
    // is shortened with an ellipsis and shows whole in the tooltip.
    void FitText(QWidget* widget);
    // The widest the dialog may become: the screen's available width, less
    // the frame the window manager puts around a window.
    int WidestWindow() const;
    // The text the model gave a label, check box, radio button or push
    // button, whether or not it is shortened on screen.
    QString FullTextOf(QWidget* widget) const;
    // Gives the widget the model's text; true when it differs from the one
    // it had.
    bool SetFullText(QWidget* widget, const QString& text);
    // Shortens the widget's text to its width, with an ellipsis; the
    // tooltip shows it whole.
    void Elide(QWidget* widget);
    // The widget's text whole again, without the tooltip Elide gave it.
    void ShowWhole(QWidget* widget);
    // A text of the widget changed: a window the view sizes itself is laid
    // out afresh (so it narrows for shorter texts), any other widget fitted.
    void TextChanged(QWidget* widget);
    // The view sizes its window itself (a dialog of fixed size; a panel
    // inside another window, or a window its owner resizes, is not).
    bool OwnsGeometry() const;
    // Every widget back at its template's place and the window at its
    // template's size, then each fitted to its text.
    void Relayout();
    void PlaceAtTemplate(const Control& control, QWidget* widget);
    // The focus left the dialog's controls for a widget of someone else.
    void FocusLeftDialog(QObject* watched, QEvent* event);
    // The focus came to an edit: the text selected while it had none is
    // selected now.
    void SelectPendingText(QObject* widget);
    // A key of a taken-over one-line edit that the model decides; false
    // for the rest.
    bool KeyToModel(QObject* watched, QEvent* event);

    Dialog& dialog_;
    QPointer<QWidget> top_;
    QSize base_;
    std::map<int, QPointer<QWidget>> widgets_;   // by control id
    std::map<QObject*, Control*> controlsOf_;    // widget -> control
    std::map<const Control*, QPointer<QWidget>> widgetOf_;
    std::vector<QButtonGroup*> radioGroups_;
    // Edits whose whole text the program selected while they had no focus:
    // it is selected when the focus comes to them.
    std::set<const Control*> selectOnFocus_;
    bool applying_ = false;
    bool destroying_ = false;
    bool building_ = false;
};

// Shows dialogs with QtDialogView. Modal dialogs run in exec inside the
// loop's modal scope; modeless ones are windows of the parent that stay
// usable while the parent is disabled (an export disables the main window
// but not its progress dialog).
class QtDialogBackend : public DialogBackend {
public:
    explicit QtDialogBackend(QWidget* parent = nullptr) : parent_(parent) {}
    void SetParent(QWidget* parent) { parent_ = parent; }

    int RunModal(Dialog& dialog) override;
    void CreateModeless(Dialog& dialog) override;
    void DestroyModeless(Dialog& dialog) override;
    void ShowModeless(Dialog& dialog, bool visible) override;

    // The view of a modeless dialog, null when it has none.
    QtDialogView* ViewOf(Dialog& dialog) const;

private:
    QPointer<QWidget> parent_;
    std::map<Dialog*, std::unique_ptr<QtDialogView>> modeless_;
};

}  // namespace ui
