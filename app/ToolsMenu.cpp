/*
 * Finds programs in a folder, lists them in a menu and starts the chosen one. GetToolList scans
 * once and keeps the result in g_tools, which both the menu filling and OnTool read. An item's
 * command id is the first tool id plus its index in that list, so the list must not change while a
 * filled menu is in use. The filling works on MenuEditor, and QtMenuEditor adapts a QMenu to it.
 */
#include "app/ToolsMenu.h"

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <system_error>

#include "app/ProgramDirectories.h"
#include "platform/ShellLauncher.h"
#include "platform/qt/QtCommandBinder.h"
#include "resources/CommandIds.h"

namespace {

// Unset means not scanned yet; an empty vector means scanned without a find, which is not scanned
// again.
std::optional<std::vector<std::string>> g_tools;

bool HasExeName(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    // The lambda takes unsigned char because tolower is undefined for negative values other than
    // EOF. "TOOL.EXE" matches as well.
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == ".exe";
}

std::vector<std::string> ScanTools() {
    std::vector<std::string> tools;
    if (ProgramDirectory().empty()) return tools;
    const std::filesystem::path folder = std::filesystem::path(ProgramDirectory()) / "Tools";
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    // A folder that is absent or cannot be opened gives an empty list, not an exception.
    if (error) return tools;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) break;
        const std::filesystem::path& path = it->path();
        // A separate error code keeps a failed look at one entry from ending the scan; that entry
        // is just skipped.
        std::error_code kindError;
        if (!std::filesystem::is_regular_file(path, kindError)) continue;
        const auto permissions = std::filesystem::status(path, kindError).permissions();
        const bool executable = (permissions & (std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                                                std::filesystem::perms::others_exec)) != std::filesystem::perms::none;
        if (executable || HasExeName(path.filename().string())) tools.push_back(path.string());
    }
    // The folder's order is arbitrary: by name, the same programs are taken
    // every time.
    std::sort(tools.begin(), tools.end());
    // The cut must follow the sort, or the programs kept would depend on the folder's order.
    if (tools.size() > tools_menu::kMaxTools) tools.resize(tools_menu::kMaxTools);
    return tools;
}

class QtMenuEditor : public MenuEditor {
public:
    QtMenuEditor(QMenu* menu, ui::QtCommandBinder& binder) : menu_(menu), binder_(binder) {}
    int GetItemCount() const override { return static_cast<int>(menu_->actions().size()); }
    uint32_t GetItemId(int position) const override { return binder_.IdOf(menu_->actions().at(position)); }
    // removeAction takes the action off the menu without deleting it.
    void DeleteItem(int position) override { menu_->removeAction(menu_->actions().at(position)); }
    void AppendSeparator() override { menu_->addSeparator(); }
    void AppendItem(uint32_t id, const std::string& text) override {
        QAction* action = binder_.Action(id, text);
        ui::QtCommandBinder::ApplyText(action, text);
        menu_->addAction(action);
    }

private:
    QMenu* menu_;
    ui::QtCommandBinder& binder_;
};

}  // namespace

const std::vector<std::string>& GetToolList() {
    if (!g_tools) g_tools = ScanTools();
    return *g_tools;
}

void ResetToolListForTesting() { g_tools.reset(); }

std::string ToolItemText(const std::string& path) {
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is the
    // name. "/a/Tools/calc.v2.exe" becomes "calc".
    std::string name = path.substr(path.find_last_of('/') + 1);
    return name.substr(0, name.find('.'));
}

void ToolsMenu(MenuEditor& menu) {
    const std::vector<std::string>& tools = GetToolList();
    if (tools.empty()) return;
    // Each call appends, so filling the same menu twice would list the tools twice. Only the first
    // item is checked for the placeholder.
    if (menu.GetItemCount() > 0) {
        if (menu.GetItemId(0) == cmd::kToolsEmpty)
            menu.DeleteItem(0);
        else
            menu.AppendSeparator();
    }
    for (size_t i = 0; i < tools.size(); ++i)
        menu.AppendItem(cmd::kFirstTool + static_cast<uint32_t>(i), ToolItemText(tools[i]));
}

void ToolsMenu(QMenu* menu, ui::QtCommandBinder& binder) {
    if (!menu) return;
    QtMenuEditor editor(menu, binder);
    ToolsMenu(editor);
}

const ui::CommandTable& CToolsCmdTarget::ClassCommandTable() {
    static const ui::CommandTable table(&ui::CommandTarget::ClassCommandTable(), {
        ui::CommandRange(cmd::kFirstTool, cmd::kLastTool, &CToolsCmdTarget::OnTool),
    });
    return table;
}

void CToolsCmdTarget::OnTool(uint32_t id) {
    const std::vector<std::string>& tools = GetToolList();
    const size_t index = id - cmd::kFirstTool;
    // A command without a tool behind it, such as kFirstTool + 3 when three tools were found, does
    // nothing.
    if (index < tools.size()) ui::ShellOpen(tools[index]);
}
