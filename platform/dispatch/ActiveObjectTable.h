#pragma once
// The running objects a script can ask for by program id ("PD3D.APPLICATION"):
// the table holds a reference on each registered object until its
// registration is revoked. Program ids match without regard to case; when
// one is registered more than once, the earliest registration still in the
// table answers. User-interface thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dispatch/DispatchObject.h"

class ActiveObjectTable {
public:
    // The program's table.
    static ActiveObjectTable& Global();

    ActiveObjectTable() = default;
    ActiveObjectTable(const ActiveObjectTable&) = delete;
    ActiveObjectTable& operator=(const ActiveObjectTable&) = delete;

    // A cookie (never 0) that revokes the registration; 0 for a null object
    // or an empty program id.
    uint32_t Register(std::string_view progId, DispatchPtr object);
    // Drops the registration and its reference; false for an unknown cookie.
    bool Revoke(uint32_t cookie);
    // The object registered under the program id, with a new reference;
    // null when none is.
    DispatchPtr Get(std::string_view progId) const;
    size_t GetCount() const { return entries_.size(); }

private:
    struct Entry {
        uint32_t cookie;
        std::string progId;
        DispatchPtr object;
    };
    std::vector<Entry> entries_;
    uint32_t nextCookie_ = 1;
};
