#include "core/FileLayer.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/StringTable.h"

static_assert(sizeof(off_t) == 8, "the file layer needs 64-bit file offsets");

namespace {

int CauseOfErrno(int error, const std::string& fileName) {
    switch (error) {
        case ENOENT: return FileException::fileNotFound;
        case ENOTDIR: return FileException::notAFolder;
        case ENAMETOOLONG:
            return fileName.size() >= PATH_MAX ? FileException::pathTooLong : FileException::nameTooLong;
        case ELOOP: return FileException::linkLoop;
        case EROFS: return FileException::readOnlyFileSystem;
        case EMFILE:
        case ENFILE: return FileException::tooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EISDIR: return FileException::accessDenied;
        case ESPIPE:
        case EINVAL: return FileException::badSeek;
        case EIO: return FileException::hardIO;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return FileException::diskFull;
        default: return FileException::generic;
    }
}

}  // namespace

FileException::FileException(int cause, int osError, std::string fileName)
    : cause_(cause), osError_(osError), fileName_(std::move(fileName)) {
    if (cause_ == endOfFile) {
        what_ = "read past the end of the data";
    } else if (cause_ == notRegularFile) {
        what_ = "not a regular file";
    } else if (cause_ == socketFile) {
        what_ = "a socket, not a regular file";
    } else {
        what_ = "file error " + std::to_string(cause_);
        if (osError_ > 0) what_ += std::string(" (") + std::strerror(osError_) + ")";
    }
    if (!fileName_.empty()) what_ += ": " + fileName_;
}

FileException FileException::EndOfFile() { return FileException(endOfFile, -1, std::string()); }

FileException FileException::FromErrno(int error, const std::string& fileName) {
    return FileException(CauseOfErrno(error, fileName), error, fileName);
}

void ThrowEndOfFile() { throw FileException::EndOfFile(); }

std::string ReasonOfFailure(const FileException& failure) {
    uint32_t id = 0;
    switch (failure.GetCause()) {
        case FileException::fileNotFound: id = file_strings::kMissing; break;
        case FileException::accessDenied: id = file_strings::kAccessDenied; break;
        case FileException::nameTooLong: id = file_strings::kNameTooLong; break;
        case FileException::pathTooLong: id = file_strings::kPathTooLong; break;
        case FileException::linkLoop: id = file_strings::kLinkLoop; break;
        case FileException::readOnlyFileSystem: id = file_strings::kReadOnlyFileSystem; break;
        case FileException::folderReadOnly: id = file_strings::kFolderReadOnly; break;
        case FileException::folderTakesNoFiles: id = file_strings::kFolderTakesNoFiles; break;
        case FileException::notAFolder: id = file_strings::kNotAFolder; break;
        case FileException::socketFile: id = file_strings::kSocketFile; break;
        default: return std::string();
    }
    return LoadStringResource(id).value_or(std::string());
}

namespace {

// The system takes a path up to its first NUL: the rest would be dropped
// without a word and another file reached.
void CheckPathText(const std::string& path) {
    if (path.find('\0') != std::string::npos) throw FileException(FileException::badPath, EINVAL, path);
}

}  // namespace

// --- DiskFile

namespace {

std::atomic<file_layer_testing::WriteHook> g_writeHook{nullptr};

}  // namespace

void file_layer_testing::SetWriteHook(WriteHook hook) { g_writeHook.store(hook, std::memory_order_release); }

DiskFile::~DiskFile() {
    if (fd_ >= 0) ::close(fd_);
}

void DiskFile::Open(const std::string& path, Mode mode) {
    if (fd_ >= 0) Close();
    CheckPathText(path);
    // Not blocking while opening, so that a FIFO is refused below instead of
    // waiting for a writer for ever.
    int flags = O_CLOEXEC | O_NONBLOCK;
    switch (mode) {
        case Mode::Read: flags |= O_RDONLY; break;
        case Mode::ReadWrite: flags |= O_RDWR; break;
        case Mode::Create: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    }
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        // A socket, or a device with nothing behind it, cannot be opened at all.
        struct stat st {};
        if (error == ENXIO && ::stat(path.c_str(), &st) == 0)
            throw FileException(S_ISSOCK(st.st_mode) ? FileException::socketFile : FileException::notRegularFile,
                                error, path);
        throw FileException::FromErrno(error, path);
    }
    // Only regular files hold documents: a folder opens but cannot be read,
    // and a device or FIFO would be read or written as if it were one.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = errno;
        ::close(fd);
        if (!S_ISREG(st.st_mode) && st.st_mode != 0) throw FileException(FileException::notRegularFile, -1, path);
        throw FileException::FromErrno(error, path);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fd_ = fd;
    path_ = path;
}

void DiskFile::Adopt(int descriptor, const std::string& path) {
    if (fd_ >= 0) Close();
    fd_ = descriptor;
    path_ = path;
}

void DiskFile::Close() {
    if (fd_ < 0) return;
    int fd = fd_;
    fd_ = -1;
    // close is not retried on EINTR: on Linux the descriptor is gone either way.
    if (::close(fd) != 0 && errno != EINTR) throw FileException::FromErrno(errno, path_);
}

void DiskFile::Check() const {
    if (fd_ < 0) throw FileException(FileException::generic, EBADF, path_);
}

int64_t DiskFile::Read(void* buffer, int64_t count) {
    Check();
    if (count <= 0) return 0;
    auto* out = static_cast<char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        size_t chunk = static_cast<size_t>(std::min<int64_t>(count - done, 1 << 30));
        ssize_t n = ::read(fd_, out + done, chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FileException::FromErrno(errno, path_);
        }
        if (n == 0) break;  // end of file
        done += n;
    }
    return done;
}

void DiskFile::Write(const void* buffer, int64_t count) {
    Check();
    if (count <= 0) return;
    const auto* in = static_cast<const char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        size_t chunk = static_cast<size_t>(std::min<int64_t>(count - done, 1 << 30));
        if (file_layer_testing::WriteHook hook = g_writeHook.load(std::memory_order_acquire)) {
            const int64_t allowed = hook(path_, ::lseek(fd_, 0, SEEK_CUR), static_cast<int64_t>(chunk));
            if (allowed < 0) throw FileException::FromErrno(static_cast<int>(-allowed), path_);
            if (allowed == 0) throw FileException(FileException::diskFull, ENOSPC, path_);
            chunk = std::min(chunk, static_cast<size_t>(allowed));
        }
        ssize_t n = ::write(fd_, in + done, chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FileException::FromErrno(errno, path_);
        }
        if (n == 0) throw FileException(FileException::diskFull, ENOSPC, path_);
        done += n;
    }
}

int64_t DiskFile::Seek(int64_t offset, Origin origin) {
    Check();
    int whence = origin == Origin::Begin ? SEEK_SET : origin == Origin::Current ? SEEK_CUR : SEEK_END;
    off_t at = ::lseek(fd_, static_cast<off_t>(offset), whence);
    if (at < 0) throw FileException::FromErrno(errno, path_);
    return at;
}

int64_t DiskFile::GetPosition() const {
    Check();
    off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (at < 0) throw FileException::FromErrno(errno, path_);
    return at;
}

int64_t DiskFile::GetLength() const {
    Check();
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw FileException::FromErrno(errno, path_);
    return st.st_size;
}

void DiskFile::SetLength(int64_t length) {
    Check();
    if (length < 0) throw FileException(FileException::badSeek, EINVAL, path_);
    int rc;
    do {
        rc = ::ftruncate(fd_, static_cast<off_t>(length));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) throw FileException::FromErrno(errno, path_);
}

void DiskFile::Flush() {
    Check();
    int rc;
    do {
        rc = ::fsync(fd_);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) throw FileException::FromErrno(errno, path_);
}

// --- SafeFileSave

namespace {

std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

void SyncFolder(int folder) {
    int fd;
    do {
        fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return;  // the rename itself has happened; this only hardens it
    while (::fsync(fd) != 0 && errno == EINTR) {
    }
    ::close(fd);
}

// The file a path names: symbolic links followed, the last one too, even
// when the file it points at does not exist yet (it is made there). Relative
// links count from the link's folder.
std::string FollowLinks(const std::string& path) {
    std::string at = path;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        if (hops >= 40) throw FileException::FromErrno(ELOOP, path);
        std::vector<char> buffer(static_cast<size_t>(std::max<off_t>(st.st_size, 255)) + 1);
        const ssize_t n = ::readlink(at.c_str(), buffer.data(), buffer.size() - 1);
        if (n < 0) throw FileException::FromErrno(errno, path);
        std::string link(buffer.data(), static_cast<size_t>(n));
        if (link.empty()) throw FileException::FromErrno(ENOENT, path);
        at = link[0] == '/' ? link : FolderOf(at) + "/" + link;
    }
}

// The first bytes of a name, at most `limit`, without splitting a UTF-8
// character.
std::string CutName(const std::string& name, size_t limit) {
    if (name.size() <= limit) return name;
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return name.substr(0, end);
}

// --- The temporary files of the saves under way, for the signal handler: a
// fixed table that it reads without a lock. An entry is taken and filled by
// its save, and only an entry marked live is looked at.

constexpr int kLiveEntries = 64;
enum : int { kEntryFree = 0, kEntryTaken = 1, kEntryLive = 2 };

struct LiveTemporary {
    std::atomic<int> state{kEntryFree};
    int folder = -1;
    char name[NAME_MAX + 1] = {};
};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<uintptr_t>::is_always_lock_free,
              "the signal handler reads these atomics, which must not take a lock");

LiveTemporary g_live[kLiveEntries];

// -1 when every entry is taken: that save goes on without the handler's help.
int TakeEntry(int folder) {
    for (int i = 0; i < kLiveEntries; ++i) {
        int expected = kEntryFree;
        if (g_live[i].state.compare_exchange_strong(expected, kEntryTaken)) {
            g_live[i].folder = folder;
            return i;
        }
    }
    return -1;
}

// Marks the entry live under the name of a file about to be made: a signal
// that arrives while the file is made is handled once the call returns, and
// must then find it. (Should the name be taken already, the file is not
// ours; a signal in that moment would remove another save's temporary file,
// whose save then fails and leaves its target as it was.)
void SetEntryName(int entry, const std::string& name) {
    if (entry < 0) return;
    g_live[entry].state.store(kEntryTaken, std::memory_order_release);
    std::memcpy(g_live[entry].name, name.c_str(), name.size() + 1);
    g_live[entry].state.store(kEntryLive, std::memory_order_release);
}

void FreeEntry(int entry) {
    if (entry >= 0) g_live[entry].state.store(kEntryFree, std::memory_order_release);
}

// Async-signal-safe.
void RemoveLiveTemporaries() {
    for (LiveTemporary& entry : g_live)
        if (entry.state.load(std::memory_order_acquire) == kEntryLive) ::unlinkat(entry.folder, entry.name, 0);
}

// --- The handlers of the signals that end the program, in place while any
// save lives.

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalCount = 3;

// What each signal did before: read by the handler, so kept in atomics.
struct PreviousDisposition {
    std::atomic<uintptr_t> handler{0};
    std::atomic<int> flags{0};
};
PreviousDisposition g_previous[kSignalCount];

// The rest is used under the mutex only.
std::mutex g_handlersMutex;
struct sigaction g_previousAction[kSignalCount];
bool g_installed[kSignalCount] = {};
int g_liveSaves = 0;

uintptr_t HandlerOf(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) ? reinterpret_cast<uintptr_t>(action.sa_sigaction)
                                          : reinterpret_cast<uintptr_t>(action.sa_handler);
}

void OnEndingSignal(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    int index = 0;
    while (index < kSignalCount && kEndingSignals[index] != signal) ++index;
    if (index < kSignalCount) {
        const uintptr_t previous = g_previous[index].handler.load(std::memory_order_acquire);
        const int flags = g_previous[index].flags.load(std::memory_order_acquire);
        if (previous == reinterpret_cast<uintptr_t>(SIG_DFL)) {
            // The program ends: without its temporary files, and by the
            // signal, as it would have. The signal is blocked while this
            // handler runs, so the one raised here ends it on return.
            RemoveLiveTemporaries();
            struct sigaction fallback {};
            fallback.sa_handler = SIG_DFL;
            sigemptyset(&fallback.sa_mask);
            ::sigaction(signal, &fallback, nullptr);
            ::raise(signal);
        } else if (previous != reinterpret_cast<uintptr_t>(SIG_IGN)) {
            // The program's own handler decides; the save goes on.
            if (flags & SA_SIGINFO)
                reinterpret_cast<void (*)(int, siginfo_t*, void*)>(previous)(signal, info, context);
            else
                reinterpret_cast<void (*)(int)>(previous)(signal);
        }
    }
    errno = savedErrno;
}

bool IsOurs(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) && action.sa_sigaction == &OnEndingSignal;
}

void InstallHandlers() {
    for (int i = 0; i < kSignalCount; ++i) {
        struct sigaction current {};
        if (::sigaction(kEndingSignals[i], nullptr, &current) != 0) continue;
        if (IsOurs(current)) {
            // Left in place by an earlier save: what it calls is known.
            g_installed[i] = true;
            continue;
        }
        // An ignored signal stays ignored.
        if (HandlerOf(current) == reinterpret_cast<uintptr_t>(SIG_IGN)) continue;
        g_previousAction[i] = current;
        g_previous[i].flags.store(current.sa_flags, std::memory_order_release);
        g_previous[i].handler.store(HandlerOf(current), std::memory_order_release);
        struct sigaction ours {};
        ours.sa_sigaction = &OnEndingSignal;
        // Interrupted system calls behave as under the handler before.
        ours.sa_flags = SA_SIGINFO | (current.sa_flags & (SA_RESTART | SA_ONSTACK));
        ours.sa_mask = current.sa_mask;
        g_installed[i] = ::sigaction(kEndingSignals[i], &ours, nullptr) == 0;
    }
}

void RestoreHandlers() {
    for (int i = 0; i < kSignalCount; ++i) {
        if (!g_installed[i]) continue;
        g_installed[i] = false;
        // A handler that replaced ours meanwhile stays; ours, left behind it,
        // still calls what was there before.
        struct sigaction current {};
        if (::sigaction(kEndingSignals[i], nullptr, &current) == 0 && IsOurs(current))
            ::sigaction(kEndingSignals[i], &g_previousAction[i], nullptr);
    }
}

void BeginSave() {
    std::lock_guard<std::mutex> lock(g_handlersMutex);
    static bool removedAtExit = false;
    if (!removedAtExit) {
        std::atexit(&RemoveLiveTemporaries);
        removedAtExit = true;
    }
    if (g_liveSaves++ == 0) InstallHandlers();
}

void EndSave() {
    std::lock_guard<std::mutex> lock(g_handlersMutex);
    if (--g_liveSaves == 0) RestoreHandlers();
}

// The failure to make the temporary file in the folder, in words about the
// folder: the target itself was found writable before.
FileException CreationFailure(int error, int folder, const std::string& targetPath) {
    switch (error) {
        case EACCES:
        case EPERM: return FileException(FileException::folderReadOnly, error, targetPath);
        case ENOENT: {
            // The folder is held open, so it exists, unless it was removed
            // meanwhile; else it is one that takes no files (/proc).
            struct stat st {};
            if (::fstat(folder, &st) == 0 && st.st_nlink > 0)
                return FileException(FileException::folderTakesNoFiles, error, targetPath);
            return FileException::FromErrno(error, targetPath);
        }
        default: return FileException::FromErrno(error, targetPath);
    }
}

}  // namespace

SafeFileSave::SafeFileSave(const std::string& targetPath) {
    CheckPathText(targetPath);
    target_ = FollowLinks(targetPath);
    // Nothing but a regular file is replaced: a folder, a device, a FIFO or
    // a socket in its place stays as it is.
    struct stat existing {};
    const bool exists = ::stat(target_.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT) throw FileException::FromErrno(errno, targetPath);
    if (exists && S_ISSOCK(existing.st_mode)) throw FileException(FileException::socketFile, -1, targetPath);
    if (exists && !S_ISREG(existing.st_mode)) throw FileException(FileException::notRegularFile, -1, targetPath);
    // A file its owner made read-only is not replaced behind the mode's back.
    if (exists && ::access(target_.c_str(), W_OK) != 0) throw FileException::FromErrno(errno, targetPath);

    // The temporary file lives beside the target so that the final rename
    // stays within one file system and is atomic. The folder is held open
    // and both files are named relative to it, so that only the names count
    // against the system's limits: a path that opens also saves, though the
    // temporary file's path is longer.
    const size_t slash = target_.find_last_of('/');
    targetName_ = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    if (targetName_.empty()) throw FileException::FromErrno(ENOENT, targetPath);
    do {
        folder_ = ::open(FolderOf(target_).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    } while (folder_ < 0 && errno == EINTR);
    if (folder_ < 0) throw FileException::FromErrno(errno, targetPath);
    try {
        long nameLimit = ::fpathconf(folder_, _PC_NAME_MAX);
        if (nameLimit <= 0) nameLimit = NAME_MAX;
        if (targetName_.size() > static_cast<size_t>(nameLimit))
            throw FileException(FileException::nameTooLong, ENAMETOOLONG, targetPath);
        // The temporary name is the target's, cut as far as needed for the
        // suffix to fit.
        static const char kSuffix[] = ".saving-";
        const size_t suffixLength = sizeof(kSuffix) - 1 + 6;
        const size_t tempLimit = static_cast<size_t>(std::min<long>(nameLimit, NAME_MAX));
        const std::string stem = CutName(targetName_, tempLimit > suffixLength ? tempLimit - suffixLength : 0);

        BeginSave();
        counted_ = true;
        entry_ = TakeEntry(folder_);

        // Created with the usual mode of new files, which the kernel narrows
        // by the umask; reading the umask ourselves would mean setting it,
        // which races with every other thread that creates a file meanwhile.
        static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        static std::atomic<std::uint64_t> counter{0};
        std::uint64_t seed = std::random_device{}();
        int fd = -1;
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            std::uint64_t bits = (seed << 20) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull) ^
                                 static_cast<std::uint64_t>(::getpid());
            std::string candidate = stem + kSuffix;
            for (int i = 0; i < 6; ++i, bits /= 62) candidate += kAlphabet[bits % 62];
            SetEntryName(entry_, candidate);
            do {
                fd = ::openat(folder_, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            } while (fd < 0 && errno == EINTR);
            if (fd >= 0) {
                tempName_ = std::move(candidate);
            } else if (errno != EEXIST) {
                throw CreationFailure(errno, folder_, targetPath);
            }
        }
        if (fd < 0) throw FileException::FromErrno(EEXIST, targetPath);
        tempPath_ = slash == std::string::npos ? tempName_ : target_.substr(0, slash + 1) + tempName_;

        // A document saved over an old one keeps the old one's mode.
        if (exists) ::fchmod(fd, existing.st_mode & 07777);
        file_.Adopt(fd, tempPath_);
    } catch (...) {
        Release();
        throw;
    }
}

SafeFileSave::~SafeFileSave() {
    if (!committed_) {
        try {
            file_.Close();
        } catch (...) {
        }
        if (!tempName_.empty()) ::unlinkat(folder_, tempName_.c_str(), 0);
    }
    Release();
}

void SafeFileSave::Release() noexcept {
    FreeEntry(entry_);
    entry_ = -1;
    if (folder_ >= 0) ::close(folder_);
    folder_ = -1;
    if (counted_) EndSave();
    counted_ = false;
}

void SafeFileSave::Commit() {
    if (committed_) return;
    file_.Flush();
    file_.Close();
    // Every name of the target moves to the new file at once; other hard
    // links keep the old one.
    if (::renameat(folder_, tempName_.c_str(), folder_, targetName_.c_str()) != 0)
        throw FileException::FromErrno(errno, target_);
    committed_ = true;
    FreeEntry(entry_);
    entry_ = -1;
    SyncFolder(folder_);
    Release();
}
