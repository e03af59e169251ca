#pragma once
// Binds the controls of a dialog, page or sheet to attributes of the world
// objects the window edits. A control is bound by its id alone, read as the
// attribute's tag; its kind decides the value type:
//
//   edit, value-showing static   a formula, real, whole number or text field
//   check box                    "bool" (indeterminate when the objects differ)
//   manual radio button          "bool" of its own id; the object clears the
//                                others of its group
//   push button                  an operation ("DO__"), enabled when offered
//   drop-down list               "long": the selected entry's index
//
// Automatic radio buttons, list boxes and list controls are left to control
// handlers (TListenerBase), which are offered every control first.
//
// Each read merges every edited object: the first that answers gives the
// value; the control is enabled when any object allows the change, shown
// blank when they disagree, and a number's range is the intersection of
// theirs. Each user change becomes one attribute-change record over all
// edited objects, committed to the undo history (without its own undo entry
// while the host runs modally). After every commit, and at idle time, every
// binder whose values may be out of date shows them again, so all windows
// on the same objects follow at once.
//
// A host (CValueEditDialog, the properties sheet) supplies the window and its
// refresh. User-interface thread only.

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>

#include "core/FourCC.h"
#include "core/Observable.h"
#include "core/ObservableList.h"
#include "core/TDimensionCode.h"
#include "core/TIndexedArray.h"

class AttributeChangeRecord;
class CNumericEdit;
class ColorRGB;
class CoordinateFrame;
class TFormulaField;
class TListenerBase;
class TWorld;
class TWorldObject;
class UnitFormatter;
class UnitSystemItem;

namespace ui {
class Control;
class DialogModel;
}  // namespace ui

// Strings of the edit fields.
namespace strings {
inline constexpr uint32_t kFormulaUnits = 1820;      // "(in %1)"
inline constexpr uint32_t kNumberOutOfRange = 1824;  // %1 minimum, %2 maximum, in display units
// The same question for ranges that the words "between" and "INF" would not
// describe: no upper bound, or a lower bound that only keeps the value above 0.
inline constexpr uint32_t kNumberNotAboveBound = 5126;       // %1 the bound the number must exceed
inline constexpr uint32_t kNumberBelowMinimum = 5127;        // %1 minimum
inline constexpr uint32_t kNumberOutOfHalfOpenRange = 5128;  // %1 the bound to exceed, %2 maximum
inline constexpr uint32_t kInvalidFormula = 1826;    // %1 the text
inline constexpr uint32_t kNotANumber = 1827;
inline constexpr uint32_t kFormulaUnitsNote = 1897;  // %1 internal unit, %2 display unit
}  // namespace strings

// What a binder knows of one edit field.
struct EditFieldRecord {
    enum Kind : int { kUnknown = 0, kLong = 1, kReal = 2, kFormula = 3, kString = 4 };

    EditFieldRecord();
    ~EditFieldRecord();
    EditFieldRecord(EditFieldRecord&&) noexcept;
    EditFieldRecord& operator=(EditFieldRecord&&) noexcept;

    int kind = kUnknown;
    // The range of a number, in internal units.
    double min = -std::numeric_limits<double>::infinity();
    double max = std::numeric_limits<double>::infinity();
    TDimensionCode dimension;
    // The text the binder last showed.
    std::string shownText;
    // The edit's keys and focus; null for statics.
    std::unique_ptr<CNumericEdit> field;
};

class DialogValueBinder : public virtual Observable {
public:
    // Joins the program's list of live binders; edits `first` when given.
    // Every action the binder makes carries `commandId` (its undo label).
    explicit DialogValueBinder(unsigned commandId, TWorldObject* first = nullptr);
    // Deletes the handlers still registered, leaves the list of live binders
    // and tells its own observers that it goes.
    ~DialogValueBinder() override;

    // --- Observer: out of date when the units change or an edited object
    // announces a change; the world or the unit system going away is
    // forgotten.
    void OnObjectDeleted(Observable* object, bool flag) override;
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;

    // --- The host
    // The controls bound (a sheet's: its active page); null without a window.
    virtual ui::DialogModel* GetDialogWindow() = 0;
    // Where focus requests and message boxes belong.
    virtual ui::DialogModel* GetMessageOwner() = 0;
    // The host's OK.
    virtual void Confirm() = 0;
    // Shows every control from the objects; false when the host has no
    // window (the binder then stays out of date).
    virtual bool RefreshAllControls() = 0;

    // --- Edited objects. A change of the list first commits text typed into
    // the focused field to the objects it was typed for.
    void AddObject(TWorldObject* object);
    // The last object leaving also ends the tie to its world.
    void RemoveObject(TWorldObject* object);
    virtual void ClearObjects();
    ObservableList& GetObjectList() { return objects_; }
    // The world of the first object added; null while there is none.
    TWorld* GetWorld() const { return world_; }

    // --- Merged reads over the edited objects. False when no object answers.
    virtual bool GetFormulaValue(FourCC tag, TFormulaField* value, double* min, double* max,
                                 TDimensionCode* dimension, bool* enabled, bool* mixed);
    virtual bool GetBoolValue(FourCC tag, bool* value, bool* enabled, bool* mixed);
    virtual bool GetRealValue(FourCC tag, double* value, double* min, double* max, TDimensionCode* dimension,
                              bool* enabled, bool* mixed);
    virtual bool GetLongValue(FourCC tag, int32_t* value, bool* enabled, bool* mixed);
    virtual bool GetLinkValue(FourCC tag, TWorldObject** value, bool* enabled, bool* mixed);
    // Whether some edited object offers the operation.
    virtual bool IsActionAvailable(FourCC tag);
    virtual bool GetStringValue(FourCC tag, std::string* value, bool* enabled, bool* mixed);
    virtual bool GetFrameValue(FourCC tag, CoordinateFrame* value, bool* enabled, bool* mixed);
    virtual unsigned GetCommandId() const { return commandId_; }
    virtual bool GetColorValue(FourCC tag, ColorRGB* value, bool* enabled, bool* mixed);

    // --- Control handlers, offered every control in registration order. A
    // handler registers itself when made (made with new: the binder deletes
    // those still registered when it goes).
    void AddControlHandler(TListenerBase* handler);
    void RemoveControlHandler(TListenerBase* handler);
    TIndexedArray<TListenerBase*>& GetControlHandlers() { return handlers_; }

    // --- Transfer
    // One control: from the objects (save false) or to them (save true).
    // A save without a world, and OK and Cancel, do nothing. A value the
    // user must correct abandons the save with the silent CVException 0.
    void ExchangeControl(ui::Control* control, bool save);
    // A click: a manual radio button is checked and a manual three-state box
    // moves on (clear -> checked -> clear, indeterminate -> checked), then the
    // button is saved.
    void OnButtonClicked(ui::Control* control);
    // Adds every edited object to the record and commits it, then brings
    // every out-of-date binder up to date; also when the commit fails, whose
    // exception then passes on.
    void CommitAction(std::unique_ptr<AttributeChangeRecord> action);

    // --- Edit fields (edits and value-showing statics). A field finds out
    // what it edits the first time it is shown: a formula, a real, a whole
    // number or a text, whichever the objects answer first. Numbers show in
    // the document's display units with the unit in the static that follows
    // the field; typed numbers are read in display units and checked against
    // the attribute's range in internal units; formulas are always in
    // internal units. Text that cannot be committed is reported with the
    // choice to bring the shown value back, and the save is abandoned
    // (silent CVException 0). A field the user typed into keeps its text
    // until it is saved or brought back.
    void RefreshEditField(ui::Control* control);
    // Commits the field's text when it differs from what was shown; true
    // when the field was dealt with.
    bool ApplyEditField(ui::Control* field);
    // The field's record, made with `kind` when new; a new edit is taken
    // over by a CNumericEdit. Returns the control.
    ui::Control* AttachField(ui::Control* control, int kind);
    // Each shows one kind of value; false when no edited object answers.
    bool RefreshFormulaField(ui::Control* field);
    bool RefreshRealField(ui::Control* field);
    bool RefreshLongField(ui::Control* field);
    bool RefreshStringField(ui::Control* field);
    // Shows a real (internal units) in display units, right-aligned, and
    // keeps its range and dimension for checking what is typed.
    void ShowRealValue(ui::Control* field, double value, double min, double max, TDimensionCode dimension,
                       bool enabled, bool mixed);
    // Replaces the text when it differs and selects it whole; remembers it
    // as the shown text.
    void SetFieldText(ui::Control* field, const std::string& text, bool enabled);
    // The unit of the field's value in the static that follows it (not in
    // labels without an id): the unit system's label of the dimension,
    // "(in label)" for a formula; empty without a unit system.
    void UpdateUnitLabel(ui::Control* control, TDimensionCode dimension, UnitFormatter* units, bool formula);
    void UpdateDisplayUnitLabel(ui::Control* control, TDimensionCode dimension);
    // Reads the field's text as a number or formula, by its record's kind
    // and range: false for an empty text; true with `isNumber` and the value
    // in internal units, or for a formula in a formula field. Any other text
    // is reported (AskRevertField) and the exchange abandoned.
    bool ParseFieldNumber(ui::Control* field, EditFieldRecord& record, bool* isNumber, double* value);
    // ParseFieldNumber with the control's record.
    bool ValidateField(ui::Control* control, bool* isNumber, double* value);
    // Asks whether to bring the shown value back (Yes) or keep the typed
    // text to correct it, with the focus back in the field (No).
    void AskRevertField(const std::string& message, ui::Control* field);
    // Once in a run of the program, after a formula was typed: formulas are
    // in internal units, which the document's display units of `dimension`
    // are not.
    void ShowFormulaUnitsNote(TDimensionCode dimension);
    // Arms the note again (each test is a run of its own).
    static void RearmFormulaUnitsNote();
    // The record of a field, null when it has none.
    EditFieldRecord* FindField(const ui::Control* control);
    // Drops the field's record (and with it its CNumericEdit): its control goes.
    void ForgetField(const ui::Control* control);

    // --- Freshness
    // Refreshes every live binder that is out of date, oldest first. Never
    // asks for more idle time (false).
    static bool RefreshStaleBinders();
    // True when the binder was out of date and refreshed.
    bool RefreshIfStale();
    bool IsUpToDate() const { return upToDate_; }
    void MarkOutOfDate() { upToDate_ = false; }

    // The document's unit system, null when its world has none.
    UnitSystemItem* GetUnitSystem();

    void SetModal(bool modal) { modal_ = modal; }
    bool IsModal() const { return modal_; }
    // Whether commits made while modal may rewind a computed run (each as
    // its attribute says; on by default). The dialog edit action around a
    // modal dialog decides about the run once for the whole edit, and
    // switches this off when it keeps the run.
    void SetModalCommitsRewind(bool rewind) { modalCommitsRewind_ = rewind; }
    // True while a commit or a question about a field is under way: hosts
    // start no commit of a field that loses the focus meanwhile.
    bool IsBusy() const { return busy_; }
    // Whether anything was committed since the binder was made.
    bool HasChanged() const { return changed_; }

    // The edit field that has the keyboard focus (hosts tell), or null.
    ui::Control* GetFocusedField() const { return focusedField_; }
    void SetFocusedField(ui::Control* field) { focusedField_ = field; }

protected:
    // Before the edited objects change: commits what was typed into the
    // focused field. Hosts that defer field commits run theirs first.
    virtual void CommitTypedText();
    // Forgets what the binder knew of its fields (a host whose controls
    // were made anew).
    void ForgetEditFields();

    // Busy for the life of the scope.
    class BusyScope {
    public:
        explicit BusyScope(DialogValueBinder& binder) : binder_(binder), was_(binder.busy_) { binder_.busy_ = true; }
        ~BusyScope() { binder_.busy_ = was_; }
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        DialogValueBinder& binder_;
        bool was_;
    };

private:
    void ExchangeComboBox(ui::Control* control, bool save);
    void ExchangeCheckBox(ui::Control* control, bool save);
    void ExchangeRadioGroup(ui::Control* control, bool save);
    void ExchangeRadioButton(ui::Control* control, bool save);
    void ExchangeActionButton(ui::Control* control, bool save);
    bool RefreshFieldOfKind(ui::Control* field, int kind);
    // A value in display units as the field shows it: by the document's
    // unit system, or plainly without one.
    std::string FormatDisplayValue(TDimensionCode dimension, double value);
    // The question for a number outside the field's range, its bounds in
    // display units.
    std::string OutOfRangeQuestion(const EditFieldRecord& record);

    // A record of `Record` for the tag with the value, committed.
    template <class Record, class... Value>
    void CommitChange(FourCC tag, const Value&... value);
    // CommitTypedText, reporting what it throws.
    void CommitTypedTextReported();
    bool IsEditedObject(const Observable* object) const;
    void TellHandlersTarget(TWorld* world);
    void StopObservingUnits();
    // Ends the tie to the world: handlers, unit system.
    void ForgetWorld();

    unsigned commandId_;
    ObservableList objects_{true};
    TWorld* world_ = nullptr;
    TIndexedArray<TListenerBase*> handlers_{6};
    std::map<const ui::Control*, EditFieldRecord> fields_;  // by control
    ui::Control* focusedField_ = nullptr;
    UnitSystemItem* unitSystem_ = nullptr;
    bool changed_ = false;
    bool upToDate_ = false;
    bool busy_ = false;
    bool modal_ = false;
    bool modalCommitsRewind_ = true;
};
