#pragma once
// The live state of a dialog's controls, independent of any toolkit: what a
// dialog's code reads and sets, what a test script drives, and what the Qt
// view (platform/qt/QtDialogView.h) mirrors on screen.
//
// Two kinds of change: the program's own (SetText, SetCheck, Enable, ...)
// change state and tell the view, and send no notification; the user's
// (UserClick, UserSetText, UserSelect, UserSelectRows, UserCheckItem,
// UserScroll, UserFocus, UserKey, from a script or from a widget) change state and send the
// notification to the dialog's command table, as a control would. Moving the
// focus away from an edit sends its focus-left notification, moving it into
// one its focus-gained notification, whoever moves it.
//
// Code may take a control over (ControlHook, as a window subclass does): it
// then hears the control's keys before the dialog, its focus changes and its
// end.
//
// User-interface thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/DialogTemplate.h"

namespace ui {

class CommandTarget;
class Control;
class DialogModel;
class MessageTarget;

// Notification codes a control sends to its dialog's table.
namespace notify {
inline constexpr int kClicked = 0;  // the same code as a command
inline constexpr int kSelectionChanged = 1;  // drop-down lists and list boxes
inline constexpr int kFocusGained = 0x0100;  // edits
inline constexpr int kFocusLost = 0x0200;    // edits
inline constexpr int kTextChanged = 0x0300;
inline constexpr int kScrolled = 0x0114;
// A list control row's state changed; the control's GetItemChange() tells
// which row, from what and to what.
inline constexpr int kItemChanged = -101;
// A line's check box of a check-list box changed.
inline constexpr int kCheckChanged = 40;
}  // namespace notify

// Row states of a list control.
inline constexpr uint32_t kRowFocused = 0x0001;
inline constexpr uint32_t kRowSelected = 0x0002;
// A row marked to go (ListControl::ForgetRow); shown until it goes.
inline constexpr uint32_t kRowForgotten = 0x8000;

struct ListColumn {
    std::string title;
    int width = 0;  // pixels
    bool operator==(const ListColumn&) const = default;
};

struct ListRow {
    std::vector<std::string> texts;  // one per column
    int image = -1;                  // index into the control's image list; -1 none
    uint32_t state = 0;              // kRowSelected, kRowFocused
    uintptr_t data = 0;              // the program's word for the row
    int overlay = 0;                 // overlay image, 1-based; 0 none
    bool cut = false;                // drawn ghosted
};

// What one item-changed notification reports.
struct ListItemChange {
    int row = -1;
    uint32_t oldState = 0;
    uint32_t newState = 0;
};

// A key typed into a control: the keys a dialog gives a meaning of its own.
struct KeyPress {
    static constexpr char32_t kReturn = U'\r';
    static constexpr char32_t kTab = U'\t';

    char32_t key = 0;
    bool shift = false;
    // Enter from the numeric keypad, not the main one.
    bool keypad = false;
    // A repeat of a key held down.
    bool autoRepeat = false;
};

// Code that has taken a control over. Called on the user-interface thread,
// inside the dialog's guard.
class ControlHook {
public:
    virtual ~ControlHook() = default;
    // A key typed into the control; true when the hook dealt with it, false
    // leaves it to the dialog.
    virtual bool OnKey(Control& control, const KeyPress& key) = 0;
    // The control took or lost the focus (before its notification goes out).
    virtual void OnFocusGained(Control&) {}
    virtual void OnFocusLost(Control&) {}
    // The control is going (its dialog ends or is made anew): the hook must
    // forget it, and may end itself here.
    virtual void OnControlGone(Control& control) = 0;
};

class Control {
public:
    Control(DialogModel& dialog, ControlTemplate templ);
    // Tells the hook that has taken the control over.
    ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    int GetId() const { return templ_.id; }
    ControlKind GetKind() const { return templ_.kind; }
    const ControlTemplate& GetTemplate() const { return templ_; }
    DialogModel& GetDialog() const { return *dialog_; }

    ButtonStyle GetButtonStyle() const { return templ_.GetButtonStyle(); }

    const std::string& GetText() const { return text_; }
    // Also clears the modified flag, as program text does.
    void SetText(const std::string& text);
    // Edits: whether the user typed since the program last set the text.
    bool IsModified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }
    // Edits: the text against the right edge (numbers) instead of the left.
    bool IsRightAligned() const { return rightAligned_; }
    void SetRightAligned(bool right);
    // Edits: selects the whole text and scrolls the caret into view, as a
    // field does when it shows a new value. The selection is [start, end) in
    // bytes of the text; typing leaves the caret at the end.
    void SelectAllText();
    int GetSelectionStart() const { return selectionStart_; }
    int GetSelectionEnd() const { return selectionEnd_; }

    // The code that has taken the control over, or null. Not owned; it
    // unhooks itself before it ends.
    ControlHook* GetHook() const { return hook_; }
    void SetHook(ControlHook* hook) { hook_ = hook; }

    // Check boxes and radio buttons: 0 clear, 1 checked, 2 indeterminate.
    int GetCheck() const { return check_; }
    void SetCheck(int state);

    // Drop-down lists and list boxes. New lines of a check-list box start
    // unchecked.
    const std::vector<std::string>& GetItems() const { return items_; }
    void SetItems(std::vector<std::string> items);
    void AddItem(const std::string& item);
    int GetSelection() const { return selection_; }  // -1: none
    // Stays -1 in lists whose lines are never chosen.
    void SetSelection(int index);
    // Whether the list lets a line be chosen (check-list boxes and list
    // boxes made with kControlNoSelection do not).
    bool TakesSelection() const;

    // Check-list boxes: each line's check box. False beyond the lines.
    bool GetItemCheck(int index) const;
    void SetItemCheck(int index, bool checked);

    // Progress bars and sliders. The position is kept as given; a progress
    // bar shows a position below its range as empty.
    int GetRangeMin() const { return rangeMin_; }
    int GetRangeMax() const { return rangeMax_; }
    void SetRange(int min, int max);
    // Each bound packed into 16 bits without sign, as the classic progress
    // bar message did (0..65535).
    void SetRange16(int min, int max) { SetRange(min & 0xFFFF, max & 0xFFFF); }
    int GetPosition() const { return position_; }
    void SetPosition(int position);
    // A slider without its thumb (while it has nothing to choose from).
    bool HasNoThumb() const { return noThumb_; }
    void SetNoThumb(bool noThumb);

    // List controls. Rows changed by the program send no notification; in a
    // single-selection control selecting a row clears the others.
    const std::vector<ListColumn>& GetColumns() const { return columns_; }
    void SetColumns(std::vector<ListColumn> columns);
    const std::vector<ListRow>& GetRows() const { return rows_; }
    // Appends (or inserts before `before`, when it is a row); returns the
    // row's index.
    int InsertRow(ListRow row, int before = -1);
    void DeleteRow(int row);
    void DeleteAllRows();
    void SetRowText(int row, int column, const std::string& text);
    void SetRowImage(int row, int image);
    void SetRowState(int row, uint32_t state);
    std::vector<int> GetSelectedRows() const;
    // The image list the rows' images come from (a bitmap resource id the
    // view knows how to draw); 0 for none.
    int GetImageList() const { return imageList_; }
    void SetImageList(int imageList);
    // During an item-changed notification: the change it reports.
    const ListItemChange& GetItemChange() const { return itemChange_; }

    bool IsEnabled() const { return enabled_; }
    void Enable(bool enabled = true);
    bool IsVisible() const { return visible_; }
    void Show(bool visible = true);
    bool HasFocus() const;
    // Whether Tab and the focus can stop here: an enabled, visible control
    // with an id that the user works (no label, frame or progress bar).
    bool TakesFocus() const;

private:
    friend class DialogModel;
    void Changed();
    // Starts anew from another template, as a control just made from it.
    void Renew(ControlTemplate templ);
    bool HasRow(int row) const { return row >= 0 && row < static_cast<int>(rows_.size()); }
    bool HasItem(int index) const { return index >= 0 && index < static_cast<int>(items_.size()); }

    DialogModel* dialog_;
    ControlTemplate templ_;
    std::string text_;
    bool modified_ = false;
    bool rightAligned_ = false;
    int selectionStart_ = 0, selectionEnd_ = 0;
    ControlHook* hook_ = nullptr;
    int check_ = 0;
    std::vector<std::string> items_;
    std::vector<bool> itemChecks_;  // one per item
    int selection_ = -1;
    std::vector<ListColumn> columns_;
    std::vector<ListRow> rows_;
    int imageList_ = 0;
    ListItemChange itemChange_;
    int rangeMin_ = 0, rangeMax_ = 100, position_ = 0;
    bool noThumb_ = false;
    bool enabled_ = true;
    bool visible_ = true;
};

// What shows the dialog: told of every change of the model.
class DialogView {
public:
    virtual ~DialogView() = default;
    virtual void ControlChanged(Control& control) = 0;
    virtual void FocusChanged(int id) = 0;
    virtual void CaptionChanged(const std::string& caption) = 0;
    virtual void Ended(int result) = 0;
    // The program selected the whole text of an edit (SelectAllText).
    virtual void TextSelected(Control&) {}
    // The control became another kind (DialogModel::ReplaceControl): its
    // widget must be made anew.
    virtual void ControlReplaced(Control&) {}
    // The program wants the window that shows the dialog in front as the
    // active one, its focus on the dialog's focused control.
    virtual void ActivateWindow() {}
    // A rectangle of the template in pixels of the window, and the width of
    // a vertical scroll bar; false and 0 where the view cannot tell.
    virtual bool MapToPixels(const DialogRect&, DialogRect*) const { return false; }
    virtual int GetScrollBarExtent() const { return 0; }
};

class DialogModel {
public:
    explicit DialogModel(DialogTemplate templ);
    ~DialogModel();
    DialogModel(const DialogModel&) = delete;
    DialogModel& operator=(const DialogModel&) = delete;

    const DialogTemplate& GetTemplate() const { return templ_; }
    // Controls anew from another template (a dialog made before it knew its
    // template). Only while no view shows the model: throws
    // std::logic_error otherwise.
    void Reset(DialogTemplate templ);

    // Where notifications go (the dialog's own table); not owned.
    void SetHandler(CommandTarget* handler) { handler_ = handler; }
    // The view that shows the model; not owned, null when none.
    void SetView(DialogView* view) { view_ = view; }
    DialogView* GetView() const { return view_; }

    // Controls by id (null when none has it) and in template order.
    Control* Find(int id);
    Control& Get(int id);  // throws std::out_of_range for an unknown id
    const std::vector<std::unique_ptr<Control>>& GetControls() const { return controls_; }
    // Turns a control into another kind in its place: the same id and place
    // in template order, with the new template's kind, text, rectangle and
    // flags (a placeholder that code replaces by a richer control once the
    // window is up). The control object stays; its state starts anew from
    // the template; code that had taken it over hears it go first, and the
    // view makes its widget anew. Throws std::out_of_range for an unknown id.
    Control& ReplaceControl(int id, ControlTemplate templ);
    // Pixel geometry as the view shows it. Without a view (headless) a
    // dialog unit counts as a pixel and a scroll bar is 16 pixels wide.
    DialogRect ToPixels(const DialogRect& rect) const;
    int GetScrollBarExtent() const;
    // The control after this one in template order (an edit's unit label),
    // or null.
    Control* NextSibling(int id);
    // The radio buttons of the group that holds this one, in template order.
    std::vector<Control*> RadioGroup(int id);
    // Checks one radio button and clears the others from first to last.
    void CheckRadioButton(int firstId, int lastId, int checkedId);

    const std::string& GetCaption() const { return caption_; }
    void SetCaption(const std::string& caption);

    int GetFocus() const { return focus_; }
    // Moves the focus (a focus-left notification for an edit losing it).
    void SetFocus(int id);
    // Moves the focus to the next control that takes it in template order,
    // or the one before, wrapping around at the ends; an edit it reaches has
    // its whole text selected.
    void MoveFocus(bool previous);
    // The same once the loop delivers it, after the code that asked has
    // returned (at once without a loop).
    void PostFocusMove(bool previous);
    // Brings the window that shows the dialog to the front as the active
    // window, with the keyboard on the focused control (what focusing a
    // control of another window does on the desktop the dialogs come from).
    void ActivateWindow() {
        if (view_) view_->ActivateWindow();
    }

    // Ends the dialog with a result: 1 OK, 2 Cancel, or the dialog's own.
    void End(int result);
    bool HasEnded() const { return ended_; }
    int GetResult() const { return result_; }
    // Starts a new run of the dialog (each DoModal).
    void Restart();

    // --- What a user does ---
    // A click: a check box moves to its next state (clear, checked, and for
    // three-state boxes indeterminate), a radio button becomes the checked
    // one of its group, unless it is manual; then the clicked notification.
    // Disabled or hidden controls take no clicks.
    void UserClick(int id);
    // Typing into an edit: its new text, then the text-changed notification.
    void UserSetText(int id, const std::string& text);
    // Choosing an entry of a drop-down list or a list box (nothing in a list
    // whose lines are never chosen).
    void UserSelect(int id, int index);
    // Ticking (or clearing) the check box of line `index` of a check-list
    // box; the check-changed notification when it changed.
    void UserCheckItem(int id, int index, bool checked);
    // Choosing rows of a list control: exactly these rows end up selected
    // (the last one alone in a single-selection control). Each row whose
    // state changes sends an item-changed notification, the rows losing
    // the selection first.
    void UserSelectRows(int id, const std::vector<int>& rows);
    // Moving a slider.
    void UserScroll(int id, int position);
    // Moving the focus.
    void UserFocus(int id);
    // A key typed into a control, which takes the focus first. The control's
    // hook hears it first; a key the hook leaves is the dialog's: Enter
    // presses the default button (an edit that wants Return keeps it),
    // Tab moves the focus on, back with Shift. True when the hook took it.
    bool UserKey(int id, const KeyPress& key);
    // Enter: the default button; Escape and the close box: Cancel (id 2).
    void UserPressEnter();
    void UserCancel();

    // Sends a notification to the handler, inside the guard. True when the
    // handler took it.
    bool Notify(int id, int code);

    // For the view.
    void ControlChanged(Control& control);

private:
    bool TakesInput(const Control* control) const;
    // Runs a hook's handler inside the guard.
    static void CallHook(Control& control, void (ControlHook::*handler)(Control&));

    DialogTemplate templ_;
    std::vector<std::unique_ptr<Control>> controls_;
    std::unique_ptr<MessageTarget> messages_;  // posted focus moves
    CommandTarget* handler_ = nullptr;
    DialogView* view_ = nullptr;
    std::string caption_;
    int focus_ = kIdNone;
    bool ended_ = false;
    int result_ = 0;
};

}  // namespace ui
