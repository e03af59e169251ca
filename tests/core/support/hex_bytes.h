#pragma once
// Byte strings written by hand in tests: hex pairs with optional blanks and
// '|' separators, and quoted text taken as its characters: Hex("00 04 \"Pd3D\"").

#include <cctype>
#include <stdexcept>
#include <string>
#include <vector>

namespace stream_test {

using Bytes = std::vector<unsigned char>;

inline Bytes Hex(const std::string& text) {
    Bytes out;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == ' ' || c == '|' || c == '\n') {
            ++i;
        } else if (c == '"') {
            size_t end = text.find('"', i + 1);
            if (end == std::string::npos) throw std::invalid_argument("unterminated text in " + text);
            out.insert(out.end(), text.begin() + static_cast<long>(i) + 1, text.begin() + static_cast<long>(end));
            i = end + 1;
        } else {
            if (i + 1 >= text.size() || !std::isxdigit(static_cast<unsigned char>(c)) ||
                !std::isxdigit(static_cast<unsigned char>(text[i + 1])))
                throw std::invalid_argument("bad hex in " + text);
            out.push_back(static_cast<unsigned char>(std::stoi(text.substr(i, 2), nullptr, 16)));
            i += 2;
        }
    }
    return out;
}

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The header the writer puts in front of every stream, with its number format.
inline Bytes StreamHeader(const char* format = "IE64") {
    return Hex("\"FzzX\" | 00 04 \"Pd3D\" | 00 01 \"3\" 00 | 00 04 \"" + std::string(format) +
               "\" | 00 04 \"Wind\" | 00 00 00 00 00 00 00 00");
}

inline const Bytes kEndOfObjects = Hex("FF FF FF FF");

}  // namespace stream_test
