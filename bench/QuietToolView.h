#pragma once
// A 3D view for timing mouse tools without a window or GL: its host records
// nothing and draws nothing (a 400 x 300 client area unless told), and every
// pick answers one object, hit at one world point.

#include <cstdint>
#include <string>

#include "core/Vector3.h"
#include "render/views/C3DOpenGLView.h"
#include "render/views/ViewHost.h"

namespace quiet_tool_view {

inline constexpr int kWidth = 400;
inline constexpr int kHeight = 300;

class QuietHost : public ViewHost {
public:
    QuietHost() = default;
    QuietHost(int width, int height) : width_(width), height_(height) {}
    void Invalidate(bool) override {}
    void SetCapture() override { captured_ = true; }
    void ReleaseCapture() override { captured_ = false; }
    bool HasCapture() const override { return captured_; }
    void ApplyCursor(CursorHandle) override {}
    CursorHandle LoadCursorResource(int) override { return nullptr; }
    bool IsShown() const override { return true; }
    void GetClientSize(int& w, int& h) const override {
        w = width_;
        h = height_;
    }
    void SetStatusText(const std::string&) override {}
    gl::SurfaceHandle GetSurfaceHandle() const override { return nullptr; }
    gl::ContextHandle GetContextHandle() const override { return nullptr; }
    int GetScreenDepth() const override { return 24; }

private:
    int width_ = kWidth;
    int height_ = kHeight;
    bool captured_ = false;
};

class OneHitView : public C3DOpenGLView {
public:
    void PickObjects(int, int, int, int, PickHitList& hits, int, int, const PickHitList*) override {
        hits.Resize(1);
        hits[0].object = object;
        hits[0].secondName = secondName;
        hits[0].thirdName = thirdName;
        hits[0].filled = true;
        hits[0].firstPoint = hits[0].secondPoint = WorldToCamera(point);
        hits[0].pointsValid = true;
    }

    TWorldObject* object = nullptr;
    Vector3 point;
    int32_t secondName = -1;
    int32_t thirdName = -1;
};

}  // namespace quiet_tool_view
