#include "core/FileLayer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

static_assert(sizeof(off_t) == 8, "the file layer needs 64-bit file offsets");

namespace {

int CauseOfErrno(int error) {
    switch (error) {
        case ENOENT: return FileException::fileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP: return FileException::badPath;
        case EMFILE:
        case ENFILE: return FileException::tooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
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
    } else {
        what_ = "file error " + std::to_string(cause_);
        if (osError_ > 0) what_ += std::string(" (") + std::strerror(osError_) + ")";
    }
    if (!fileName_.empty()) what_ += ": " + fileName_;
}

FileException FileException::EndOfFile() { return FileException(endOfFile, -1, std::string()); }

FileException FileException::FromErrno(int error, const std::string& fileName) {
    return FileException(CauseOfErrno(error), error, fileName);
}

void ThrowEndOfFile() { throw FileException::EndOfFile(); }

namespace {

// The system takes a path up to its first NUL: the rest would be dropped
// without a word and another file reached.
void CheckPathText(const std::string& path) {
    if (path.find('\0') != std::string::npos) throw FileException(FileException::badPath, EINVAL, path);
}

}  // namespace

// --- DiskFile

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
    if (fd < 0) throw FileException::FromErrno(errno, path);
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

void SyncFolder(const std::string& folder) {
    int fd;
    do {
        fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

}  // namespace

SafeFileSave::SafeFileSave(const std::string& targetPath) {
    CheckPathText(targetPath);
    target_ = FollowLinks(targetPath);
    // Nothing but a regular file is replaced: a folder, a device or a FIFO
    // in its place stays as it is.
    struct stat existing {};
    const bool exists = ::stat(target_.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) throw FileException(FileException::notRegularFile, -1, targetPath);
    // A file its owner made read-only is not replaced behind the mode's back.
    if (exists && ::access(target_.c_str(), W_OK) != 0) throw FileException::FromErrno(errno, targetPath);
    inPlace_ = exists && existing.st_nlink > 1;

    // The temporary file lives beside the target so that the final rename
    // stays within one file system and is atomic. It is created with the
    // usual mode of new files, which the kernel narrows by the umask; reading
    // the umask ourselves would mean setting it, which races with every other
    // thread that creates a file meanwhile.
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t seed = std::random_device{}();
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        std::uint64_t bits = (seed << 20) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull) ^
                             static_cast<std::uint64_t>(::getpid());
        std::string candidate = target_ + ".saving-";
        for (int i = 0; i < 6; ++i, bits /= 62) candidate += kAlphabet[bits % 62];
        do {
            fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0) {
            tempPath_ = std::move(candidate);
        } else if (errno != EEXIST) {
            throw FileException::FromErrno(errno, targetPath);
        }
    }
    if (fd < 0) throw FileException::FromErrno(EEXIST, targetPath);

    // A document saved over an old one keeps the old one's mode.
    if (exists) ::fchmod(fd, existing.st_mode & 07777);
    file_.Adopt(fd, tempPath_);
}

SafeFileSave::~SafeFileSave() {
    if (committed_) return;
    try {
        file_.Close();
    } catch (...) {
    }
    ::unlink(tempPath_.c_str());
}

void SafeFileSave::Commit() {
    if (committed_) return;
    file_.Flush();
    if (inPlace_) {
        RewriteInPlace();
        file_.Close();
        ::unlink(tempPath_.c_str());
        committed_ = true;
        return;
    }
    file_.Close();
    if (::rename(tempPath_.c_str(), target_.c_str()) != 0) throw FileException::FromErrno(errno, target_);
    committed_ = true;
    SyncFolder(FolderOf(target_));
}

void SafeFileSave::RewriteInPlace() {
    // Renaming would give this one name a new file and leave the other names
    // on the old data. The new data is complete before the target is touched.
    DiskFile target(target_, DiskFile::Mode::ReadWrite);
    const int64_t length = file_.GetLength();
    file_.Seek(0, DiskFile::Origin::Begin);
    std::vector<char> buffer(static_cast<size_t>(std::min<int64_t>(std::max<int64_t>(length, 1), 1 << 20)));
    for (int64_t done = 0; done < length;) {
        const int64_t n = file_.Read(buffer.data(), std::min<int64_t>(length - done, static_cast<int64_t>(buffer.size())));
        if (n <= 0) ThrowEndOfFile();
        target.Write(buffer.data(), n);
        done += n;
    }
    target.SetLength(length);
    target.Flush();
    target.Close();
}
