/*
 * Provides two dialogs built from in-memory templates, so that tests need no resource file. Each
 * template lists the controls, and the dialog class built on it moves its public members to and
 * from those controls in DoDataExchange. In the settings dialog a command table also routes clicks
 * and focus changes to handlers, whose effects show in public counters and in the state of the
 * mass field. Ids tie the parts together and must agree between template, table and exchange.
 */
#pragma once
// Dialogs shared by the headless and Qt dialog tests.

#include <stdexcept>
#include <string>

#include "platform/Dialog.h"

namespace test_dialogs {

// Ids of the test template's controls.
enum : int {
    kName = 1001,
    kMass = 1002,
    kMassUnit = 1003,
    kVisible = 1004,
    // kEuler and kKutta must stay neighbours: the command table handles them as one id range.
    kEuler = 1005,
    kKutta = 1006,
    kShape = 1007,
    kFrame = 1008,
    kThrow = 1009,
};

// Two edits (the second with its unit label), a three-state check box, two
// radio buttons in a group, a drop-down list, a field limited to 0..9 and a
// button whose handler throws.
inline ui::DialogTemplate SettingsTemplate() {
    ui::DialogTemplate t;
    t.id = 901;
    t.caption = "%1 Settings";
    t.width = 200;
    t.height = 140;
    t.style = ui::DialogStyle::Modal;
    using K = ui::ControlKind;
    // Order matters here: the radio group starts at kEuler, and the group start on kShape closes
    // it after kKutta.
    t.controls = {
        {kName, K::Edit, "", {60, 7, 80, 12}, 0},
        {kMass, K::Edit, "", {60, 23, 60, 12}, 0},
        {kMassUnit, K::StaticText, "kg", {124, 25, 20, 8}, 0},
        {kVisible, K::CheckBox, "&Visible", {7, 40, 80, 10}, ui::kControlThreeState},
        {ui::kIdNone, K::GroupBox, "Integrator", {5, 54, 120, 34}, 0},
        {kEuler, K::RadioButton, "Euler", {10, 64, 100, 10}, ui::kControlGroupStart},
        {kKutta, K::RadioButton, "Kutta-Merson", {10, 75, 100, 10}, 0},
        {kShape, K::DropDownList, "", {7, 92, 80, 60}, ui::kControlGroupStart},
        {kFrame, K::Edit, "", {100, 92, 40, 12}, 0},
        {kThrow, K::PushButton, "Fail", {7, 112, 50, 14}, 0},
        {ui::kIdOk, K::PushButton, "OK", {143, 7, 50, 14}, ui::kControlDefaultButton | ui::kControlGroupStart},
        {ui::kIdCancel, K::PushButton, "Cancel", {143, 24, 50, 14}, 0},
    };
    return t;
}

class SettingsDialog : public ui::Dialog {
public:
    SettingsDialog() : Dialog(SettingsTemplate()) {}

    static const ui::CommandTable& ClassCommandTable() {
        // Built once on first use and linked to the table of the base dialog, which it extends
        // with three entries.
        static const ui::CommandTable table(&ui::Dialog::ClassCommandTable(),
                                            {
                                                ui::NotifyRange(ui::notify::kClicked, kEuler, kKutta,
                                                                &SettingsDialog::OnIntegrator),
                                                ui::Notify(ui::notify::kClicked, kThrow, &SettingsDialog::OnThrow),
                                                ui::Notify(ui::notify::kFocusLost, kName, &SettingsDialog::OnNameLeft),
                                            });
        return table;
    }
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }

    std::string name = "pendulum";
    double mass = 1.5;
    // 2 is the third state, which the box can show because the template makes it three-state.
    int visible = 2;
    // Position within the radio group, not a control id: 0 is Euler, 1 is Kutta-Merson.
    int integrator = 0;
    int shape = 1;
    long frame = 3;
    int nameCommits = 0;
    int throws = 0;

protected:
    void OnInitDialog() override {
        // The list is filled before the base class initialises, so that an exchange done there
        // finds an entry to select for shape.
        GetControl(kShape).SetItems({"Box", "Sphere", "Cylinder"});
        Dialog::OnInitDialog();
        // OnIntegrator reacts to clicks only, so the same rule is applied here to the starting
        // value: 0 leaves the mass field enabled.
        GetControl(kMass).Enable(integrator == 0);
    }
    void DoDataExchange(ui::DataExchange& dx) override {
        ui::ExchangeText(dx, kName, name);
        ui::ExchangeReal(dx, kMass, mass);
        ui::ExchangeCheck(dx, kVisible, visible);
        // The group is named by its first button, and one integer stands for both buttons.
        ui::ExchangeRadio(dx, kEuler, integrator);
        ui::ExchangeListIndex(dx, kShape, shape);
        ui::ExchangeInt(dx, kFrame, frame, 0, 9);
    }

private:
    // The second integrator has no use for the mass field.
    void OnIntegrator(uint32_t id) { GetControl(kMass).Enable(id == kEuler); }
    void OnThrow() {
        // Counted before the throw, so a test can tell that the handler ran although it never
        // returns normally.
        ++throws;
        throw std::runtime_error("the button broke");
    }
    void OnNameLeft() { ++nameCommits; }
};

// A panel beside a save picker with the two range fields of a frame export.
inline ui::DialogTemplate RangePanelTemplate() {
    ui::DialogTemplate t;
    t.id = 902;
    t.width = 200;
    t.height = 30;
    t.style = ui::DialogStyle::Child;
    using K = ui::ControlKind;
    // The ids 1324 and 1102 are repeated in RangePanel::DoDataExchange and must change together;
    // the labels need none.
    t.controls = {
        {ui::kIdNone, K::StaticText, "First frame:", {7, 8, 40, 8}, 0},
        {1324, K::Edit, "", {50, 6, 30, 12}, 0},
        {ui::kIdNone, K::StaticText, "Last frame:", {90, 8, 40, 8}, 0},
        {1102, K::Edit, "", {133, 6, 30, 12}, 0},
    };
    return t;
}

// Holds the frame range as two numbers, each limited to 0..9 by its own exchange.
class RangePanel : public ui::Dialog {
public:
    RangePanel() : Dialog(RangePanelTemplate()) {}
    long first = 0;
    long last = 9;

protected:
    void DoDataExchange(ui::DataExchange& dx) override {
        ui::ExchangeInt(dx, 1324, first, 0, 9);
        ui::ExchangeInt(dx, 1102, last, 0, 9);
    }
};

}  // namespace test_dialogs
