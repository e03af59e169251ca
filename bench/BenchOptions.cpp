/*
 * Each Add call stores an option's name, the wording of what it expects and a closure that checks
 * and stores its value; Parse hands that closure the text after '='. The closures keep the
 * caller's pointers, so the variables must outlive the Parse call. Values are stored as they are
 * read, so a later bad argument leaves earlier ones already changed.
 */
#include "BenchOptions.h"

#include <charconv>
#include <cstdio>
#include <utility>

BenchOptions::BenchOptions(std::string program) : program_(std::move(program)) {}

void BenchOptions::AddCountOption(const char* name, long min, long max, std::function<void(long)> store) {
    const std::string expects = "a whole number from " + std::to_string(min) + " to " + std::to_string(max);
    options_.push_back({name, expects, [min, max, store = std::move(store)](const std::string& text) {
                            long number = 0;
                            const char* end = text.data() + text.size();
                            // from_chars skips no leading space and accepts no '+'. "12x" stops
                            // before the end, and empty or overflowing text sets an error, so all
                            // of these are refused.
                            const auto [stop, error] = std::from_chars(text.data(), end, number);
                            if (error != std::errc() || stop != end || number < min || number > max) return false;
                            store(number);
                            return true;
                        }});
}

void BenchOptions::AddCount(const char* name, int* value, int min, int max) {
    // The bounds came in as int, so a number that passed the range check fits the cast.
    AddCountOption(name, min, max, [value](long number) { *value = static_cast<int>(number); });
}

void BenchOptions::AddCount(const char* name, long* value, long min, long max) {
    AddCountOption(name, min, max, [value](long number) { *value = number; });
}

void BenchOptions::AddText(const char* name, std::string* value, const char* expects) {
    options_.push_back({name, expects, [value](const std::string& text) {
                            if (text.empty()) return false;
                            *value = text;
                            return true;
                        }});
}

bool BenchOptions::Parse(int& argc, char** argv, bool othersAllowed) {
    // Next slot to keep; it never passes i, so compacting argv in place overwrites no unread
    // argument.
    int kept = argc > 0 ? 1 : 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const Option* option = nullptr;
        // The name must be followed by '=' or the end, so --bodiesX=3 does not match --bodies.
        for (const Option& candidate : options_)
            if (arg.compare(0, candidate.name.size(), candidate.name) == 0 &&
                (arg.size() == candidate.name.size() || arg[candidate.name.size()] == '='))
                option = &candidate;
        if (!option) {
            if (!othersAllowed) {
                std::fprintf(stderr, "%s: unknown option %s\n", program_.c_str(), arg.c_str());
                return false;
            }
            argv[kept++] = argv[i];
            continue;
        }
        if (arg.size() == option->name.size()) {
            std::fprintf(stderr, "%s: %s needs a value after '=', %s\n", program_.c_str(), arg.c_str(),
                         option->expects.c_str());
            return false;
        }
        if (!option->take(arg.substr(option->name.size() + 1))) {
            std::fprintf(stderr, "%s: %s: %s expects %s\n", program_.c_str(), arg.c_str(), option->name.c_str(),
                         option->expects.c_str());
            return false;
        }
    }
    // Keeps argv[argc] null: after "prog --bodies=10 --other", --other moves to slot 1 and slot 2
    // becomes null.
    argv[kept] = nullptr;
    argc = kept;
    return true;
}
