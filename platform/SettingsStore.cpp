/*
 * Stores named values in sections of a JSON file per user, and reads machine-wide files of the
 * same form. A getter locks mutex_, finds the value through Refresh, which rereads a file only
 * when it looks changed, and copies the result out before unlocking. A setter passes its change to
 * Modify, which applies it to freshly read data under a lock file and saves the whole document.
 * Problems are queued under the mutex and shown by FlushReports after it is released.
 */
#include "platform/SettingsStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

#include "core/FileLayer.h"
#include "core/StringTable.h"
#include "core/UserMessages.h"
#include "platform/PlatformStrings.h"

namespace ui {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kFolder = kProgramName;
constexpr const char* kFileName = "settings.json";
// Bytes are stored as an object with this one key, which tells them apart from ordinary text.
constexpr const char* kBytesKey = "base64";
// A settings file this large is not one the program wrote.
constexpr int64_t kMaxFileSize = 16 * 1024 * 1024;

// An unset variable and an empty one look the same to the callers.
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// Holds an exclusive lock on a file beside the settings for one change, so
// that two instances changing values at once both keep theirs.
class FileLock {
public:
    // Waits until any other holder releases the lock. Both calls are repeated when a signal
    // interrupts them.
    explicit FileLock(const std::string& path) {
        do {
            fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        } while (fd_ < 0 && errno == EINTR);
        if (fd_ < 0) throw FileException::FromErrno(errno, path);
        int result;
        do {
            result = ::flock(fd_, LOCK_EX);
        } while (result != 0 && errno == EINTR);
        if (result != 0) {
            // close may change errno, so it is saved first. The descriptor must be closed here
            // because a destructor does not run for a constructor that throws.
            int error = errno;
            ::close(fd_);
            throw FileException::FromErrno(error, path);
        }
    }
    // The lock file itself stays on disk: deleting it could let two instances lock two different
    // files of the same name.
    ~FileLock() {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
};

std::string ReasonOf(const FileException& e) {
    if (e.GetOsError() > 0) return std::strerror(e.GetOsError());
    return e.what();
}

// Accepts the text only if strtoll consumes all of it: "42" gives 42, while "42x" and a number too
// large for the type fail and leave value untouched.
bool ParseWholeNumber(const std::string& text, int64_t& value) {
    if (text.empty()) return false;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would look
    // like a failure.
    errno = 0;
    char* end = nullptr;
    long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size()) return false;
    value = parsed;
    return true;
}

// A readable settings document: an object of sections, each an object.
bool IsWellFormed(const Json& data) {
    // The setters index data[section][name], which throws if the section is, say, a number;
    // checking here turns such a file into a damaged one instead.
    if (!data.is_object()) return false;
    for (const auto& section : data) {
        if (!section.is_object()) return false;
    }
    return true;
}

}  // namespace

// --- Base64

namespace {
// A character's position is its 6-bit value. DigitOf is the inverse, and the two must stay in
// step.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int DigitOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
}  // namespace

std::string EncodeBase64(const std::vector<uint8_t>& bytes) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Up to three bytes fill 24 bits from the top, and missing ones count as zero. The single
        // byte 0xFF gives the values 63 and 48, so "/w" and then "==" for the two absent bytes.
        uint32_t group = static_cast<uint32_t>(bytes[i]) << 16;
        std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
        if (count > 1) group |= static_cast<uint32_t>(bytes[i + 1]) << 8;
        if (count > 2) group |= bytes[i + 2];
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += count > 1 ? kAlphabet[(group >> 6) & 63] : '=';
        text += count > 2 ? kAlphabet[group & 63] : '=';
    }
    return text;
}

// Strict: the length must be a multiple of four, and line breaks or spaces are refused. Empty text
// is valid and gives an empty vector, not nullopt.
std::optional<std::vector<uint8_t>> DecodeBase64(const std::string& text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int pad = 0;
        uint32_t group = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            char c = text[i + k];
            // Padding counts only in the last two places of the last group; elsewhere '=' falls
            // through to DigitOf and is refused.
            if (c == '=' && last && k >= 2) {
                ++pad;
                group <<= 6;
                continue;
            }
            int digit = DigitOf(c);
            // The pad test refuses a digit after padding, as in "AA=B".
            if (digit < 0 || pad > 0) return std::nullopt;
            group = (group << 6) | static_cast<uint32_t>(digit);
        }
        // Each '=' drops one byte: "/w==" makes the group 0xFF0000 with pad 2, so only 0xFF is
        // kept.
        bytes.push_back(static_cast<uint8_t>(group >> 16));
        if (pad < 2) bytes.push_back(static_cast<uint8_t>(group >> 8));
        if (pad < 1) bytes.push_back(static_cast<uint8_t>(group));
    }
    return bytes;
}

// --- Locations

std::string SettingsStore::DefaultUserFile() {
    // A relative path here is ignored in favour of .config under HOME. Without HOME the result is
    // relative to the current directory.
    std::string base = Environment("XDG_CONFIG_HOME");
    if (base.empty() || base[0] != '/') {
        std::string home = Environment("HOME");
        base = (home.empty() ? std::string(".") : home) + "/.config";
    }
    return base + "/" + kFolder + "/" + kFileName;
}

std::vector<std::string> SettingsStore::DefaultMachineFiles() {
    std::string dirs = Environment("XDG_CONFIG_DIRS");
    if (dirs.empty()) dirs = "/etc/xdg";
    std::vector<std::string> files;
    // The order of the list is kept because Find lets earlier files win. "/a::b:/c" yields files
    // under /a and /c.
    std::stringstream list(dirs);
    std::string dir;
    while (std::getline(list, dir, ':')) {
        // Relative entries are invalid and ignored.
        if (!dir.empty() && dir[0] == '/') files.push_back(dir + "/" + kFolder + "/" + kFileName);
    }
    return files;
}

SettingsStore::FileState::FileState() : data(std::make_unique<Json>(Json::object())) {}

SettingsStore::SettingsStore() : SettingsStore(DefaultUserFile(), DefaultMachineFiles()) {}

SettingsStore::~SettingsStore() = default;

// Only the paths are stored; a file is first read when a value is looked up or changed.
SettingsStore::SettingsStore(std::string userFile, std::vector<std::string> machineFiles) {
    user_.path = std::move(userFile);
    for (std::string& path : machineFiles) {
        FileState state;
        state.path = std::move(path);
        machine_.push_back(std::move(state));
    }
}

// --- Reading

void SettingsStore::Refresh(FileState& file, bool force) const {
    // The caller must hold mutex_, since this replaces the cached data and may queue a report.
    // Unless forced, it returns at once when device, inode, size and modification time are all as
    // before; the inode also catches a file replaced by another of equal size.
    struct stat st {};
    // Any failure of stat counts as a missing file, which simply has no values and is not damaged.
    bool exists = ::stat(file.path.c_str(), &st) == 0;
    int64_t mtimeNs = exists ? static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec : 0;
    if (!force && file.loaded && exists == file.exists &&
        (!exists || (static_cast<int64_t>(st.st_dev) == file.device && static_cast<int64_t>(st.st_ino) == file.inode &&
                     static_cast<int64_t>(st.st_size) == file.size && mtimeNs == file.mtimeNs))) {
        return;
    }
    // The stamps are recorded before the read and even if it fails, so a bad file is not parsed
    // again until it changes.
    file.loaded = true;
    file.exists = exists;
    file.device = exists ? static_cast<int64_t>(st.st_dev) : 0;
    file.inode = exists ? static_cast<int64_t>(st.st_ino) : 0;
    file.size = exists ? static_cast<int64_t>(st.st_size) : 0;
    file.mtimeNs = mtimeNs;
    *file.data = Json::object();
    file.damaged = false;
    if (!exists) return;

    std::string text;
    bool readable = true;
    try {
        // An oversized file takes the same path as an unreadable one and ends up marked damaged.
        if (file.size > kMaxFileSize) throw FileException(FileException::generic, -1, file.path);
        DiskFile disk(file.path, DiskFile::Mode::Read);
        text.resize(static_cast<std::size_t>(file.size));
        // Cuts the text to what was really read, in case the file shrank after stat.
        text.resize(static_cast<std::size_t>(disk.Read(text.data(), file.size)));
    } catch (const FileException&) {
        readable = false;
    }
    // With exceptions off, a syntax error gives a discarded value. An empty file is a syntax error
    // too, and so counts as damaged.
    Json data = readable ? Json::parse(text, nullptr, false) : Json();
    if (readable && !data.is_discarded() && IsWellFormed(data)) {
        *file.data = std::move(data);
        return;
    }
    // The data stays an empty object, so getters return their fallbacks. Modify relies on this
    // flag to copy the file aside before replacing it.
    file.damaged = true;
    // Once per damaged file, not at every look.
    if (file.inode != file.reportedInode || file.size != file.reportedSize || file.mtimeNs != file.reportedMtimeNs) {
        file.reportedInode = file.inode;
        file.reportedSize = file.size;
        file.reportedMtimeNs = file.mtimeNs;
        pendingReports_.push_back(FormatStringResource(strings::kSettingsDamaged, {file.path, file.path + ".bad"}));
    }
}

// The pointer leads into the cached data, so it holds only while mutex_ is held and until that
// file is refreshed; callers copy the value out before unlocking.
const Json* SettingsStore::Find(const std::string& section, const std::string& name, Scope scope) const {
    auto lookIn = [&](FileState& file) -> const Json* {
        Refresh(file, false);
        auto s = file.data->find(section);
        if (s == file.data->end()) return nullptr;
        auto v = s->find(name);
        return v == s->end() ? nullptr : &*v;
    };
    if (scope == Scope::User) return lookIn(user_);
    // Precedence goes by value, not by file: a name missing from the first file is still looked
    // for in the next. User scope never falls back to these files.
    for (FileState& file : machine_) {
        if (const Json* value = lookIn(file)) return value;
    }
    return nullptr;
}

void SettingsStore::FlushReports() const {
    std::vector<std::string> reports;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The swap takes the reports out under the lock, so each is shown once even when two
        // threads flush. They are shown unlocked because std::mutex is not recursive: a settings
        // call made from the message code would otherwise deadlock.
        reports.swap(pendingReports_);
    }
    for (const std::string& text : reports) ShowUserMessage(text, MessageIcon::Warning);
}

std::string SettingsStore::GetText(const std::string& section, const std::string& name, const std::string& fallback,
                                   Scope scope) const {
    std::string result = fallback;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (const Json* value = Find(section, name, scope)) {
            if (value->is_string()) result = value->get<std::string>();
            else if (value->is_number_integer()) result = value->dump();
        }
    }
    FlushReports();
    return result;
}

int64_t SettingsStore::GetInt(const std::string& section, const std::string& name, int64_t fallback,
                              Scope scope) const {
    int64_t result = fallback;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (const Json* value = Find(section, name, scope)) {
            // Must come before the next test, which is true for unsigned numbers as well. A value
            // above the int64_t maximum keeps the fallback instead of turning negative.
            if (value->is_number_unsigned()) {
                uint64_t u = value->get<uint64_t>();
                if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) result = static_cast<int64_t>(u);
            } else if (value->is_number_integer()) {
                result = value->get<int64_t>();
            } else if (value->is_string()) {
                int64_t parsed;
                if (ParseWholeNumber(value->get<std::string>(), parsed)) result = parsed;
            }
        }
    }
    FlushReports();
    return result;
}

std::optional<std::vector<uint8_t>> SettingsStore::GetBytes(const std::string& section, const std::string& name,
                                                            Scope scope) const {
    std::optional<std::vector<uint8_t>> result;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (const Json* value = Find(section, name, scope)) {
            if (value->is_object()) {
                auto encoded = value->find(kBytesKey);
                // Anything but an object holding valid Base64 text gives nullopt, while a stored
                // empty array gives an empty vector.
                if (encoded != value->end() && encoded->is_string()) result = DecodeBase64(encoded->get<std::string>());
            }
        }
    }
    FlushReports();
    return result;
}

bool SettingsStore::Has(const std::string& section, const std::string& name, Scope scope) const {
    bool found;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // True for a value of any type, even one the typed getters would answer with a fallback.
        found = Find(section, name, scope) != nullptr;
    }
    FlushReports();
    return found;
}

std::vector<std::string> SettingsStore::ValueNames(const std::string& section, Scope scope) const {
    std::vector<std::string> names;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto collect = [&](FileState& file) {
            Refresh(file, false);
            auto s = file.data->find(section);
            if (s == file.data->end()) return;
            for (auto it = s->begin(); it != s->end(); ++it) {
                // A name found in several machine files is listed once, at its first place;
                // ordered_json keeps the names in file order.
                if (std::find(names.begin(), names.end(), it.key()) == names.end()) names.push_back(it.key());
            }
        };
        if (scope == Scope::User) {
            collect(user_);
        } else {
            for (FileState& file : machine_) collect(file);
        }
    }
    FlushReports();
    return names;
}

// --- Writing

template <class Change>
bool SettingsStore::Modify(Change&& change) {
    bool stored = false;
    // The lambda's scope ends before FlushReports, so both locks are released by then, and its
    // early return still reaches the flush.
    [&] {
        std::lock_guard<std::mutex> lock(mutex_);
        try {
            std::filesystem::path target(user_.path);
            std::error_code error;
            // Must come before the lock, whose file lives in this folder.
            std::filesystem::create_directories(target.parent_path(), error);
            if (error) throw FileException::FromErrno(error.value(), target.parent_path().string());
            FileLock fileLock(user_.path + ".lock");
            // Forced, and done only once the lock is held, so the change is applied to what
            // another instance may just have saved rather than to the cache.
            Refresh(user_, true);
            // The damaged file is about to be replaced, so its contents are first copied aside. If
            // the copy fails, the save is abandoned and the file is left as it was.
            if (user_.damaged && user_.exists) {
                std::filesystem::copy_file(user_.path, user_.path + ".bad",
                                           std::filesystem::copy_options::overwrite_existing, error);
                if (error) throw FileException::FromErrno(error.value(), user_.path + ".bad");
            }
            if (!change(*user_.data)) {
                // The change had nothing to do, so the file is not written, yet the call succeeds.
                stored = true;
                return;
            }
            // The replace handler writes invalid UTF-8 as replacement characters; the default
            // would throw and lose the whole save.
            std::string text = user_.data->dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
            SafeFileSave save(user_.path);
            save.GetFile().Write(text.data(), static_cast<int64_t>(text.size()));
            save.Commit();
            // Rereading gives the cache the new file's stamps and the text as really written,
            // replaced characters included.
            user_.loaded = false;
            Refresh(user_, true);
            stored = true;
        } catch (const FileException& e) {
            pendingReports_.push_back(FormatStringResource(strings::kSettingsNotSaved, {user_.path, ReasonOf(e)}));
            // The change may already be in the cached data; clearing the flag makes the next
            // lookup reread the file, so an unsaved value does not linger.
            user_.loaded = false;
        } catch (const std::exception& e) {
            pendingReports_.push_back(FormatStringResource(strings::kSettingsNotSaved, {user_.path, e.what()}));
            user_.loaded = false;
        }
    }();
    FlushReports();
    return stored;
}

bool SettingsStore::SetText(const std::string& section, const std::string& name, const std::string& value) {
    return Modify([&](Json& data) {
        // Indexing creates a missing section or name, and an existing value of any type is
        // replaced.
        data[section][name] = value;
        return true;
    });
}

bool SettingsStore::SetInt(const std::string& section, const std::string& name, int64_t value) {
    return Modify([&](Json& data) {
        data[section][name] = value;
        return true;
    });
}

bool SettingsStore::SetBytes(const std::string& section, const std::string& name, const std::vector<uint8_t>& value) {
    return Modify([&](Json& data) {
        // The inner braces make a one-member object: the single byte 0xFF is stored as {"base64":
        // "/w=="}.
        data[section][name] = Json{{kBytesKey, EncodeBase64(value)}};
        return true;
    });
}

bool SettingsStore::Remove(const std::string& section, const std::string& name) {
    return Modify([&](Json& data) {
        auto s = data.find(section);
        // False when there was nothing to erase, which makes Modify skip the write and still
        // return true. A section that loses its last value stays as an empty object.
        return s != data.end() && s->erase(name) > 0;
    });
}

}  // namespace ui
