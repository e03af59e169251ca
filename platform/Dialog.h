#pragma once
// A dialog: a command target whose table takes its controls' notifications,
// over a DialogModel made from a template. Subclasses fill and read their
// controls in DoDataExchange, react to notifications through table entries,
// and override OnInitDialog, OnOK and OnCancel. The same dialog runs headless
// (DialogDriver, scripted) or on screen (QtDialogBackend), whichever backend
// is installed.
//
//     class RangeDialog : public ui::Dialog {
//     public:
//         RangeDialog() : Dialog(169) {}
//         long first = 0;
//     protected:
//         void DoDataExchange(ui::DataExchange& dx) override { ui::ExchangeInt(dx, 1324, first, 0, 9); }
//     };
//
// User-interface thread only.

#include <optional>
#include <stdexcept>
#include <string>

#include "platform/CommandTarget.h"
#include "platform/DialogModel.h"

namespace ui {

class Dialog;

// One pass of data exchange: loading puts values into the controls, saving
// reads and checks them. A failed check has already told the user and put
// the focus on the field; the pass ends there.
class DataExchange {
public:
    DataExchange(Dialog& dialog, bool saving);
    // Over the controls alone (a page, a sheet's binder).
    DataExchange(DialogModel& model, bool saving) : model_(model), saving_(saving) {}
    bool IsSaving() const { return saving_; }
    DialogModel& GetModel() const { return model_; }
    Control& Get(int id) const;
    // Shows the message, focuses the control and ends the pass.
    [[noreturn]] void Fail(int id, const std::string& message);

private:
    DialogModel& model_;
    bool saving_;
};

// Thrown by DataExchange::Fail; UpdateData catches it.
class DataExchangeFailed : public std::exception {
public:
    const char* what() const noexcept override { return "data exchange failed"; }
};

// Data exchange helpers. Each loads the value into the control, or on saving
// reads it back; a text that is not a number, or a number out of range, is
// reported with the bounds and fails the pass.
void ExchangeText(DataExchange& dx, int id, std::string& value);
void ExchangeInt(DataExchange& dx, int id, long& value);
void ExchangeInt(DataExchange& dx, int id, long& value, long min, long max);
void ExchangeReal(DataExchange& dx, int id, double& value);
void ExchangeReal(DataExchange& dx, int id, double& value, double min, double max);
// A check box's state: 0, 1 or 2.
void ExchangeCheck(DataExchange& dx, int id, int& state);
// The index of the checked radio button in the group that starts at firstId;
// -1 when none is checked.
void ExchangeRadio(DataExchange& dx, int firstId, int& index);
// The selected entry of a drop-down list; -1 for none.
void ExchangeListIndex(DataExchange& dx, int id, int& index);

// Shows dialogs: runs modal ones, creates and destroys modeless ones.
class DialogBackend {
public:
    virtual ~DialogBackend() = default;
    // Shows the dialog (which calls InitDialog once it can), and returns its
    // result when it ends.
    virtual int RunModal(Dialog& dialog) = 0;
    virtual void CreateModeless(Dialog& dialog) = 0;
    virtual void DestroyModeless(Dialog& dialog) = 0;
    // Shows or hides a modeless dialog.
    virtual void ShowModeless(Dialog& dialog, bool visible) = 0;
};

// The installed backend; null: dialogs answer Cancel without showing.
DialogBackend* GetDialogBackend();
DialogBackend* SetDialogBackend(DialogBackend* backend);

class Dialog : public CommandTarget {
public:
    // From a compiled template; throws std::invalid_argument for an unknown id.
    explicit Dialog(uint32_t templateId);
    // A template made in code; an empty one for a dialog that is given its
    // template when it is created.
    explicit Dialog(DialogTemplate templ);
    ~Dialog() override;
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    static const CommandTable& ClassCommandTable();
    const CommandTable& GetCommandTable() const override { return ClassCommandTable(); }

    DialogModel& GetModel() { return model_; }
    const DialogTemplate& GetTemplate() const { return model_.GetTemplate(); }
    Control& GetControl(int id) { return model_.Get(id); }

    // Runs the dialog modally: 1 OK, 2 Cancel (also without a backend).
    virtual int DoModal();
    // A modeless dialog: made and shown, until Destroy (or destruction).
    void Create();
    // The same from a template given only now (a dialog made without one);
    // std::invalid_argument for an unknown id. Nothing when already created.
    void Create(uint32_t templateId);
    void Create(DialogTemplate templ);
    void ShowWindow(bool visible);
    void Destroy();
    bool IsCreated() const { return created_; }
    // Whether the dialog is up: created, running modally, or shown by a view.
    bool HasWindow() const { return created_ || runningModal_ || model_.GetView() != nullptr; }

    // Loads (false) or saves (true) every value; false when a check failed.
    bool UpdateData(bool save);
    void EndDialog(int result) { model_.End(result); }

    // For backends: prepares a run and calls OnInitDialog.
    void InitDialog();

protected:
    // Loads the values (UpdateData(false)).
    virtual void OnInitDialog();
    // Saves the values and ends with 1; stays open when a check fails.
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(DataExchange& dx);

private:
    void OnOkCommand() { OnOK(); }
    void OnCancelCommand() { OnCancel(); }

    DialogModel model_;
    bool created_ = false;
    bool runningModal_ = false;
};

// A dialog shown as a bar of a frame (the run-control bar). Its controls take
// their state from update requests routed like menu items, each with the
// control as CmdUI::control; clicks on its buttons go to the route as
// commands unless the bar's own table takes them.
class DialogBar : public Dialog {
public:
    using Dialog::Dialog;
    void SetRoute(CommandTarget* route) { route_ = route; }
    CommandTarget* GetRoute() const { return route_; }
    // Routes an update for every control with an id and shows the answers.
    void UpdateControls();

    bool OnCmdMsg(uint32_t id, int code, CmdUI* state, bool probe = false) override;

protected:
    // Enter and Escape do not end a bar.
    void OnOK() override {}
    void OnCancel() override {}

private:
    CommandTarget* route_ = nullptr;
};

}  // namespace ui
