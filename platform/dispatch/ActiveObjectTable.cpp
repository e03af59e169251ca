/*
 * Registrations sit in a vector in the order they were made: Register appends, Revoke erases by
 * cookie, and Get scans from the front, which is why the earliest match answers.
 */
#include "platform/dispatch/ActiveObjectTable.h"

#include <algorithm>

namespace active_object_table_cpp {

bool SameProgId(std::string_view a, std::string_view b) {
    // Both ends are given, so ids of different lengths never match. Only A to Z are folded,
    // whatever the locale; other bytes must be equal.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

}  // namespace active_object_table_cpp

ActiveObjectTable& ActiveObjectTable::Global() {
    static ActiveObjectTable table;
    return table;
}

uint32_t ActiveObjectTable::Register(std::string_view progId, DispatchPtr object) {
    if (!object || progId.empty()) return 0;
    const uint32_t cookie = nextCookie_++;
    // After 4294967295 the counter wraps to 0, which callers read as a refused registration, so it
    // goes on from 1.
    if (nextCookie_ == 0) nextCookie_ = 1;
    entries_.push_back(Entry{cookie, std::string(progId), std::move(object)});
    return cookie;
}

bool ActiveObjectTable::Revoke(uint32_t cookie) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.cookie == cookie; });
    if (it == entries_.end()) return false;
    // The reference goes only once the entry is out of the table: releasing
    // it may end the object, whose destructor may revoke others.
    DispatchPtr released = std::move(it->object);
    entries_.erase(it);
    return true;
}

DispatchPtr ActiveObjectTable::Get(std::string_view progId) const {
    for (const Entry& entry : entries_)
        if (active_object_table_cpp::SameProgId(entry.progId, progId)) return entry.object;
    return DispatchPtr();
}
