#pragma once
// Command routing. A command target answers commands (menu items, toolbar
// buttons, accelerators), command-state updates (is the item enabled,
// checked, what does it say) and control notifications from a table of
// entries {code, first id, last id, handler}. Each class has one static
// table that points at its base class's table; a target looks in its most
// derived table first, then in its base's, and the first matching entry
// handles the request. Owners compose routes by overriding OnCmdMsg and
// offering the request to other targets first (see CommandChain).
//
// A class with commands:
//
//     class RunHandler : public ui::CommandTarget {
//     public:
//         static const ui::CommandTable& ClassCommandTable();
//         const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }
//     private:
//         void OnToggleRun();
//         void OnUpdateToggleRun(ui::CmdUI& state);
//         void OnSkip(uint32_t id);
//     };
//
//     const ui::CommandTable& RunHandler::ClassCommandTable() {
//         static const ui::CommandTable table(&ui::CommandTarget::ClassCommandTable(), {
//             ui::Command(cmd::kToggleRun, &RunHandler::OnToggleRun),
//             ui::Update(cmd::kToggleRun, &RunHandler::OnUpdateToggleRun),
//             ui::CommandRange(cmd::kSkipNone, cmd::kSkip16, &RunHandler::OnSkip),
//         });
//         return table;
//     }
//
// User-interface thread only.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class Control;  // a control of a dialog bar (platform/DialogModel.h)

// Request codes: a command (also a button's click), a command-state update;
// any other value is a control notification.
inline constexpr int kCommandCode = 0;
inline constexpr int kUpdateCode = -1;

// The state of one command's user-interface item, filled by update handlers
// and read by whoever shows the item. Unset fields leave the item as it is.
class CmdUI {
public:
    explicit CmdUI(uint32_t commandId, Control* barControl = nullptr) : id(commandId), control(barControl) {}

    void Enable(bool on = true) { enabled = on; }
    // 0 clear, 1 checked, 2 indeterminate.
    void SetCheck(int state = 1) { check = state; }
    void SetRadio(bool on = true) { radio = on; }
    void SetText(std::string value) { text = std::move(value); }

    // Enabled unless something said otherwise.
    bool IsEnabled() const { return enabled.value_or(true); }

    uint32_t id;
    // The control of a dialog bar that the update is for (a slider, a field);
    // null for menu items, toolbar buttons and status panes.
    Control* control;
    std::optional<bool> enabled;
    std::optional<int> check;
    std::optional<bool> radio;
    std::optional<std::string> text;
};

class CommandTarget;

// One entry of a table. The handler gets the target (the object whose table
// holds the entry), the id the request was made for, and the state record of
// an update (null otherwise).
struct CommandEntry {
    using Handler = std::function<void(CommandTarget& target, uint32_t id, CmdUI* state)>;
    int code;
    uint32_t firstId;
    uint32_t lastId;
    Handler handler;
};

class CommandTable {
public:
    CommandTable(const CommandTable* base, std::initializer_list<CommandEntry> entries)
        : base_(base), entries_(entries) {}
    CommandTable(const CommandTable* base, std::vector<CommandEntry> entries)
        : base_(base), entries_(std::move(entries)) {}

    const CommandTable* GetBase() const { return base_; }
    const std::vector<CommandEntry>& GetEntries() const { return entries_; }
    // The first entry for the request in this table or its bases, or null.
    const CommandEntry* Find(uint32_t id, int code) const;

private:
    const CommandTable* base_;
    std::vector<CommandEntry> entries_;
};

class CommandTarget {
public:
    virtual ~CommandTarget() = default;

    // The root table, with no entries.
    static const CommandTable& ClassCommandTable();
    virtual const CommandTable& GetCommandTable() const { return ClassCommandTable(); }

    // Handles the request when an entry matches and answers true; false when
    // nothing here handles it. With `probe` set nothing is called: the answer
    // only tells whether a handler exists. Overrides that offer the request
    // to other targets pass every argument on unchanged.
    virtual bool OnCmdMsg(uint32_t id, int code, CmdUI* state, bool probe = false);
};

// Offers requests to several targets in turn; the first that handles one
// ends the walk. The targets are not owned.
class CommandChain : public CommandTarget {
public:
    CommandChain() = default;
    explicit CommandChain(std::vector<CommandTarget*> targets) : targets_(std::move(targets)) {}
    void SetTargets(std::vector<CommandTarget*> targets) { targets_ = std::move(targets); }
    const std::vector<CommandTarget*>& GetTargets() const { return targets_; }
    bool OnCmdMsg(uint32_t id, int code, CmdUI* state, bool probe = false) override;

private:
    std::vector<CommandTarget*> targets_;
};

// Carries out a command; false when nothing handles it.
bool RouteCommand(CommandTarget& target, uint32_t id);
// Asks for an item's state. The first update entry that matches decides.
// When none does and `disableIfNoHandler` is set (menu items, toolbar
// buttons), the item is enabled exactly when some target handles the id as a
// command; status panes pass false and keep what they show. Answers whether
// an update entry answered.
bool UpdateCommandState(CommandTarget& target, CmdUI& state, bool disableIfNoHandler = true);

// --- Entries from member functions of a target class T ---

template <class T>
CommandEntry Command(uint32_t id, void (T::*fn)()) {
    return {kCommandCode, id, id, [fn](CommandTarget& t, uint32_t, CmdUI*) { (static_cast<T&>(t).*fn)(); }};
}

// A range of commands; the handler gets the id it was called for.
template <class T>
CommandEntry CommandRange(uint32_t firstId, uint32_t lastId, void (T::*fn)(uint32_t)) {
    return {kCommandCode, firstId, lastId,
            [fn](CommandTarget& t, uint32_t id, CmdUI*) { (static_cast<T&>(t).*fn)(id); }};
}

template <class T>
CommandEntry Update(uint32_t id, void (T::*fn)(CmdUI&)) {
    return {kUpdateCode, id, id, [fn](CommandTarget& t, uint32_t, CmdUI* s) { (static_cast<T&>(t).*fn)(*s); }};
}

template <class T>
CommandEntry UpdateRange(uint32_t firstId, uint32_t lastId, void (T::*fn)(CmdUI&)) {
    return {kUpdateCode, firstId, lastId,
            [fn](CommandTarget& t, uint32_t, CmdUI* s) { (static_cast<T&>(t).*fn)(*s); }};
}

// A control notification (code: clicked, text changed, focus left, ...).
template <class T>
CommandEntry Notify(int code, uint32_t id, void (T::*fn)()) {
    return {code, id, id, [fn](CommandTarget& t, uint32_t, CmdUI*) { (static_cast<T&>(t).*fn)(); }};
}

template <class T>
CommandEntry NotifyRange(int code, uint32_t firstId, uint32_t lastId, void (T::*fn)(uint32_t)) {
    return {code, firstId, lastId, [fn](CommandTarget& t, uint32_t id, CmdUI*) { (static_cast<T&>(t).*fn)(id); }};
}

}  // namespace ui
