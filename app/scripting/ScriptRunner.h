#pragma once
// Runs an automation script: a Python 3 file, run as `__main__` in an
// interpreter of its own that starts for the script and ends (every
// reference released, output flushed) before RunScript returns. The script
// finds the application object as `Application` (also
// `pendula3d.Application`) and its arguments in `sys.argv`, the script's
// path first.
//
// The module `pendula3d` gives scripts the dispatch layer's objects
// (ScriptBinding.h says how they read in Python).

#include <string>
#include <vector>

#include "platform/dispatch/DispatchObject.h"

struct ScriptRequest {
    std::string path;
    std::vector<std::string> args;  // sys.argv after the path
    DispatchPtr application;
};

// The script's exit status: 0 when it ran to its end; sys.exit's status
// (0 for none, a whole number from 0 to 255 as it is, and 1 with the value
// on standard error for anything else: a number outside 0-255, which the
// system would cut to its lowest 8 bits, a one-element tuple); 1 after an
// uncaught exception, whose traceback goes to standard error (a syntax
// error too), 130 when that is KeyboardInterrupt; 2 when the file cannot be
// read. The script's path need not be UTF-8. The script's atexit handlers
// and its objects' finalizers run before this returns, with every object
// still there. User-interface thread only; one script at a time.
int RunScript(const ScriptRequest& request);

// Whether the file can be read as a script; `why` says why not (no such
// file, a folder, a FIFO or another file that is no regular one, no right
// to read it).
bool CanReadScript(const std::string& path, std::string* why = nullptr);
