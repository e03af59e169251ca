#pragma once
// Small text helpers: editing a string in place, numbers to and from text,
// string-table entries split into newline-separated parts, and "%1".."%4"
// placeholders.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/FourCC.h"

long StringLength(const std::string& s);

// The tag's four bytes in memory order.
std::string FourCCToString(FourCC tag);

// Appends n in decimal to what s already holds.
void FormatLong(std::string& s, long n);

// Removes count characters at pos. A position outside the string or a count
// running past its end is clamped to the string, so a bad position never
// reads outside it; count <= 0 does nothing.
void StringDelete(std::string& s, int pos, int count);

// Inserts text in front of position pos, which is clamped to [0, length].
void StringInsert(std::string& s, const std::string& text, int pos);

// The leading integer of the text like atoi: blanks, a sign, digits; 0 when
// there is none. Values outside the int range saturate.
int StringToInt(const std::string& s);

// The format text with "%1".."%4" replaced by the arguments (the same rule
// as the string table's placeholders: one without an argument stays as
// written).
std::string FormatText1(std::string_view format, std::string_view s1);
std::string FormatText2(std::string_view format, std::string_view s1, std::string_view s2);
std::string FormatText3(std::string_view format, std::string_view s1, std::string_view s2,
                        std::string_view s3);
std::string FormatText4(std::string_view format, std::string_view s1, std::string_view s2,
                        std::string_view s3, std::string_view s4);

// Part n (counting from 0) of a text whose parts are separated by '\n';
// empty when there is no such part.
std::string ExtractSubString(std::string_view text, int n);

// String-table entries: the whole entry (empty when the table has none), one
// newline-separated part of it, and parts or entries with placeholders filled.
std::string LoadResString(unsigned id);
std::string LoadSubString(unsigned id, int n);
std::string FormatSubString1(unsigned id, int n, std::string_view s1);
std::string FormatSubString2(unsigned id, int n, std::string_view s1, std::string_view s2);
std::string FormatResString2(unsigned id, std::string_view s1, std::string_view s2);

// The path without its extension: the text before the last '.' of the file
// name. A name with no '.', or whose only '.' is its first character, comes
// back whole; dots in folder names never count.
std::string StripExtension(std::string_view path);

// A text a message quotes (a name, a formula, a path given): each NUL written
// as "\0" (it would end the message there), and a text of more than
// `maxCharacters` characters cut there, with its length ("yyy... (40000
// characters)"), never cutting a UTF-8 character apart.
namespace text_strings {
inline constexpr uint32_t kTextCut = 61811;  // %1 the start of a long text, %2 its length in characters
}  // namespace text_strings
std::string QuotedForMessage(std::string_view text, size_t maxCharacters);

// The longest start of `text` of at most `maxBytes` bytes that ends on a whole
// UTF-8 character: for a text made from others (a name inside a description)
// that must fit a limit the parts each kept.
std::string CutToBytes(std::string_view text, size_t maxBytes);
