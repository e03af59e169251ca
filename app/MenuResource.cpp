/*
 * Turns the flat item list of a menu resource into nested Qt menus. A pop-up entry opens a menu,
 * an end entry closes it, and what lies between goes into the innermost open one. Commands come as
 * actions from the binder, and some top-level menus are also noted by their title.
 */
#include "app/MenuResource.h"

#include <QAction>
#include <QMenu>

#include <stdexcept>

#include "core/StringTable.h"
#include "platform/qt/QtCommandBinder.h"
#include "resources/CommandIds.h"

BuiltMenu BuildMenu(uint32_t menuId, ui::QtCommandBinder& binder, QWidget* owner) {
    std::vector<MenuItemData> items = LoadMenuResource(menuId);
    if (items.empty()) throw std::invalid_argument("no menu " + std::to_string(menuId));
    BuiltMenu built;
    // Menus still open, innermost last. Empty means the next pop-up is top-level; items and
    // separators use the last entry, so they have to lie inside a pop-up.
    std::vector<QMenu*> open;
    bool afterRecent = false;
    for (const MenuItemData& item : items) {
        switch (item.kind) {
            case MenuItemData::Kind::Popup: {
                QString title = QString::fromStdString(item.text);
                auto* menu = open.empty() ? new QMenu(title, owner) : open.back()->addMenu(title);
                binder.AttachMenu(menu);
                if (open.empty()) {
                    built.popups.push_back(menu);
                    // Without its mnemonic mark "&File" compares equal to "File".
                    QString plain = QString(title).remove('&');
                    if (plain == "File") built.fileMenu = menu;
                    else if (plain == "Window") built.windowMenu = menu;
                    else if (plain == "Tools") built.toolsMenu = menu;
                }
                open.push_back(menu);
                break;
            }
            case MenuItemData::Kind::End:
                if (!open.empty()) open.pop_back();
                break;
            case MenuItemData::Kind::Separator: {
                QAction* separator = open.back()->addSeparator();
                // Only the first separator after the recent-file entry becomes the anchor.
                if (afterRecent) {
                    built.recentFileAnchor = separator;
                    afterRecent = false;
                }
                break;
            }
            case MenuItemData::Kind::Item:
                if (item.id == cmd::kRecentFileFirst) {
                    afterRecent = true;
                    break;
                }
                {
                    // Only the prompt's text before its first line break is used.
                    QAction* action = binder.Action(item.id, item.text);
                    // The command's prompt string shows in the message pane
                    // while the item is highlighted.
                    if (auto prompt = LoadStringResource(item.id))
                        action->setStatusTip(QString::fromStdString(*prompt).section('\n', 0, 0));
                    open.back()->addAction(action);
                }
                break;
        }
    }
    return built;
}
