// Build-time compiler of menus into a C++ source.
//
//   pd3_menu_resource_compiler <out.cpp> <menus.txt> [<more.txt> ...]
//
// One statement a line; '#' starts a comment line:
//
//   menu 128
//   popup "&File"
//   item 57600 "&New\tCtrl+N"
//   separator
//   end                         (closes the popup)
//   end                         (closes the menu)
//
// Texts are in double quotes with the escapes \" \\ \t. A mistake (unknown
// word, a popup left open, an item outside a popup, an id out of range, a
// menu id used twice, an item id used twice in a menu) fails the build with
// the file and line.

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "resources/MenuResourceData.h"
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

const std::string& Text(const Word& word, const std::string& where) {
    if (!word.quoted) Fail(where, "a menu text must be quoted");
    return word.text;
}

void ReadFile(const char* path, std::vector<Menu>& menus) {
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
            uint32_t id = Id(words[1], where);
            if (!ids.insert(id).second) Fail(where, "item id " + std::to_string(id) + " appears twice in the menu");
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
    if (argc < 2) {
        std::cerr << "usage: pd3_menu_resource_compiler <out.cpp> [<menus.txt> ...]\n";
        return 2;
    }
    std::vector<Menu> menus;
    for (int i = 2; i < argc; ++i) ReadFile(argv[i], menus);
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
