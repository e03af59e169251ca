#include "app/CPaneView.h"

#include <QKeyEvent>

#include "app/AcceleratorTable.h"

CPaneView::CPaneView(QWidget* parent) : QListView(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
}

bool CPaneView::event(QEvent* event) {
    // The 3D window's one-key shortcuts are the 3D view's alone: a window-wide
    // shortcut on the same key must not act while a list has the focus,
    // unless the frame's own table holds the key too.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        const int modifiers = static_cast<int>(key->modifiers());
        if (Get3DAccelerators().Find(key->key(), modifiers) && !GetFrameAccelerators().Find(key->key(), modifiers)) {
            event->accept();
            return true;
        }
    }
    return QListView::event(event);
}

void CPaneView::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    emit focusEntered();
}
