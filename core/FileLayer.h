#pragma once
// Files on disk: a thin layer over POSIX descriptors with 64-bit positions
// that retries calls interrupted by signals and reports every failure as a
// FileException, plus saving through a temporary file so that a failed or
// interrupted save never damages the document already on disk.

#include <cstdint>
#include <exception>
#include <string>

// A failed file operation. The cause says what went wrong in the program's
// terms; the OS error is the errno value behind it, -1 when none.
class FileException : public std::exception {
public:
    enum Cause : int {
        none = 0,
        generic = 1,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5,
        badSeek = 9,
        hardIO = 10,
        diskFull = 13,
        endOfFile = 14,  // a read asked for more bytes than remain
        notRegularFile = 15,  // a folder, device or FIFO where a file was meant
        nameTooLong = 16,  // a part of the path is longer than its file system allows
        pathTooLong = 17,  // the whole path is longer than the system takes
        linkLoop = 18,  // too many symbolic links, as a link to itself gives
        readOnlyFileSystem = 19,
        folderReadOnly = 20,  // the folder refuses new files
        folderTakesNoFiles = 21,  // the folder exists but cannot hold files (/proc)
        notAFolder = 22,  // a part of the path that should be a folder is a file
        socketFile = 23,  // a socket where a file was meant
    };

    FileException(int cause, int osError, std::string fileName);

    // The exception of every read past the end of data: cause endOfFile, OS
    // error -1, no file name.
    static FileException EndOfFile();
    // The exception for an errno value of a call on `fileName`. A name that
    // is too long is told apart from a path that is too long by its length.
    static FileException FromErrno(int error, const std::string& fileName);

    int GetCause() const { return cause_; }
    int GetOsError() const { return osError_; }
    const std::string& GetFileName() const { return fileName_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    int cause_;
    int osError_;
    std::string fileName_;
    std::string what_;
};

[[noreturn]] void ThrowEndOfFile();

// The words of the reasons (resources/strings/core.txt).
namespace file_strings {
inline constexpr uint32_t kNameTooLong = 61730;
inline constexpr uint32_t kPathTooLong = 61731;
inline constexpr uint32_t kLinkLoop = 61732;
inline constexpr uint32_t kReadOnlyFileSystem = 61733;
inline constexpr uint32_t kFolderReadOnly = 61734;
inline constexpr uint32_t kFolderTakesNoFiles = 61735;
inline constexpr uint32_t kNotAFolder = 61736;
inline constexpr uint32_t kSocketFile = 61737;
inline constexpr uint32_t kMissing = 61793;
inline constexpr uint32_t kAccessDenied = 61795;
}  // namespace file_strings

// Why a file operation failed, in words for a message that names the path
// ("Could not save "%1": %2."): one text per cause, the cause being what
// FromErrno makes of the system's error, so that every message about a path
// says the same thing for the same error. Empty for a cause without words of
// its own (a read past the end, a full disk, a failure the program does not
// tell apart), which callers word whole.
std::string ReasonOfFailure(const FileException& failure);

// An open file. Not copyable; closes itself when destroyed (errors on that
// close are dropped, so call Close to see them).
class DiskFile {
public:
    enum class Mode {
        Read,       // existing file, read only
        ReadWrite,  // existing file, read and write
        Create,     // created or emptied, read and write
    };
    enum class Origin { Begin, Current, End };

    DiskFile() = default;
    DiskFile(const std::string& path, Mode mode) { Open(path, mode); }
    ~DiskFile();
    DiskFile(const DiskFile&) = delete;
    DiskFile& operator=(const DiskFile&) = delete;

    void Open(const std::string& path, Mode mode);
    // Takes over a descriptor opened elsewhere (the temporary file of a save).
    void Adopt(int descriptor, const std::string& path);
    bool IsOpen() const { return fd_ >= 0; }
    void Close();

    // Reads up to count bytes; fewer only at the end of the file. Returns the
    // number read.
    int64_t Read(void* buffer, int64_t count);
    // Writes all count bytes or throws.
    void Write(const void* buffer, int64_t count);
    // Returns the new position; a position before the start is refused.
    int64_t Seek(int64_t offset, Origin origin);
    int64_t GetPosition() const;
    int64_t GetLength() const;
    // Shortens the file or extends it with zero bytes; the position stays.
    void SetLength(int64_t length);
    // Pushes the written data to the storage device.
    void Flush();

    const std::string& GetFileName() const { return path_; }

private:
    void Check() const;

    int fd_ = -1;
    std::string path_;
};

// Writing a file safely: the data goes to a new temporary file in the target's
// folder, and only Commit (flushed, closed, renamed over the target) makes it
// the file. When the saver is destroyed without a commit, the temporary file
// is removed and the target is as it was; so is it when the program is ended
// by SIGINT, SIGTERM or SIGHUP meanwhile (see below). At every moment the
// target's name holds either the old file whole or the new one whole.
//
// The target is the file the path names: a symbolic link is followed to the
// file it points at, which is replaced (the link stays); an existing file
// keeps its mode. A file with other hard links is replaced as any other: the
// name saved gets the new file and the other names keep the old one, whole.
// (Rewriting the shared file in place would let a reader of another name, or
// a save that is stopped or runs out of space, meet a mix of both.) A target
// that is no regular file (a folder, a device, a FIFO, a socket) is refused
// before anything is written. The temporary file's name is the target's name,
// shortened when needed to fit the folder's file system, with ".saving-" and
// six random characters.
//
// While any saver lives, handlers for SIGINT, SIGTERM and SIGHUP are in place
// (each only where the signal is not ignored), and the handlers that were
// there before come back when the last saver ends, unless something else has
// replaced ours meanwhile. Where a signal's disposition was the default, the
// handler removes every live temporary file, restores the default and raises
// the signal again, so that the program ends by the signal as it would have.
// Where a handler was installed (Python's, for one), ours calls it with the
// same arguments and removes nothing: the program goes on, and the save
// either completes or fails and removes its file as usual. A program that
// ends through exit() during a save removes the live temporary files too.
class SafeFileSave {
public:
    explicit SafeFileSave(const std::string& targetPath);
    ~SafeFileSave();
    SafeFileSave(const SafeFileSave&) = delete;
    SafeFileSave& operator=(const SafeFileSave&) = delete;

    // The temporary file to write into.
    DiskFile& GetFile() { return file_; }
    const std::string& GetTemporaryPath() const { return tempPath_; }
    void Commit();

private:
    // Gives up the folder, the entry and the save's place among those that
    // keep the signal handlers in place.
    void Release() noexcept;

    std::string target_;  // the path given, its links followed
    std::string targetName_;  // its last part, in folder_
    int folder_ = -1;  // the target's folder, held open for the calls relative to it
    std::string tempName_;  // the temporary file's name in folder_
    std::string tempPath_;
    DiskFile file_;
    int entry_ = -1;  // the entry in the table of live temporary files, -1 when none
    bool counted_ = false;  // among the live saves
    bool committed_ = false;
};

// For tests: the file layer's writes can be made to fail or wait, as a full
// disk or a slow one would make them.
namespace file_layer_testing {
// Consulted before every write the layer hands to the system, with the file's
// path, the position written at and the number of bytes: returns how many of
// them to write (at most count), or minus an errno value to fail the write as
// the system would. May block.
using WriteHook = int64_t (*)(const std::string& path, int64_t position, int64_t count);
void SetWriteHook(WriteHook hook);
}  // namespace file_layer_testing
