#pragma once
// A view without GL: a host that records what the view asks of its window,
// and a view whose picks come from objects laid out as screen rectangles.

#include <string>
#include <vector>

#include "render/views/COpenGLView.h"
#include "render/views/ViewHost.h"

class RecordingViewHost : public ViewHost {
public:
    void Invalidate(bool erase) override { invalidations.push_back(erase); }
    void SetCapture() override { captured = true; }
    void ReleaseCapture() override;
    bool HasCapture() const override { return captured; }
    void ApplyCursor(CursorHandle cursor) override { shownCursor = cursor; }
    CursorHandle LoadCursorResource(int id) override;
    CursorHandle GetSystemCursor(SystemCursor kind) override;
    bool IsShiftDown() const override { return shift; }
    bool IsCtrlDown() const override { return ctrl; }
    bool IsShown() const override { return shown; }
    void GetClientSize(int& w, int& h) const override {
        w = width;
        h = height;
    }
    void SetStatusText(const std::string& text) override { statusTexts.push_back(text); }
    gl::SurfaceHandle GetSurfaceHandle() const override { return nullptr; }
    gl::ContextHandle GetContextHandle() const override { return nullptr; }
    int GetScreenDepth() const override { return 24; }

    C3DView* view = nullptr;
    int width = 200;
    int height = 150;
    bool captured = false;
    bool shown = true;
    std::vector<bool> invalidations;
    CursorHandle shownCursor = nullptr;
    std::vector<std::string> statusTexts;
    // The modifiers of the input being handled.
    bool shift = false;
    bool ctrl = false;
    // Ids that have a cursor image, and how often each was loaded.
    std::vector<int> cursorIds;
    std::vector<int> loads;
};

// The handle RecordingViewHost gives for a system cursor: a distinct
// address per kind.
CursorHandle RecordedSystemCursor(SystemCursor kind);

// An object occupying a screen rectangle (right and bottom exclusive).
struct ScreenObject {
    TWorldObject* object;
    int left, top, right, bottom;
};

class ScriptedPickView : public COpenGLView {
public:
    Vector3 CameraToWorld(const Vector3& eye) override { return eye; }
    void GetPixelSize(int, int, double& w, double& h) override { w = h = 0.0; }
    // Every object whose rectangle meets the query rectangle, in layout
    // order; extra entries repeat objects as further hits.
    void PickObjects(int left, int top, int right, int bottom, PickHitList& hits, int flags, int extra,
                     const PickHitList* restrict) override;
    void DrawOverlay() override { ++overlayDraws; }
    void EraseOverlay() override { ++overlayErases; }

    std::vector<ScreenObject> scene;
    std::vector<TWorldObject*> extraHits;
    int overlayDraws = 0;
    int overlayErases = 0;
};
