/*
 * Looks up texts by id in a static table and fills their numbered placeholders;
 * FormatStringResource does both and gives an empty string for an unknown id.
 */
#include "core/StringTable.h"

#include <algorithm>

#include "resources/StringTableData.h"

std::optional<std::string> LoadStringResource(uint32_t id) {
    const pd3res::StringTableEntry* begin = pd3res::kStringTable;
    const pd3res::StringTableEntry* end = begin + pd3res::kStringTableSize;
    // The binary search relies on the table being sorted by ascending id. It yields the first
    // entry not below id, hence the equality check afterwards.
    auto it = std::lower_bound(begin, end, id,
                               [](const pd3res::StringTableEntry& e, uint32_t key) { return e.id < key; });
    if (it == end || it->id != id) return std::nullopt;
    return std::string(it->text);
}

std::string SubstitutePlaceholders(std::string_view pattern,
                                   std::initializer_list<std::string_view> args) {
    std::string out;
    out.reserve(pattern.size());
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            size_t n = static_cast<size_t>(pattern[i + 1] - '1');
            // Only one digit is read, so "%12" is argument 1 followed by "2". Inserted text is not
            // scanned again, so a "%2" inside an argument stays literal.
            if (n < args.size()) {
                out += *(args.begin() + n);
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

std::string FormatStringResource(uint32_t id, std::initializer_list<std::string_view> args) {
    std::optional<std::string> pattern = LoadStringResource(id);
    return pattern ? SubstitutePlaceholders(*pattern, args) : std::string();
}
