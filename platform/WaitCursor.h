#pragma once
// The busy cursor for work that keeps the user-interface thread from taking
// input. A WaitCursor shows it for its lifetime and puts the previous cursor
// back when it ends, on every path out of the scope, exceptions included.
// Wait cursors nest; the arrow comes back when the outermost one ends.
// User-interface thread only.

namespace ui {

// What actually changes the cursor. The headless backend (installed when no
// other is) only counts; the program installs the toolkit's.
class WaitCursorBackend {
public:
    virtual ~WaitCursorBackend() = default;
    // Shows the busy cursor over whatever cursor is current.
    virtual void Push() = 0;
    // Puts back the cursor that was current before the matching Push.
    virtual void Pop() = 0;
};

// Installs a backend (null restores the headless one) and returns the
// previous one. Not owned; it must outlive its installation and should be
// changed only while no wait cursor is alive.
WaitCursorBackend* SetWaitCursorBackend(WaitCursorBackend* backend);

class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

    // How many wait cursors are alive: 0 means the normal cursor shows.
    static int Depth();
};

}  // namespace ui
