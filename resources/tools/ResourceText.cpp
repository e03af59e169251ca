/*
 * Carries a resource text from file to words, and generated text back to a file. ForEachStatement
 * builds on ForEachLine and SplitWords, and passes the "path:line" position along so that any
 * error can name its place. Errors in the input end the process through Fail, so callers need no
 * error paths of their own.
 */
#include "resources/tools/ResourceText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>

namespace resource_text {

void Fail(const std::string& where, const std::string& what) {
    std::cerr << where << ": error: " << what << "\n";
    std::exit(1);
}

char Unescaped(char e, const char* allowed, const std::string& where) {
    // strchr also finds the string's terminator, so a zero byte has to be refused separately.
    if (e == '\0' || !std::strchr(allowed, e)) Fail(where, std::string("unknown escape \\") + e);
    switch (e) {
        case 'n': return '\n';
        case 't': return '\t';
        default: return e;
    }
}

void ForEachLine(const char* path, const std::function<void(const std::string& where, const std::string& line)>& handle) {
    // Binary mode keeps the bytes as they are on every platform; the CR is dropped by hand below.
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail(path, "cannot open");
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        handle(std::string(path) + ":" + std::to_string(lineNo), line);
    }
}

std::vector<Word> SplitWords(const std::string& line, const std::string& where, const char* escapes) {
    std::vector<Word> words;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        // A quote opens a text only where a word starts; inside a bare word it is an ordinary
        // character.
        if (line[i] == '"') {
            std::string text;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c != '\\') {
                    text += c;
                    continue;
                }
                if (i >= line.size()) Fail(where, "backslash at the end of the line");
                text += Unescaped(line[i++], escapes, where);
            }
            if (!closed) Fail(where, "a text without its closing quote");
            // An empty text still counts as a word, so "" can fill a field.
            words.push_back({text, true});
            continue;
        }
        // The first character is no blank, so a bare word is never empty; the test for '#' relies
        // on that.
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        words.push_back({line.substr(start, i - start), false});
    }
    return words;
}

void ForEachStatement(const char* path, const char* escapes,
                      const std::function<void(const std::string& where, const std::vector<Word>& words)>& handle) {
    ForEachLine(path, [&](const std::string& where, const std::string& line) {
        std::vector<Word> words = SplitWords(line, where, escapes);
        if (words.empty() || (!words[0].quoted && words[0].text[0] == '#')) return;
        handle(where, words);
    });
}

std::string CppLiteral(const std::string& text) {
    std::string out = "\"";
    // Unsigned, so that bytes from 0x80 up do not turn negative and spoil the octal digits.
    for (unsigned char c : text) {
        // Escaping '?' keeps trigraphs from forming in the output.
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            // An octal escape ends after three digits, so a digit that follows stays separate: a
            // tab and "1" become \0111.
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    return out + "\"";
}

int WriteSource(const char* path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) Fail(path, "cannot write");
    file << text;
    return file.good() ? 0 : 1;
}

}  // namespace resource_text
