// Pop-up menus on Qt: a QMenu at the given point listing the items and
// separators, whose chosen command reaches the owner's route once it has
// closed; Escape chooses nothing.

#include "platform/qt/QtPopupMenu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "platform/CommandTarget.h"
#include "support/gui_application.h"

namespace qt_popup_menu_test_cpp {
namespace {

class Owner : public ui::CommandTarget {
public:
    // Chains to the base class's table and adds one range of ids that all lead to OnCommand. The
    // ids in ConstraintMenu, 32798 to 32927, lie inside that range.
    static const ui::CommandTable& ClassCommandTable() {
        static const ui::CommandTable table(&ui::CommandTarget::ClassCommandTable(),
                                            {ui::CommandRange(32768, 33000, &Owner::OnCommand)});
        return table;
    }
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }
    std::vector<uint32_t> commands;

private:
    void OnCommand(uint32_t id) { commands.push_back(id); }
};

ui::PopupMenu ConstraintMenu() {
    ui::PopupMenu menu;
    menu.AppendItem(32927, "&Zoom to Selection");
    menu.AppendSeparator();
    menu.AppendItem(32837, "&Join");
    menu.AppendItem(32838, "&Split");
    menu.AppendSeparator();
    menu.AppendItem(32798, "P&roperties");
    return menu;
}

// Runs `step` on the pop-up once it is open.
void WhenOpen(std::function<void(QMenu&)> step) {
    // The callback runs after WhenOpen has returned, so step is captured by value; a reference to
    // the parameter would dangle.
    QTimer::singleShot(0, [step] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            ADD_FAILURE() << "no pop-up menu is open";
            return;
        }
        step(*menu);
    });
}

class QtPopupMenuTest : public ::testing::Test {
protected:
    // Member initialisers run before this body, so the service is already installed when the
    // application is created. The destructor body puts the previous service back before the
    // service member is destroyed.
    QtPopupMenuTest() { EnsureGuiApplication(); }
    ~QtPopupMenuTest() override { ui::SetPopupMenuService(previous); }

    ui::QtPopupMenuService service;
    ui::PopupMenuService* previous = ui::SetPopupMenuService(&service);
};

TEST_F(QtPopupMenuTest, TheMenuOpensAtThePointWithTheItemsAndRoutesTheChoice) {
    Owner owner;
    std::vector<std::string> shown;
    QPoint at;
    // Capturing locals by reference works because TrackPopupMenu returns only after the menu has
    // closed, while they are all still alive.
    WhenOpen([&](QMenu& menu) {
        at = menu.pos();
        QAction* chosen = nullptr;
        for (QAction* action : menu.actions()) {
            shown.push_back(action->isSeparator() ? "-" : action->text().toStdString());
            // The text still holds its mnemonic ampersand, so the comparison needs it too.
            if (action->text() == "&Split") chosen = action;
        }
        // Nothing is routed while the menu is open.
        EXPECT_TRUE(owner.commands.empty());
        ASSERT_NE(chosen, nullptr);
        // actionGeometry is in the menu's own coordinates, which is what mouseClick expects for a
        // position in that widget.
        QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(chosen).center());
    });
    // The chosen id comes back as the result and is also routed to the owner, once, as the last
    // check shows.
    EXPECT_EQ(ui::TrackPopupMenu(ConstraintMenu(), {120, 90}, &owner), 32838u);
    EXPECT_EQ(at, QPoint(120, 90));
    EXPECT_EQ(shown, (std::vector<std::string>{"&Zoom to Selection", "-", "&Join", "&Split", "-", "P&roperties"}));
    EXPECT_EQ(owner.commands, std::vector<uint32_t>{32838});
}

TEST_F(QtPopupMenuTest, EscapeChoosesNothing) {
    Owner owner;
    WhenOpen([](QMenu& menu) { QTest::keyClick(&menu, Qt::Key_Escape); });
    // Zero stands for no choice, and nothing is routed in that case.
    EXPECT_EQ(ui::TrackPopupMenu(ConstraintMenu(), {40, 40}, &owner), 0u);
    EXPECT_TRUE(owner.commands.empty());
}

}  // namespace
}  // namespace qt_popup_menu_test_cpp
