// Build-time compiler of the unit tables into C++ sources.
//
//   pd3_unit_resource_compiler <units.txt> <presets.txt> <out.cpp>
//
// units.txt: "quantity<TAB>tag<TAB>0xdimension" opens the records of one
// quantity; each following "index<TAB>name<TAB>factor<TAB>abbreviation<TAB>
// long name" line becomes a 132-byte unit record of that type and id.
// presets.txt: "preset<TAB>id[<TAB>name]" opens a preset; each following
// "tag<TAB>index" line is one entry, with the dimension the tag has in
// units.txt. Blank lines and lines starting with '#' are ignored. Anything
// malformed fails the build with the line number.

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "resources/tools/ResourceText.h"

namespace {

constexpr size_t kTextField = 32;   // NUL-terminated, blank-filled
constexpr size_t kRecordSize = 4 + 4 * kTextField;
constexpr int kMaxPresetEntries = 999;  // the count is three decimal digits

using resource_text::Fail;

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

bool IsTag(const std::string& text) {
    if (text.size() != 4) return false;
    for (unsigned char c : text)
        if (c < 0x20 || c >= 0x7F) return false;
    return true;
}

long ParseDecimal(const std::string& text, long max, const std::string& where, const char* what) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        Fail(where, std::string(what) + " must be a decimal number");
    long value = std::stol(text);
    if (value > max) Fail(where, std::string(what) + " is out of range");
    return value;
}

uint32_t ParseHexCode(const std::string& text, const std::string& where) {
    if (text.size() < 3 || text.size() > 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X') ||
        text.find_first_not_of("0123456789abcdefABCDEF", 2) != std::string::npos)
        Fail(where, "the dimension must be a hexadecimal word such as 0x01000000");
    return static_cast<uint32_t>(std::stoul(text.substr(2), nullptr, 16));
}

void PutLong(std::vector<unsigned char>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>((value >> (8 * i)) & 0xFF));
}

void PutText(std::vector<unsigned char>& out, const std::string& text, const std::string& where) {
    if (text.size() >= kTextField) Fail(where, "\"" + text + "\" is longer than 31 bytes");
    if (text.find('\0') != std::string::npos) Fail(where, "text holds a NUL byte");
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
    out.insert(out.end(), kTextField - text.size() - 1, ' ');
}

// value is 0..999.
std::string ThreeDigits(long value) {
    std::string digits = std::to_string(value);
    return std::string(3 - digits.size(), '0') + digits;
}

using Key = std::pair<std::string, long>;  // type, id
using Resources = std::map<Key, std::vector<unsigned char>>;

// Calls handle(where, line) for each line that is neither blank nor a '#' comment.
template <class Handler>
void ForEachLine(const char* path, Handler handle) {
    resource_text::ForEachLine(path, [&](const std::string& where, const std::string& line) {
        if (!line.empty() && line[0] != '#') handle(where, line);
    });
}

void ReadUnits(const char* path, Resources& resources, std::map<std::string, uint32_t>& dimensions) {
    std::string tag;
    ForEachLine(path, [&](const std::string& where, const std::string& line) {
        std::vector<std::string> f = SplitTabs(line);
        if (f[0] == "quantity") {
            if (f.size() != 3 || !IsTag(f[1])) Fail(where, "expected quantity<TAB>tag<TAB>dimension");
            tag = f[1];
            if (!dimensions.emplace(tag, ParseHexCode(f[2], where)).second)
                Fail(where, "quantity " + tag + " appears twice");
            return;
        }
        if (tag.empty()) Fail(where, "a record before the first quantity line");
        if (f.size() != 5) Fail(where, "expected index<TAB>name<TAB>factor<TAB>abbreviation<TAB>long name");
        long index = ParseDecimal(f[0], 32767, where, "the index");
        if (index < 1) Fail(where, "the index must be at least 1");
        std::vector<unsigned char> record;
        PutLong(record, dimensions[tag]);
        for (int i = 1; i < 5; ++i) PutText(record, f[static_cast<size_t>(i)], where);
        if (record.size() != kRecordSize) Fail(where, "internal error: record size");
        if (!resources.emplace(Key{tag, index}, std::move(record)).second)
            Fail(where, tag + " " + f[0] + " appears twice");
    });
}

void ReadPresets(const char* path, Resources& resources, const std::map<std::string, uint32_t>& dimensions) {
    std::map<long, std::vector<std::pair<std::string, long>>> presets;
    long current = -1;
    ForEachLine(path, [&](const std::string& where, const std::string& line) {
        std::vector<std::string> f = SplitTabs(line);
        if (f[0] == "preset") {
            if (f.size() < 2 || f.size() > 3) Fail(where, "expected preset<TAB>id[<TAB>name]");
            current = ParseDecimal(f[1], 32767, where, "the preset id");
            if (!presets.emplace(current, std::vector<std::pair<std::string, long>>{}).second)
                Fail(where, "preset " + f[1] + " appears twice");
            return;
        }
        if (current < 0) Fail(where, "an entry before the first preset line");
        if (f.size() != 2 || !IsTag(f[0])) Fail(where, "expected tag<TAB>unit index");
        if (!dimensions.count(f[0])) Fail(where, "no quantity " + f[0] + " in the unit records");
        long index = ParseDecimal(f[1], 999, where, "the unit index");
        if (index != 0 && !resources.count(Key{f[0], index}))
            Fail(where, "no unit " + f[1] + " of " + f[0]);
        auto& entries = presets[current];
        if (static_cast<int>(entries.size()) >= kMaxPresetEntries) Fail(where, "too many entries");
        entries.emplace_back(f[0], index);
    });
    for (const auto& [id, entries] : presets) {
        std::vector<unsigned char> data;
        std::string count = ThreeDigits(static_cast<long>(entries.size()));
        data.insert(data.end(), count.begin(), count.end());
        data.push_back(0);
        for (const auto& [tag, index] : entries) {
            data.insert(data.end(), tag.begin(), tag.end());
            PutLong(data, dimensions.at(tag));
            std::string digits = ThreeDigits(index);
            data.insert(data.end(), digits.begin(), digits.end());
            data.push_back(0);
        }
        if (!resources.emplace(Key{"DMSS", id}, std::move(data)).second)
            Fail(path, "DMSS " + std::to_string(id) + " clashes with a unit record");
    }
}

std::string CharLiteral(char c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "'\\%03o'", static_cast<unsigned char>(c));
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: pd3_unit_resource_compiler <units.txt> <presets.txt> <out.cpp>\n";
        return 2;
    }
    Resources resources;
    std::map<std::string, uint32_t> dimensions;
    ReadUnits(argv[1], resources, dimensions);
    ReadPresets(argv[2], resources, dimensions);

    std::ostringstream out;
    out << "// Generated from the unit tables at build time. Do not edit.\n"
        << "#include \"resources/units/UnitResourceData.h\"\n\n"
        << "namespace pd3res {\n\nnamespace {\n\n";
    int n = 0;
    for (const auto& [key, data] : resources) {
        out << "const unsigned char kData" << n++ << "[] = {";
        for (size_t i = 0; i < data.size(); ++i) out << (i % 16 == 0 ? "\n    " : " ") << int(data[i]) << ",";
        out << "\n};\n";
    }
    out << "\n}  // namespace\n\nconst BinaryResourceEntry kUnitResources[] = {\n";
    n = 0;
    for (const auto& [key, data] : resources) {
        out << "    {{" << CharLiteral(key.first[0]) << ", " << CharLiteral(key.first[1]) << ", "
            << CharLiteral(key.first[2]) << ", " << CharLiteral(key.first[3]) << "}, " << key.second << ", kData"
            << n++ << ", " << data.size() << "u},\n";
    }
    out << "};\n\nconst std::size_t kUnitResourceCount = " << resources.size() << ";\n\n"
        << "}  // namespace pd3res\n";

    return resource_text::WriteSource(argv[3], out.str());
}
