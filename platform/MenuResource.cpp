/*
 * Copies the entries of one compiled menu from the static resource tables into a flat list that
 * owns its texts. Popup and End entries stay in sequence; no tree is built.
 */
#include "platform/MenuResource.h"

#include "resources/MenuResourceData.h"

std::vector<MenuItemData> LoadMenuResource(uint32_t menuId) {
    std::vector<MenuItemData> items;
    for (std::size_t m = 0; m < pd3res::kMenuCount; ++m) {
        const pd3res::MenuData& menu = pd3res::kMenus[m];
        if (menu.id != menuId) continue;
        for (uint32_t i = 0; i < menu.entryCount; ++i) {
            const pd3res::MenuEntryData& e = menu.entries[i];
            MenuItemData::Kind kind = MenuItemData::Kind::Item;
            switch (e.kind) {
                case pd3res::kMenuPopup: kind = MenuItemData::Kind::Popup; break;
                case pd3res::kMenuSeparator: kind = MenuItemData::Kind::Separator; break;
                case pd3res::kMenuEnd: kind = MenuItemData::Kind::End; break;
                default: break;
            }
            // A null text becomes an empty one, since a std::string cannot be made from a null
            // pointer.
            items.push_back({kind, e.id, e.text ? e.text : ""});
        }
    }
    return items;
}
