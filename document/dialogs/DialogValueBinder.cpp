/*
 * Shows the attributes of a set of world objects in dialog controls and writes edits back as
 * change records. A control's id is its attribute's tag; reads merge the answers of all objects,
 * and ExchangeControl offers each control to the registered handlers before treating it by kind.
 * Saves end in CommitAction, which commits one record for all objects and then refreshes every
 * stale binder. Notices only clear upToDate_; the controls are read again later, in
 * RefreshIfStale. An edit field has to be refreshed before it is saved, because its record
 * supplies the kind, range, dimension and shown text that the save relies on.
 */
#include "document/dialogs/DialogValueBinder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/AttributeHandler.h"
#include "core/CVException.h"
#include "core/ColorRGB.h"
#include "core/CoordinateFrame.h"
#include "core/NumberFormat.h"
#include "core/ObservableList.h"
#include "core/StringTable.h"
#include "core/TEquationParser.h"
#include "core/TFormulaField.h"
#include "core/TWorldObject.h"
#include "core/Tags.h"
#include "core/UnitSystemItem.h"
#include "core/UserMessages.h"
#include "document/AttributeChangeRecord.h"
#include "document/dialogs/CNumericEdit.h"
#include "document/dialogs/TListenerBase.h"
#include "model/TWorld.h"
#include "platform/Dialog.h"
#include "platform/DialogModel.h"
#include "platform/Guard.h"

namespace dialog_value_binder_cpp {

// The live binders, in the order they were made.
TIndexedArray<DialogValueBinder*>& LiveBinders() {
    // Shared by all binders: constructors add to it, destructors remove from it, and
    // RefreshStaleBinders walks it, so a commit in one window reaches the others.
    static TIndexedArray<DialogValueBinder*> binders(6);
    return binders;
}

// This ties templates to attributes: control 1312 reads and writes attribute 1312. Renumbering a
// control makes it edit something else.
FourCC TagOf(const ui::Control& control) { return FourCC(static_cast<uint32_t>(control.GetId())); }

// Statics that are labels, never values: the template's unit labels among
// them, which the fields write themselves.
bool IsFixedLabel(int id) {
    switch (id) {
        case -1: case 1015: case 1016: case 1065: case 1079: case 1263:
        case 1266: case 1267: case 1299: case 1302: case 65535:
            return true;
        default:
            return false;
    }
}

// The formula fields of the meter page: what they compute is not a value in
// display units.
bool IsMeterFormulaField(int id) {
    switch (id) {
        case 1125: case 1127: case 1129: case 1131: case 1133:
            return true;
        default:
            return false;
    }
}

// The control after this one in template order, or null.
ui::Control* FollowingControl(const ui::Control& control) {
    // Writing the bound as i + 1 keeps an empty dialog from wrapping the unsigned size. The last
    // control has no follower and gives null.
    const auto& controls = control.GetDialog().GetControls();
    for (size_t i = 0; i + 1 < controls.size(); ++i)
        if (controls[i].get() == &control) return controls[i + 1].get();
    return nullptr;
}

// A whole number within 32 bits, and nothing else but blanks around it.
bool ParseWholeNumber(const std::string& text, int32_t* value) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return false;
    const size_t last = text.find_last_not_of(" \t\r\n");
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    // from_chars takes a minus sign but neither a plus sign nor leading blanks, so both are
    // skipped by hand. " +12 " gives 12, while a lone "+" is refused.
    if (*begin == '+') ++begin;
    if (begin == end) return false;
    auto [stop, error] = std::from_chars(begin, end, *value);
    // Both conditions are needed: 2147483648 sets the error, while "12.5" parses as 12 but stops
    // at the point. In that second case *value has already been written, so it counts only when
    // the result is true.
    return error == std::errc() && stop == end;
}

// The note about the units of formulas is shown once in a run.
bool& FormulaUnitsNoteArmed() {
    static bool armed = true;
    return armed;
}

// One merged read: the first object that answers fills the outputs, the
// others widen `enabled`, mark differences and narrow the range. `read`
// answers one object into (value, enabled, min, max) and says whether it
// knew the attribute.
template <class T, class Read>
bool MergeRead(ObservableList& objects, Read read, T* value, bool* enabled, bool* mixed, double* min, double* max,
               bool stopAtDifference) {
    // T needs a default value, assignment and !=. Take two objects that both answer 5, the first
    // disabled with range 0 to 10, the second enabled with range 2 to 8: the result is 5, enabled,
    // not mixed, range 2 to 8. When no object answers, *value is left as it was and the result is
    // false.
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    bool answered = false;
    *enabled = true;
    *mixed = false;
    if (min) *min = -kInfinity;
    if (max) *max = kInfinity;
    TIndexedArrayIterator<TWorldObject*> it(&objects);
    while (it.Next()) {
        TWorldObject* object = *it.Current();
        if (!object) continue;
        T answer{};
        bool objectEnabled = true;
        double objectMin = -kInfinity, objectMax = kInfinity;
        // An object without the attribute is passed over: it neither marks a difference nor
        // disables the control.
        if (!read(object, &answer, &objectEnabled, &objectMin, &objectMax)) continue;
        if (!answered) {
            answered = true;
            *value = answer;
            *enabled = objectEnabled;
            if (min) *min = objectMin;
            if (max) *max = objectMax;
        } else {
            *enabled = *enabled || objectEnabled;
            // Each answer is compared with the first one, which also stays in *value when the
            // objects differ; callers must look at mixed before using it.
            if (answer != *value) *mixed = true;
            if (min) *min = std::max(*min, objectMin);
            if (max) *max = std::min(*max, objectMax);
        }
        // Once mixed and enabled are both set, no later object can change them. Reads with a range
        // pass false here, because every further object may still narrow it.
        if (stopAtDifference && *mixed && *enabled) break;
    }
    return answered;
}

}  // namespace dialog_value_binder_cpp

DialogValueBinder::DialogValueBinder(unsigned commandId, TWorldObject* first) : commandId_(commandId) {
    // The list is observed before the first object goes in, so that its arrival is already
    // noticed.
    objects_.AddObserver(this, true);
    dialog_value_binder_cpp::LiveBinders().Add(this);
    if (first) AddObject(first);
}

DialogValueBinder::~DialogValueBinder() {
    // The fields let go of their controls while the binder is whole.
    ForgetEditFields();
    // Searches in these arrays give a position counted from 1, or 0 for none, which is why the
    // result serves as the condition.
    TIndexedArray<DialogValueBinder*>& binders = dialog_value_binder_cpp::LiveBinders();
    if (long index = binders.Find(this)) binders.RemoveAt(index);
    objects_.RemoveObserver(this, true);
    if (world_) world_->RemoveObserver(this, false);
    world_ = nullptr;
    StopObservingUnits();
    // The binder owns its handlers and deletes them from the end. The check after the delete takes
    // out an entry that is still there, or the loop would meet the same pointer again; the pointer
    // is only compared by then, not followed.
    while (long count = handlers_.GetCount()) {
        TListenerBase* handler = handlers_[count];
        delete handler;  // unregisters itself
        if (handlers_.GetCount() == count && handlers_[count] == handler) handlers_.RemoveAt(count);
    }
    NotifyObjectDeleted();
}

// --- Observer

void DialogValueBinder::OnObjectDeleted(Observable* object, bool flag) {
    // A dying unit system only has its pointer cleared. Calling RemoveObserver on it, as
    // StopObservingUnits does, would reach into an object that is being destroyed.
    if (unitSystem_ && object == static_cast<Observable*>(unitSystem_)) unitSystem_ = nullptr;
    if (world_ && object == static_cast<Observable*>(world_)) {
        // A closed document: nothing of it may be reached any more.
        world_ = nullptr;
        // Besides marking the controls stale, losing the world blocks saves: ExchangeControl,
        // CommitTypedText and OnButtonClicked all give up without one.
        upToDate_ = false;
        StopObservingUnits();
        TellHandlersTarget(nullptr);
    }
    Observable::OnObjectDeleted(object, flag);
}

void DialogValueBinder::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    if (sender == static_cast<Observable*>(&objects_)) {
        upToDate_ = false;
        // However the last object left (destroyed objects leave by
        // themselves), the binder lets go of its world.
        if (tag == ObservableList::kRemoveNotice && objects_.GetCount() == 0 && world_) ForgetWorld();
        return;
    }
    // New units or a new number format change how every value reads, though no edited object
    // changed.
    if (tag == tags::kUnitsChanged || tag == tags::kNumberFormatChanged) {
        upToDate_ = false;
        return;
    }
    // A stale binder is read again in full anyway, so the search through the edited objects is
    // spared.
    if (!upToDate_) return;
    if (IsEditedObject(notice.GetSubject())) {
        upToDate_ = false;
    } else if (const auto* about = dynamic_cast<const TObjectNotice*>(&notice)) {
        if (IsEditedObject(about->GetObject())) upToDate_ = false;
    }
}

bool DialogValueBinder::IsEditedObject(const Observable* object) const { return objects_.FindElement(object) != nullptr; }

// --- Edited objects

void DialogValueBinder::AddObject(TWorldObject* object) {
    if (!object) return;
    // Text typed so far was meant for the objects shown until now. Committed after the Add, a 7
    // typed for one object would be written to the new one as well.
    CommitTypedTextReported();
    upToDate_ = false;
    // The first object that belongs to a world decides the binder's world; later objects do not
    // change it while it is set.
    if (!world_) {
        if (TWorld* world = GetWorldOf(object)) {
            world_ = world;
            world_->AddObserver(this, false);
            TellHandlersTarget(world_);
        }
    }
    if (!objects_.FindElement(object)) objects_.Add(object);
}

void DialogValueBinder::RemoveObject(TWorldObject* object) {
    // The commit comes while the object is still in the list, so the leaving object receives the
    // text typed for it.
    CommitTypedTextReported();
    upToDate_ = false;
    if (!objects_.FindElement(object)) return;
    // From the end: a selection leaving the window is cleared last first.
    for (long index = objects_.GetCount(); index >= 1; --index) {
        if (objects_[index] == object) {
            objects_.RemoveAt(index);
            return;
        }
    }
}

void DialogValueBinder::ClearObjects() {
    // This has to precede ForgetWorld: without a world CommitTypedText does nothing, and the typed
    // text would be lost.
    CommitTypedTextReported();
    ForgetWorld();
    upToDate_ = false;
    objects_.RemoveAll();
}

void DialogValueBinder::ForgetWorld() {
    // The flag repeats the one given to AddObserver: false for the world, true for the unit system
    // and the object list.
    if (world_) world_->RemoveObserver(this, false);
    world_ = nullptr;
    StopObservingUnits();
    TellHandlersTarget(nullptr);
}

void DialogValueBinder::TellHandlersTarget(TWorld* world) {
    TIndexedArrayIterator<TListenerBase*> it(&handlers_);
    while (it.Next()) (*it.Current())->SetTarget(world);
}

void DialogValueBinder::StopObservingUnits() {
    if (unitSystem_) unitSystem_->RemoveObserver(this, true);
    unitSystem_ = nullptr;
}

UnitSystemItem* DialogValueBinder::GetUnitSystem() {
    // Looked up on first need and then kept and observed. A search that finds nothing is repeated
    // at the next call, and without a world the result is null, which callers have to handle.
    if (!unitSystem_ && world_) {
        unitSystem_ = dynamic_cast<UnitSystemItem*>(world_->FindObjectByTag(tags::kUnitSystem, false));
        if (unitSystem_) unitSystem_->AddObserver(this, true);
    }
    return unitSystem_;
}

void DialogValueBinder::CommitTypedText() {
    ui::Control* field = focusedField_;
    // busy_ keeps a commit from starting inside another one, for instance when the focus moves
    // during it. An unmodified field holds only what a refresh put there, so there is nothing to
    // save.
    if (!field || busy_ || !world_ || !field->IsModified()) return;
    ExchangeControl(field, true);
}

void DialogValueBinder::CommitTypedTextReported() {
    // The objects change whether or not the text could be committed: a
    // refusal has been shown, and the change goes on.
    try {
        CommitTypedText();
    } catch (...) {
        ui::ReportCurrentException();
    }
}

// --- Merged reads

bool DialogValueBinder::GetFormulaValue(FourCC tag, TFormulaField* value, double* min, double* max,
                                        TDimensionCode* dimension, bool* enabled, bool* mixed) {
    // The dimension is taken from the first object that answers, the same one that supplies the
    // value. Later dimensions are not compared, and *dimension stays untouched if nobody answers.
    bool first = true;
    return dialog_value_binder_cpp::MergeRead<TFormulaField>(
        objects_,
        [&](TWorldObject* object, TFormulaField* v, bool* e, double* lo, double* hi) {
            TDimensionCode d;
            if (!object->GetFormulaAttr(tag, v, lo, hi, &d, e)) return false;
            if (first && dimension) *dimension = d;
            first = false;
            return true;
        },
        value, enabled, mixed, min, max, false);
}

bool DialogValueBinder::GetBoolValue(FourCC tag, bool* value, bool* enabled, bool* mixed) {
    return dialog_value_binder_cpp::MergeRead<bool>(
        objects_,
        [&](TWorldObject* object, bool* v, bool* e, double*, double*) { return object->GetBoolAttr(tag, v, e); },
        value, enabled, mixed, nullptr, nullptr, true);
}

bool DialogValueBinder::GetRealValue(FourCC tag, double* value, double* min, double* max, TDimensionCode* dimension,
                                     bool* enabled, bool* mixed) {
    // As in GetFormulaValue, value and dimension come from the same object, while the range is
    // narrowed by all of them.
    bool first = true;
    return dialog_value_binder_cpp::MergeRead<double>(
        objects_,
        [&](TWorldObject* object, double* v, bool* e, double* lo, double* hi) {
            TDimensionCode d;
            if (!object->GetRealAttr(tag, v, lo, hi, &d, e)) return false;
            if (first && dimension) *dimension = d;
            first = false;
            return true;
        },
        value, enabled, mixed, min, max, false);
}

bool DialogValueBinder::GetLongValue(FourCC tag, int32_t* value, bool* enabled, bool* mixed) {
    return dialog_value_binder_cpp::MergeRead<int32_t>(
        objects_,
        [&](TWorldObject* object, int32_t* v, bool* e, double*, double*) { return object->GetLongAttr(tag, v, e); },
        value, enabled, mixed, nullptr, nullptr, true);
}

// Links are compared by identity: two objects that link to different targets count as mixed, even
// if those targets look alike.
bool DialogValueBinder::GetLinkValue(FourCC tag, TWorldObject** value, bool* enabled, bool* mixed) {
    return dialog_value_binder_cpp::MergeRead<TWorldObject*>(
        objects_,
        [&](TWorldObject* object, TWorldObject** v, bool* e, double*, double*) {
            return object->GetLinkAttr(tag, v, e);
        },
        value, enabled, mixed, nullptr, nullptr, true);
}

bool DialogValueBinder::IsActionAvailable(FourCC tag) {
    // One object able to carry out the action is enough to enable its button; an empty selection
    // gives false.
    TIndexedArrayIterator<TWorldObject*> it(&objects_);
    while (it.Next()) {
        TWorldObject* object = *it.Current();
        if (object && object->GetDoAttr(tag)) return true;
    }
    return false;
}

bool DialogValueBinder::GetStringValue(FourCC tag, std::string* value, bool* enabled, bool* mixed) {
    return dialog_value_binder_cpp::MergeRead<std::string>(
        objects_,
        [&](TWorldObject* object, std::string* v, bool* e, double*, double*) {
            return object->GetStringAttr(tag, v, e);
        },
        value, enabled, mixed, nullptr, nullptr, true);
}

bool DialogValueBinder::GetFrameValue(FourCC tag, CoordinateFrame* value, bool* enabled, bool* mixed) {
    return dialog_value_binder_cpp::MergeRead<CoordinateFrame>(
        objects_,
        [&](TWorldObject* object, CoordinateFrame* v, bool* e, double*, double*) {
            return object->GetTransformAttr(tag, v, e);
        },
        value, enabled, mixed, nullptr, nullptr, true);
}

bool DialogValueBinder::GetColorValue(FourCC tag, ColorRGB* value, bool* enabled, bool* mixed) {
    return dialog_value_binder_cpp::MergeRead<ColorRGB>(
        objects_,
        [&](TWorldObject* object, ColorRGB* v, bool* e, double*, double*) { return object->GetColorAttr(tag, v, e); },
        value, enabled, mixed, nullptr, nullptr, true);
}

// --- Control handlers

void DialogValueBinder::AddControlHandler(TListenerBase* handler) {
    // A null or already registered handler is ignored, so each handler is asked once and deleted
    // once.
    if (handler && !handlers_.Find(handler)) handlers_.Add(handler);
}

void DialogValueBinder::RemoveControlHandler(TListenerBase* handler) {
    if (long index = handlers_.Find(handler)) handlers_.RemoveAt(index);
}

// --- Transfer

void DialogValueBinder::ExchangeControl(ui::Control* control, bool save) {
    if (!control) return;
    const int id = control->GetId();
    // Only saving needs a world. Loading goes on without one, which lets the controls be emptied
    // and disabled after the objects are gone. OK and Cancel are commands and have no attribute
    // behind them.
    if ((save && !world_) || id == ui::kIdOk || id == ui::kIdCancel) return;
    {
        // Handlers are asked in the order they were registered, and the first that returns true
        // keeps the control from the others and from the default treatment below.
        TIndexedArrayIterator<TListenerBase*> it(&handlers_);
        while (it.Next())
            if ((*it.Current())->ExchangeControl(control, id, save)) return;
    }
    switch (control->GetKind()) {
        case ui::ControlKind::DropDownList:
            ExchangeComboBox(control, save);
            break;
        case ui::ControlKind::StaticText:
            // A static can show a value like a field, unit and format included, but is never
            // saved.
            if (!save && !dialog_value_binder_cpp::IsFixedLabel(id)) RefreshEditField(control);
            break;
        case ui::ControlKind::Edit:
            if (save) ApplyEditField(control);
            else RefreshEditField(control);
            break;
        case ui::ControlKind::PushButton:
        case ui::ControlKind::CheckBox:
        case ui::ControlKind::RadioButton:
        case ui::ControlKind::GroupBox:
            // The button style decides here, not the kind of control, since the style tells
            // whether it stands for a command, a value or a choice.
            switch (control->GetButtonStyle()) {
                case ui::ButtonStyle::Push:
                case ui::ButtonStyle::DefaultPush:
                    ExchangeActionButton(control, save);
                    break;
                case ui::ButtonStyle::CheckBox:
                case ui::ButtonStyle::AutoCheckBox:
                case ui::ButtonStyle::ThreeState:
                case ui::ButtonStyle::AutoThreeState:
                    ExchangeCheckBox(control, save);
                    break;
                case ui::ButtonStyle::Radio:
                    ExchangeRadioGroup(control, save);
                    break;
                default:
                    // Group boxes, and automatic radio buttons, whose checks
                    // move by themselves: only handlers know them.
                    break;
            }
            break;
        default:
            // List boxes and list controls are the handlers' alone.
            break;
    }
}

template <class Record, class... Value>
void DialogValueBinder::CommitChange(FourCC tag, const Value&... value) {
    // The record gets the world, the undo choice (none while modal) and the tag, followed by the
    // values its own constructor takes; an action button passes no value at all.
    CommitAction(std::make_unique<Record>(GetCommandId(), world_, !IsModal(), tag, value...));
}

void DialogValueBinder::ExchangeComboBox(ui::Control* control, bool save) {
    const int id = control->GetId();
    {
        // A second chance for handlers: this runs only after each of them has declined the control
        // in ExchangeControl.
        TIndexedArrayIterator<TListenerBase*> it(&handlers_);
        while (it.Next())
            if ((*it.Current())->ExchangeComboBox(control, id, save)) return;
    }
    const FourCC tag = dialog_value_binder_cpp::TagOf(*control);
    if (save) {
        const int selection = control->GetSelection();
        // The row number itself is the attribute's value: choosing the third row writes 2. No
        // selection (-1) writes nothing.
        if (selection != -1) CommitChange<LongAttributeChange>(tag, static_cast<int32_t>(selection));
        return;
    }
    int32_t value = 0;
    bool enabled = true, mixed = false;
    if (!GetLongValue(tag, &value, &enabled, &mixed)) {
        control->SetSelection(-1);
        control->Enable(false);
        return;
    }
    control->SetSelection(mixed ? -1 : static_cast<int>(value));
    control->Enable(enabled);
}

void DialogValueBinder::ExchangeCheckBox(ui::Control* control, bool save) {
    const FourCC tag = dialog_value_binder_cpp::TagOf(*control);
    if (save) {
        const int state = control->GetCheck();
        // The third state, 2, stands for objects that differ. It writes nothing, so a save cannot
        // level their values by accident.
        if (state == 0) CommitChange<BoolAttributeChange>(tag, false);
        else if (state == 1) CommitChange<BoolAttributeChange>(tag, true);
        return;
    }
    bool value = false, enabled = true, mixed = false;
    if (!GetBoolValue(tag, &value, &enabled, &mixed)) {
        control->Enable(false);
        control->SetCheck(0);
        return;
    }
    control->Enable(enabled);
    control->SetCheck(mixed ? 2 : value ? 1 : 0);
}

void DialogValueBinder::ExchangeRadioGroup(ui::Control* control, bool save) {
    // From this button on, up to the next group: each radio button stands
    // for its own boolean attribute.
    ui::DialogModel& model = control->GetDialog();
    const auto& controls = model.GetControls();
    size_t at = 0;
    while (at < controls.size() && controls[at].get() != control) ++at;
    // The starting button usually opens the group itself, so the group flag is tested only on the
    // ones after it. With A, B, C in one group and D opening the next, a start at B handles B and
    // C. A control that is not in the dialog leaves at equal to the size, and the loop does not
    // run.
    for (size_t i = at; i < model.GetControls().size(); ++i) {
        ui::Control* button = model.GetControls()[i].get();
        if (i > at && button->GetTemplate().Has(ui::kControlGroupStart)) break;
        if (button->GetKind() == ui::ControlKind::RadioButton) ExchangeRadioButton(button, save);
    }
}

void DialogValueBinder::ExchangeRadioButton(ui::Control* control, bool save) {
    const FourCC tag = dialog_value_binder_cpp::TagOf(*control);
    if (save) {
        // Only the checked button writes, and it writes true; no false is committed for the
        // others.
        if (control->GetCheck() != 0) CommitChange<BoolAttributeChange>(tag, true);
        return;
    }
    bool value = false, enabled = true, mixed = false;
    if (!GetBoolValue(tag, &value, &enabled, &mixed)) {
        control->Enable(false);
        control->SetCheck(0);
        return;
    }
    control->Enable(enabled);
    // A radio button has no third state here, so objects that differ show it unchecked.
    control->SetCheck(!mixed && value ? 1 : 0);
}

void DialogValueBinder::ExchangeActionButton(ui::Control* control, bool save) {
    const FourCC tag = dialog_value_binder_cpp::TagOf(*control);
    // The button carries no value: saving sends just the tag to the objects, loading only decides
    // whether it can be pressed.
    if (save) CommitChange<ObjectAttributeChange>(tag);
    else control->Enable(IsActionAvailable(tag));
}

void DialogValueBinder::OnButtonClicked(ui::Control* control) {
    if (!control || !world_) return;
    const int id = control->GetId();
    if (id == ui::kIdOk || id == ui::kIdCancel) return;
    switch (control->GetButtonStyle()) {
        case ui::ButtonStyle::Radio:
            // A button of this style does not check itself, and ExchangeRadioButton commits
            // checked buttons only, so without this the click would write nothing.
            control->SetCheck(1);
            break;
        case ui::ButtonStyle::ThreeState:
            // From 1 the click goes to 0, from 0 or from the mixed state 2 to 1. Clicking a mixed
            // box therefore sets the attribute in all objects.
            control->SetCheck(control->GetCheck() == 1 ? 0 : 1);
            break;
        default:
            break;
    }
    ExchangeControl(control, true);
}

void DialogValueBinder::CommitAction(std::unique_ptr<AttributeChangeRecord> action) {
    if (!action) return;
    // Whatever happens, the binder is no longer busy and every window shows
    // what the objects now hold.
    struct Settle {
        DialogValueBinder& binder;
        ~Settle() {
            binder.upToDate_ = false;
            binder.busy_ = false;
        }
    };
    try {
        // Settle lives inside the try block, so its destructor has marked the binder stale and not
        // busy before either call of RefreshStaleBinders. Otherwise this binder could still count
        // as fresh and be left out.
        Settle settle{*this};
        busy_ = true;
        TIndexedArrayIterator<TWorldObject*> it(&objects_);
        // The record works on the objects edited at this moment; all of them go into one action.
        // If adding one throws, the unique_ptr still owns the record and frees it.
        while (it.Next())
            if (TWorldObject* object = *it.Current()) action->AddObject(object);
        changed_ = true;
        if (modal_ && !modalCommitsRewind_) action->SetModifies(action->GetModifies(), false);
        // Commit takes the action over, also when it fails.
        action.release()->Commit();
    } catch (...) {
        // A commit that failed half way may have changed some objects. The windows are refreshed
        // to what the objects hold now, and the error then goes on to the caller.
        RefreshStaleBinders();
        throw;
    }
    RefreshStaleBinders();
}

// --- Edit fields

EditFieldRecord::EditFieldRecord() = default;
// Destroying or moving a record handles the CNumericEdit it owns, which needs that type to be
// complete, as it is here.
EditFieldRecord::~EditFieldRecord() = default;
EditFieldRecord::EditFieldRecord(EditFieldRecord&&) noexcept = default;
EditFieldRecord& EditFieldRecord::operator=(EditFieldRecord&&) noexcept = default;

void DialogValueBinder::ForgetEditFields() {
    // The focus pointer goes first, so that no commit can start for a field whose record is being
    // destroyed.
    focusedField_ = nullptr;
    fields_.clear();
}

EditFieldRecord* DialogValueBinder::FindField(const ui::Control* control) {
    // A plain lookup: unlike fields_[control] it creates no record for a control that has none.
    auto found = fields_.find(control);
    return found == fields_.end() ? nullptr : &found->second;
}

void DialogValueBinder::ForgetField(const ui::Control* control) {
    if (focusedField_ == control) focusedField_ = nullptr;
    fields_.erase(control);
}

ui::Control* DialogValueBinder::AttachField(ui::Control* control, int kind) {
    if (!control) return nullptr;
    EditFieldRecord& record = fields_[control];
    // Only a record still without kind and editor is set up; for any other the kind passed in is
    // ignored. Statics get a record but no CNumericEdit, since nobody types into them.
    if (record.kind == EditFieldRecord::kUnknown && !record.field) {
        record.kind = kind;
        // An edit someone else has taken over already stays theirs.
        if (control->GetKind() == ui::ControlKind::Edit && !control->GetHook())
            record.field = std::make_unique<CNumericEdit>(*this, *control);
    }
    return control;
}

void DialogValueBinder::RefreshEditField(ui::Control* control) {
    if (!control) return;
    const int kind = fields_[control].kind;
    // The first kind the objects answer to is remembered, and later refreshes ask for that kind
    // alone. The order matters: an attribute that answers as a formula is edited as one, even if
    // it could also answer as a real. One that answers only as a long is found at the third try.
    if (kind == EditFieldRecord::kUnknown) {
        AttachField(control, EditFieldRecord::kUnknown);
        for (int tried : {EditFieldRecord::kFormula, EditFieldRecord::kReal, EditFieldRecord::kLong,
                          EditFieldRecord::kString}) {
            if (RefreshFieldOfKind(control, tried)) {
                fields_[control].kind = tried;
                return;
            }
        }
    } else if (RefreshFieldOfKind(control, kind)) {
        return;
    }
    // No edited object answers: nothing to show or change. A field of no
    // kind yet is asked again next time.
    SetFieldText(control, std::string(), false);
}

bool DialogValueBinder::RefreshFieldOfKind(ui::Control* field, int kind) {
    switch (kind) {
        case EditFieldRecord::kFormula: return RefreshFormulaField(field);
        case EditFieldRecord::kReal: return RefreshRealField(field);
        case EditFieldRecord::kLong: return RefreshLongField(field);
        case EditFieldRecord::kString: return RefreshStringField(field);
        default: return false;
    }
}

std::string DialogValueBinder::OutOfRangeQuestion(const EditFieldRecord& record) {
    // Attributes that take only positive values give the smallest positive
    // double as their minimum: to a user that bound is 0, not reached.
    const bool aboveZero = record.min > 0.0 && record.min <= std::numeric_limits<double>::min();
    const std::string low = FormatDisplayValue(record.dimension, aboveZero ? 0.0 : record.min);
    // Without an upper limit the message names the lower bound alone. A minimum of 1 and no
    // maximum gives the text for a number below the minimum, with 1 in display units; a range of 1
    // to 10 names both ends.
    if (std::isinf(record.max) && record.max > 0.0)
        return FormatStringResource(aboveZero ? strings::kNumberNotAboveBound : strings::kNumberBelowMinimum, {low});
    const std::string high = FormatDisplayValue(record.dimension, record.max);
    if (aboveZero) return FormatStringResource(strings::kNumberOutOfHalfOpenRange, {low, high});
    return FormatStringResource(strings::kNumberOutOfRange, {low, high});
}

std::string DialogValueBinder::FormatDisplayValue(TDimensionCode dimension, double value) {
    std::string text;
    // Without a unit system the number is shown as it is stored, unconverted.
    if (UnitSystemItem* units = GetUnitSystem()) units->FormatValue(&text, dimension, 0, 0, value);
    else text = FormatNumber(6, 0, value);
    return text;
}

bool DialogValueBinder::RefreshFormulaField(ui::Control* field) {
    TFormulaField value;
    double min = 0.0, max = 0.0;
    TDimensionCode dimension;
    bool enabled = true, mixed = false;
    if (!GetFormulaValue(dialog_value_binder_cpp::TagOf(*field), &value, &min, &max, &dimension, &enabled, &mixed))
        return false;
    // A number stands against the right edge; a formula, or nothing where
    // the objects disagree, against the left.
    const bool formula = !mixed && value.IsFormula();
    std::string text;
    if (formula) text = value.GetText();
    else if (!mixed) text = FormatDisplayValue(dimension, value.GetValue());
    field->SetRightAligned(!mixed && !formula);
    // The range and dimension are kept for the save: ParseFieldNumber checks and converts the
    // typed number by them without asking the objects again.
    EditFieldRecord& record = fields_[field];
    record.min = min;
    record.max = max;
    record.dimension = dimension;
    // A formula is in internal units whatever the document shows.
    if (formula) UpdateUnitLabel(field, dimension, GetGlobalUnitSystem(), true);
    else UpdateDisplayUnitLabel(field, dimension);
    SetFieldText(field, text, enabled);
    return true;
}

bool DialogValueBinder::RefreshRealField(ui::Control* field) {
    double value = 0.0, min = 0.0, max = 0.0;
    TDimensionCode dimension;
    bool enabled = true, mixed = false;
    if (!GetRealValue(dialog_value_binder_cpp::TagOf(*field), &value, &min, &max, &dimension, &enabled, &mixed))
        return false;
    ShowRealValue(field, value, min, max, dimension, enabled, mixed);
    return true;
}

void DialogValueBinder::ShowRealValue(ui::Control* field, double value, double min, double max,
                                      TDimensionCode dimension, bool enabled, bool mixed) {
    // The value arrives as an argument, so a caller can show a number that did not come from the
    // merged read. The record is filled as for a formula field, and the later save finds its range
    // and dimension there.
    if (!field) return;
    field->SetRightAligned(true);
    const std::string text = mixed ? std::string() : FormatDisplayValue(dimension, value);
    EditFieldRecord& record = fields_[field];
    record.min = min;
    record.max = max;
    record.dimension = dimension;
    UpdateDisplayUnitLabel(field, dimension);
    SetFieldText(field, text, enabled);
}

bool DialogValueBinder::RefreshLongField(ui::Control* field) {
    int32_t value = 0;
    bool enabled = true, mixed = false;
    if (!GetLongValue(dialog_value_binder_cpp::TagOf(*field), &value, &enabled, &mixed)) return false;
    // Whole numbers carry neither range nor unit here, so record and unit label are left alone.
    // Objects that differ give an empty, still editable field.
    SetFieldText(field, mixed ? std::string() : std::to_string(value), enabled);
    return true;
}

bool DialogValueBinder::RefreshStringField(ui::Control* field) {
    std::string value;
    bool enabled = true, mixed = false;
    if (!GetStringValue(dialog_value_binder_cpp::TagOf(*field), &value, &enabled, &mixed)) return false;
    SetFieldText(field, mixed ? std::string() : value, enabled);
    return true;
}

void DialogValueBinder::SetFieldText(ui::Control* field, const std::string& text, bool enabled) {
    if (!field) return;
    // Noted even when the typed text below stays. If the field showed 5, the user typed 7 and the
    // object became 6 meanwhile, 6 is noted and the 7 is kept; ApplyEditField finds them different
    // and writes 7.
    fields_[field].shownText = text;
    // What the user is typing is not thrown away by a refresh: it is saved
    // or brought back first.
    if (!field->IsModified()) {
        field->SetText(text);
        if (field->GetKind() == ui::ControlKind::Edit) field->SelectAllText();
    }
    field->Enable(enabled);
}

void DialogValueBinder::UpdateUnitLabel(ui::Control* control, TDimensionCode dimension, UnitFormatter* units,
                                        bool formula) {
    if (!control) return;
    // The unit label is found by position: it must come right after its field in the template and
    // be a static with an id of its own. Anything else there is left untouched, and the field
    // shows no unit.
    ui::Control* label = dialog_value_binder_cpp::FollowingControl(*control);
    // Labels without an id are the template's own texts.
    if (!label || label->GetId() == ui::kIdNone || label->GetId() == 65535 ||
        label->GetKind() != ui::ControlKind::StaticText)
        return;
    // No unit system empties the label, so that an old unit does not remain beside the number.
    std::string text = units ? units->GetUnitLabel(dimension) : std::string();
    if (formula && !text.empty()) text = FormatStringResource(strings::kFormulaUnits, {text});
    label->SetText(text);
}

void DialogValueBinder::UpdateDisplayUnitLabel(ui::Control* control, TDimensionCode dimension) {
    UpdateUnitLabel(control, dimension, GetUnitSystem(), false);
}

bool DialogValueBinder::ApplyEditField(ui::Control* field) {
    if (!field) return false;
    EditFieldRecord& record = fields_[field];
    const std::string text = field->GetText();
    // Displayed numbers may be rounded. Writing back a text nobody changed could replace the exact
    // stored value with the rounded one, and would make a change out of nothing.
    if (text == record.shownText) return true;
    const FourCC tag = dialog_value_binder_cpp::TagOf(*field);
    // Copied because the commit below refreshes the fields and rewrites their records, while the
    // dimension is still needed afterwards for the units note.
    const int kind = record.kind;
    const TDimensionCode dimension = record.dimension;
    // Empty text is a value only for string attributes, which fall through and commit it.
    if (text.empty() && (kind == EditFieldRecord::kLong || kind == EditFieldRecord::kReal ||
                         kind == EditFieldRecord::kFormula)) {
        // Nothing to commit; the next refresh shows the value again.
        field->SetModified(false);
        return true;
    }
    switch (kind) {
        case EditFieldRecord::kLong: {
            // The whole text, or nothing: "1O" is no 1, and "abc" no 0.
            int32_t value = 0;
            if (!dialog_value_binder_cpp::ParseWholeNumber(text, &value)) {
                // The user has answered the question by the time the exception leaves. It ends the
                // save before any record is made, so a caller knows the text was refused.
                AskRevertField(FormatStringResource(strings::kNotANumber), field);
                ThrowCVException(0);
            }
            // Cleared before the commit, because the commit refreshes this very field and
            // SetFieldText leaves a modified one alone. With the flag still set, the typed text
            // would stay instead of the value the objects hold. The other kinds follow the same
            // order.
            field->SetModified(false);
            CommitChange<LongAttributeChange>(tag, value);
            return true;
        }
        case EditFieldRecord::kReal:
        case EditFieldRecord::kFormula: {
            bool isNumber = false;
            double value = 0.0;
            if (!ParseFieldNumber(field, record, &isNumber, &value)) return true;
            field->SetModified(false);
            if (kind == EditFieldRecord::kReal) {
                CommitChange<RealAttributeChange>(tag, value);
            } else if (isNumber) {
                // A number is stored in converted form, a formula as the text typed. Since that
                // text is not converted, the user may need the note about its units.
                CommitChange<FormulaAttributeChange>(tag, TFormulaField(value));
            } else {
                CommitChange<FormulaAttributeChange>(tag, TFormulaField(text.c_str()));
                if (!dialog_value_binder_cpp::IsMeterFormulaField(field->GetId())) ShowFormulaUnitsNote(dimension);
            }
            return true;
        }
        case EditFieldRecord::kString:
            field->SetModified(false);
            CommitChange<StringAttributeChange>(tag, text);
            return true;
        default:
            return true;
    }
}

bool DialogValueBinder::ParseFieldNumber(ui::Control* field, EditFieldRecord& record, bool* isNumber,
                                         double* value) {
    const std::string text = field->GetText();
    if (text.empty()) return false;
    TDimensionCode parsed;
    bool constant = false;
    double number = 0.0;
    const bool valid = TEquationParser::CheckFormula(text, &parsed, &constant, &number);
    const bool formulaField = record.kind == EditFieldRecord::kFormula;
    // A formula only where formulas go; and a number must be one that can
    // be stored ("1e999" is none).
    if (!valid || (!constant && !formulaField) || (constant && !std::isfinite(number))) {
        // A formula field names the faulty text only when it cannot be parsed. A formula typed
        // into a plain number field, or a number too large to store, gets the message that this is
        // not a number.
        AskRevertField(valid || !formulaField ? FormatStringResource(strings::kNotANumber)
                                              : FormatStringResource(strings::kInvalidFormula, {text}),
                       field);
        ThrowCVException(0);
    }
    // A formula leaves before the conversion and the range check, which apply to constants only;
    // the 0 is a filler, and callers must look at isNumber first.
    if (!constant) {
        *isNumber = false;
        *value = 0.0;
        return true;
    }
    UnitSystemItem* units = GetUnitSystem();
    // Conversion comes before the range check because the bounds are in internal units. With
    // centimetres shown and metres stored, a typed 50 becomes 0.5 and passes a range of 0 to 1;
    // unconverted it would be refused. A field without a dimension keeps its number.
    if (units && record.dimension != kDimUndefined) units->FromDisplayUnits(record.dimension, number);
    if (number < record.min || number > record.max) {
        AskRevertField(OutOfRangeQuestion(record), field);
        ThrowCVException(0);
    }
    *isNumber = true;
    *value = number;
    return true;
}

bool DialogValueBinder::ValidateField(ui::Control* control, bool* isNumber, double* value) {
    // The same checks as a save, with the same question and exception on refusal, but nothing is
    // committed. False means there was no control or no text.
    if (!control) return false;
    return ParseFieldNumber(control, fields_[control], isNumber, value);
}

void DialogValueBinder::AskRevertField(const std::string& message, ui::Control* field) {
    // The box takes the focus from the field: no commit may start meanwhile,
    // and what the binder shows is as fresh afterwards as it was before.
    BusyScope busy(*this);
    // The first member refers to the live flag, the second holds its value at entry. The
    // destructor puts it back on every way out, also when showing the box throws.
    struct KeepFreshness {
        bool& flag;
        bool was;
        ~KeepFreshness() { flag = was; }
    } keep{upToDate_, upToDate_};
    UserMessage question;
    question.text = message;
    question.icon = MessageIcon::Warning;
    question.buttons = MessageButtons::YesNo;
    // No is the default, so a hasty Enter keeps the typed text for correction.
    question.defaultReply = MessageReply::No;
    question.defaultButton = MessageReply::No;
    if (ShowUserMessage(question) == MessageReply::Yes) {
        // The flag must be cleared first, or the refresh would spare the refused text as if it
        // were still being typed.
        field->SetModified(false);
        RefreshEditField(field);
    } else {
        // The closing box leaves the activation to the window it belongs
        // to, or to none: the field's own window takes it back, or the keys
        // of the correction would go elsewhere.
        field->GetDialog().SetFocus(field->GetId());
        field->GetDialog().ActivateWindow();
    }
}

void DialogValueBinder::ShowFormulaUnitsNote(TDimensionCode dimension) {
    bool& armed = dialog_value_binder_cpp::FormulaUnitsNoteArmed();
    if (!armed) return;
    UnitSystemItem* document = GetUnitSystem();
    if (!document) return;
    UnitSystemItem* standard = GetGlobalUnitSystem();
    // Where both systems use the same factor, typed numbers mean the same in either. The function
    // leaves with the note still armed, so it is kept for the first formula whose units really
    // differ.
    if (document->GetFromDisplayFactor(dimension) == standard->GetFromDisplayFactor(dimension)) return;
    // Disarmed before the box opens, so a second commit made while it is up does not show the note
    // again.
    armed = false;
    UserMessage note;
    note.text = FormatStringResource(strings::kFormulaUnitsNote,
                                     {standard->GetUnitLabel(dimension), document->GetUnitLabel(dimension)});
    note.icon = MessageIcon::Information;
    ShowUserMessage(note);
}

// The next formula whose units differ from the document's brings the note up again.
void DialogValueBinder::RearmFormulaUnitsNote() { dialog_value_binder_cpp::FormulaUnitsNoteArmed() = true; }

// --- Freshness

bool DialogValueBinder::RefreshStaleBinders() {
    // Every live binder is visited, not just the one that committed, since several windows may
    // show the same objects. Fresh ones return at once.
    TIndexedArrayIterator<DialogValueBinder*> it(&dialog_value_binder_cpp::LiveBinders());
    while (it.Next()) (*it.Current())->RefreshIfStale();
    return false;
}

bool DialogValueBinder::RefreshIfStale() {
    if (upToDate_) return false;
    // A refresh that answers false leaves the binder stale, and the next round tries again. The
    // true returned below says that a refresh was attempted, not that it succeeded.
    upToDate_ = RefreshAllControls();
    return true;
}
