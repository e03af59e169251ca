#include "app/CommandLine.h"

#include <algorithm>
#include <cctype>

CommandLineInfo ParseCommandLine(const std::vector<std::string>& args) {
    CommandLineInfo info;
    for (const std::string& arg : args) {
        if (arg.size() > 1 && arg[0] == '-') {
            std::string name = arg.substr(arg[1] == '-' ? 2 : 1);
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (name == "nologo") info.showSplash = false;
            else if (name == "embedding") info.embedding = true;
            else if (name == "automation") info.automation = true;
            continue;
        }
        if (info.fileName.empty() && !arg.empty()) info.fileName = arg;
    }
    return info;
}
