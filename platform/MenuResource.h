#pragma once
// The program's compiled menus (resources/menus) read without a toolkit: the
// entries of one menu in their order, for whatever builds menus from them
// (the Qt menu bars, the context menus of the document layer).

#include <cstdint>
#include <string>
#include <vector>

struct MenuItemData {
    enum class Kind { Popup, Item, Separator, End };
    Kind kind;
    uint32_t id;
    std::string text;
};

// The entries of a compiled menu in their order; empty for an unknown id.
std::vector<MenuItemData> LoadMenuResource(uint32_t menuId);
