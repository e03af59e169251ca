#pragma once
// Menus compiled from menus/*.txt at build time, one flat list of entries per
// menu in their order. Read them through platform/MenuResource.h.

#include <cstddef>
#include <cstdint>

namespace pd3res {

enum MenuEntryKind : uint8_t {
    kMenuPopup = 1,      // opens a submenu; its entries follow up to the matching kMenuEnd
    kMenuItem = 2,
    kMenuSeparator = 3,
    kMenuEnd = 4,
};

struct MenuEntryData {
    uint8_t kind;
    uint32_t id;       // 0 for popups, separators and ends
    const char* text;  // UTF-8; "&" marks the mnemonic, a tab starts the shortcut
};

struct MenuData {
    uint32_t id;
    const MenuEntryData* entries;
    uint32_t entryCount;
};

extern const MenuData kMenus[];
extern const std::size_t kMenuCount;

}  // namespace pd3res
