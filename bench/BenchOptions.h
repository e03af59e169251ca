#pragma once
// The options a benchmark program takes for itself (--bodies=N, --frames=N,
// --image=FILE, ...), taken out of the command line before Google Benchmark
// reads the rest. A value that is not what its option expects stops the
// program with a message saying so: a figure measured on some other size than
// the one asked for (a typing slip read as 0, then raised to the least) is
// worse than none.

#include <climits>
#include <functional>
#include <string>
#include <vector>

class BenchOptions {
public:
    // `program` starts every message ("properties bench").
    explicit BenchOptions(std::string program);

    // --name=N: a whole number from `min` to `max`.
    void AddCount(const char* name, int* value, int min, int max = INT_MAX);
    void AddCount(const char* name, long* value, long min, long max = LONG_MAX);
    // --name=TEXT: any text but an empty one; `expects` says what it names
    // ("a folder").
    void AddText(const char* name, std::string* value, const char* expects);

    // Takes the options added out of argv and leaves the others in their
    // order after argv[0], argc their count. False, after a message on
    // standard error, when an option has no value or a bad one, or when
    // `othersAllowed` is false and something else is there.
    bool Parse(int& argc, char** argv, bool othersAllowed = true);

    // The exit status of a program stopped by Parse.
    static constexpr int kBadCommandLine = 2;

private:
    struct Option {
        std::string name;  // with its leading dashes
        std::string expects;
        // False when the text is not a value of the option.
        std::function<bool(const std::string&)> take;
    };
    void AddCountOption(const char* name, long min, long max, std::function<void(long)> store);

    std::string program_;
    std::vector<Option> options_;
};
