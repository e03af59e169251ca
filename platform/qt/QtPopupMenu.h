#pragma once
// Pop-up menus as QMenus, run with exec at the global point.

#include <QPointer>
#include <QWidget>

#include <memory>

#include "platform/PopupMenu.h"

class QMenu;

namespace ui {

class QtPopupMenuService : public PopupMenuService {
public:
    explicit QtPopupMenuService(QWidget* parent = nullptr) : parent_(parent) {}
    void SetParent(QWidget* parent) { parent_ = parent; }

    // The menu for a pop-up, not shown; each item's action carries its
    // command as data.
    static std::unique_ptr<QMenu> BuildMenu(const PopupMenu& menu, QWidget* parent = nullptr);
    uint32_t Track(const PopupMenu& menu, ScreenPoint at) override;

private:
    QPointer<QWidget> parent_;
};

}  // namespace ui
