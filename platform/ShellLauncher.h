#pragma once
// Opening things the way the desktop does: a file or a URL goes to the
// desktop's handler for it; a program starts directly, with its arguments
// passed as they are. Nothing ever goes through a shell command line, so no
// name or argument is ever interpreted. Programs and handlers run detached:
// the caller never waits for them.
//
// The program installs the system launcher; tests install a recording one.

#include <memory>
#include <string>
#include <vector>

namespace ui {

// A document or URL handed to the desktop's handler, followed until the
// handler has said how it went. The handler may look for a program for
// seconds, and may then wait for the program it started, so the answer is
// polled, never waited for.
class ShellOpening {
public:
    enum class State { Pending, Opened, Failed };
    virtual ~ShellOpening() = default;
    // Looks without waiting.
    virtual State Poll() = 0;
    // A descriptor, owned by the opening, that becomes readable once Poll
    // can tell the outcome; -1 when Poll tells it already. Whoever follows
    // the opening sleeps on this rather than asking again and again.
    virtual int ReadyDescriptor() const { return -1; }
};

// An opening whose outcome was known at once.
class SettledOpening : public ShellOpening {
public:
    explicit SettledOpening(bool opened) : state_(opened ? State::Opened : State::Failed) {}
    State Poll() override { return state_; }

private:
    State state_;
};

class ShellLauncher {
public:
    virtual ~ShellLauncher() = default;
    // False when it could not be started.
    virtual bool Open(const std::string& target, const std::vector<std::string>& arguments) = 0;
    // Opens a document or URL and follows the handler. By default the
    // outcome is Open's.
    virtual std::unique_ptr<ShellOpening> OpenFollowed(const std::string& target);
};

// Starts executable regular files directly; everything else (documents,
// URLs) goes to "xdg-open".
class SystemShellLauncher : public ShellLauncher {
public:
    bool Open(const std::string& target, const std::vector<std::string>& arguments) override;
    // The handler's exit status says how it went: failed when it could not
    // be started or ended with a status other than 0.
    std::unique_ptr<ShellOpening> OpenFollowed(const std::string& target) override;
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
std::unique_ptr<ShellOpening> ShellOpenFollowed(const std::string& target);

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
