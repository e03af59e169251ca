#pragma once
// The program's settings: sections of named values (texts, integers, byte
// blocks) kept in a JSON file in the order they were first written. The user
// scope is $XDG_CONFIG_HOME/Pendula 3D/settings.json (~/.config when unset);
// the machine scope is Pendula 3D/settings.json under each $XDG_CONFIG_DIRS
// entry (/etc/xdg when unset) and is only ever read.
//
// Every change is stored at once and loses nothing else: the file is read
// again under a lock (another instance may have written it), changed, and
// written through a temporary file renamed over the old one. A damaged file
// is reported once and read as empty; before the next write replaces it, it
// is kept beside as settings.json.bad. A failed write is reported and leaves
// the old file as it was.
//
// Names are plain text: "Toolbars3.0\TB" is one name, backslash included. The
// empty name is a section's default value. Safe to use from any thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Only declared here: the whole JSON library costs every file that includes
// this header seconds to compile.
#include <nlohmann/json_fwd.hpp>

namespace ui {

class SettingsStore {
public:
    enum class Scope { User, Machine };

    // Sections and values with fixed places.
    static constexpr const char* kEnvironment = "Environment";
    static constexpr const char* kOpenGlWorkaround = "OpenGL Workaround";  // integer
    static constexpr const char* kSoftwareGl = "SoftwareGL";               // text
    static constexpr const char* kZBuffer = "ZBuffer";                     // text
    static constexpr const char* kEngineGl = "EngineGL";                   // text
    static constexpr const char* kSettings = "Settings";
    static constexpr const char* kWindowsPos = "WindowsPos";
    static constexpr const char* kUserName = "UserName";
    static constexpr const char* kCompanyName = "CompanyName";
    static constexpr const char* kStartup = "Startup";
    static constexpr const char* kFirstLaunch = "First Launch";

    // The program's files, from the environment.
    static std::string DefaultUserFile();
    static std::vector<std::string> DefaultMachineFiles();

    // The program's files.
    SettingsStore();
    // Given files (tests); the machine files are read in the order given.
    SettingsStore(std::string userFile, std::vector<std::string> machineFiles);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    const std::string& GetUserFile() const { return user_.path; }

    // Reading. In the machine scope the first file holding the value answers.
    // A text holding a whole number reads as that integer, and an integer
    // reads as its decimal text; byte blocks read only as bytes.
    std::string GetText(const std::string& section, const std::string& name, const std::string& fallback = {},
                        Scope scope = Scope::User) const;
    int64_t GetInt(const std::string& section, const std::string& name, int64_t fallback,
                   Scope scope = Scope::User) const;
    std::optional<std::vector<uint8_t>> GetBytes(const std::string& section, const std::string& name,
                                                 Scope scope = Scope::User) const;
    bool Has(const std::string& section, const std::string& name, Scope scope = Scope::User) const;
    // The section's value names in stored order; in the machine scope, file by
    // file, each name once.
    std::vector<std::string> ValueNames(const std::string& section, Scope scope = Scope::User) const;
    // The section's default value (the empty name) as text.
    std::string GetDefault(const std::string& section, const std::string& fallback = {},
                           Scope scope = Scope::User) const {
        return GetText(section, std::string(), fallback, scope);
    }

    // Writing, user scope only. False when the change could not be stored
    // (reported to the user).
    bool SetText(const std::string& section, const std::string& name, const std::string& value);
    bool SetInt(const std::string& section, const std::string& name, int64_t value);
    bool SetBytes(const std::string& section, const std::string& name, const std::vector<uint8_t>& value);
    bool SetDefault(const std::string& section, const std::string& value) {
        return SetText(section, std::string(), value);
    }
    // True when the value is gone (also when it never existed).
    bool Remove(const std::string& section, const std::string& name);

private:
    // One file as last read, and how to tell whether it changed since.
    struct FileState {
        FileState();
        std::string path;
        // Never null (an empty object until read).
        std::unique_ptr<nlohmann::ordered_json> data;
        bool loaded = false;
        bool damaged = false;
        bool exists = false;
        int64_t device = 0, inode = 0, size = 0, mtimeNs = 0;
        // The damaged file last reported, so that it is reported once.
        int64_t reportedInode = -1, reportedSize = -1, reportedMtimeNs = -1;
    };

    // Reads the file again when it changed on disk (or when forced).
    void Refresh(FileState& file, bool force) const;
    const nlohmann::ordered_json* Find(const std::string& section, const std::string& name, Scope scope) const;
    // Re-reads, applies the change and writes, under the file lock. The
    // change answers whether it changed anything; nothing is written if not.
    template <class Change>
    bool Modify(Change&& change);
    // Messages are shown after the lock is let go: a message box may run
    // code that reads settings.
    void FlushReports() const;

    mutable std::mutex mutex_;
    mutable FileState user_;
    mutable std::vector<FileState> machine_;
    mutable std::vector<std::string> pendingReports_;
};

// Base64 as the settings file keeps byte blocks; exposed for tests.
std::string EncodeBase64(const std::vector<uint8_t>& bytes);
// Nothing when the text is not valid base64.
std::optional<std::vector<uint8_t>> DecodeBase64(const std::string& text);

}  // namespace ui
