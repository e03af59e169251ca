#pragma once
// Reading of the command table (commands/commands.txt), shared by the
// command compiler, which generates the named constants and the key and
// picture tables from it, and the menu compiler, which looks up the names
// the menus give their items.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace command_table {

struct Command {
    uint32_t id = 0;
    std::string symbol;
    std::string viewKey;   // "" when the 3D window's table has no key for it
    std::string frameKey;  // "" when the main frame's table has no key for it
    std::string picture;   // "" when it has no toolbar picture
    std::string tip;
    std::string theme;     // "" when the icon themes have no picture for it
    std::string where;     // file and line of its row
};

struct Table {
    std::vector<Command> commands;               // in the table's order
    std::map<std::string, std::size_t> bySymbol;  // index into commands
};

// Reads the table; a malformed row, an id or a name given twice, or a key
// given to two commands of one accelerator table fails the build with the
// file and line.
Table Read(const char* path);

// The row of a name, or null.
const Command* Find(const Table& table, const std::string& symbol);

}  // namespace command_table
