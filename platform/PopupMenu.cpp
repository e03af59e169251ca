/*
 * Shows pop-up menus through one process-wide service pointer and routes the chosen command to its
 * owner. TrackPopupMenu asks the service for a choice and calls RouteCommand only after Track has
 * returned. The scripted service puts itself behind that pointer when constructed, remembers the
 * one before it, and answers each Track call from a queue, first in, first out.
 */
#include "platform/PopupMenu.h"

#include "platform/CommandTarget.h"

namespace ui {

namespace popup_menu_cpp {
PopupMenuService* g_service = nullptr;
}  // namespace popup_menu_cpp

void PopupMenu::AppendItem(uint32_t id, std::string text) { items_.push_back({id, std::move(text), false}); }

void PopupMenu::AppendSeparator() { items_.push_back({0, std::string(), true}); }

bool PopupMenu::HasCommand(uint32_t id) const {
    for (const PopupMenuItem& item : items_)
        if (!item.separator && item.id == id) return true;
    return false;
}

PopupMenuService* GetPopupMenuService() { return popup_menu_cpp::g_service; }

PopupMenuService* SetPopupMenuService(PopupMenuService* service) {
    PopupMenuService* previous = popup_menu_cpp::g_service;
    popup_menu_cpp::g_service = service;
    return previous;
}

uint32_t TrackPopupMenu(const PopupMenu& menu, ScreenPoint at, CommandTarget* owner) {
    PopupMenuService* service = popup_menu_cpp::g_service;
    if (menu.IsEmpty() || !service) return 0;
    const uint32_t chosen = service->Track(menu, at);
    // The menu has closed: the command runs as if chosen from a menu bar.
    if (chosen != 0 && owner) RouteCommand(*owner, chosen);
    return chosen;
}

// --- Headless

ScriptedPopupMenus::ScriptedPopupMenus(FailureSink onFailure)
    : onFailure_(std::move(onFailure)), previous_(SetPopupMenuService(this)) {}

ScriptedPopupMenus::~ScriptedPopupMenus() {
    // Puts the earlier service back only while this one is still installed; a service set later
    // stays in place.
    if (GetPopupMenuService() == this) SetPopupMenuService(previous_);
}

void ScriptedPopupMenus::Answer(uint32_t id) {
    scripts_.push_back([id](const PopupMenu&, ScreenPoint) { return id; });
}

void ScriptedPopupMenus::Answer(Script script) { scripts_.push_back(std::move(script)); }

void ScriptedPopupMenus::Failed(const std::string& why) {
    failures.push_back(why);
    if (onFailure_) onFailure_(why);
}

uint32_t ScriptedPopupMenus::Track(const PopupMenu& menu, ScreenPoint at) {
    // Recorded before any check, so menus that end in a failure are listed too.
    shown.push_back({menu, at});
    if (scripts_.empty()) {
        Failed("a pop-up menu of " + std::to_string(menu.GetItems().size()) + " items was shown without a script");
        return 0;
    }
    Script script = std::move(scripts_.front());
    // Taken off the queue before it runs, so a script may queue further answers or show another
    // menu without being used twice.
    scripts_.pop_front();
    const uint32_t chosen = script(menu, at);
    // 0 means dismissed and needs no matching item. A separator's id does not count as a match
    // either.
    if (chosen != 0 && !menu.HasCommand(chosen)) {
        Failed("the script chose command " + std::to_string(chosen) + ", which the pop-up menu does not hold");
        return 0;
    }
    return chosen;
}

}  // namespace ui
