#pragma once
// The right-button menu of a document: built from what is selected in its
// world out of the menu resources, then shown at the pointer. The 3D views
// fall back to their space menu (229) when nothing selected gives a section;
// the list views give no fallback (0) and show nothing then.
//
// A selection of bodies, constraints and coords gives, in the order in which
// the kinds first appear in the selection: "&Zoom to Selection" (230), one
// section per kind (bodies 225, constraints 226, coords 227), each after a
// separator, and "P&roperties" (228) after a last separator. Selected objects
// of other kinds alone give "P&roperties" (231) where there is no fallback.
//
// Lives for one right-button gesture: made, tracked, destroyed.

#include <cstdint>

#include "platform/PopupMenu.h"

class TWorld;

namespace ui {
class CommandTarget;
}  // namespace ui

class CContextMenu {
public:
    static constexpr uint32_t kBodyMenu = 225;
    static constexpr uint32_t kConstraintMenu = 226;
    static constexpr uint32_t kCoordMenu = 227;
    static constexpr uint32_t kCommonTailMenu = 228;
    static constexpr uint32_t kSpaceMenu = 229;
    static constexpr uint32_t kCommonHeadMenu = 230;
    static constexpr uint32_t kPropertiesMenu = 231;

    // Builds the menu at once from the world's selection (null: nothing is
    // selected).
    CContextMenu(TWorld* world, uint32_t fallbackMenuId);

    // The menu for the selection (see above); state 1 once a menu was built.
    void Build();
    // The items of the source after those of the target, with a separator
    // between them when the target holds items already.
    static void AppendItems(ui::PopupMenu& target, const ui::PopupMenu& source);
    // The items of a menu resource's (first) pop-up; empty for an unknown id.
    static ui::PopupMenu LoadMenu(uint32_t menuId);

    // Shows the built menu at the screen point; the chosen command then
    // reaches the owner's route as an ordinary command. Answers the chosen
    // command; 0, showing nothing, when no menu was built.
    uint32_t Track(ui::ScreenPoint at, ui::CommandTarget* owner);

    int GetState() const { return state_; }
    const ui::PopupMenu& GetMenu() const { return menu_; }

private:
    int state_ = 0;
    TWorld* world_;
    uint32_t fallback_;
    ui::PopupMenu menu_;
};
