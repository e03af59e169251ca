/*
 * Holds the state of a dialog's controls apart from any display and turns user actions into
 * changes and notifications. A setter stores its value and reports through Changed to the model,
 * which tells the view if one is attached. The user actions first drop input that the dialog or
 * control cannot take, then change the control, move the focus and send a code to the handler
 * through Notify. The model calls hooks and the handler under a guard, and as these may move the
 * focus or change rows, the code looks at the state again after such calls.
 */
#include "platform/DialogModel.h"

#include <algorithm>
#include <stdexcept>

#include "platform/CommandTarget.h"
#include "platform/Guard.h"
#include "platform/Loop.h"

namespace ui {

namespace dialog_model_cpp {
// Posted to the model's own target: wParam 1 moves back.
constexpr MessageId kNextControlMessage = 0x0028;
}  // namespace dialog_model_cpp

// --- Control

Control::Control(DialogModel& dialog, ControlTemplate templ) : dialog_(&dialog), templ_(std::move(templ)) {
    text_ = templ_.text;
    enabled_ = !templ_.Has(kControlDisabled);
    visible_ = !templ_.Has(kControlHidden);
}

Control::~Control() {
    if (ControlHook* hook = hook_) {
        // Detached before the call, so the control no longer refers to the hook while the hook
        // lets go of it.
        hook_ = nullptr;
        try {
            hook->OnControlGone(*this);
        } catch (...) {
            // Nothing may leave a destructor; the hook has forgotten the
            // control or will never hear of it again.
        }
    }
}

void Control::Changed() { dialog_->ControlChanged(*this); }

// Brings the same object back to the state of a new control, so references to it stay valid. It
// does not call Changed, because ReplaceControl tells the view once when all is done. State added
// to Control must be reset here too, or it leaks into the replacement.
void Control::Renew(ControlTemplate templ) {
    templ_ = std::move(templ);
    text_ = templ_.text;
    modified_ = false;
    rightAligned_ = false;
    selectionStart_ = selectionEnd_ = 0;
    check_ = 0;
    items_.clear();
    itemChecks_.clear();
    selection_ = -1;
    columns_.clear();
    rows_.clear();
    imageList_ = 0;
    itemChange_ = ListItemChange();
    rangeMin_ = 0;
    rangeMax_ = 100;
    position_ = 0;
    noThumb_ = false;
    enabled_ = !templ_.Has(kControlDisabled);
    visible_ = !templ_.Has(kControlHidden);
}

void Control::SetText(const std::string& text) {
    // Text set by the program counts as unmodified even when it equals the old text, so the flag
    // goes before the comparison.
    modified_ = false;
    if (text_ == text) return;
    text_ = text;
    // The caret goes to the end, since the old offsets could lie beyond a shorter text.
    selectionStart_ = selectionEnd_ = static_cast<int>(text_.size());
    Changed();
}

void Control::SetRightAligned(bool right) {
    if (rightAligned_ == right) return;
    rightAligned_ = right;
    Changed();
}

void Control::SelectAllText() {
    selectionStart_ = 0;
    selectionEnd_ = static_cast<int>(text_.size());
    if (DialogView* view = dialog_->GetView()) view->TextSelected(*this);
}

void Control::SetCheck(int state) {
    state = std::clamp(state, 0, 2);
    if (check_ == state) return;
    check_ = state;
    Changed();
}

void Control::SetItems(std::vector<std::string> items) {
    items_ = std::move(items);
    // Ticks belong to positions and not to texts, so a new list starts without any. This vector
    // must keep the length of items_, as both are read with the same index.
    itemChecks_.assign(items_.size(), false);
    // The selection is kept as an index: with 2 selected, a new list of three items selects its
    // third entry whatever the text, and a list of two drops to -1.
    if (selection_ >= static_cast<int>(items_.size())) selection_ = -1;
    Changed();
}

void Control::AddItem(const std::string& item) {
    items_.push_back(item);
    itemChecks_.push_back(false);
    Changed();
}

bool Control::TakesSelection() const {
    return templ_.kind != ControlKind::CheckListBox && !templ_.Has(kControlNoSelection);
}

void Control::SetSelection(int index) {
    // An index out of range clears the selection; it is not ignored.
    if (index < -1 || index >= static_cast<int>(items_.size()) || !TakesSelection()) index = -1;
    if (selection_ == index) return;
    selection_ = index;
    Changed();
}

bool Control::GetItemCheck(int index) const { return HasItem(index) && itemChecks_[static_cast<size_t>(index)]; }

void Control::SetItemCheck(int index, bool checked) {
    if (!HasItem(index) || itemChecks_[static_cast<size_t>(index)] == checked) return;
    itemChecks_[static_cast<size_t>(index)] = checked;
    Changed();
}

void Control::SetColumns(std::vector<ListColumn> columns) {
    if (columns_ == columns) return;
    columns_ = std::move(columns);
    Changed();
}

int Control::InsertRow(ListRow row, int before) {
    // A position that is not an existing row means the end: with three rows, 3 or -1 appends the
    // new row at 3.
    const int at = HasRow(before) ? before : static_cast<int>(rows_.size());
    const bool selected = (row.state & kRowSelected) != 0;
    rows_.insert(rows_.begin() + at, std::move(row));
    if (selected && templ_.Has(kControlSingleSelection)) {
        for (int i = 0; i < static_cast<int>(rows_.size()); ++i)
            if (i != at) rows_[static_cast<size_t>(i)].state &= ~kRowSelected;
    }
    Changed();
    return at;
}

void Control::DeleteRow(int row) {
    if (!HasRow(row)) return;
    rows_.erase(rows_.begin() + row);
    Changed();
}

void Control::DeleteAllRows() {
    if (rows_.empty()) return;
    rows_.clear();
    Changed();
}

void Control::SetRowText(int row, int column, const std::string& text) {
    if (!HasRow(row) || column < 0) return;
    std::vector<std::string>& texts = rows_[static_cast<size_t>(row)].texts;
    if (static_cast<size_t>(column) < texts.size() && texts[static_cast<size_t>(column)] == text) return;
    // Cells skipped on the way are created empty: writing column 3 of a row with one text leaves
    // four texts, with columns 1 and 2 blank.
    if (static_cast<size_t>(column) >= texts.size()) texts.resize(static_cast<size_t>(column) + 1);
    texts[static_cast<size_t>(column)] = text;
    Changed();
}

void Control::SetRowImage(int row, int image) {
    if (!HasRow(row) || rows_[static_cast<size_t>(row)].image == image) return;
    rows_[static_cast<size_t>(row)].image = image;
    Changed();
}

void Control::SetRowState(int row, uint32_t state) {
    if (!HasRow(row)) return;
    // Collects the row's own change and any selection taken from other rows, so the view hears of
    // them once, after the rows agree with each other.
    bool changed = rows_[static_cast<size_t>(row)].state != state;
    rows_[static_cast<size_t>(row)].state = state;
    if ((state & kRowSelected) && templ_.Has(kControlSingleSelection)) {
        for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
            ListRow& other = rows_[static_cast<size_t>(i)];
            if (i == row || !(other.state & kRowSelected)) continue;
            other.state &= ~kRowSelected;
            changed = true;
        }
    }
    if (changed) Changed();
}

std::vector<int> Control::GetSelectedRows() const {
    std::vector<int> selected;
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i)
        if (rows_[static_cast<size_t>(i)].state & kRowSelected) selected.push_back(i);
    return selected;
}

void Control::SetImageList(int imageList) {
    if (imageList_ == imageList) return;
    imageList_ = imageList;
    Changed();
}

void Control::SetRange(int min, int max) {
    if (rangeMin_ == min && rangeMax_ == max) return;
    // The position is left as it is, even outside the new bounds; only UserScroll clamps it.
    rangeMin_ = min;
    rangeMax_ = max;
    Changed();
}

void Control::SetPosition(int position) {
    if (position_ == position) return;
    position_ = position;
    Changed();
}

void Control::SetNoThumb(bool noThumb) {
    if (noThumb_ == noThumb) return;
    noThumb_ = noThumb;
    Changed();
}

void Control::Enable(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    Changed();
}

void Control::Show(bool visible) {
    if (visible_ == visible) return;
    visible_ = visible;
    Changed();
}

// The focus is stored as an id and kIdNone means no focus, so a control without an id can never
// have it.
bool Control::HasFocus() const { return templ_.id != kIdNone && dialog_->GetFocus() == templ_.id; }

bool Control::TakesFocus() const {
    if (templ_.id == kIdNone || !enabled_ || !visible_) return false;
    switch (templ_.kind) {
        case ControlKind::StaticText:
        case ControlKind::GroupBox:
        case ControlKind::ProgressBar:
            return false;
        default:
            return true;
    }
}

// --- DialogModel

DialogModel::DialogModel(DialogTemplate templ) : templ_(std::move(templ)), caption_(templ_.caption) {
    // Each control is a separate heap object, so pointers from Find and Get stay valid until Reset
    // rebuilds the list.
    for (const ControlTemplate& control : templ_.controls)
        controls_.push_back(std::make_unique<Control>(*this, control));
}

DialogModel::~DialogModel() {
    // Focus moves still queued go first; the controls then tell their hooks.
    messages_.reset();
    // Done here and not left to member destruction, so the hooks are called while the model's
    // other members still exist.
    controls_.clear();
}

void DialogModel::Reset(DialogTemplate templ) {
    // Refused while shown, because the controls are destroyed below and pointers to them become
    // invalid. The hooks of the old controls hear OnControlGone on the way.
    if (view_) throw std::logic_error("dialog " + std::to_string(templ_.id) + " is shown: its template stays");
    templ_ = std::move(templ);
    controls_.clear();
    for (const ControlTemplate& control : templ_.controls)
        controls_.push_back(std::make_unique<Control>(*this, control));
    caption_ = templ_.caption;
    focus_ = kIdNone;
    ended_ = false;
    result_ = 0;
}

// Changes what a control is but keeps its object, id and place in the order. The old hook is told
// before the state is wiped, so it still sees the control as it was. An unknown id throws before
// anything has changed.
Control& DialogModel::ReplaceControl(int id, ControlTemplate templ) {
    Control& control = Get(id);
    if (ControlHook* hook = control.hook_) {
        control.hook_ = nullptr;
        CallGuarded([&] { hook->OnControlGone(control); });
    }
    templ.id = id;
    for (ControlTemplate& entry : templ_.controls) {
        if (entry.id == id) {
            // A copy, because the template itself is moved into the control afterwards.
            entry = templ;
            break;
        }
    }
    control.Renew(std::move(templ));
    if (view_) view_->ControlReplaced(control);
    return control;
}

DialogRect DialogModel::ToPixels(const DialogRect& rect) const {
    DialogRect pixels = rect;
    // Without a view the rectangle comes back in its own units, unchanged.
    if (view_) view_->MapToPixels(rect, &pixels);
    return pixels;
}

int DialogModel::GetScrollBarExtent() const {
    constexpr int kHeadlessScrollBar = 16;
    const int extent = view_ ? view_->GetScrollBarExtent() : 0;
    // A view that answers zero or less gets the headless value too, so callers always receive a
    // positive extent.
    return extent > 0 ? extent : kHeadlessScrollBar;
}

Control* DialogModel::Find(int id) {
    // Controls without an id cannot be told apart, so none is found. If an id occurs twice, the
    // first control wins.
    if (id == kIdNone) return nullptr;
    for (auto& control : controls_) {
        if (control->GetId() == id) return control.get();
    }
    return nullptr;
}

Control& DialogModel::Get(int id) {
    Control* control = Find(id);
    if (!control)
        throw std::out_of_range("dialog " + std::to_string(templ_.id) + " has no control " + std::to_string(id));
    return *control;
}

Control* DialogModel::NextSibling(int id) {
    // Stops one short because the last control has no successor; writing it as i + 1 also avoids
    // wrapping below zero on an empty list.
    for (std::size_t i = 0; i + 1 < controls_.size(); ++i) {
        if (controls_[i]->GetId() == id) return controls_[i + 1].get();
    }
    return nullptr;
}

// Walks the controls in template order and starts the collection again at each group start, until
// the group that holds the id is complete. With radio buttons A (start), B, C (start) and D,
// asking for B stops at C and returns A and B, while asking for D drops A and B at C and returns C
// and D. An unknown id gives an empty list.
std::vector<Control*> DialogModel::RadioGroup(int id) {
    std::vector<Control*> group;
    bool found = false;
    for (auto& control : controls_) {
        if (control->GetTemplate().Has(kControlGroupStart)) {
            if (found) break;
            group.clear();
        }
        if (control->GetKind() == ControlKind::RadioButton) group.push_back(control.get());
        if (control->GetId() == id) found = true;
    }
    return found ? group : std::vector<Control*>{};
}

// Goes by the range of ids and not by group starts. A checkedId outside the range leaves every
// radio button in it unchecked.
void DialogModel::CheckRadioButton(int firstId, int lastId, int checkedId) {
    for (auto& control : controls_) {
        int id = control->GetId();
        if (id >= firstId && id <= lastId && control->GetKind() == ControlKind::RadioButton)
            control->SetCheck(id == checkedId ? 1 : 0);
    }
}

void DialogModel::SetCaption(const std::string& caption) {
    if (caption_ == caption) return;
    caption_ = caption;
    if (view_) view_->CaptionChanged(caption_);
}

void DialogModel::CallHook(Control& control, void (ControlHook::*handler)(Control&)) {
    if (ControlHook* hook = control.GetHook()) CallGuarded([&] { (hook->*handler)(control); });
}

void DialogModel::SetFocus(int id) {
    if (focus_ == id) return;
    int previous = focus_;
    // Stored before anyone is told, so handlers see the new focus and may move it again. If
    // leaving edit A for edit B makes A's handler call SetFocus(A), the nested call tells B of the
    // loss and A of the gain; back here focus_ is no longer B, so B gets no gain message.
    focus_ = id;
    if (view_) view_->FocusChanged(id);
    Control* left = Find(previous);
    if (left && left->GetKind() == ControlKind::Edit) {
        CallHook(*left, &ControlHook::OnFocusLost);
        Notify(previous, notify::kFocusLost);
    }
    // The focus may have moved on while the field that lost it was told.
    Control* entered = focus_ == id ? Find(id) : nullptr;
    if (entered && entered->GetKind() == ControlKind::Edit) {
        CallHook(*entered, &ControlHook::OnFocusGained);
        // The hook just called may have moved the focus as well.
        if (focus_ == id) Notify(id, notify::kFocusGained);
    }
}

void DialogModel::MoveFocus(bool previous) {
    const int count = static_cast<int>(controls_.size());
    if (count == 0 || ended_) return;
    int at = -1;
    for (int i = 0; i < count; ++i)
        if (controls_[static_cast<size_t>(i)]->GetId() == focus_ && focus_ != kIdNone) at = i;
    // Without a focus, forward starts at the first control and back at the last.
    if (at < 0) at = previous ? 0 : count - 1;
    // The last step returns to the starting control, so a dialog with a single focusable control
    // keeps its focus there. If no control takes the focus, nothing happens.
    for (int step = 1; step <= count; ++step) {
        // The remainder of a negative number is negative in C++: with four controls, one step back
        // from 0 gives -1, and adding the count before the second remainder makes it 3.
        const int i = ((at + (previous ? -step : step)) % count + count) % count;
        Control& control = *controls_[static_cast<size_t>(i)];
        if (control.TakesFocus()) {
            // Handlers run inside this call and can send the focus elsewhere, hence the HasFocus
            // test before selecting the text.
            SetFocus(control.GetId());
            // An edit reached this way has its text selected, to be typed over.
            if (control.GetKind() == ControlKind::Edit && control.HasFocus()) control.SelectAllText();
            return;
        }
    }
}

void DialogModel::PostFocusMove(bool previous) {
    // The target is made on first use and only where a loop is running; without one the move
    // happens at once. It captures this, so it must not outlive the model.
    if (!messages_ && Loop::Current()) {
        messages_ = std::make_unique<MessageTarget>([this](const Message& message) {
            if (message.id == dialog_model_cpp::kNextControlMessage) MoveFocus(message.wParam != 0);
        });
    }
    if (messages_)
        messages_->GetLoop().Post(messages_->GetId(), dialog_model_cpp::kNextControlMessage, previous ? 1 : 0);
    else
        MoveFocus(previous);
}

// Only records the end and tells the view; the calling handler runs on to its own end. From here
// on user actions are refused until Restart, and a second call replaces the result.
void DialogModel::End(int result) {
    ended_ = true;
    result_ = result;
    if (view_) view_->Ended(result);
}

// Makes the model accept input again for another run; the values in the controls and the focus
// stay.
void DialogModel::Restart() {
    ended_ = false;
    result_ = 0;
}

void DialogModel::ControlChanged(Control& control) {
    if (view_) view_->ControlChanged(control);
}

// Accepts null and answers false, so callers can pass the result of Find unchecked.
bool DialogModel::TakesInput(const Control* control) const {
    return control && control->IsEnabled() && control->IsVisible() && !ended_;
}

void DialogModel::UserClick(int id) {
    Control* control = Find(id);
    if (!TakesInput(control)) return;
    switch (control->GetButtonStyle()) {
        case ButtonStyle::AutoCheckBox:
        case ButtonStyle::AutoThreeState: {
            int next = control->GetCheck() + 1;
            // The template flag decides how many states there are: a plain box goes 0, 1, 0 and a
            // three-state one 0, 1, 2, 0. A plain box that the program had set to 2 goes to 0.
            control->SetCheck(next > (control->GetTemplate().Has(kControlThreeState) ? 2 : 1) ? 0 : next);
            break;
        }
        case ButtonStyle::AutoRadio:
            for (Control* other : RadioGroup(id)) other->SetCheck(other == control ? 1 : 0);
            break;
        default: break;
    }
    // The check state is already new when the focus handlers run, and the click is sent last, so
    // an edit hears that it lost the focus before the button's command runs.
    if (control->GetKind() != ControlKind::StaticText && control->GetKind() != ControlKind::GroupBox) SetFocus(id);
    Notify(id, notify::kClicked);
}

void DialogModel::UserSetText(int id, const std::string& text) {
    Control* control = Find(id);
    if (!TakesInput(control) || control->GetTemplate().Has(kControlReadOnly)) return;
    // Typing moves the focus even when the text turns out to be the same, but then no change is
    // notified.
    SetFocus(id);
    if (control->GetText() == text) return;
    control->SetText(text);
    // Must follow SetText, which clears the flag.
    control->SetModified(true);
    Notify(id, notify::kTextChanged);
}

void DialogModel::UserSelect(int id, int index) {
    Control* control = Find(id);
    if (!TakesInput(control)) return;
    SetFocus(id);
    if (!control->TakesSelection()) return;
    control->SetSelection(index);
    // Sent even when the entry was already selected, unlike the text and tick notifications.
    Notify(id, notify::kSelectionChanged);
}

void DialogModel::UserCheckItem(int id, int index, bool checked) {
    Control* control = Find(id);
    if (!TakesInput(control) || control->GetKind() != ControlKind::CheckListBox || !control->HasItem(index)) return;
    SetFocus(id);
    if (control->GetItemCheck(index) == checked) return;
    control->SetItemCheck(index, checked);
    Notify(id, notify::kCheckChanged);
}

// The list is the whole selection wanted: rows not named in it are deselected.
void DialogModel::UserSelectRows(int id, const std::vector<int>& rows) {
    Control* control = Find(id);
    if (!TakesInput(control) || control->GetKind() != ControlKind::ListControl) return;
    SetFocus(id);
    std::vector<bool> wanted(control->rows_.size(), false);
    for (int row : rows) {
        if (!control->HasRow(row)) continue;
        // Each valid row wipes the ones before it, so the last one wins: 1, 7, 2 in a list of five
        // rows leaves only row 2.
        if (control->GetTemplate().Has(kControlSingleSelection)) wanted.assign(wanted.size(), false);
        wanted[static_cast<size_t>(row)] = true;
    }
    // Deselections first, then selections; a handler may change the rows
    // meanwhile, so each step looks again.
    for (bool selecting : {false, true}) {
        for (size_t i = 0; i < wanted.size() && i < control->rows_.size(); ++i) {
            ListRow& row = control->rows_[i];
            const bool selected = (row.state & kRowSelected) != 0;
            // The first pass lets through only rows losing the selection, the second only rows
            // gaining it. Moving from row 0 to row 2 therefore notifies twice, for 0 and then for
            // 2.
            if (selected == wanted[i] || wanted[i] != selecting) continue;
            // Holds the row, its old state and its new state for the handler to read, so it is
            // filled before the state flips. The row reference must not be used after Notify, as a
            // handler that adds or deletes rows can invalidate it.
            control->itemChange_ = {static_cast<int>(i), row.state, row.state ^ kRowSelected};
            row.state ^= kRowSelected;
            control->Changed();
            Notify(id, notify::kItemChanged);
        }
    }
    control->itemChange_ = {};
}

void DialogModel::UserScroll(int id, int position) {
    Control* control = Find(id);
    if (!TakesInput(control)) return;
    // std::clamp requires that the minimum is not above the maximum. The notification follows even
    // if the position did not move.
    control->SetPosition(std::clamp(position, control->GetRangeMin(), control->GetRangeMax()));
    Notify(id, notify::kScrolled);
}

void DialogModel::UserFocus(int id) {
    Control* control = Find(id);
    if (!TakesInput(control)) return;
    SetFocus(id);
}

// Returns true when the hook took the key or failed on it. Tab and Return are acted on here, yet
// still return false.
bool DialogModel::UserKey(int id, const KeyPress& key) {
    Control* control = Find(id);
    if (!TakesInput(control)) return false;
    SetFocus(id);
    if (ControlHook* hook = control->GetHook()) {
        bool taken = false;
        // A key the hook failed on counts as dealt with: the failure was
        // reported, and the key must not act a second time.
        if (!CallGuarded([&] { taken = hook->OnKey(*control, key); }) || taken) return true;
    }
    if (key.key == KeyPress::kTab) {
        MoveFocus(key.shift);
    } else if (key.key == KeyPress::kReturn) {
        // An edit that wants Return starts a new line itself.
        if (control->GetKind() != ControlKind::Edit || !control->GetTemplate().Has(kControlWantReturn))
            UserPressEnter();
    }
    return false;
}

// Tries the first default button that takes input, then the OK button. If neither can be clicked,
// the handler still gets a click with OK's id, so a dialog without such a button can be confirmed.
void DialogModel::UserPressEnter() {
    for (auto& control : controls_) {
        if (control->GetTemplate().Has(kControlDefaultButton) && TakesInput(control.get())) {
            // Leaving right after the click also keeps the loop off a list that a handler may have
            // changed.
            UserClick(control->GetId());
            return;
        }
    }
    if (Control* ok = Find(kIdOk); TakesInput(ok)) UserClick(kIdOk);
    else if (!ended_) Notify(kIdOk, notify::kClicked);
}

void DialogModel::UserCancel() {
    if (ended_) return;
    // Needs no Cancel button, and does not end the dialog itself; that is left to the handler.
    Notify(kIdCancel, notify::kClicked);
}

// True only when the handler took the message: without a handler, or when it throws, the answer is
// false.
bool DialogModel::Notify(int id, int code) {
    if (!handler_) return false;
    bool handled = false;
    CallGuarded([&] { handled = handler_->OnCmdMsg(static_cast<uint32_t>(id), code, nullptr); });
    return handled;
}

}  // namespace ui
