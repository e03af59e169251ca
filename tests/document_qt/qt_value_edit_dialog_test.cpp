// A value-edit dialog on the Qt backend: a manual three-state box is moved by
// the binder, which commits each state to both edited objects, not by Qt.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QTest>

#include <vector>

#include "document/C3DDoc.h"
#include "document/dialogs/CValueEditDialog.h"
#include "model/TWorld.h"
#include "platform/qt/QtDialogView.h"
#include "support/document_fixture.h"
#include "support/gui_application.h"
#include "support/value_object.h"

namespace qt_value_edit_dialog_test_cpp {
namespace {

TEST(DocumentQtValueEditDialog, AManualThreeStateBoxClickedFromIndeterminateReadsOneZeroOne) {
    EnsureGuiApplication();
    ui::QtDialogBackend backend;
    ui::DialogBackend* previous = ui::SetDialogBackend(&backend);
    {
        C3DDoc doc;
        edit_test::ValueObject* first = edit_test::AddValueObject(doc.GetWorld());
        edit_test::ValueObject* second = edit_test::AddValueObject(doc.GetWorld());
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
            shown.push_back(box->checkState() == Qt::Checked ? 1 : box->checkState() == Qt::Unchecked ? 0 : 2);
            held.push_back(first->locked == second->locked ? int(first->locked) : 2);
        }
        EXPECT_EQ(shown, (std::vector<int>{1, 0, 1}));
        EXPECT_EQ(held, (std::vector<int>{1, 0, 1}));
        EXPECT_EQ(dialog.GetControl(1501).GetCheck(), 1);
        dialog.Destroy();
    }
    ui::SetDialogBackend(previous);
}

}  // namespace
}  // namespace qt_value_edit_dialog_test_cpp
