/*
 * Hands out process-wide ids for named clipboard formats, keeps an in-memory clipboard and holds
 * the pointer to the one in use. Two maps, id by name and name by id, grow together under one
 * mutex, so lookups either way see the same registrations. The installed pointer and the in-memory
 * contents have no lock.
 */
#include "platform/Clipboard.h"

#include <mutex>
#include <stdexcept>

namespace ui {
namespace {

struct FormatNames {
    std::mutex mutex;
    std::map<std::string, uint32_t> ids;
    std::map<uint32_t, std::string> names;
    uint32_t next = 0xC000;
};

FormatNames& Names() {
    static FormatNames names;
    return names;
}

Clipboard* g_clipboard = nullptr;

}  // namespace

uint32_t Clipboard::RegisterFormat(const std::string& name) {
    if (name.empty()) throw std::invalid_argument("a clipboard format needs a name");
    FormatNames& names = Names();
    std::lock_guard<std::mutex> lock(names.mutex);
    auto found = names.ids.find(name);
    if (found != names.ids.end()) return found->second;
    // The counter is wider than 16 bits, so after handing out 0xFFFF it rests at 0x10000 and new
    // names are refused; known names still resolve above.
    if (names.next > 0xFFFF) throw std::length_error("no clipboard format ids left");
    uint32_t id = names.next++;
    names.ids.emplace(name, id);
    names.names.emplace(id, name);
    return id;
}

std::string Clipboard::FormatName(uint32_t format) {
    if (format == kTextFormat) return "text/plain";
    FormatNames& names = Names();
    std::lock_guard<std::mutex> lock(names.mutex);
    auto found = names.names.find(format);
    return found == names.names.end() ? std::string() : found->second;
}

bool MemoryClipboard::Put(uint32_t format, const std::vector<uint8_t>& bytes) {
    if (!available_) return false;
    contents_[format] = bytes;
    return true;
}

// An unavailable clipboard leaves `bytes` as the caller passed it; a missing format resets it to
// nothing and still answers true.
bool MemoryClipboard::Get(uint32_t format, std::optional<std::vector<uint8_t>>& bytes) {
    if (!available_) return false;
    auto found = contents_.find(format);
    bytes = found == contents_.end() ? std::nullopt : std::optional<std::vector<uint8_t>>(found->second);
    return true;
}

bool MemoryClipboard::HasFormat(uint32_t format) { return available_ && contents_.count(format) != 0; }

Clipboard* GetClipboard() { return g_clipboard; }

Clipboard* SetClipboard(Clipboard* clipboard) {
    Clipboard* previous = g_clipboard;
    g_clipboard = clipboard;
    return previous;
}

}  // namespace ui
