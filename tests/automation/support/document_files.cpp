/*
 * Gives tests temporary folders and a way to make a folder refuse new files even to root.
 * MakeFolderReadOnly tries the mode first, probes by creating a file, and falls back to the
 * immutable flag. MakeFolderWritable undoes both, which TempFolder relies on before it deletes its
 * tree.
 */
#include "support/document_files.h"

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

namespace automation_test {

namespace {

bool SetImmutable(const std::string& path, bool immutable) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        // The flags read above are changed in one bit and written back, so the folder's other
        // attributes survive.
        flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

bool CanCreateFileIn(const std::string& folder) {
    const std::string probe = folder + "/.probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

}  // namespace

TempFolder::TempFolder() {
    // mkdtemp replaces the X characters in place, so the pattern becomes the real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "pd3-automation-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "no temporary folder";
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code error;
    // Deleting an entry needs write access to its parent, so every subfolder is unlocked before
    // remove_all.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, error))
        if (entry.is_directory()) MakeFolderWritable(entry.path().string());
    MakeFolderWritable(path_);
    std::filesystem::remove_all(path_, error);
}

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

bool MakeFolderReadOnly(const std::string& path) {
    ::chmod(path.c_str(), 0555);
    // Root can still create the probe file despite mode 0555, and only then is the immutable flag
    // needed.
    if (!CanCreateFileIn(path)) return true;
    return SetImmutable(path, true) && !CanCreateFileIn(path);
}

void MakeFolderWritable(const std::string& path) {
    // The flag goes first, because an immutable folder refuses a mode change.
    SetImmutable(path, false);
    ::chmod(path.c_str(), 0755);
}

}  // namespace automation_test
