#pragma once
// Files for the document tests: a folder made for one test, the bytes of a
// file, and a folder that refuses new files.

#include <cstdint>
#include <string>
#include <vector>

namespace automation_test {

// A folder made for one test and removed (made writable first) after it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The file's bytes; empty when it cannot be read.
std::vector<uint8_t> FileBytes(const std::string& path);
bool FileExists(const std::string& path);

// Makes the folder refuse new files, also to root (whose writes a folder's
// mode does not stop); false when the file system offers no way.
bool MakeFolderReadOnly(const std::string& path);
void MakeFolderWritable(const std::string& path);

}  // namespace automation_test
