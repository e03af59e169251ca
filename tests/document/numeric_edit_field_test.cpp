// Edit fields of the dialog value binder on the headless control model: what
// a field shows for each kind of value with its unit label, how typed text
// is read (display units, ranges in internal units, formulas), the question
// that offers the shown value back, the note about the units of formulas,
// and the Tab and Enter keys of a field.

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/FourCC.h"
#include "core/TFormulaField.h"
#include "core/UnitSystemItem.h"
#include "document/C3DDoc.h"
#include "document/TActionMgr.h"
#include "document/dialogs/CNumericEdit.h"
#include "document/dialogs/CValueEditDialog.h"
#include "model/TConstraint.h"
#include "model/TWorld.h"
#include "platform/DialogDriver.h"
#include "platform/HeadlessLoop.h"
#include "resources/CommandIds.h"
#include "support/document_fixture.h"
#include "support/edit_world.h"
#include "support/value_object.h"

namespace numeric_edit_field_test_cpp {
namespace {

using edit_test::ValueObject;
using K = ui::ControlKind;

// A control's id doubles as the attribute the binder asks the objects for, so these numbers must
// match attributes the test object answers; an id no object knows, such as 1599 further down,
// leaves its control disabled.
constexpr int kLength = 1500, kLocked = 1501, kCount = 1502, kLabel = 1503, kLoad = 1506;
// Both unit labels of the usual template carry this id, so looking one up by id could not tell
// them apart. LabelAfter goes by position instead and takes the control right after the field.
constexpr int kUnits = 1016;
constexpr int kMillimetres = 4;  // index of the unit in the length table

// Compared with the whole message, so the two spaces between the sentences count.
const std::string kNotANumber = "The value you have entered is not a number.  Substitute previous value?";

ui::ControlTemplate Control(K kind, int id, uint32_t flags = 0, std::string text = "") {
    return ui::ControlTemplate{id, kind, std::move(text), {}, flags};
}

// The text is only a placeholder: the binder replaces it with the unit when the static directly
// follows a number field.
ui::ControlTemplate UnitLabel() { return Control(K::StaticText, kUnits, 0, "UNITS"); }

// The id is the one the modal test registers its driver script under; change both together.
ui::DialogTemplate Template(std::vector<ui::ControlTemplate> controls) {
    ui::DialogTemplate t;
    t.id = 9202;
    t.caption = "Fields";
    t.controls = std::move(controls);
    return t;
}

// The fields of most tests: each number with its unit label, a long, a text
// and a check box to leave the fields for.
std::vector<ui::ControlTemplate> FieldControls() {
    // The order matters twice: a unit label must directly follow its field, and Tab walks the
    // controls in this order. The count field has no label, so the control after it is the text
    // edit.
    return {Control(K::Edit, kLength), UnitLabel(),          Control(K::Edit, kLoad), UnitLabel(),
            Control(K::Edit, kCount),  Control(K::Edit, kLabel), Control(K::CheckBox, kLocked)};
}

class NumericEditTest : public doc_test::DocumentTest {
protected:
    static void SetUpTestSuite() { edit_test::UseStandInHistory(); }

    void SetUp() override {
        // The note about formula units is given once and then stays silent, and that state
        // outlives a single dialog. Without rearming it here, whether a test sees the note would
        // depend on the tests run before it.
        DialogValueBinder::RearmFormulaUnitsNote();
        // Several tests rely on what a new object holds: length 0.25, load 2, count 3 and label
        // "plain".
        a = edit_test::AddValueObject(World());
        b = edit_test::AddValueObject(World());
    }

    TWorld& World() { return w.World(); }
    // The cast is unchecked and its result is dereferenced at once, so the world must already hold
    // its unit object when this is called.
    UnitSystemItem& Units() { return *static_cast<UnitSystemItem*>(World().FindObjectByTag(FourCC("unit"), true)); }
    // Only the display changes; the objects keep metres, so 0.25 shows as 250. A failed ASSERT in
    // a helper leaves the helper alone, and the calling test would carry on in metres.
    void UseMillimetres() { ASSERT_TRUE(Units().SetLongAttr(FourCC("un_D"), kMillimetres)); }
    // A world without an action manager counts as having no steps, so a test may ask before
    // anything has been committed.
    long Steps() {
        TActionMgr* actions = FindActionMgr(&World(), false);
        return actions ? actions->GetCount() : 0;
    }

    // The objects are added before Create, so the controls come up already filled and a test can
    // read their texts as soon as this returns. The caller owns the dialog and must keep it for as
    // long as it uses the model or its controls.
    std::unique_ptr<CValueEditDialog> Modeless(std::vector<TWorldObject*> objects,
                                               std::vector<ui::ControlTemplate> controls = FieldControls()) {
        auto dialog = std::make_unique<CValueEditDialog>(cmd::kProperties);
        for (TWorldObject* object : objects) dialog->AddObject(object);
        dialog->Create(Template(std::move(controls)));
        return dialog;
    }

    // Types into the field and leaves it (for the check box unless told);
    // the loop then commits it.
    void TypeAndLeave(ui::DialogModel& model, int id, const std::string& text, int leaveFor = kLocked) {
        model.UserSetText(id, text);
        // If the other control refused the focus, the field would never be left and nothing would
        // be committed, which a test expecting no commit could mistake for success.
        ASSERT_TRUE(model.Get(leaveFor).TakesFocus());
        model.UserFocus(leaveFor);
        loop.PumpUntilIdle();
    }

    // The text of the label after a field.
    static std::string LabelAfter(ui::DialogModel& model, int id) { return model.NextSibling(id)->GetText(); }

    // Declared before the world and the driver, so it is built first and destroyed after both.
    ui::HeadlessLoop loop;
    edit_test::EditWorld w;
    // A reason reported by the driver becomes a test failure, so a modal script that goes wrong
    // cannot pass unnoticed.
    ui::DialogDriver driver{[](const std::string& why) { ADD_FAILURE() << why; }};
    ValueObject* a = nullptr;
    ValueObject* b = nullptr;
};

// Two objects are edited together, so a field has a text only where they agree. With millimetres
// shown, 0.25 m reads "250" and 0.5 m reads "500".
TEST_F(NumericEditTest, EachKindOfValueShowsWithItsAlignmentAndUnit) {
    UseMillimetres();
    struct Case {
        const char* what;
        int id;
        std::function<void()> set;
        std::string text;
        bool right;
        std::string label;
    };
    const Case cases[] = {
        {"a real", kLength, [&] { a->length = b->length = 0.25; }, "250", true, "mm"},
        {"a number in a formula field", kLoad, [&] { a->load = b->load = TFormulaField(0.5); }, "500", true, "mm"},
        // A formula is in internal units whatever the document shows.
        {"a formula", kLoad, [&] { a->load = b->load = TFormulaField("2*time"); }, "2*time", false, "(in m)"},
        {"formulas that differ", kLoad,
         [&] {
             // One object holds a formula and the other a number: the field is blank and
             // left-aligned like a formula, but the label returns to the display unit because no
             // single formula is shown.
             a->load = TFormulaField("2*time");
             b->load = TFormulaField(0.5);
         },
         "", false, "mm"},
        {"reals that differ", kLength,
         [&] {
             // A real field stays right-aligned even when it is blank, unlike the formula field in
             // the case before.
             a->length = 0.25;
             b->length = 0.5;
         },
         "", true, "mm"},
        {"a whole number", kCount, [&] { a->count = b->count = 7; }, "7", false, ""},
    };
    for (const Case& c : cases) {
        // The values must be in place before the dialog is made, since nothing here refreshes it
        // afterwards. Each case has its own dialog but shares the objects, so it sets the value it
        // looks at on both.
        c.set();
        auto dialog = Modeless({a, b});
        ui::DialogModel& model = dialog->GetModel();
        const ui::Control& field = model.Get(c.id);
        EXPECT_EQ(field.GetText(), c.text) << c.what;
        EXPECT_EQ(field.IsRightAligned(), c.right) << c.what;
        // Shown whole, ready to be typed over.
        EXPECT_EQ(field.GetSelectionStart(), 0) << c.what;
        // "250" is selected from 0 to 3; a blank field has an empty selection from 0 to 0.
        EXPECT_EQ(field.GetSelectionEnd(), static_cast<int>(c.text.size())) << c.what;
        // The count field is followed by the text edit, so reading a label there would return that
        // edit's text.
        if (c.id != kCount) {
            EXPECT_EQ(LabelAfter(model, c.id), c.label) << c.what;
        }
        ASSERT_NE(dialog->FindField(&field), nullptr);
        EXPECT_NE(field.GetHook(), nullptr) << c.what << ": the binder took the edit over";
    }
}

TEST_F(NumericEditTest, OnlyAStaticWithAnIdAfterTheFieldIsItsUnitLabel) {
    auto dialog = Modeless({a}, {Control(K::Edit, kLength), Control(K::StaticText, ui::kIdNone, 0, "Length:"),
                                 Control(K::Edit, kLoad), Control(K::Edit, kLabel)});
    ui::DialogModel& model = dialog->GetModel();
    // Reached by index because a static without an id cannot be looked up by one. Its text must
    // survive although it stands right after a number field.
    EXPECT_EQ(model.GetControls()[1]->GetText(), "Length:");
    EXPECT_EQ(model.Get(kLoad).GetText(), "2");
    EXPECT_EQ(model.Get(kLabel).GetText(), "plain") << "an edit after a field is no label";
}

TEST_F(NumericEditTest, ANumberOutOfRangeIsReportedInDisplayUnitsAndOfferedBack) {
    UseMillimetres();
    // Bounds are in metres while the question speaks in display units: the upper bound of 1 m is
    // worded as 1e+3 mm. The "1500" typed below is 1.5 m and so lies outside.
    a->lengthMin = 0.0;
    a->lengthMax = 1.0;
    auto dialog = Modeless({a});
    ui::DialogModel& model = dialog->GetModel();
    ASSERT_EQ(model.Get(kLength).GetText(), "250");

    // No (the default) keeps the text to correct, with the focus back in it.
    TypeAndLeave(model, kLength, "1500");
    ASSERT_EQ(sink_.messages.size(), 1u);
    const UserMessage& question = sink_.messages[0];
    EXPECT_EQ(question.text,
              "The number you have entered is out of range.  It must lie between 0 and 1e+3.  Substitute previous "
              "value?");
    EXPECT_EQ(question.buttons, MessageButtons::YesNo);
    EXPECT_EQ(question.icon, MessageIcon::Warning);
    EXPECT_EQ(question.defaultReply, MessageReply::No);
    EXPECT_EQ(question.defaultButton, MessageReply::No);
    EXPECT_EQ(model.Get(kLength).GetText(), "1500");
    // The focus was sent to the check box, so the refusal has to bring it back to the field.
    EXPECT_EQ(model.GetFocus(), kLength);
    EXPECT_EQ(a->length, 0.25);
    EXPECT_EQ(Steps(), 0);
    EXPECT_FALSE(dialog->IsBusy());

    // Yes shows the value again.
    Reply(MessageReply::Yes);
    // Nothing is typed again: the refused "1500" still counts as an edit, so leaving the field a
    // second time asks a second question, this time answered Yes.
    model.UserFocus(kLocked);
    loop.PumpUntilIdle();
    EXPECT_EQ(sink_.messages.size(), 2u);
    EXPECT_EQ(model.Get(kLength).GetText(), "250");
    // With the flag cleared, leaving the field once more has nothing to commit and asks nothing.
    EXPECT_FALSE(model.Get(kLength).IsModified());
    EXPECT_EQ(Steps(), 0);

    // Within the range: committed in metres, one step.
    TypeAndLeave(model, kLength, "500");
    // 500 mm is stored as 0.5 m. The message count stays at 2 below because a value within the
    // range raises no question.
    EXPECT_EQ(a->length, 0.5);
    EXPECT_EQ(model.Get(kLength).GetText(), "500");
    EXPECT_EQ(Steps(), 1);
    EXPECT_EQ(sink_.messages.size(), 2u);
}

TEST_F(NumericEditTest, RangesWithoutAnUpperBoundOrThatOnlyKeepAboveZeroAreWordedAsSuch) {
    UseMillimetres();
    // The smallest positive normal double serves as a lower bound that excludes zero, and is
    // worded "greater than 0" instead of being printed as a number. An infinite upper bound drops
    // the upper half of the sentence.
    const double kAboveZero = std::numeric_limits<double>::min();
    const double kNone = std::numeric_limits<double>::infinity();
    const std::string kStart = "The number you have entered is out of range.  It must ";
    const std::string kEnd = ".  Substitute previous value?";
    const struct {
        double min, max;
        const char* typed;
        std::string words;
    } cases[] = {
        {kAboveZero, kNone, "0", "be greater than 0"},
        {kAboveZero, kNone, "-5", "be greater than 0"},
        {0.001, kNone, "0.5", "be at least 1"},
        {kAboveZero, 1.0, "0", "be greater than 0 and at most 1e+3"},
        {kAboveZero, 1.0, "1500", "be greater than 0 and at most 1e+3"},
        {0.001, 1.0, "1500", "lie between 1 and 1e+3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words + " (typed " + c.typed + ")");
        // The objects are shared by all cases, so value and range are set afresh before each
        // dialog is made. A lower bound of 0.001 m reads as 1 mm, which is why "0.5" typed in
        // millimetres (0.0005 m) is refused.
        a->length = 0.25;
        a->lengthMin = c.min;
        a->lengthMax = c.max;
        auto dialog = Modeless({a});
        ui::DialogModel& model = dialog->GetModel();
        sink_.messages.clear();
        TypeAndLeave(model, kLength, c.typed);
        ASSERT_EQ(sink_.messages.size(), 1u);
        EXPECT_EQ(sink_.messages[0].text, kStart + c.words + kEnd);
        EXPECT_EQ(a->length, 0.25);
    }
}

// A real field takes a constant expression, but "2*time" has a variable. "1e999" is beyond the
// range of a double, "1O" ends in a letter, "99999999999" does not fit in 32 bits, and "2.5" is
// not whole. Only the formula field quotes the text back in its question.
TEST_F(NumericEditTest, TextThatIsNoValueOfTheFieldIsRefusedAndNothingCommitted) {
    const struct {
        int id;
        const char* text;
        std::string message;
    } cases[] = {
        {kLoad, "sin(", "\"sin(\" is not a valid formula.  Substitute previous value?"},
        {kLength, "2*time", kNotANumber},
        {kLength, "abc", kNotANumber},
        {kLength, "1e999", kNotANumber},
        {kCount, "abc", kNotANumber},
        {kCount, "1O", kNotANumber},
        {kCount, "99999999999", kNotANumber},
        {kCount, "2.5", kNotANumber},
    };
    // One dialog serves all cases, so each must put its field back before the next one types.
    auto dialog = Modeless({a});
    ui::DialogModel& model = dialog->GetModel();
    for (const auto& c : cases) {
        sink_.messages.clear();
        TypeAndLeave(model, c.id, c.text);
        ASSERT_EQ(sink_.messages.size(), 1u) << c.text;
        EXPECT_EQ(sink_.messages[0].text, c.message) << c.text;
        EXPECT_EQ(model.Get(c.id).GetText(), c.text);
        // Yes for the next case.
        Reply(MessageReply::Yes);
        // The refusal above returned the focus to the field, so it has to be left again for the
        // question to come up and take the Yes. The default reply is then set back to No, which
        // the next case needs to keep its text.
        model.UserFocus(kLocked);
        loop.PumpUntilIdle();
        Reply(MessageReply::No);
    }
    EXPECT_EQ(Steps(), 0);
    EXPECT_EQ(a->length, 0.25);
    EXPECT_EQ(a->count, 3);
    EXPECT_FALSE(a->load.IsFormula());
    EXPECT_EQ(a->load.GetValue(), 2.0);
    EXPECT_EQ(model.Get(kCount).GetText(), "3");
}

TEST_F(NumericEditTest, WhatEachFieldCommits) {
    UseMillimetres();
    auto dialog = Modeless({a});
    ui::DialogModel& model = dialog->GetModel();
    TypeAndLeave(model, kLoad, "2*time");
    // Millimetres are no internal unit: the note says so.
    ASSERT_EQ(sink_.messages.size(), 1u);
    // A search from the end limited to position 0 succeeds only when the message starts with these
    // words.
    EXPECT_EQ(sink_.messages[0].text.rfind("Note:  You have edited a formula which is in units of m.", 0), 0u);
    EXPECT_TRUE(a->load.IsFormula());
    EXPECT_EQ(a->load.GetText(), "2*time");
    EXPECT_FALSE(model.Get(kLoad).IsRightAligned());
    EXPECT_EQ(LabelAfter(model, kLoad), "(in m)");
    // A plain number in a formula field is a number, in display units.
    TypeAndLeave(model, kLoad, "500");
    EXPECT_FALSE(a->load.IsFormula());
    EXPECT_EQ(a->load.GetValue(), 0.5);
    EXPECT_EQ(LabelAfter(model, kLoad), "mm");
    // Spaces around a whole number and a leading plus sign are accepted.
    TypeAndLeave(model, kCount, " +12 ");
    EXPECT_EQ(a->count, 12);
    // A real field works the constant expression out in display units and stores the result, so
    // 2*pi becomes about 6.283 mm, or 0.006283 m. The formula field differs: it keeps its text and
    // takes it in internal units.
    TypeAndLeave(model, kLength, "2*pi");
    EXPECT_DOUBLE_EQ(a->length, 2e-3 * 3.141592653589793);
    // One step for each commit: the formula, the plain load, the count and the length.
    EXPECT_EQ(Steps(), 4);
    EXPECT_EQ(sink_.messages.size(), 1u);
}

TEST_F(NumericEditTest, AnEmptiedFieldCommitsOnlyForTextAndAnUntouchedOneNothing) {
    auto dialog = Modeless({a});
    ui::DialogModel& model = dialog->GetModel();
    // An empty number field is neither a value nor an error: it raises no question, makes no step
    // and leaves the object alone.
    for (int id : {kLength, kCount, kLoad}) {
        TypeAndLeave(model, id, "");
        EXPECT_EQ(model.Get(id).GetText(), "") << id << ": kept until the next refresh";
    }
    EXPECT_EQ(Steps(), 0);
    EXPECT_TRUE(sink_.messages.empty());
    // The blank fields come back only through a refresh, and the refresh reaches only binders
    // marked as out of date, so the mark has to come first.
    dialog->MarkOutOfDate();
    DialogValueBinder::RefreshStaleBinders();
    EXPECT_EQ(model.Get(kLength).GetText(), "0.25");
    EXPECT_EQ(model.Get(kCount).GetText(), "3");
    EXPECT_EQ(model.Get(kLoad).GetText(), "2");

    // Leaving a field without a change commits nothing.
    model.UserFocus(kLength);
    model.UserFocus(kLocked);
    loop.PumpUntilIdle();
    EXPECT_EQ(Steps(), 0);

    // For a text field the empty string is a proper value, so it is committed as a step.
    TypeAndLeave(model, kLabel, "");
    EXPECT_EQ(a->label, "");
    EXPECT_EQ(Steps(), 1);
}

// Answers the first formula field of the meter page for its load.
class MeterColumnObject : public ValueObject {
public:
    static constexpr FourCC kColumn{1125u};
    bool GetFormulaAttr(FourCC attribute, TFormulaField* value, double* min, double* max, TDimensionCode* dimension,
                        bool* editable) override {
        // Reading and writing must be redirected alike; otherwise the field would show the load
        // but commit somewhere else. Any other attribute passes through unchanged.
        return ValueObject::GetFormulaAttr(attribute == kColumn ? kLoad : attribute, value, min, max, dimension,
                                           editable);
    }
    bool SetFormulaAttr(FourCC attribute, const TFormulaField* value) override {
        return ValueObject::SetFormulaAttr(attribute == kColumn ? kLoad : attribute, value);
    }
};

TEST_F(NumericEditTest, TheNoteOnFormulaUnitsComesOnceAndNeverForMeterColumns) {
    // A new document shows angles in degrees; a motor turns at an angular
    // velocity.
    C3DDoc doc;
    auto* motor = new TConstraint(2064);
    doc.GetWorld().AddChild(motor);
    auto* column = new MeterColumnObject();
    doc.GetWorld().AddChild(column);
    ASSERT_TRUE(static_cast<UnitSystemItem*>(doc.GetWorld().FindObjectByTag(FourCC("unit"), true))
                    ->SetLongAttr(FourCC("un_D"), kMillimetres));

    // The meter column goes first, while the note is still due. Afterwards its silence would prove
    // nothing, as the note would already have been spent.
    auto meter = Modeless({column}, {Control(K::Edit, 1125), Control(K::CheckBox, kLocked)});
    TypeAndLeave(meter->GetModel(), 1125, "body[1].p.x");
    EXPECT_EQ(column->load.GetText(), "body[1].p.x");
    EXPECT_TRUE(sink_.messages.empty());

    // This template has no check box, so Cancel is the control the field is left for; it only has
    // to take the focus.
    auto dialog = Modeless({motor}, {Control(K::Edit, 1181), UnitLabel(), Control(K::PushButton, ui::kIdCancel)});
    ui::DialogModel& model = dialog->GetModel();
    EXPECT_EQ(LabelAfter(model, 1181), "deg / s");
    TypeAndLeave(model, 1181, "90 * sin(time)", ui::kIdCancel);
    ASSERT_EQ(sink_.messages.size(), 1u);
    EXPECT_EQ(sink_.messages[0].text,
              "Note:  You have edited a formula which is in units of rad / s.  All formulas are represented in MKS "
              "units (meters, kg, sec) instead of display units (such as deg / s).\n\nFor example, if you enter "
              "\"90 * sin(time)\" for the velocity of a motor, the motor will oscillate between 90 and -90 RADIANS "
              "per second, not degrees per second.  You may need to compensate for this by entering a conversion "
              "constant: \"90 * sin(time) * pi/180\".");
    EXPECT_EQ(sink_.messages[0].icon, MessageIcon::Information);
    EXPECT_EQ(LabelAfter(model, 1181), "(in rad / s)");

    // A second formula on the motor is committed without the note, and so is the meter column's,
    // so the count stays at 1. The value read back shows that the silence does not mean a refusal.
    TypeAndLeave(model, 1181, "45 * cos(time)", ui::kIdCancel);
    TypeAndLeave(meter->GetModel(), 1125, "body[1].p.y");
    EXPECT_EQ(sink_.messages.size(), 1u);
    TFormulaField value;
    ASSERT_TRUE(motor->GetFormulaAttrValue(FourCC(1181u), &value));
    EXPECT_EQ(value.GetText(), "45 * cos(time)");
}

TEST_F(NumericEditTest, KeysOfAFieldInAModelessDialog) {
    UseMillimetres();
    // No object answers 1599: the binder disables its box.
    auto dialog = Modeless({a}, {Control(K::Edit, kLength), UnitLabel(), Control(K::CheckBox, 1599),
                                 Control(K::Edit, kLabel), Control(K::CheckBox, kLocked)});
    ui::DialogModel& model = dialog->GetModel();
    // The flags follow the key in the order shift, keypad, repeat, so "false, true" in a call
    // below means the keypad's key without Shift.
    auto key = [&](int id, char32_t k, bool shift = false, bool keypad = false, bool repeat = false) {
        model.UserKey(id, ui::KeyPress{k, shift, keypad, repeat});
    };
    using ui::KeyPress;

    // Keypad Enter: committed in place, once, the text selected.
    model.UserSetText(kLength, "500");
    key(kLength, KeyPress::kReturn, false, true);
    EXPECT_EQ(a->length, 0.5);
    EXPECT_EQ(Steps(), 1);
    model.UserSetText(kLength, "600");
    key(kLength, KeyPress::kReturn, false, true, true);
    // "600" is still only typed at this point. It stays pending in the field until Shift+Enter
    // commits it as 0.6 m further down.
    EXPECT_EQ(a->length, 0.5) << "a key held down commits nothing";
    const ui::Control& length = model.Get(kLength);
    EXPECT_EQ(length.GetSelectionStart(), 0);
    EXPECT_EQ(length.GetSelectionEnd(), 3);
    loop.PumpUntilIdle();
    EXPECT_EQ(model.GetFocus(), kLength);
    EXPECT_EQ(Steps(), 1);

    // Shift+Enter: committed in place.
    key(kLength, KeyPress::kReturn, true);
    EXPECT_EQ(a->length, 0.6);
    EXPECT_EQ(Steps(), 2);
    loop.PumpUntilIdle();
    EXPECT_EQ(model.GetFocus(), kLength);

    // Enter moves on once the key is done; leaving commits.
    model.UserSetText(kLength, "700");
    key(kLength, KeyPress::kReturn);
    // The focus move is put off until the loop runs, so right after the key the field still has
    // it.
    EXPECT_EQ(model.GetFocus(), kLength);
    loop.PumpUntilIdle();
    EXPECT_EQ(model.GetFocus(), kLabel) << "past the label and the disabled box";
    EXPECT_DOUBLE_EQ(a->length, 0.7);
    EXPECT_EQ(Steps(), 3);

    // Tab and Shift+Tab in template order, around the ends.
    const struct {
        bool shift;
        int focus;
    } tabs[] = {{false, kLocked}, {false, kLength}, {true, kLocked}, {true, kLabel}, {true, kLength}};
    // Starting from the text edit, two Tabs reach the check box and wrap round to the length
    // field; three Shift+Tabs wrap back and return there. No text changes on the way, so the step
    // count stays at 3.
    for (const auto& t : tabs) {
        key(model.GetFocus(), KeyPress::kTab, t.shift);
        loop.PumpUntilIdle();
        EXPECT_EQ(model.GetFocus(), t.focus) << t.shift;
    }
    EXPECT_EQ(Steps(), 3);
}

TEST_F(NumericEditTest, InAModalDialogEnterPressesOkAndARefusedFieldKeepsItOpen) {
    // Lengths are in metres here, so "2" is over the bound and "0.75" is within it.
    a->lengthMax = 1.0;
    // Enter in the field and a click on OK must behave alike, so both run through the same script.
    for (bool byKey : {true, false}) {
        CValueEditDialog dialog(Template({Control(K::Edit, kLength), UnitLabel(), Control(K::CheckBox, kLocked),
                                          Control(K::PushButton, ui::kIdOk, ui::kControlDefaultButton, "OK"),
                                          Control(K::PushButton, ui::kIdCancel, 0, "Cancel")}),
                                cmd::kProperties, a);
        // The script has to be registered before DoModal, which returns only once the dialog has
        // ended.
        driver.AddScript(9202, [&](ui::Dialog& d) {
            ui::DialogModel& model = d.GetModel();
            model.UserSetText(kLength, "2");
            if (byKey) model.UserKey(kLength, {ui::KeyPress::kReturn});
            else model.UserClick(ui::kIdOk);
            // A refused value stops OK: the dialog stays open with the text kept and the focus in
            // the field, ready for the second try.
            EXPECT_FALSE(model.HasEnded()) << byKey;
            EXPECT_EQ(model.GetFocus(), kLength) << byKey;
            EXPECT_EQ(model.Get(kLength).GetText(), "2") << byKey;
            model.UserSetText(kLength, "0.75");
            if (byKey) model.UserKey(kLength, {ui::KeyPress::kReturn});
            else model.UserClick(ui::kIdOk);
            EXPECT_TRUE(model.HasEnded()) << byKey;
        });
        EXPECT_EQ(dialog.DoModal(), ui::kIdOk);
        EXPECT_EQ(a->length, 0.75);
        // Put back so that the second pass has to commit 0.75 itself instead of finding it left
        // over from the first.
        a->length = 0.25;
    }
    // One question for the refused "2" in each of the two passes.
    EXPECT_EQ(sink_.messages.size(), 2u);
    EXPECT_EQ(Steps(), 0) << "modal commits carry no undo step of their own";
}

TEST_F(NumericEditTest, AFieldGoesWithItsControl) {
    auto dialog = Modeless({a});
    ui::DialogModel& model = dialog->GetModel();
    ui::Control* length = &model.Get(kLength);
    model.UserFocus(kLength);
    ASSERT_EQ(dialog->GetFocusedField(), length);
    // The edit's hook is the binder's own field object, which points back at the control it
    // serves.
    auto* field = dynamic_cast<CNumericEdit*>(length->GetHook());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->GetControl(), length);
    model.UserFocus(kLocked);
    EXPECT_EQ(dialog->GetFocusedField(), nullptr);
    model.UserFocus(kLength);

    // The window goes and comes back with new controls: the records of
    // the old ones go with them.
    dialog->Destroy();
    dialog->GetModel().Reset(Template(FieldControls()));
    // The old control is gone by now, so the pointer serves only as a key for the lookup and must
    // not be dereferenced.
    EXPECT_EQ(dialog->FindField(length), nullptr);
    EXPECT_EQ(dialog->GetFocusedField(), nullptr);
    dialog->Create();
    EXPECT_EQ(dialog->GetModel().Get(kLength).GetText(), "0.25");
    EXPECT_NE(dialog->GetModel().Get(kLength).GetHook(), nullptr);
    // A field the binder forgets lets its control go.
    ui::Control& count = dialog->GetModel().Get(kCount);
    ASSERT_NE(count.GetHook(), nullptr);
    DialogValueBinder& binder = *dialog;
    binder.ForgetField(&count);
    // The control itself lives on in the model; only its link to the field is cut, so it cannot
    // call into a field that is gone.
    EXPECT_EQ(count.GetHook(), nullptr);
}

}  // namespace
}  // namespace numeric_edit_field_test_cpp
