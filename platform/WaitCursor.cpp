/*
 * Passes the start and end of each WaitCursor to the current backend and keeps the nesting depth
 * in one global count.
 */
#include "platform/WaitCursor.h"

namespace ui {
namespace {

class HeadlessWaitCursor : public WaitCursorBackend {
public:
    void Push() override {}
    void Pop() override {}
};

HeadlessWaitCursor& DefaultBackend() {
    static HeadlessWaitCursor backend;
    return backend;
}

WaitCursorBackend* g_waitCursorBackend = nullptr;
int g_depth = 0;

WaitCursorBackend& Backend() { return g_waitCursorBackend ? *g_waitCursorBackend : DefaultBackend(); }

}  // namespace

WaitCursorBackend* SetWaitCursorBackend(WaitCursorBackend* backend) {
    // Never null: the headless backend is returned by address when nothing was installed.
    WaitCursorBackend* previous = g_waitCursorBackend ? g_waitCursorBackend : &DefaultBackend();
    g_waitCursorBackend = backend;
    return previous;
}

WaitCursor::WaitCursor() {
    Backend().Push();
    // Counted only once Push has returned: if it throws, no destructor runs to take the count
    // back.
    ++g_depth;
}

WaitCursor::~WaitCursor() {
    --g_depth;
    Backend().Pop();
}

int WaitCursor::Depth() { return g_depth; }

}  // namespace ui
