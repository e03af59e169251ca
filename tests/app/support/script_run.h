#pragma once
// Runs the built program on a script, as a user's batch does: `pendula3d
// --automation SCRIPT [args]` in a folder of its own, with no display (or
// one that cannot be opened), its status, standard output and standard
// error read back.

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/app_fixture.h"

// In a namespace of their own, so that argument-dependent lookup from
// another test file that has functions of the same names never finds them.
namespace app_test::script_run {

struct ScriptRun {
    int code = -1;
    std::string out, err;
};

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The environment of a run of the built program in the folder (its
// settings there too): without a display, or with `display` as DISPLAY. A
// sanitized build's leak check keeps its list of suppressions off standard
// error, whose end the tests read.
inline std::string ProgramEnvironment(const TempSettings& folder, const std::string& display = {}) {
    return "env -u QT_QPA_PLATFORM " + (display.empty() ? std::string("-u DISPLAY") : "DISPLAY='" + display + "'") +
           " LSAN_OPTIONS=\"${LSAN_OPTIONS:+$LSAN_OPTIONS:}print_suppressions=0\" XDG_CONFIG_HOME='" +
           folder.Folder() + "/config'";
}

inline std::string ProgramPath() { return std::string("'") + PD3_BUILD_DIR + "/app/pendula3d'"; }

// Runs the built program in the folder; a program that waited for a user,
// or still ran after the time limit, would be stopped (status 124).
inline ScriptRun RunProgram(const TempSettings& folder, const std::string& args, int seconds = 120,
                            const std::string& display = {}) {
    namespace fs = std::filesystem;
    const fs::path out = fs::path(folder.Folder()) / "out.txt", err = fs::path(folder.Folder()) / "err.txt";
    const std::string command = "cd '" + folder.Folder() + "' && " + ProgramEnvironment(folder, display) +
                                " timeout " + std::to_string(seconds) + " " + ProgramPath() + " " + args + " >'" +
                                out.string() + "' 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    ScriptRun run;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadFile(out);
    run.err = ReadFile(err);
    return run;
}

// Writes the script into the folder as script.py and runs it with the
// arguments.
inline ScriptRun RunScriptText(const TempSettings& folder, const std::string& script, const std::string& args = {},
                               int seconds = 120, const std::string& display = {}) {
    WriteFile(std::filesystem::path(folder.Folder()) / "script.py", script);
    return RunProgram(folder, "--automation script.py " + args, seconds, display);
}

}  // namespace app_test::script_run
