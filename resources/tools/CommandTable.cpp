/*
 * Turns the text of the command table into a checked list of commands with an index by name. Read
 * gives each statement to one callback, which checks the id and the name, walks the rest of the
 * row as words with their values, and enters the finished command last. A mistake ends the process
 * through Fail, so a Table that Read returns has passed every check here, and Find can use its
 * index without a bounds check.
 */
#include "resources/tools/CommandTable.h"

#include <cstdlib>
#include <set>

#include "resources/tools/ResourceText.h"

namespace command_table {

namespace {

using resource_text::Fail;
using resource_text::Word;

// The name goes unchanged into the generated header as a C++ constant, so no other characters may
// pass: "kOpen2" does, "k2" and "kOpen_2" do not.
bool IsSymbol(const std::string& text) {
    if (text.size() < 2 || text[0] != 'k' || !(text[1] >= 'A' && text[1] <= 'Z')) return false;
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

// "X", "F7", "Shift+X": what the accelerator tables can carry.
bool IsKey(const std::string& text) {
    // One prefix is cut at most: "Shift+F7" leaves "F7", but "Shift+Shift+X" leaves "Shift+X",
    // which is too long for the test below.
    std::string key = text.rfind("Shift+", 0) == 0 ? text.substr(6) : text;
    if (key.size() == 1) return key[0] >= 'A' && key[0] <= 'Z';
    // Refusing a leading zero gives each key one spelling, which the search for duplicates needs,
    // since it compares text: "F07" stops here, "F13" at the range check.
    if (key.size() < 2 || key.size() > 3 || key[0] != 'F' || key[1] == '0' ||
        key.find_first_not_of("0123456789", 1) != std::string::npos)
        return false;
    const int number = std::atoi(key.c_str() + 1);
    return number >= 1 && number <= 12;
}

// Dots and slashes are refused, so a name can carry neither an extension nor a folder.
bool IsFileName(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

uint32_t Id(const Word& word, const std::string& where) {
    const std::string& text = word.text;
    // Five digits at most keep the value well inside a long. Leading zeros pass, but duplicates
    // are compared as numbers, so "00012" and "12" clash.
    if (word.quoted || text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        Fail(where, "a command id must be a whole number, not \"" + text + "\"");
    long value = std::strtol(text.c_str(), nullptr, 10);
    if (value < 1 || value > 65535) Fail(where, "a command id must lie in 1..65535");
    return static_cast<uint32_t>(value);
}

}  // namespace

Table Read(const char* path) {
    Table table;
    std::map<uint32_t, std::string> ids;
    // One map for each accelerator table, from key to the command holding it: the same key may
    // stand once in both.
    std::map<std::string, std::string> viewKeys, frameKeys;
    resource_text::ForEachStatement(path, "\"\\", [&](const std::string& where, const std::vector<Word>& words) {
        if (words[0].quoted || words[0].text != "command") Fail(where, "unknown statement \"" + words[0].text + "\"");
        if (words.size() < 3) Fail(where, "\"command\" takes an id and a name");
        Command command;
        command.where = where;
        command.id = Id(words[1], where);
        command.symbol = words[2].text;
        if (words[2].quoted || !IsSymbol(command.symbol))
            Fail(where, "\"" + command.symbol + "\" is no name for a command: a \"k\", a capital, letters and digits");
        // The bounds test must come first. Fail does not return, so the index is valid afterwards.
        auto value = [&](std::size_t i, const char* what) -> const std::string& {
            if (i >= words.size() || words[i].quoted) Fail(where, std::string("\"") + what + "\" takes a value");
            return words[i].text;
        };
        auto key = [&](std::size_t i, const char* what, std::map<std::string, std::string>& used) {
            const std::string& text = value(i, what);
            if (!IsKey(text))
                Fail(where, "\"" + text + "\" is no key: a letter or F1..F12, with or without \"Shift+\"");
            // On a duplicate, emplace leaves the old entry alone, so the message can name the
            // first owner.
            auto [at, fresh] = used.emplace(text, command.symbol);
            if (!fresh) Fail(where, std::string("the ") + what + " " + text + " is " + at->second + "'s already");
            return text;
        };
        // The words after the name come in pairs, a word at i and its value at i + 1.
        for (std::size_t i = 3; i < words.size(); i += 2) {
            const std::string& word = words[i].text;
            if (words[i].quoted) Fail(where, "a text where a word of the row belongs: \"" + word + "\"");
            if (word == "view-key") {
                // An empty field means "not given yet", which is enough because IsKey refuses an
                // empty key.
                if (!command.viewKey.empty()) Fail(where, "\"view-key\" twice");
                command.viewKey = key(i + 1, "view-key", viewKeys);
            } else if (word == "frame-key") {
                if (!command.frameKey.empty()) Fail(where, "\"frame-key\" twice");
                command.frameKey = key(i + 1, "frame-key", frameKeys);
            } else if (word == "picture") {
                if (!command.picture.empty()) Fail(where, "\"picture\" twice");
                command.picture = value(i + 1, "picture");
                if (!IsFileName(command.picture)) Fail(where, "a picture is named in small letters, digits and '-'");
                if (i + 2 >= words.size() || !words[i + 2].quoted || words[i + 2].text.empty())
                    Fail(where, "\"picture\" takes the file and the button's tip in quotes");
                command.tip = words[i + 2].text;
                // "picture" has two values, so it needs one more step: with the word at 3, the
                // file is at 4 and the tip at 5, and the next word is read at 6.
                ++i;
            } else if (word == "theme") {
                if (!command.theme.empty()) Fail(where, "\"theme\" twice");
                command.theme = value(i + 1, "theme");
                if (!IsFileName(command.theme))
                    Fail(where, "a theme's picture is named in small letters, digits and '-'");
            } else {
                Fail(where, "unknown word \"" + word + "\" in a command's row");
            }
        }
        // Checked after the loop because "theme" may stand before "picture" in the row.
        if (!command.theme.empty() && command.picture.empty())
            Fail(where, "\"theme\" without \"picture\": the theme's picture needs one of ours to fall back on");
        if (auto [at, fresh] = ids.emplace(command.id, where); !fresh)
            Fail(where,
                 "command id " + std::to_string(command.id) + " is defined twice; the first is at " + at->second);
        // The size before push_back is the index this command is about to get, so this must stay
        // ahead of it.
        if (auto [at, fresh] = table.bySymbol.emplace(command.symbol, table.commands.size()); !fresh)
            Fail(where, "the name " + command.symbol + " is defined twice; the first is at " +
                            table.commands[at->second].where);
        table.commands.push_back(std::move(command));
    });
    return table;
}

// The pointer leads into the table's own vector: it holds only while the table lives and its
// commands are not added to or moved.
const Command* Find(const Table& table, const std::string& symbol) {
    auto found = table.bySymbol.find(symbol);
    return found != table.bySymbol.end() ? &table.commands[found->second] : nullptr;
}

}  // namespace command_table
