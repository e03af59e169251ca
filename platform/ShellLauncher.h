#pragma once
// Opening things the way the desktop does: a file or a URL goes to the
// desktop's handler for it; a program starts directly, with its arguments
// passed as they are. Nothing ever goes through a shell command line, so no
// name or argument is ever interpreted. Programs and handlers run detached:
// the caller never waits for them.
//
// The program installs the system launcher; tests install a recording one.

#include <string>
#include <vector>

namespace ui {

class ShellLauncher {
public:
    virtual ~ShellLauncher() = default;
    // False when it could not be started.
    virtual bool Open(const std::string& target, const std::vector<std::string>& arguments) = 0;
};

// Starts executable regular files directly; everything else (documents,
// URLs) goes to "xdg-open".
class SystemShellLauncher : public ShellLauncher {
public:
    bool Open(const std::string& target, const std::vector<std::string>& arguments) override;
    // Whether the target is a program this launcher starts itself.
    static bool IsProgram(const std::string& target);
};

// Keeps every request and answers with `result`.
class RecordingShellLauncher : public ShellLauncher {
public:
    struct Launch {
        std::string target;
        std::vector<std::string> arguments;
        bool operator==(const Launch&) const = default;
    };
    bool Open(const std::string& target, const std::vector<std::string>& arguments) override {
        launches.push_back({target, arguments});
        return result;
    }
    std::vector<Launch> launches;
    bool result = true;
};

// The installed launcher (the system one when none was installed).
ShellLauncher& GetShellLauncher();
// Installs a launcher (null restores the system one); returns the previous.
ShellLauncher* SetShellLauncher(ShellLauncher* launcher);
// Opens through the installed launcher.
bool ShellOpen(const std::string& target, const std::vector<std::string>& arguments = {});

class ScopedShellLauncher {
public:
    explicit ScopedShellLauncher(ShellLauncher& launcher) : previous_(SetShellLauncher(&launcher)) {}
    ~ScopedShellLauncher() { SetShellLauncher(previous_); }
    ScopedShellLauncher(const ScopedShellLauncher&) = delete;
    ScopedShellLauncher& operator=(const ScopedShellLauncher&) = delete;

private:
    ShellLauncher* previous_;
};

}  // namespace ui
