// The constraint-kind list on screen: the placeholder of a page becomes a
// list of the thirteen kinds, each with its own picture, as wide as the
// placeholder less a scroll bar; a click on a row changes the constraint's
// kind. The context menu opens at the pointer with the selection's items.
// Pictures of both go to the artifacts for a person to look at.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <memory>
#include <set>
#include <string>

#include "app/ConstraintTypeImages.h"
#include "document/C3DDoc.h"
#include "document/dialogs/CContextMenu.h"
#include "document/dialogs/CValueEditDialog.h"
#include "document/dialogs/ConstraintTypeListener.h"
#include "model/ConstraintTypeTable.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TWorld.h"
#include "platform/qt/QtDialogView.h"
#include "platform/qt/QtPopupMenu.h"
#include "support/app_test_support.h"

namespace constraint_type_list_view_test_cpp {
namespace {

// The fixture builds a document whose world holds a constraint with two attached TCoord objects,
// and routes dialogs to a Qt backend. The list test creates a page from a template written in the
// test, finds the Qt widget behind control 1312, and checks in both directions: the constraint's
// kind shows as the selected row, and a clicked row shows up in the constraint. The menu test
// selects the constraint and tracks a context menu, which blocks until the menu closes, so its
// checks run from a timer queued beforehand. Both tests need a platform that can really expose
// windows.
constexpr int kList = 1312;

// The opaque pixels of a picture, and the picture as bytes to compare.
int OpaquePixels(const QImage& image) {
    int count = 0;
    // A pixel counts when its alpha is above 128 of 255, so faint edges are left out: alpha 128
    // adds 0, alpha 129 adds 1.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
    return count;
}

class ConstraintTypeListViewTest : public ::testing::Test {
protected:
    ConstraintTypeListViewTest() {
        InstallDialogListImages();
        // Type 2052 is the kind the list test expects to find selected, as row 4.
        joint = new TConstraint(2052);
        doc.GetWorld().AddChild(joint);
        for (int i = 0; i < 2; ++i) {
            auto* coord = new TCoord();
            doc.GetWorld().AddChild(coord);
            joint->AddAttachment(coord);
        }
    }
    ~ConstraintTypeListViewTest() override {
        // This body runs before the members are destroyed, so the global backend pointer is
        // switched back while backend still exists.
        ui::SetDialogBackend(previousBackend);
        ui::QtDialogView::SetImageSource(nullptr);
    }

    AppEnvironment env;
    ui::QtDialogBackend backend;
    // The initialiser installs backend, so this member must stay declared after it.
    ui::DialogBackend* previousBackend = ui::SetDialogBackend(&backend);
    C3DDoc doc;
    TConstraint* joint = nullptr;
};

TEST_F(ConstraintTypeListViewTest, ThePageShowsTheThirteenKindsWithTheirPictures) {
    CValueEditDialog dialog(32798);
    dialog.AddObject(joint);
    new ConstraintTypeListener(&dialog);  // the binder deletes it
    ui::DialogTemplate page;
    page.id = 9501;
    page.caption = "Constraint";
    page.width = 140;
    page.height = 180;
    page.controls = {{kList, ui::ControlKind::StaticText, "LISTVIEW", {7, 7, 120, 160}, 0}};
    dialog.Create(page);
    ui::QtDialogView* view = backend.ViewOf(dialog);
    ASSERT_NE(view, nullptr);
    auto* list = qobject_cast<QTreeWidget*>(view->WidgetFor(kList));
    ASSERT_NE(list, nullptr);
    view->GetWidget()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->GetWidget()));

    ASSERT_EQ(list->topLevelItemCount(), 13);
    EXPECT_TRUE(list->isHeaderHidden());
    EXPECT_EQ(list->topLevelItem(4)->text(0), "Revolute Joint on Slot");
    EXPECT_TRUE(list->topLevelItem(4)->isSelected());
    // The expected width is computed from the same rectangle as the template's control. A
    // placeholder 240 pixels wide with a 16 pixel scroll bar would give 240 - 16 - 1 = 223.
    EXPECT_EQ(list->columnWidth(0),
              view->ToPixels({7, 7, 120, 160}).width() - list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) - 1);
    // Equal pictures collapse into one entry, so the set reaches 13 only if no two rows share a
    // picture. Converting to one format first makes the bytes comparable.
    std::set<std::string> pictures;
    for (int row = 0; row < 13; ++row) {
        const QIcon icon = list->topLevelItem(row)->icon(0);
        ASSERT_FALSE(icon.isNull()) << row;
        const QImage image = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_GT(OpaquePixels(image), 12) << "row " << row << " draws next to nothing";
        pictures.insert(std::string(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
    }
    EXPECT_EQ(pictures.size(), 13u) << "every kind has a picture of its own";

    // The click goes to the viewport because visualItemRect gives viewport coordinates and the
    // item view takes its mouse events there.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(7)).center());
    EXPECT_EQ(joint->GetTypeCode(), constraint_codes::kMotorZ);
    EXPECT_TRUE(list->topLevelItem(7)->isSelected());
    EXPECT_FALSE(list->topLevelItem(4)->isSelected());
    view->GetWidget()->grab().save(QString::fromStdString(ArtifactPath("constraint-type-list.png")));
    dialog.Destroy();
}

TEST_F(ConstraintTypeListViewTest, TheContextMenuOpensAtThePointWithTheSelectionsItems) {
    ui::QtPopupMenuService service;
    ui::PopupMenuService* previous = ui::SetPopupMenuService(&service);
    joint->SetSelected(true);
    CContextMenu menu(&doc.GetWorld(), CContextMenu::kSpaceMenu);
    QStringList texts;
    QPoint at;
    // The timer is queued before Track and fires inside the menu's own event loop. Closing the
    // menu there is what lets Track return.
    QTimer::singleShot(0, [&] {
        auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!shown) {
            ADD_FAILURE() << "no pop-up menu is open";
            return;
        }
        EXPECT_TRUE(QTest::qWaitForWindowExposed(shown));
        QTest::qWait(50);
        at = shown->pos();
        for (QAction* action : shown->actions()) texts << (action->isSeparator() ? "-" : action->text());
        QApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(ArtifactPath("context-menu.png")));
        shown->close();
    });
    // The menu is closed without a choice, hence 0. The position and texts are compared after this
    // call because the timer fills them while it runs.
    EXPECT_EQ(menu.Track({200, 150}, nullptr), 0u);
    EXPECT_EQ(at, QPoint(200, 150));
    EXPECT_EQ(texts, (QStringList{"&Zoom to Selection", "-", "&Join", "&Split", "-", "P&roperties"}));
    // The service is a local object, so the earlier one goes back before it is destroyed.
    ui::SetPopupMenuService(previous);
}

}  // namespace
}  // namespace constraint_type_list_view_test_cpp
