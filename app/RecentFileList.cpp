/*
 * Holds a list of paths in memory and moves it to and from a settings store. Load fills the list
 * and lowers changed_; Add and Remove raise it when they alter the list. Save returns at once
 * while it is down, so an unedited list costs no writes.
 */
#include "app/RecentFileList.h"

#include <algorithm>
#include <filesystem>

#include "platform/SettingsStore.h"

namespace {
std::string ValueName(std::size_t index) { return "File" + std::to_string(index + 1); }
}  // namespace

void RecentFileList::Load(const ui::SettingsStore& store) {
    paths_.clear();
    for (std::size_t i = 0; i < size_; ++i) {
        std::string path = store.GetText(kSection, ValueName(i));
        if (!path.empty() && std::find(paths_.begin(), paths_.end(), path) == paths_.end()) paths_.push_back(path);
    }
    changed_ = false;
}

void RecentFileList::Save(ui::SettingsStore& store) {
    if (!changed_) return;
    for (std::size_t i = 0; i < paths_.size(); ++i) store.SetText(kSection, ValueName(i), paths_[i]);
    // Values left from a longer list go: with size_ 4 and two paths, File3 and File4 are removed
    // if present.
    for (std::size_t i = paths_.size(); i < size_; ++i) {
        if (store.Has(kSection, ValueName(i))) store.Remove(kSection, ValueName(i));
    }
    changed_ = false;
}

void RecentFileList::Add(const std::string& path) {
    if (path.empty() || size_ == 0) return;
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    std::string entry = error ? path : absolute.lexically_normal().string();
    auto found = std::find(paths_.begin(), paths_.end(), entry);
    // On an empty list begin() equals end(), so the second test lets the first entry through to
    // the insert.
    if (found == paths_.begin() && found != paths_.end()) return;
    if (found != paths_.end()) paths_.erase(found);
    paths_.insert(paths_.begin(), entry);
    if (paths_.size() > size_) paths_.resize(size_);
    changed_ = true;
}

void RecentFileList::Remove(std::size_t index) {
    if (index >= paths_.size()) return;
    paths_.erase(paths_.begin() + static_cast<std::ptrdiff_t>(index));
    changed_ = true;
}
