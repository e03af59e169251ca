#pragma once
// The scene of the concrete view tests: the document tests/data/view_scene.pd3
// (a red unit box at the origin, a blue sphere of radius 0.5 at (0, 0, -2),
// a camera at (0, 0, 5) looking down -z with a 40 degree perspective) shown
// in a C3DOpenGLView of 300 x 200 pixels, bound to the document's world and
// camera, with each body drawn by an ObjectBoxDrawable. The document runs on
// the scripted engine; messages go to a recording sink.

#include <QImage>

#include <memory>
#include <string>
#include <vector>

#include "core/UserMessages.h"
#include "core/Vector3.h"
#include "document/C3DDoc.h"
#include "render/camera/TCameraBase.h"
#include "render/drawables/TGLDrawable.h"
#include "render/qt/GLViewWidget.h"
#include "render/views/C3DOpenGLView.h"

class TMassBody;
struct EngineApi;

// Draws a box unlit in one colour: a 3D object's bounding box at its world
// frame in its colour, or a fixed box in world coordinates for any other
// object. Pick passes load its pick name (or `pickName` when set) and the
// extra names.
class ObjectBoxDrawable : public TGLDrawable {
public:
    // The object's bounding box, following the object's moves.
    ObjectBoxDrawable(const GLContextProvider* context, T3DObject* object);
    // A fixed box for an object that has no place of its own.
    ObjectBoxDrawable(const GLContextProvider* context, TWorldObject* object, Vector3 centre, Vector3 size,
                      ColorRGB color);

    void Draw(const RenderRequest& request) override;
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;

    uint32_t pickName = 0;
    std::vector<uint32_t> extraNames;
    // Where the object's origin was at each draw outside picks.
    std::vector<Vector3> drawnAt;

private:
    T3DObject* body_ = nullptr;
    Vector3 centre_;
    Vector3 size_;
    ColorRGB color_;
};

class SceneView {
public:
    static constexpr int kWidth = 300;
    static constexpr int kHeight = 200;

    // On the scripted engine, or on the engine given (which must outlive
    // the scene).
    explicit SceneView(const EngineApi* engine = nullptr);
    ~SceneView();

    C3DDoc& Document() { return *document_; }
    TWorld& World() { return document_->GetWorld(); }
    C3DOpenGLView& View() { return *view_; }
    GLViewWidget& Widget() { return *widget_; }
    TMassBody* Box() const { return box_; }
    TMassBody* Sphere() const { return sphere_; }
    TCameraBase* Camera() const { return camera_; }
    ObjectBoxDrawable* BoxDrawable() const { return boxDrawable_; }
    ObjectBoxDrawable* SphereDrawable() const { return sphereDrawable_; }
    // Paints a fresh frame and returns it.
    QImage Grab();

    RecordingMessageSink messages;

private:
    ScopedUserMessageSink sinkScope_{messages};
    std::unique_ptr<C3DDoc> document_;
    C3DOpenGLView* view_ = nullptr;
    std::unique_ptr<GLViewWidget> widget_;
    TMassBody* box_ = nullptr;
    TMassBody* sphere_ = nullptr;
    TCameraBase* camera_ = nullptr;
    ObjectBoxDrawable* boxDrawable_ = nullptr;
    ObjectBoxDrawable* sphereDrawable_ = nullptr;
};

// Client pixel of a world point seen by a camera frame with the given lens
// (x to the right, y down, as the views count them), by the projection
// equations.
struct ClientPoint {
    double x, y;
};
ClientPoint ProjectPerspective(const CoordinateFrame& camera, double depthAngle, const Vector3& world);
ClientPoint ProjectOrthographic(const CoordinateFrame& camera, double isoZoom, const Vector3& world);

// The smallest rectangle around the projections of the eight corners of a
// box (centre, size) in world coordinates.
struct PixelBounds {
    double left, top, right, bottom;
};
PixelBounds ProjectedBoxBounds(const CoordinateFrame& camera, double depthAngle, const Vector3& centre,
                               const Vector3& size);
