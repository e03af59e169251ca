#include "document/dialogs/DialogValueBinder.h"

#include <algorithm>
#include <cmath>

#include "core/AttributeHandler.h"
#include "core/CVException.h"
#include "core/ColorRGB.h"
#include "core/CoordinateFrame.h"
#include "core/TFormulaField.h"
#include "core/TWorldObject.h"
#include "core/UnitSystemItem.h"
#include "document/AttributeChangeRecord.h"
#include "document/dialogs/TListenerBase.h"
#include "model/TWorld.h"
#include "platform/Dialog.h"
#include "platform/DialogModel.h"
#include "platform/Guard.h"

namespace dialog_value_binder_cpp {

const FourCC kUnitTag("unit");
const FourCC kUnitsChanged("Unit");
const FourCC kNumberFormatChanged("UDec");
const FourCC kListRemoved("LRem");

// The live binders, in the order they were made.
TIndexedArray<DialogValueBinder*>& LiveBinders() {
    static TIndexedArray<DialogValueBinder*> binders(6);
    return binders;
}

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

// One merged read: the first object that answers fills the outputs, the
// others widen `enabled`, mark differences and narrow the range. `read`
// answers one object into (value, enabled, min, max) and says whether it
// knew the attribute.
template <class T, class Read>
bool MergeRead(ObservableList& objects, Read read, T* value, bool* enabled, bool* mixed, double* min, double* max,
               bool stopAtDifference) {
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
        if (!read(object, &answer, &objectEnabled, &objectMin, &objectMax)) continue;
        if (!answered) {
            answered = true;
            *value = answer;
            *enabled = objectEnabled;
            if (min) *min = objectMin;
            if (max) *max = objectMax;
        } else {
            *enabled = *enabled || objectEnabled;
            if (answer != *value) *mixed = true;
            if (min) *min = std::max(*min, objectMin);
            if (max) *max = std::min(*max, objectMax);
        }
        if (stopAtDifference && *mixed && *enabled) break;
    }
    return answered;
}

}  // namespace dialog_value_binder_cpp

DialogValueBinder::DialogValueBinder(unsigned commandId, TWorldObject* first) : commandId_(commandId) {
    objects_.AddObserver(this, true);
    dialog_value_binder_cpp::LiveBinders().Add(this);
    if (first) AddObject(first);
}

DialogValueBinder::~DialogValueBinder() {
    TIndexedArray<DialogValueBinder*>& binders = dialog_value_binder_cpp::LiveBinders();
    if (long index = binders.Find(this)) binders.RemoveAt(index);
    objects_.RemoveObserver(this, true);
    if (world_) world_->RemoveObserver(this, false);
    world_ = nullptr;
    StopObservingUnits();
    while (long count = handlers_.GetCount()) {
        TListenerBase* handler = handlers_[count];
        delete handler;  // unregisters itself
        if (handlers_.GetCount() == count && handlers_[count] == handler) handlers_.RemoveAt(count);
    }
    NotifyObjectDeleted();
}

// --- Observer

void DialogValueBinder::OnObjectDeleted(Observable* object, bool flag) {
    if (unitSystem_ && object == static_cast<Observable*>(unitSystem_)) unitSystem_ = nullptr;
    if (world_ && object == static_cast<Observable*>(world_)) {
        // A closed document: nothing of it may be reached any more.
        world_ = nullptr;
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
        if (tag == dialog_value_binder_cpp::kListRemoved && objects_.GetCount() == 0 && world_) ForgetWorld();
        return;
    }
    if (tag == dialog_value_binder_cpp::kUnitsChanged || tag == dialog_value_binder_cpp::kNumberFormatChanged) {
        upToDate_ = false;
        return;
    }
    if (!upToDate_) return;
    if (IsEditedObject(notice.GetSubject())) {
        upToDate_ = false;
    } else if (const auto* about = dynamic_cast<const TObjectNotice*>(&notice)) {
        if (IsEditedObject(about->GetObject())) upToDate_ = false;
    }
}

bool DialogValueBinder::IsEditedObject(const Observable* object) const { return objects_.FindObservable(object) != 0; }

// --- Edited objects

void DialogValueBinder::AddObject(TWorldObject* object) {
    if (!object) return;
    CommitTypedTextReported();
    upToDate_ = false;
    if (!world_) {
        if (TWorld* world = GetWorldOf(object)) {
            world_ = world;
            world_->AddObserver(this, false);
            TellHandlersTarget(world_);
        }
    }
    if (!objects_.FindObservable(object)) objects_.Add(object);
}

void DialogValueBinder::RemoveObject(TWorldObject* object) {
    CommitTypedTextReported();
    upToDate_ = false;
    if (long index = objects_.FindObservable(object)) objects_.RemoveAt(index);
}

void DialogValueBinder::ClearObjects() {
    CommitTypedTextReported();
    ForgetWorld();
    upToDate_ = false;
    objects_.RemoveAll();
}

void DialogValueBinder::ForgetWorld() {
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
    if (!unitSystem_ && world_) {
        unitSystem_ = dynamic_cast<UnitSystemItem*>(world_->FindObjectByTag(dialog_value_binder_cpp::kUnitTag, false));
        if (unitSystem_) unitSystem_->AddObserver(this, true);
    }
    return unitSystem_;
}

UnitSystemItem* DialogValueBinder::DisplayUnits() {
    UnitSystemItem* units = GetUnitSystem();
    return units ? units : GetGlobalUnitSystem();
}

void DialogValueBinder::CommitTypedText() {
    ui::Control* field = focusedField_;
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

bool DialogValueBinder::GetLinkValue(FourCC tag, TWorldObject** value, bool* enabled, bool* mixed) {
    return dialog_value_binder_cpp::MergeRead<TWorldObject*>(
        objects_,
        [&](TWorldObject* object, TWorldObject** v, bool* e, double*, double*) {
            return object->GetLinkAttr(tag, v, e);
        },
        value, enabled, mixed, nullptr, nullptr, true);
}

bool DialogValueBinder::IsActionAvailable(FourCC tag) {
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
    if (handler && !handlers_.Find(handler)) handlers_.Add(handler);
}

void DialogValueBinder::RemoveControlHandler(TListenerBase* handler) {
    if (long index = handlers_.Find(handler)) handlers_.RemoveAt(index);
}

// --- Transfer

void DialogValueBinder::ExchangeControl(ui::Control* control, bool save) {
    if (!control) return;
    const int id = control->GetId();
    if ((save && !world_) || id == ui::kIdOk || id == ui::kIdCancel) return;
    {
        TIndexedArrayIterator<TListenerBase*> it(&handlers_);
        while (it.Next())
            if ((*it.Current())->ExchangeControl(control, id, save)) return;
    }
    switch (control->GetKind()) {
        case ui::ControlKind::DropDownList:
            ExchangeComboBox(control, save);
            break;
        case ui::ControlKind::StaticText:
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
    CommitAction(std::make_unique<Record>(GetCommandId(), world_, !IsModal(), tag, value...));
}

void DialogValueBinder::ExchangeComboBox(ui::Control* control, bool save) {
    const int id = control->GetId();
    {
        TIndexedArrayIterator<TListenerBase*> it(&handlers_);
        while (it.Next())
            if ((*it.Current())->ExchangeComboBox(control, id, save)) return;
    }
    const FourCC tag = dialog_value_binder_cpp::TagOf(*control);
    if (save) {
        const int selection = control->GetSelection();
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
    for (size_t i = at; i < model.GetControls().size(); ++i) {
        ui::Control* button = model.GetControls()[i].get();
        if (i > at && button->GetTemplate().Has(ui::kControlGroupStart)) break;
        if (button->GetKind() == ui::ControlKind::RadioButton) ExchangeRadioButton(button, save);
    }
}

void DialogValueBinder::ExchangeRadioButton(ui::Control* control, bool save) {
    const FourCC tag = dialog_value_binder_cpp::TagOf(*control);
    if (save) {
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
    control->SetCheck(!mixed && value ? 1 : 0);
}

void DialogValueBinder::ExchangeActionButton(ui::Control* control, bool save) {
    const FourCC tag = dialog_value_binder_cpp::TagOf(*control);
    if (save) CommitChange<ObjectAttributeChange>(tag);
    else control->Enable(IsActionAvailable(tag));
}

void DialogValueBinder::OnButtonClicked(ui::Control* control) {
    if (!control || !world_) return;
    const int id = control->GetId();
    if (id == ui::kIdOk || id == ui::kIdCancel) return;
    switch (control->GetButtonStyle()) {
        case ui::ButtonStyle::Radio:
            control->SetCheck(1);
            break;
        case ui::ButtonStyle::ThreeState:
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
        Settle settle{*this};
        busy_ = true;
        TIndexedArrayIterator<TWorldObject*> it(&objects_);
        while (it.Next())
            if (TWorldObject* object = *it.Current()) action->AddObject(object);
        changed_ = true;
        // Commit takes the action over, also when it fails.
        action.release()->Commit();
    } catch (...) {
        RefreshStaleBinders();
        throw;
    }
    RefreshStaleBinders();
}

// --- Edit fields

void DialogValueBinder::ForgetEditFields() {
    fields_.clear();
    focusedField_ = nullptr;
}

void DialogValueBinder::SetFieldText(ui::Control* control, EditFieldRecord& record, const std::string& text,
                                     bool enabled) {
    if (!control->IsModified()) control->SetText(text);
    record.shownText = text;
    control->Enable(enabled);
}

bool DialogValueBinder::RefreshFieldOfKind(ui::Control* control, EditFieldRecord& record, int kind) {
    const FourCC tag = dialog_value_binder_cpp::TagOf(*control);
    bool enabled = true, mixed = false;
    switch (kind) {
        case kRealField: {
            double value = 0.0, min = 0.0, max = 0.0;
            TDimensionCode dimension;
            if (!GetRealValue(tag, &value, &min, &max, &dimension, &enabled, &mixed)) return false;
            record.min = min;
            record.max = max;
            record.dimension = dimension;
            UnitSystemItem* units = DisplayUnits();
            std::string text;
            if (!mixed) units->FormatValue(&text, dimension, 0, 0, value);
            ui::Control* label = control->GetDialog().NextSibling(control->GetId());
            if (label && label->GetKind() == ui::ControlKind::StaticText) label->SetText(units->GetUnitLabel(dimension));
            SetFieldText(control, record, text, enabled);
            return true;
        }
        case kLongField: {
            int32_t value = 0;
            if (!GetLongValue(tag, &value, &enabled, &mixed)) return false;
            SetFieldText(control, record, mixed ? std::string() : std::to_string(value), enabled);
            return true;
        }
        case kStringField: {
            std::string value;
            if (!GetStringValue(tag, &value, &enabled, &mixed)) return false;
            SetFieldText(control, record, mixed ? std::string() : value, enabled);
            return true;
        }
        default:
            return false;
    }
}

void DialogValueBinder::RefreshEditField(ui::Control* control) {
    if (!control) return;
    EditFieldRecord& record = fields_[control];
    if (record.kind != kUnknownField) {
        if (RefreshFieldOfKind(control, record, record.kind)) return;
    } else {
        for (int kind : {kRealField, kLongField, kStringField}) {
            if (RefreshFieldOfKind(control, record, kind)) {
                record.kind = kind;
                return;
            }
        }
    }
    // No edited object answers: nothing to show or change. A field of no
    // kind yet is asked again next time.
    SetFieldText(control, record, std::string(), false);
}

bool DialogValueBinder::ApplyEditField(ui::Control* control) {
    if (!control) return false;
    EditFieldRecord& record = fields_[control];
    const std::string text = control->GetText();
    if (text == record.shownText) return true;
    const FourCC tag = dialog_value_binder_cpp::TagOf(*control);
    const int id = control->GetId();
    ui::DataExchange dx(control->GetDialog(), true);
    switch (record.kind) {
        case kRealField: {
            double value = 0.0;
            UnitSystemItem* units = DisplayUnits();
            try {
                // The message about a wrong number is a question under way.
                BusyScope busy(*this);
                if (std::isfinite(record.min) && std::isfinite(record.max)) {
                    // The limits as the user sees numbers: in display units.
                    double min = record.min, max = record.max;
                    units->ToDisplayUnits(record.dimension, min);
                    units->ToDisplayUnits(record.dimension, max);
                    ui::ExchangeReal(dx, id, value, min, max);
                } else {
                    // A one-sided limit is the object's to enforce: its
                    // setter refuses what it cannot take, and says why.
                    ui::ExchangeReal(dx, id, value);
                }
            } catch (const ui::DataExchangeFailed&) {
                ThrowCVException(0);
            }
            units->FromDisplayUnits(record.dimension, value);
            control->SetModified(false);
            CommitChange<RealAttributeChange>(tag, value);
            return true;
        }
        case kLongField: {
            long value = 0;
            try {
                BusyScope busy(*this);
                ui::ExchangeInt(dx, id, value);
                if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
                    ui::ExchangeInt(dx, id, value, std::numeric_limits<int32_t>::min(),
                                    std::numeric_limits<int32_t>::max());
            } catch (const ui::DataExchangeFailed&) {
                ThrowCVException(0);
            }
            control->SetModified(false);
            CommitChange<LongAttributeChange>(tag, static_cast<int32_t>(value));
            return true;
        }
        case kStringField:
            control->SetModified(false);
            CommitChange<StringAttributeChange>(tag, text);
            return true;
        default:
            return true;
    }
}

// --- Freshness

bool DialogValueBinder::RefreshStaleBinders() {
    TIndexedArrayIterator<DialogValueBinder*> it(&dialog_value_binder_cpp::LiveBinders());
    while (it.Next()) (*it.Current())->RefreshIfStale();
    return false;
}

bool DialogValueBinder::RefreshIfStale() {
    if (upToDate_) return false;
    upToDate_ = RefreshAllControls();
    return true;
}
