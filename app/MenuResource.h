#pragma once
// The program's menus (resources/menus) as Qt menus whose items are the
// command binder's actions, so that every item takes its state from the
// command route.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/MenuResource.h"

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace ui {
class QtCommandBinder;
}

// The pop-ups of one menu bar, built from a menu resource. Items are the
// binder's actions (shared by every bar that shows the same command); the
// recent-file placeholder is left out and its place remembered.
struct BuiltMenu {
    std::vector<QMenu*> popups;  // top-level pop-ups, in their order
    QMenu* fileMenu = nullptr;
    QAction* recentFileAnchor = nullptr;  // the separator that follows the recent files
    QMenu* windowMenu = nullptr;
    QMenu* toolsMenu = nullptr;
};

// Builds the menu's pop-ups as children of `owner`. Throws std::invalid_argument
// for an unknown menu.
BuiltMenu BuildMenu(uint32_t menuId, ui::QtCommandBinder& binder, QWidget* owner);
