#pragma once
// What the resource compilers share: reading a resource text line by line,
// splitting a statement into words and quoted texts, failing the build with
// the file and line, and writing the generated source.

#include <functional>
#include <string>
#include <vector>

namespace resource_text {

// Prints "<where>: error: <what>" and ends the compiler with status 1.
[[noreturn]] void Fail(const std::string& where, const std::string& what);

// The character an escape "\<e>" stands for ('n', 't', '"' or '\\'); any
// letter not in `allowed` fails the build as an unknown escape.
char Unescaped(char e, const char* allowed, const std::string& where);

// Calls handle(where, line) for every line of the file, the line without its
// end (a CR before the LF is dropped) and `where` "<path>:<line number>".
// A file that cannot be opened fails the build.
void ForEachLine(const char* path, const std::function<void(const std::string& where, const std::string& line)>& handle);

// A word of a statement: a run of characters up to a blank or a tab, or a text
// in double quotes (then `quoted`, with its escapes resolved).
struct Word {
    std::string text;
    bool quoted;
};

// The words of a line; `escapes` lists the letters a quoted text may escape.
std::vector<Word> SplitWords(const std::string& line, const std::string& where, const char* escapes);

// Calls handle(where, words) for every statement of the file: each line with
// words whose first word is not a comment (an unquoted word starting with '#').
void ForEachStatement(const char* path, const char* escapes,
                      const std::function<void(const std::string& where, const std::vector<Word>& words)>& handle);

// A C++ string literal of the bytes: everything outside printable ASCII, and
// the quote, the backslash and '?', as an octal escape, so the output is
// plain ASCII whatever the text holds.
std::string CppLiteral(const std::string& text);

// Writes the generated source; the compiler's exit status (a file that cannot
// be opened fails the build).
int WriteSource(const char* path, const std::string& text);

}  // namespace resource_text
