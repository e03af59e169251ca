#pragma once
// The recent-file list: the newest first, each file once, at most `size`
// entries, kept in the user's settings as "Recent File List" with the values
// "File1", "File2", ...

#include <string>
#include <vector>

namespace ui {
class SettingsStore;
}

class RecentFileList {
public:
    static constexpr const char* kSection = "Recent File List";

    explicit RecentFileList(std::size_t size) : size_(size) {}

    void Load(const ui::SettingsStore& store);
    // Writes the entries and removes values beyond them. Nothing is written
    // when the list is as it was loaded.
    void Save(ui::SettingsStore& store);

    // The file (made absolute) moves to the front.
    void Add(const std::string& path);
    void Remove(std::size_t index);
    const std::vector<std::string>& GetPaths() const { return paths_; }
    bool IsChanged() const { return changed_; }

private:
    std::size_t size_;
    std::vector<std::string> paths_;
    bool changed_ = false;
};
