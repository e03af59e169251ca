#pragma once
// Files on disk: a thin layer over POSIX descriptors with 64-bit positions
// that retries calls interrupted by signals and reports every failure as a
// FileException, plus saving through a temporary file so that a failed save
// never damages the document already on disk.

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
        notRegularFile = 15,  // a folder, device, FIFO or socket where a file was meant
    };

    FileException(int cause, int osError, std::string fileName);

    // The exception of every read past the end of data: cause endOfFile, OS
    // error -1, no file name.
    static FileException EndOfFile();
    // The exception for an errno value of a call on `fileName`.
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
// is removed and the target is as it was.
//
// The target is the file the path names: a symbolic link is followed to the
// file it points at, which is replaced (the link stays); a file with other
// hard links is rewritten in place once the new data is complete, so that
// every name keeps sharing it; an existing file keeps its mode. A target that
// is no regular file (a folder, a device, a FIFO) is refused before anything
// is written (notRegularFile).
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
    // Copies the finished temporary file into the target's own data.
    void RewriteInPlace();

    std::string target_;  // the path given, its links followed
    bool inPlace_ = false;  // the target has other hard links
    std::string tempPath_;
    DiskFile file_;
    bool committed_ = false;
};
