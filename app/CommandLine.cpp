/*
 * Sorts the program's arguments in one pass from left to right into a CommandLineInfo, and
 * supplies the usage text from the string table. An argument is either a switch, compared in lower
 * case, or a candidate for the document name. Two switches change how far the pass moves: a
 * toolkit option may swallow the next argument, and a script ends the pass.
 */
#include "app/CommandLine.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <string_view>

#include "core/StringTable.h"

namespace command_line_cpp {

// The toolkit's own options, which it takes from the command line itself:
// those followed by a value ("-style fusion", also "-style=fusion") and the
// plain ones.
constexpr std::array<std::string_view, 11> kToolkitValueOptions = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon",
    "qwindowtitle", "session", "display", "style", "stylesheet"};
constexpr std::array<std::string_view, 5> kToolkitFlags = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

bool IsOneOf(std::string_view name, const auto& names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace command_line_cpp

CommandLineInfo ParseCommandLine(const std::vector<std::string>& args) {
    CommandLineInfo info;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is too short to be a switch and falls through to the document name.
        if (arg.size() > 1 && arg[0] == '-') {
            std::string name = arg.substr(arg[1] == '-' ? 2 : 1);
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            const std::size_t equals = name.find('=');
            // Without "=" this is the whole name; "-style=fusion" gives "style". Only toolkit
            // options are matched this way, so "-nologo=1" counts as unknown.
            const std::string bare = name.substr(0, equals);
            if (name == "nologo") info.showSplash = false;
            else if (name == "embedding") info.embedding = true;
            else if (name == "automation") {
                info.automation = true;
                // The script and its own arguments end the program's line.
                if (i + 1 < args.size()) {
                    info.automationScript = args[i + 1];
                    // With the script as the last argument, i + 2 equals the size and the range is
                    // empty.
                    info.automationArgs.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 2, args.end());
                    break;
                }
            }
            else if (name == "help" || name == "h" || name == "?") info.help = true;
            else if (command_line_cpp::IsOneOf(bare, command_line_cpp::kToolkitValueOptions)) {
                // For "-style fusion a" this skips "fusion", leaving "a" as the document.
                if (equals == std::string::npos) ++i;  // its value is not a document
            } else if (!command_line_cpp::IsOneOf(name, command_line_cpp::kToolkitFlags)) {
                info.unknownSwitches.push_back(arg);
            }
            continue;
        }
        if (info.fileName.empty() && !arg.empty()) info.fileName = arg;
    }
    return info;
}

std::string CommandLineUsage() {
    std::string usage = LoadStringResource(kCommandLineUsage).value_or(std::string());
    if (!usage.empty() && usage.back() != '\n') usage += '\n';
    return usage;
}
