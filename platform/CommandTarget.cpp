/*
 * Finds the entry for a request and runs its handler. Requests pass through OnCmdMsg, which a
 * chain offers to its targets before its own table; a true answer stops the walk. A probe takes
 * the same path without calling handlers, which lets UpdateCommandState ask whether a command
 * exists.
 */
#include "platform/CommandTarget.h"

namespace ui {

const CommandEntry* CommandTable::Find(uint32_t id, int code) const {
    for (const CommandTable* table = this; table; table = table->base_) {
        for (const CommandEntry& entry : table->entries_) {
            if (entry.code == code && entry.firstId <= id && id <= entry.lastId) return &entry;
        }
    }
    return nullptr;
}

const CommandTable& CommandTarget::ClassCommandTable() {
    static const CommandTable table(nullptr, std::vector<CommandEntry>{});
    return table;
}

bool CommandTarget::OnCmdMsg(uint32_t id, int code, CmdUI* state, bool probe) {
    const CommandEntry* entry = GetCommandTable().Find(id, code);
    if (!entry) return false;
    // An update needs a record to fill.
    if (code == kUpdateCode && !state) return false;
    // An entry with an empty handler still claims the request, so later targets are not asked.
    if (!probe && entry->handler) entry->handler(*this, id, state);
    return true;
}

bool CommandChain::OnCmdMsg(uint32_t id, int code, CmdUI* state, bool probe) {
    for (CommandTarget* target : targets_) {
        if (target && target->OnCmdMsg(id, code, state, probe)) return true;
    }
    return CommandTarget::OnCmdMsg(id, code, state, probe);
}

bool RouteCommand(CommandTarget& target, uint32_t id) { return target.OnCmdMsg(id, kCommandCode, nullptr); }

bool UpdateCommandState(CommandTarget& target, CmdUI& state, bool disableIfNoHandler) {
    if (target.OnCmdMsg(state.id, kUpdateCode, &state)) return true;
    // Skipped when a target set `enabled` but answered false, so that value stands.
    if (disableIfNoHandler && !state.enabled) state.Enable(target.OnCmdMsg(state.id, kCommandCode, nullptr, true));
    return false;
}

}  // namespace ui
