// A value-edit dialog on the Qt backend: a manual three-state box is moved by
// the binder, which commits each state to both edited objects, not by Qt;
// one-line edits show numbers right-aligned and formulas left-aligned, and
// hand Tab and both Enter keys to the fields.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <vector>

#include "core/UserMessages.h"
#include "document/C3DDoc.h"
#include "document/TActionMgr.h"
#include "document/dialogs/CValueEditDialog.h"
#include "model/TWorld.h"
#include "platform/qt/QtDialogView.h"
#include "platform/qt/QtLoop.h"
#include "support/document_fixture.h"
#include "support/gui_application.h"
#include "support/value_object.h"

namespace qt_value_edit_dialog_test_cpp {
namespace {

// Drives real Qt widgets with synthetic mouse and key events and checks the result in the widget,
// in the dialog and in the edited objects. Each test installs its own dialog backend, adds the
// objects to a CValueEditDialog, and then creates the dialog from a template built in memory. The
// objects go in before Create, because the controls are expected to show their values right after
// it. The earlier backend is put back last, since the one installed is a local.
TEST(DocumentQtValueEditDialog, AManualThreeStateBoxClickedFromIndeterminateReadsOneZeroOne) {
    EnsureGuiApplication();
    ui::QtDialogBackend backend;
    ui::DialogBackend* previous = ui::SetDialogBackend(&backend);
    {
        C3DDoc doc;
        edit_test::ValueObject* first = edit_test::AddValueObject(doc.GetWorld());
        edit_test::ValueObject* second = edit_test::AddValueObject(doc.GetWorld());
        // Only the first object is locked, so the two disagree and the box has to start partially
        // checked.
        first->locked = true;
        CValueEditDialog dialog(32798);
        dialog.AddObject(first);
        dialog.AddObject(second);
        ui::DialogTemplate t;
        t.id = 9301;
        t.caption = "Locks";
        t.width = 100;
        t.height = 30;
        t.controls = {{1501, ui::ControlKind::CheckBox, "Locked", {7, 7, 80, 10},
                       ui::kControlThreeState | ui::kControlManual}};
        dialog.Create(t);
        ui::QtDialogView* view = backend.ViewOf(dialog);
        ASSERT_NE(view, nullptr);
        auto* box = qobject_cast<QCheckBox*>(view->WidgetFor(1501));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);

        std::vector<int> shown, held;
        for (int i = 0; i < 3; ++i) {
            QTest::mouseClick(box, Qt::LeftButton);
            // Both vectors use the same code, 1 for on, 0 for off and 2 for mixed, so what the box
            // shows can be compared with what the objects hold after each click.
            shown.push_back(box->checkState() == Qt::Checked ? 1 : box->checkState() == Qt::Unchecked ? 0 : 2);
            held.push_back(first->locked == second->locked ? int(first->locked) : 2);
        }
        // Qt's own three-state cycle would go from mixed to 1, 0 and then back to 2. The expected
        // third value of 1 proves that a click never brings the mixed state back.
        EXPECT_EQ(shown, (std::vector<int>{1, 0, 1}));
        EXPECT_EQ(held, (std::vector<int>{1, 0, 1}));
        EXPECT_EQ(dialog.GetControl(1501).GetCheck(), 1);
        dialog.Destroy();
    }
    ui::SetDialogBackend(previous);
}

TEST(DocumentQtValueEditDialog, NumberFieldsOnLineEditsTakeTabAndEnterThemselves) {
    EnsureGuiApplication();
    ui::QtLoop loop;
    ui::QtDialogBackend backend;
    ui::DialogBackend* previous = ui::SetDialogBackend(&backend);
    // Collects user messages, so the end of the test can tell that no commit raised one.
    RecordingMessageSink sink;
    ScopedUserMessageSink sinkScope(sink);
    {
        C3DDoc doc;
        edit_test::ValueObject* object = edit_test::AddValueObject(doc.GetWorld());
        // A formula instead of a plain number, which makes this the left-aligned field with the
        // bracketed unit.
        object->load = TFormulaField("2*time");
        CValueEditDialog dialog(32798);
        dialog.AddObject(object);
        ui::DialogTemplate t;
        t.id = 9302;
        t.caption = "Fields";
        t.width = 120;
        t.height = 80;
        using K = ui::ControlKind;
        // The order of the entries matters twice: Tab follows it, and the two unit labels, which
        // share id 1016, are fetched below by their positions 1 and 3.
        t.controls = {{1500, K::Edit, "", {7, 7, 50, 12}, 0},        {1016, K::StaticText, "UNITS", {60, 9, 50, 8}, 0},
                      {1506, K::Edit, "", {7, 23, 50, 12}, 0},       {1016, K::StaticText, "UNITS", {60, 25, 50, 8}, 0},
                      {1503, K::Edit, "", {7, 39, 50, 12}, 0},       {1501, K::CheckBox, "Locked", {7, 55, 80, 10}, 0}};
        dialog.Create(t);
        ui::QtDialogView* view = backend.ViewOf(dialog);
        ASSERT_NE(view, nullptr);
        ui::DialogModel& model = dialog.GetModel();
        auto* length = qobject_cast<QLineEdit*>(view->WidgetFor(1500));
        auto* load = qobject_cast<QLineEdit*>(view->WidgetFor(1506));
        auto* label = qobject_cast<QLineEdit*>(view->WidgetFor(1503));
        // qobject_cast gives null for a widget of another class, so this also proves that the
        // three fields are one-line edits.
        ASSERT_TRUE(length && load && label);
        // The mask drops the vertical alignment bits, which would otherwise spoil the comparison.
        EXPECT_EQ(length->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        EXPECT_EQ(load->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
        EXPECT_EQ(length->text(), "0.25");
        // Every field's text is selected, ready to be typed over, but only the
        // field the focus goes to draws it: the others get theirs when the
        // focus comes to them.
        loop.PumpUntilIdle();
        ASSERT_EQ(model.GetFocus(), 1500);
        EXPECT_EQ(length->selectedText(), "0.25");
        EXPECT_FALSE(load->hasSelectedText());
        EXPECT_FALSE(label->hasSelectedText());
        // Each unit label is a widget of its own, though they share an id.
        auto* lengthUnit = qobject_cast<QLabel*>(view->WidgetOf(*model.GetControls()[1]));
        auto* loadUnit = qobject_cast<QLabel*>(view->WidgetOf(*model.GetControls()[3]));
        ASSERT_TRUE(lengthUnit && loadUnit);
        EXPECT_EQ(lengthUnit->text(), "m");
        EXPECT_EQ(loadUnit->text(), "(in m)");

        // A world without an action manager counts as zero steps, so this can be called before
        // anything is recorded.
        auto steps = [&] {
            TActionMgr* actions = FindActionMgr(&doc.GetWorld(), false);
            return actions ? actions->GetCount() : 0;
        };
        // Selecting everything first makes the typed keys replace the old text instead of adding
        // to it.
        auto type = [](QLineEdit* edit, const char* text) {
            edit->selectAll();
            QTest::keyClicks(edit, text);
        };

        // Keypad Enter commits in place, not for a key held down.
        type(length, "0.5");
        QTest::keyClick(length, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(object->length, 0.5);
        EXPECT_EQ(steps(), 1);
        type(length, "0.6");
        // The last argument marks the press as an auto-repeat. The event is built by hand because
        // QTest::keyClick sends only fresh presses.
        QKeyEvent held(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier, QString(), true);
        QApplication::sendEvent(length, &held);
        // The object keeps 0.5 although the field already reads 0.6: a repeated Enter selects the
        // text but commits nothing.
        EXPECT_EQ(object->length, 0.5);
        EXPECT_EQ(length->selectedText(), "0.6");
        // Shift+Enter commits in place too.
        QTest::keyClick(length, Qt::Key_Return, Qt::ShiftModifier);
        EXPECT_EQ(object->length, 0.6);
        loop.PumpUntilIdle();
        EXPECT_EQ(model.GetFocus(), 1500);

        // Enter moves on, which commits.
        type(length, "0.7");
        QTest::keyClick(length, Qt::Key_Return);
        loop.PumpUntilIdle();
        EXPECT_EQ(model.GetFocus(), 1506);
        EXPECT_EQ(load->selectedText(), load->text());
        EXPECT_FALSE(label->hasSelectedText());
        EXPECT_EQ(object->length, 0.7);
        // One step for each of the commits 0.5, 0.6 and 0.7; the held key added none.
        EXPECT_EQ(steps(), 3);
        // Tab and Shift+Tab in template order.
        QTest::keyClick(load, Qt::Key_Tab);
        loop.PumpUntilIdle();
        EXPECT_EQ(model.GetFocus(), 1503);
        // Qt reports Shift+Tab as a key of its own, Key_Backtab, with the Shift modifier still
        // set.
        QTest::keyClick(label, Qt::Key_Backtab, Qt::ShiftModifier);
        loop.PumpUntilIdle();
        EXPECT_EQ(model.GetFocus(), 1506);
        // Moving through the fields with Tab must not have raised a complaint about their contents
        // either.
        EXPECT_TRUE(sink.messages.empty());
        dialog.Destroy();
    }
    ui::SetDialogBackend(previous);
}

}  // namespace
}  // namespace qt_value_edit_dialog_test_cpp
