/*
 * Creates, reads and writes files for tests and makes folders refuse new files. Read-only folders
 * are made with the mode first and, where that does not stop the process, with the file system's
 * immutable flag. TempFolder undoes both before it deletes its tree.
 */
#include "test_files.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <gtest/gtest.h>

namespace test_files {

namespace {

// The immutable flag stops root too, where a folder's mode does not.
bool SetImmutable(const std::string& path, bool immutable) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        // The flags are read first and written back with one bit changed, so the folder's other
        // flags survive.
        flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

// Creates a file for real and removes it again, because mode bits alone do not tell what root may
// do.
bool CanCreateFileIn(const std::string& folder) {
    const std::string probe = folder + "/.probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

}  // namespace

TempFolder::TempFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the X's in place, so the pattern becomes the folder's actual path.
    if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "no temporary folder";
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code error;
    // Folders are opened up before remove_all, which cannot delete entries from a read-only or
    // immutable one.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, error))
        if (entry.is_directory()) MakeFolderWritable(entry.path().string());
    MakeFolderWritable(path_);
    std::filesystem::remove_all(path_, error);
}

Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

void WriteFileText(const std::string& path, const std::string& text) {
    WriteFileBytes(path, Bytes(text.begin(), text.end()));
}

bool FileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

bool MakeFolderReadOnly(const std::string& path) {
    ::chmod(path.c_str(), 0555);
    // When the mode is enough, the immutable flag is never tried.
    if (!CanCreateFileIn(path)) return true;
    return SetImmutable(path, true) && !CanCreateFileIn(path);
}

void MakeFolderWritable(const std::string& path) {
    // The flag goes first, since an immutable folder refuses a change of mode.
    SetImmutable(path, false);
    ::chmod(path.c_str(), 0755);
}

}  // namespace test_files
