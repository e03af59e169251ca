/*
 * Builds a pop-up menu from the kinds of the selected objects and tracks it. The constructor calls
 * Build, which walks the selection once and appends a section the first time a kind turns up; the
 * fallback or the plain properties menu is loaded only if no section was added. state_ links the
 * steps: while it is 0 nothing was built, and Track returns without showing anything.
 */
#include "document/dialogs/CContextMenu.h"

#include "core/ObservableList.h"
#include "core/TWorldObject.h"
#include "core/Tags.h"
#include "model/DocumentServices.h"
#include "platform/MenuResource.h"

CContextMenu::CContextMenu(TWorld* world, uint32_t fallbackMenuId) : world_(world), fallback_(fallbackMenuId) {
    Build();
}

ui::PopupMenu CContextMenu::LoadMenu(uint32_t menuId) {
    ui::PopupMenu menu;
    int depth = 0;
    // depth counts the open pop-ups, and only entries at depth 1 are taken. For Popup, Item A,
    // Popup, Item B, End, End the result holds A alone: B sits at depth 2, the first End drops to
    // 1 and the second to 0, which returns the menu.
    for (const MenuItemData& entry : LoadMenuResource(menuId)) {
        switch (entry.kind) {
            case MenuItemData::Kind::Popup:
                ++depth;
                break;
            case MenuItemData::Kind::End:
                // The first pop-up is the menu.
                if (--depth == 0) return menu;
                break;
            case MenuItemData::Kind::Separator:
                if (depth == 1) menu.AppendSeparator();
                break;
            case MenuItemData::Kind::Item:
                if (depth == 1) menu.AppendItem(entry.id, entry.text);
                break;
        }
    }
    return menu;
}

void CContextMenu::AppendItems(ui::PopupMenu& target, const ui::PopupMenu& source) {
    if (!target.IsEmpty()) target.AppendSeparator();
    for (const ui::PopupMenuItem& item : source.GetItems()) {
        if (item.separator) target.AppendSeparator();
        else target.AppendItem(item.id, item.text);
    }
}

void CContextMenu::Build() {
    state_ = 0;
    menu_ = ui::PopupMenu();
    ObservableList* selection = nullptr;
    if (SelectionManagerServices* manager = FindSelectionManager(world_)) selection = &manager->GetSelection();
    bool bodies = false, constraints = false, coords = false;
    // The head menu is loaded only along with the first section, so a selection without a matching
    // kind leaves state_ at 0 for the fallback below.
    auto addSection = [&](uint32_t menuId, bool& added) {
        if (state_ == 0) {
            menu_ = LoadMenu(kCommonHeadMenu);
            state_ = 1;
        }
        AppendItems(menu_, LoadMenu(menuId));
        added = true;
    };
    long selected = 0;
    if (selection) {
        TIndexedArrayIterator<TWorldObject*> it(selection);
        while (it.Next()) {
            TWorldObject* object = *it.Current();
            if (!object) continue;
            ++selected;
            if (!bodies && object->IsKindOfTag(tags::kMass))
                addSection(kBodyMenu, bodies);
            else if (!constraints && object->IsKindOfTag(tags::kCnst))
                addSection(kConstraintMenu, constraints);
            else if (!coords && object->IsKindOfTag(tags::kCoord))
                addSection(kCoordMenu, coords);
        }
    }
    if (state_ == 1) {
        AppendItems(menu_, LoadMenu(kCommonTailMenu));
        return;
    }
    if (fallback_ != 0) {
        menu_ = LoadMenu(fallback_);
        state_ = 1;
    } else if (selected > 0) {
        menu_ = LoadMenu(kPropertiesMenu);
        state_ = 1;
    }
}

uint32_t CContextMenu::Track(ui::ScreenPoint at, ui::CommandTarget* owner) {
    if (state_ == 0) return 0;
    return ui::TrackPopupMenu(menu_, at, owner);
}
