#pragma once
// The program's command line: switches begin with "-" ("-nologo" or
// "--nologo", in any letter case); "/" never starts one, so an absolute path
// is a document. The first other argument is the document to open.
// "--help" (or "-h", "-?") asks for the usage text. The toolkit's own
// options ("-platform NAME", "-style NAME", "-reverse", ...) are left to the
// toolkit, with their values. Any other switch is kept as not understood, so
// that the program can name it and refuse to start.
//
// "--automation SCRIPT [args]" runs a Python script windowless: the first
// argument after the switch is the script, and every argument after it is
// the script's own (switches included), never the program's.

#include <cstdint>
#include <string>
#include <vector>

struct CommandLineInfo {
    std::string fileName;  // empty: a new document
    bool showSplash = true;
    bool embedding = false;
    bool automation = false;
    bool help = false;
    // The script "--automation" names (empty: none was given) and its
    // arguments.
    std::string automationScript;
    std::vector<std::string> automationArgs;
    // The switches not understood, as given.
    std::vector<std::string> unknownSwitches;

    bool AsksForOleServer() const { return embedding || automation; }
    // Started to run a script.
    bool RunsScript() const { return automation && !automationScript.empty(); }
};

// The usage text (ends with a line break).
std::string CommandLineUsage();
inline constexpr uint32_t kCommandLineUsage = 61752;

// `args` without the program name.
CommandLineInfo ParseCommandLine(const std::vector<std::string>& args);
