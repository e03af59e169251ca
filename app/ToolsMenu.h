#pragma once
// The Tools menu: the programs found in the "Tools" folder beside the
// program, at most 20, each started by its own command (cmd::kFirstTool on). The
// folder is read once per process, on the first fill, so every menu filled
// later lists the same programs.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/CommandTarget.h"

class QMenu;
namespace ui {
class QtCommandBinder;
}

namespace tools_menu {
inline constexpr size_t kMaxTools = 20;
// The placeholder item of a menu without tools ("EMPTY").
}  // namespace tools_menu

// What filling needs of a menu.
class MenuEditor {
public:
    virtual ~MenuEditor() = default;
    virtual int GetItemCount() const = 0;
    // The command id of an item, 0 for a separator.
    virtual uint32_t GetItemId(int position) const = 0;
    virtual void DeleteItem(int position) = 0;
    virtual void AppendSeparator() = 0;
    virtual void AppendItem(uint32_t id, const std::string& text) = 0;
};

// The tool programs' full paths, found on the first call: the executable
// regular files (".exe" names too) of ProgramDirectory() + "Tools/", the
// first 20 by name.
const std::vector<std::string>& GetToolList();
// Forgets the list (tests only).
void ResetToolListForTesting();
// The text of a tool's item: its file name up to the first ".".
std::string ToolItemText(const std::string& path);

// Adds the tools to the menu: the placeholder goes, or a separator comes
// after the items already there; a menu stays as it is when there are no
// tools.
void ToolsMenu(MenuEditor& menu);
// The same on a menu of the program, its items bound to commands.
void ToolsMenu(QMenu* menu, ui::QtCommandBinder& binder);

// Starts tool i for command cmd::kFirstTool + i.
class CToolsCmdTarget : public ui::CommandTarget {
public:
    static const ui::CommandTable& ClassCommandTable();
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }

private:
    void OnTool(uint32_t id);
};
