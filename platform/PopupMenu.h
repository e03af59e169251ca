#pragma once
// Pop-up menus shown at a point of the screen (the context menus): a list of
// items and separators, shown through the installed service until the user
// chooses an item or dismisses the menu. The program installs the Qt service
// (platform/qt/QtPopupMenu.h); tests install a ScriptedPopupMenus, which
// answers from a script and counts a menu shown without one as a failure of
// the test, so that nothing ever waits for a user. User-interface thread.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace ui {

class CommandTarget;

struct PopupMenuItem {
    uint32_t id = 0;     // the command; 0 for a separator
    std::string text;    // "&" marks the mnemonic; empty for a separator
    bool separator = false;
    bool operator==(const PopupMenuItem&) const = default;
};

class PopupMenu {
public:
    void AppendItem(uint32_t id, std::string text);
    void AppendSeparator();
    const std::vector<PopupMenuItem>& GetItems() const { return items_; }
    bool IsEmpty() const { return items_.empty(); }
    // Whether an item (not a separator) carries the command.
    bool HasCommand(uint32_t id) const;

private:
    std::vector<PopupMenuItem> items_;
};

// A point of the screen, in pixels.
struct ScreenPoint {
    int x = 0;
    int y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

class PopupMenuService {
public:
    virtual ~PopupMenuService() = default;
    // Shows the menu with its top left corner at the point until it closes;
    // answers the chosen command, or 0 when the menu was dismissed.
    virtual uint32_t Track(const PopupMenu& menu, ScreenPoint at) = 0;
};

// The installed service (null: none; every menu is then dismissed at once).
PopupMenuService* GetPopupMenuService();
// Installs a service; returns the one installed before.
PopupMenuService* SetPopupMenuService(PopupMenuService* service);

// Shows a menu through the installed service. Once the menu has closed, the
// chosen command goes to the owner's command route as an ordinary command.
// Answers the chosen command; 0 for an empty menu (nothing is shown) or a
// dismissed one.
uint32_t TrackPopupMenu(const PopupMenu& menu, ScreenPoint at, CommandTarget* owner);

// The headless service: installs itself until destroyed. Each menu shown
// takes the next answer; a menu shown with no answer left, or answered with
// a command it does not hold, is a failure (reported through the sink) and
// is dismissed.
class ScriptedPopupMenus : public PopupMenuService {
public:
    using Script = std::function<uint32_t(const PopupMenu& menu, ScreenPoint at)>;
    using FailureSink = std::function<void(const std::string& why)>;

    explicit ScriptedPopupMenus(FailureSink onFailure = nullptr);
    ~ScriptedPopupMenus() override;
    ScriptedPopupMenus(const ScriptedPopupMenus&) = delete;
    ScriptedPopupMenus& operator=(const ScriptedPopupMenus&) = delete;

    // The user chooses this command (0: dismisses the menu).
    void Answer(uint32_t id);
    // The user does what the script decides.
    void Answer(Script script);

    uint32_t Track(const PopupMenu& menu, ScreenPoint at) override;

    struct Shown {
        PopupMenu menu;
        ScreenPoint at;
    };
    std::vector<Shown> shown;
    std::vector<std::string> failures;

private:
    void Failed(const std::string& why);

    std::deque<Script> scripts_;
    FailureSink onFailure_;
    PopupMenuService* previous_;
};

}  // namespace ui
