/*
 * Edits and converts strings, and builds message texts from string-table entries. The resource
 * helpers are layered: LoadResString fetches an entry, LoadSubString cuts one part out of it, and
 * the Format functions pass the result to SubstitutePlaceholders. A missing entry or part travels
 * through these layers as an empty string, so callers get empty text and no error.
 */
#include "core/StringHelpers.h"

#include <algorithm>
#include <climits>

#include "core/StringTable.h"

long StringLength(const std::string& s) { return static_cast<long>(s.size()); }

std::string FourCCToString(FourCC tag) { return tag.ToString(); }

void FormatLong(std::string& s, long n) { s += std::to_string(n); }

void StringDelete(std::string& s, int pos, int count) {
    if (count <= 0) return;
    const long length = static_cast<long>(s.size());
    const long from = std::clamp<long>(pos, 0, length);
    // The count is limited after the position is clamped: on "hello", position 3 and count 9
    // remove two characters. A negative position becomes 0 without shortening the count.
    const long n = std::min<long>(count, length - from);
    if (n > 0) s.erase(static_cast<size_t>(from), static_cast<size_t>(n));
}

void StringInsert(std::string& s, const std::string& text, int pos) {
    const long at = std::clamp<long>(pos, 0, static_cast<long>(s.size()));
    s.insert(static_cast<size_t>(at), text);
}

int StringToInt(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    long long value = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        value = value * 10 + (s[i] - '0');
        // Enough digits have been read to know the result saturates, so stopping here prevents
        // overflow of the wider type. The extra 1 lets "-2147483648" through exactly.
        if (value > static_cast<long long>(INT_MAX) + 1) break;
    }
    if (negative) value = -value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

std::string FormatText1(std::string_view format, std::string_view s1) {
    return SubstitutePlaceholders(format, {s1});
}

std::string FormatText2(std::string_view format, std::string_view s1, std::string_view s2) {
    return SubstitutePlaceholders(format, {s1, s2});
}

std::string FormatText3(std::string_view format, std::string_view s1, std::string_view s2,
                        std::string_view s3) {
    return SubstitutePlaceholders(format, {s1, s2, s3});
}

std::string FormatText4(std::string_view format, std::string_view s1, std::string_view s2,
                        std::string_view s3, std::string_view s4) {
    return SubstitutePlaceholders(format, {s1, s2, s3, s4});
}

std::string ExtractSubString(std::string_view text, int n) {
    if (n < 0) return {};
    size_t start = 0;
    // Each pass skips one newline. For "a\nb" and n = 1, start becomes 2 and the rest, "b", is
    // returned; n = 2 finds no second newline and gives an empty string.
    for (int part = 0; part < n; ++part) {
        const size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) return {};
        start = nl + 1;
    }
    const size_t end = text.find('\n', start);
    // With no further newline, npos is passed as the length, which takes everything up to the end.
    return std::string(text.substr(start, end == std::string_view::npos ? end : end - start));
}

std::string LoadResString(unsigned id) { return LoadStringResource(id).value_or(std::string()); }

std::string LoadSubString(unsigned id, int n) { return ExtractSubString(LoadResString(id), n); }

std::string FormatSubString1(unsigned id, int n, std::string_view s1) {
    return FormatText1(LoadSubString(id, n), s1);
}

std::string FormatSubString2(unsigned id, int n, std::string_view s1, std::string_view s2) {
    return FormatText2(LoadSubString(id, n), s1, s2);
}

std::string FormatResString2(unsigned id, std::string_view s1, std::string_view s2) {
    return FormatText2(LoadResString(id), s1, s2);
}

std::string StripExtension(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    // A dot before nameStart belongs to a folder: in "a.b/file" the dot is at 1 and the name
    // starts at 4, so the path stays whole. Only the last extension goes: "x.tar.gz" becomes
    // "x.tar".
    if (dot == std::string_view::npos || dot <= nameStart) return std::string(path);
    return std::string(path.substr(0, dot));
}

std::string CutToBytes(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    // text[cut] is the first byte left out, and it exists because the text is longer than
    // maxBytes. If it continues a character, that character must go entirely: a one-byte letter
    // followed by a two-byte one, cut to 2 bytes, keeps just the first.
    size_t cut = maxBytes;
    // Back to the first byte of the character the limit falls in.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut));
}

std::string QuotedForMessage(std::string_view text, size_t maxCharacters) {
    auto withoutNul = [](std::string_view part) {
        std::string shown;
        for (char c : part) {
            if (c == '\0')
                shown += "\\0";
            else
                shown += c;
        }
        return shown;
    };
    size_t characters = 0, cut = text.size();
    // Counts characters by skipping UTF-8 continuation bytes. The loop runs on after the cut is
    // found, because the message also states the full length.
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (characters == maxCharacters) cut = i;
        ++characters;
    }
    if (characters <= maxCharacters) return withoutNul(text);
    // The cut is made before NULs are written out, so an escape counts as one character and is not
    // split. For "abcd" and a limit of 2, the arguments are "ab" and "4".
    return FormatStringResource(text_strings::kTextCut, {withoutNul(text.substr(0, cut)), std::to_string(characters)});
}
