// Build-time compiler of resource files into C++ sources.
//
//   pd3_resource_compiler strings <strings.txt> [<more.txt> ...] <out.cpp>
//
// The string table may be split over several files (one per area of the
// program); together they form one table. Each file is UTF-8 text, one string a line: a decimal id, one TAB,
// then the text. In the text "\n", "\t" and "\\" stand for a line break, a tab
// and a backslash. Blank lines and lines starting with '#' are ignored. A
// malformed line or an id repeated anywhere in the table fails the build with
// the file and line number.

#include <cstdint>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "resources/tools/ResourceText.h"

namespace {

using resource_text::Fail;

std::string Unescape(const std::string& text, const std::string& where) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        if (i + 1 >= text.size()) Fail(where, "backslash at the end of the text");
        out += resource_text::Unescaped(text[++i], "nt\\", where);
    }
    return out;
}

void ReadStrings(const char* inPath, std::map<uint32_t, std::string>& table) {
    resource_text::ForEachLine(inPath, [&](const std::string& where, const std::string& line) {
        if (line.empty() || line[0] == '#') return;
        size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0) Fail(where, "expected <id><TAB><text>");
        std::string idText = line.substr(0, tab);
        if (idText.find_first_not_of("0123456789") != std::string::npos || idText.size() > 9)
            Fail(where, "the id must be a decimal number below 1000000000");
        uint32_t id = static_cast<uint32_t>(std::stoul(idText));
        if (!table.emplace(id, Unescape(line.substr(tab + 1), where)).second)
            Fail(where, "id " + idText + " appears twice");
    });
}

int CompileStrings(const std::vector<const char*>& inPaths, const char* outPath) {
    std::map<uint32_t, std::string> table;
    for (const char* inPath : inPaths) ReadStrings(inPath, table);

    std::ostringstream out;
    out << "// Generated from the string table at build time. Do not edit.\n"
        << "#include \"resources/StringTableData.h\"\n\n"
        << "namespace pd3res {\n\n"
        << "const StringTableEntry kStringTable[] = {\n";
    for (const auto& [id, text] : table) out << "    {" << id << "u, " << resource_text::CppLiteral(text) << "},\n";
    if (table.empty()) out << "    {0u, nullptr},\n";
    out << "};\n\nconst std::size_t kStringTableSize = " << table.size() << ";\n\n"
        << "}  // namespace pd3res\n";

    return resource_text::WriteSource(outPath, out.str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::string(argv[1]) == "strings")
        return CompileStrings(std::vector<const char*>(argv + 2, argv + argc - 1), argv[argc - 1]);
    std::cerr << "usage: pd3_resource_compiler strings <strings.txt> [<more.txt> ...] <out.cpp>\n";
    return 2;
}
