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

WaitCursorBackend* g_backend = nullptr;
int g_depth = 0;

WaitCursorBackend& Backend() { return g_backend ? *g_backend : DefaultBackend(); }

}  // namespace

WaitCursorBackend* SetWaitCursorBackend(WaitCursorBackend* backend) {
    WaitCursorBackend* previous = g_backend ? g_backend : &DefaultBackend();
    g_backend = backend;
    return previous;
}

WaitCursor::WaitCursor() {
    Backend().Push();
    ++g_depth;
}

WaitCursor::~WaitCursor() {
    --g_depth;
    Backend().Pop();
}

int WaitCursor::Depth() { return g_depth; }

}  // namespace ui
