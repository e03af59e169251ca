// Build-time compiler of menus into a C++ source.
//
//   pd3_menu_resource_compiler <out.cpp> <commands.txt> <menus.txt> [<more.txt> ...]
//
// One statement a line; '#' starts a comment line:
//
//   menu 128
//   popup "&File"
//   item kFileNew "&New\tCtrl+N"
//   separator
//   end                         (closes the popup)
//   end                         (closes the menu)
//
// An item names its command by its name in the command table (commands.txt).
// Texts are in double quotes with the escapes \" \\ \t. A mistake (unknown
// word, a popup left open, an item outside a popup, a menu id out of range, a
// command the table lacks, a menu id used twice, an item's command used twice
// in a menu) fails the build with the file and line.

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "resources/MenuResourceData.h"
#include "resources/tools/CommandTable.h"
#include "resources/tools/ResourceText.h"

namespace {

using resource_text::CppLiteral;
using resource_text::Fail;
using resource_text::Word;

struct Entry {
    uint8_t kind;
    uint32_t id;
    std::string text;
};

struct Menu {
    uint32_t id = 0;
    std::vector<Entry> entries;
    std::string where;
};

uint32_t Id(const Word& word, const std::string& where) {
    const std::string& text = word.text;
    if (word.quoted || text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        Fail(where, "an id must be a whole number, not \"" + text + "\"");
    long value = std::strtol(text.c_str(), nullptr, 10);
    if (value < 1 || value > 65535) Fail(where, "an id must lie in 1..65535");
    return static_cast<uint32_t>(value);
}

uint32_t CommandId(const Word& word, const command_table::Table& commands, const std::string& where) {
    if (word.quoted) Fail(where, "an item names its command unquoted, by its name in the command table");
    if (!word.text.empty() && word.text.find_first_not_of("0123456789") == std::string::npos)
        Fail(where, "an item names its command by its name in the command table, not by the number " + word.text);
    const command_table::Command* command = command_table::Find(commands, word.text);
    if (!command) Fail(where, "the command table has no command \"" + word.text + "\"");
    return command->id;
}

const std::string& Text(const Word& word, const std::string& where) {
    if (!word.quoted) Fail(where, "a menu text must be quoted");
    return word.text;
}

void ReadFile(const char* path, const command_table::Table& commands, std::vector<Menu>& menus) {
    Menu* open = nullptr;
    int depth = 0;
    std::set<uint32_t> ids;
    resource_text::ForEachStatement(path, "\"\\t", [&](const std::string& where, const std::vector<Word>& words) {
        const std::string& keyword = words[0].text;
        auto expect = [&](std::size_t count) {
            if (words.size() != count)
                Fail(where, "\"" + keyword + "\" takes " + std::to_string(count - 1) + " values");
        };
        if (keyword == "menu") {
            if (open) Fail(where, "\"menu\" inside a menu: the one before has no \"end\"");
            expect(2);
            menus.emplace_back();
            open = &menus.back();
            open->id = Id(words[1], where);
            open->where = where;
            depth = 0;
            ids.clear();
            return;
        }
        if (!open) Fail(where, "\"" + keyword + "\" outside a menu");
        if (keyword == "popup") {
            expect(2);
            open->entries.push_back({pd3res::kMenuPopup, 0, Text(words[1], where)});
            ++depth;
        } else if (keyword == "item") {
            expect(3);
            if (depth == 0) Fail(where, "an item outside a popup");
            uint32_t id = CommandId(words[1], commands, where);
            if (!ids.insert(id).second) Fail(where, "command " + words[1].text + " appears twice in the menu");
            open->entries.push_back({pd3res::kMenuItem, id, Text(words[2], where)});
        } else if (keyword == "separator") {
            expect(1);
            if (depth == 0) Fail(where, "a separator outside a popup");
            open->entries.push_back({pd3res::kMenuSeparator, 0, ""});
        } else if (keyword == "end") {
            expect(1);
            if (depth == 0) {
                open = nullptr;
            } else {
                open->entries.push_back({pd3res::kMenuEnd, 0, ""});
                --depth;
            }
        } else {
            Fail(where, "unknown statement \"" + keyword + "\"");
        }
    });
    if (open) Fail(open->where, "the menu has no \"end\"");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: pd3_menu_resource_compiler <out.cpp> <commands.txt> [<menus.txt> ...]\n";
        return 2;
    }
    const command_table::Table commands = command_table::Read(argv[2]);
    std::vector<Menu> menus;
    for (int i = 3; i < argc; ++i) ReadFile(argv[i], commands, menus);
    std::map<uint32_t, const Menu*> byId;
    for (const Menu& menu : menus) {
        if (!byId.emplace(menu.id, &menu).second)
            Fail(menu.where, "menu id " + std::to_string(menu.id) + " is used twice");
    }

    std::ostringstream out;
    out << "// Generated from the menus at build time. Do not edit.\n"
        << "#include \"resources/MenuResourceData.h\"\n\n"
        << "namespace pd3res {\n\nnamespace {\n";
    for (const auto& [id, menu] : byId) {
        out << "const MenuEntryData kEntries" << id << "[] = {\n";
        for (const Entry& e : menu->entries)
            out << "    {" << int(e.kind) << ", " << e.id << "u, " << CppLiteral(e.text) << "},\n";
        if (menu->entries.empty()) out << "    {0, 0u, nullptr},\n";
        out << "};\n";
    }
    out << "}  // namespace\n\nconst MenuData kMenus[] = {\n";
    for (const auto& [id, menu] : byId)
        out << "    {" << id << "u, kEntries" << id << ", " << menu->entries.size() << "u},\n";
    if (byId.empty()) out << "    {0u, nullptr, 0u},\n";
    out << "};\n\nconst std::size_t kMenuCount = " << byId.size() << ";\n\n}  // namespace pd3res\n";

    return resource_text::WriteSource(argv[1], out.str());
}
