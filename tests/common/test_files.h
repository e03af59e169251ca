#pragma once
// Files for tests: a folder made for one test, reading and writing a file's
// bytes, and a folder that refuses new files.

#include <cstdint>
#include <string>
#include <vector>

namespace test_files {

// A folder made for one test in the temporary folder and removed after it,
// with whatever a test made read-only inside opened up again first.
class TempFolder {
public:
    // `prefix` starts the folder's name, which tells whose test left it behind.
    explicit TempFolder(const std::string& prefix = "pd3-test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

using Bytes = std::vector<uint8_t>;

// The file's bytes (a failed expectation, and nothing, when it cannot be read).
Bytes ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const Bytes& bytes);
void WriteFileText(const std::string& path, const std::string& text);
bool FileExists(const std::string& path);

// Makes a folder refuse new files, also to root (whose writes the folder's
// mode does not stop); false when the file system offers no way.
bool MakeFolderReadOnly(const std::string& path);
void MakeFolderWritable(const std::string& path);

}  // namespace test_files
