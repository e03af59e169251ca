#pragma once
// A GL view for tests: its camera is the frame last given to SetCamera, its
// picks fill hit records from the selection buffer (or come from a script),
// and the tools it starts come from a factory the test sets.

#include <QImage>

#include <functional>
#include <memory>
#include <vector>

#include "render/drawables/TGLDrawable.h"
#include "render/qt/GLViewWidget.h"
#include "render/views/COpenGLView.h"

// Observable like the program's own view, whose "TrkX" erases tracks.
class TestGLView : public COpenGLView, public virtual Observable {
public:
    Vector3 CameraToWorld(const Vector3& eye) override;
    void PickObjects(int left, int top, int right, int bottom, PickHitList& hits, int flags, int extra,
                     const PickHitList* restrict) override;
    void GetPixelSize(int, int, double& w, double& h) override { w = h = 0.0; }
    std::unique_ptr<ViewTool> TakeTool(int button) override {
        return toolFactory ? toolFactory(button) : nullptr;
    }
    void SetCameraFrame(const CoordinateFrame& frame) {
        camera = frame;
        SetCamera(frame);
    }

    CoordinateFrame camera;
    std::function<void(int, int, int, int, PickHitList&)> scriptedPicks;
    std::function<std::unique_ptr<ViewTool>(int)> toolFactory;
};

// The selection records of a buffer: names with their depths.
struct SelectionRecord {
    uint32_t nearest;
    uint32_t farthest;
    std::vector<uint32_t> names;
};
std::vector<SelectionRecord> ReadSelectionRecords(const uint32_t* buffer, int count);

// An axis-aligned box drawn with quads (outward faces, normals), in one
// colour, opaque or not, lit or not. In selection passes it loads its name
// and any extra names the test gives.
class BoxDrawable : public TGLDrawable {
public:
    BoxDrawable(const GLContextProvider* context, Vector3 center, Vector3 size, ColorRGB color,
                TWorldObject* object = nullptr)
        : TGLDrawable(context, object), center_(center), size_(size), color_(color) {}
    void Draw(const RenderRequest& request) override;
    bool IsOpaque(const RenderRequest&) override { return opaque; }
    bool UsesPickBox(const Vector3&) override { return usesPickBox; }
    void DrawPickBox(const RenderRequest& request) override { Draw(request); }
    void Move(Vector3 center) { center_ = center; }

    bool opaque = true;
    bool lit = false;
    bool usesPickBox = false;
    // Only the face towards +z: one layer, also where faces are not culled.
    bool frontFaceOnly = false;
    std::vector<uint32_t> extraNames;

private:
    Vector3 center_;
    Vector3 size_;
    ColorRGB color_;
};

// A view window shown at a given client size, with helpers to read pixels.
class ShownView {
public:
    ShownView(int width, int height, std::unique_ptr<TestGLView> view = std::make_unique<TestGLView>());
    ~ShownView();
    TestGLView& View() { return *view_; }
    GLViewWidget& Widget() { return *widget_; }
    // Paints a fresh frame and returns it.
    QImage Grab();

private:
    TestGLView* view_;
    std::unique_ptr<GLViewWidget> widget_;
};

// Red, green, blue of a pixel.
struct Rgb {
    int r, g, b;
};
Rgb PixelAt(const QImage& image, int x, int y);
