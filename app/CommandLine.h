#pragma once
// The program's command line: switches begin with "-" ("-nologo" or
// "--nologo", in any letter case); "/" never starts one, so an absolute path
// is a document. The first other argument is the document to open.

#include <string>
#include <vector>

struct CommandLineInfo {
    std::string fileName;  // empty: a new document
    bool showSplash = true;
    bool embedding = false;
    bool automation = false;

    bool AsksForOleServer() const { return embedding || automation; }
};

// `args` without the program name.
CommandLineInfo ParseCommandLine(const std::vector<std::string>& args);
