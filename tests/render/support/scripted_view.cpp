/*
 * Stands in for the window and for picking: the host answers from plain fields that a test sets or
 * reads, and the view picks by comparing rectangles.
 */
#include "support/scripted_view.h"

#include <algorithm>

void RecordingViewHost::ReleaseCapture() {
    if (!captured) return;
    // Cleared before the call, so a handler that releases again returns at once instead of
    // recursing.
    captured = false;
    if (view) view->OnCaptureChanged();
}

CursorHandle RecordingViewHost::LoadCursorResource(int id) {
    loads.push_back(id);
    // Any non-null value names a cursor; the id's own storage is stable.
    for (const int& known : cursorIds)
        if (known == id) return &known;
    return nullptr;
}

CursorHandle RecordedSystemCursor(SystemCursor kind) {
    static const char handles[3] = {};
    return &handles[static_cast<int>(kind)];
}

CursorHandle RecordingViewHost::GetSystemCursor(SystemCursor kind) { return RecordedSystemCursor(kind); }

void ScriptedPickView::PickObjects(int left, int top, int right, int bottom, PickHitList& hits, int /*flags*/,
                                   int /*extra*/, const PickHitList* restrict) {
    hits.Clear();
    for (const ScreenObject& s : scene) {
        if (restrict && restrict->ContainsObject(s.object)) continue;
        // Touching edges do not meet: an object spanning 10 to 20 is missed by a query starting at
        // 20.
        if (s.left < right && left < s.right && s.top < bottom && top < s.bottom) {
            PickHit hit;
            hit.object = s.object;
            hit.filled = true;
            hits.Append(hit);
        }
    }
    if (!hits.IsEmpty()) {
        // Extra hits follow only a real hit and bypass the restrict list.
        for (TWorldObject* object : extraHits) {
            PickHit hit;
            hit.object = object;
            hit.filled = true;
            hits.Append(hit);
        }
    }
}
