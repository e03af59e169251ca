// Build-time compiler of the command table.
//
//   pd3_command_resource_compiler <commands.txt> <CommandIds.h> <out.cpp>
//
// Writes the header of the commands' named constants (namespace cmd) and the
// source of the accelerator and picture tables (resources/CommandTableData.h).
// The table's form is described at its top; a mistake in it fails the build
// with the file and line (resources/tools/CommandTable.h).

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "resources/tools/CommandTable.h"
#include "resources/tools/ResourceText.h"

namespace {

using command_table::Command;
using resource_text::CppLiteral;

std::string Header(const command_table::Table& table) {
    std::ostringstream out;
    out << "#pragma once\n"
        << "// Generated from the command table (resources/commands/commands.txt) at build\n"
        << "// time. Do not edit: add or change a command there.\n\n"
        << "#include <cstdint>\n\n"
        << "namespace cmd {\n";
    for (const Command& command : table.commands)
        out << "inline constexpr uint32_t " << command.symbol << " = " << command.id << ";\n";
    out << "}  // namespace cmd\n";
    return out.str();
}

void KeyTable(std::ostringstream& out, const char* name, const char* countName, const command_table::Table& table,
              std::string Command::*key) {
    std::size_t count = 0;
    out << "const CommandKeyData " << name << "[] = {\n";
    for (const Command& command : table.commands) {
        if ((command.*key).empty()) continue;
        out << "    {" << command.id << "u, " << CppLiteral(command.*key) << "},  // " << command.symbol << "\n";
        ++count;
    }
    if (count == 0) out << "    {0u, nullptr},\n";
    out << "};\nconst std::size_t " << countName << " = " << count << ";\n\n";
}

std::string Source(const command_table::Table& table) {
    std::ostringstream out;
    out << "// Generated from the command table at build time. Do not edit.\n"
        << "#include \"resources/CommandTableData.h\"\n\n"
        << "namespace pd3res {\n\n";
    KeyTable(out, "kViewKeys", "kViewKeyCount", table, &Command::viewKey);
    KeyTable(out, "kFrameKeys", "kFrameKeyCount", table, &Command::frameKey);
    std::size_t count = 0;
    out << "const CommandPictureData kCommandPictures[] = {\n";
    for (const Command& command : table.commands) {
        if (command.picture.empty()) continue;
        out << "    {" << command.id << "u, " << CppLiteral(command.picture) << ", " << CppLiteral(command.tip) << ", "
            << (command.theme.empty() ? std::string("nullptr") : CppLiteral(command.theme)) << "},  // "
            << command.symbol << "\n";
        ++count;
    }
    if (count == 0) out << "    {0u, nullptr, nullptr, nullptr},\n";
    out << "};\nconst std::size_t kCommandPictureCount = " << count << ";\n\n}  // namespace pd3res\n";
    return out.str();
}

// Every file of the program includes the header: left as it is when the
// table's names and ids are the same (a new picture or key), it rebuilds
// nothing.
int WriteHeader(const char* path, const std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (in && std::string(std::istreambuf_iterator<char>(in), {}) == text) return 0;
    in.close();
    return resource_text::WriteSource(path, text);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: pd3_command_resource_compiler <commands.txt> <CommandIds.h> <out.cpp>\n", stderr);
        return 2;
    }
    const command_table::Table table = command_table::Read(argv[1]);
    if (int status = WriteHeader(argv[2], Header(table))) return status;
    return resource_text::WriteSource(argv[3], Source(table));
}
