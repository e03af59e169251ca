/*
 * Shows a PopupMenu as a QMenu and answers with the chosen item's command id. BuildMenu stores the
 * id in the action's data and Track reads it back after exec, so both must use the same unsigned
 * type.
 */
#include "platform/qt/QtPopupMenu.h"

#include <QAction>
#include <QMenu>

#include "platform/Loop.h"

namespace ui {

std::unique_ptr<QMenu> QtPopupMenuService::BuildMenu(const PopupMenu& menu, QWidget* parent) {
    auto built = std::make_unique<QMenu>(parent);
    for (const PopupMenuItem& item : menu.GetItems()) {
        if (item.separator) {
            built->addSeparator();
            continue;
        }
        // Menu texts mark mnemonics with "&" as Qt does; a tab starts the
        // shortcut's text.
        QAction* action = built->addAction(QString::fromStdString(item.text));
        action->setData(QVariant::fromValue<uint>(item.id));
    }
    return built;
}

uint32_t QtPopupMenuService::Track(const PopupMenu& menu, ScreenPoint at) {
    std::unique_ptr<QMenu> shown = BuildMenu(menu, parent_.data());
    QAction* chosen = nullptr;
    if (Loop* loop = Loop::Current()) {
        Loop::ModalScope modal(*loop);
        chosen = shown->exec(QPoint(at.x, at.y));
    } else {
        chosen = shown->exec(QPoint(at.x, at.y));
    }
    // exec gives null when the menu is dismissed, which becomes 0. The action belongs to the menu,
    // so its data is read while "shown" still lives.
    return chosen ? chosen->data().toUInt() : 0;
}

}  // namespace ui
