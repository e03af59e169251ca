#pragma once
// Accelerator tables: keys that carry out a command while a window is
// active. The 3D window's table holds one-key shortcuts (V for View All, H
// for Go Home, ...) that must never act while a list pane or an edit field
// has the focus, so the frame applies it only while its 3D view is active.

#include <cstdint>
#include <vector>

struct Accelerator {
    int key;             // Qt::Key
    int modifiers;       // Qt::KeyboardModifiers (shift only, here)
    uint32_t commandId;
};

struct AcceleratorTable {
    uint32_t id;
    std::vector<Accelerator> entries;

    // The command of a key press, or 0 when the table has none for it.
    // Keypad and keyboard modifiers do not matter.
    uint32_t Find(int key, int modifiers) const;
};

// The 3D window's table (133).
const AcceleratorTable& Get3DAccelerators();
// The main frame's table (128): keys that act whichever pane has the focus.
const AcceleratorTable& GetFrameAccelerators();
