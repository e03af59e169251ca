/*
 * Opens a stored scene in a real view window, draws its two bodies as plain unlit boxes, and
 * computes separately where world points should appear. SceneView readies the application, classes
 * and engine before it opens the document, then binds the view to the document's world and camera
 * and swaps the view's own drawables for ObjectBoxDrawables. These read the body's frame at each
 * draw, so moves show up in the next frame. The projection functions use only a camera frame, a
 * lens value and SceneView's fixed window size, so their results can be held against the pixels of
 * a grabbed frame.
 */
#include "support/scene_view.h"

#include <GL/gl.h>

#include <QTest>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "core/TBoundingBox.h"
#include "core/EngineApi.h"
#include "model/TMassBody.h"
#include "model/TWorld.h"
#include "render/RenderClasses.h"
#include "render/drawables/TPlaneAxesDrawable.h"
#include "scripted_engine.h"
#include "support/gl_application.h"

namespace {

const FourCC kMoveNotice("Move");

// Installs an empty script each time, so nothing scripted for an earlier scene carries over.
// Without an engine from the caller, the scripted one becomes current.
void ReadyClassesAndEngine(const EngineApi* engine) {
    RegisterRenderClasses();
    scripted::SetScript(scripted::Script{});
    EngineApi::SetCurrent(engine ? engine : &scripted::ScriptedEngineApi());
}

}  // namespace

// Size and colour are read once, here; a later change to either does not reach this drawable. The
// box is taken as lying in the body's own coordinates, since Draw applies the world frame on top.
ObjectBoxDrawable::ObjectBoxDrawable(const GLContextProvider* context, T3DObject* object)
    : TGLDrawable(context, object), body_(object) {
    TBoundingBox box;
    object->GetBoundingBox(box);
    double centre[3], size[3];
    box.GetCenter(centre);
    box.GetSize(size);
    centre_ = Vector3(centre[0], centre[1], centre[2]);
    size_ = Vector3(size[0], size[1], size[2]);
    object->GetColor(color_);
}

// body_ stays null, which tells Draw to use world coordinates directly and Notify to ignore moves.
ObjectBoxDrawable::ObjectBoxDrawable(const GLContextProvider* context, TWorldObject* object, Vector3 centre,
                                     Vector3 size, ColorRGB color)
    : TGLDrawable(context, object), centre_(centre), size_(size), color_(color) {}

// A move alters what Draw would paint, so it is announced as a change; the base class still
// receives every notice.
void ObjectBoxDrawable::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    if (body_ && tag == kMoveNotice) AnnounceChange();
    TGLDrawable::Notify(tag, notice, sender);
}

void ObjectBoxDrawable::Draw(const RenderRequest& request) {
    // body_ is a separate plain pointer, so it is followed only while the base class still has its
    // object.
    if (body_ && !GetObject()) return;
    ApplyMaterial(request, color_);
    // The lighting state is remembered and put back at the end, so drawables painted later find it
    // as it was.
    const bool lighting = glIsEnabled(GL_LIGHTING) == GL_TRUE;
    glDisable(GL_LIGHTING);
    glPushMatrix();
    if (body_) {
        const CoordinateFrame& frame = body_->GetWorldFrame();
        if (!request.IsPicking()) drawnAt.push_back(frame.GetOrigin());
        const Matrix3& m = frame.GetOrientation().GetMatrix();
        // OpenGL stores matrices by column, so row r, column c goes to c * 4 + r and the origin to
        // elements 12 to 14. An unturned body at (0, 0, -2) has -2 in element 14.
        double matrix[16] = {};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) matrix[c * 4 + r] = m.m[r][c];
            matrix[12 + r] = frame.GetOrigin()[r];
        }
        matrix[15] = 1.0;
        glMultMatrixd(matrix);
    }
    if (request.IsPicking()) {
        // The drawable's name goes on first and the extra names above it, so a hit record lists
        // them in that order. Each push needs its pop below: two extra names make three of each.
        glPushName(pickName ? pickName : GetPickName());
        for (uint32_t name : extraNames) glPushName(name);
    }
    const double x0 = centre_.x - size_.x / 2, x1 = centre_.x + size_.x / 2;
    const double y0 = centre_.y - size_.y / 2, y1 = centre_.y + size_.y / 2;
    const double z0 = centre_.z - size_.z / 2, z1 = centre_.z + size_.z / 2;
    // Four corners per face, counter-clockwise seen from outside.
    const double faces[6][12] = {
        {x0, y0, z1, x1, y0, z1, x1, y1, z1, x0, y1, z1}, {x0, y0, z0, x0, y1, z0, x1, y1, z0, x1, y0, z0},
        {x1, y0, z0, x1, y1, z0, x1, y1, z1, x1, y0, z1}, {x0, y0, z0, x0, y0, z1, x0, y1, z1, x0, y1, z0},
        {x0, y1, z0, x0, y1, z1, x1, y1, z1, x1, y1, z0}, {x0, y0, z0, x1, y0, z0, x1, y0, z1, x0, y0, z1},
    };
    glBegin(GL_QUADS);
    for (const auto& face : faces)
        for (int v = 0; v < 4; ++v) glVertex3dv(face + 3 * v);
    glEnd();
    if (request.IsPicking()) {
        for (size_t i = 0; i < extraNames.size(); ++i) glPopName();
        glPopName();
    }
    glPopMatrix();
    if (lighting) glEnable(GL_LIGHTING);
}

SceneView::SceneView(const EngineApi* engine) {
    EnsureGLApplication();
    ReadyClassesAndEngine(engine);
    C3DOpenGLView::ResetSharedState();
    document_ = std::make_unique<C3DDoc>();
    if (!document_->OnOpenDocument((std::filesystem::path(PD3_TEST_DATA_DIR) / "view_scene.pd3").string()))
        throw std::runtime_error("the scene document cannot be opened");
    TWorld& world = document_->GetWorld();
    box_ = dynamic_cast<TMassBody*>(world.FindObjectByName("box"));
    sphere_ = dynamic_cast<TMassBody*>(world.FindObjectByName("sphere"));
    camera_ = dynamic_cast<TCameraBase*>(world.FindObjectByName("camera"));
    if (!box_ || !sphere_ || !camera_) throw std::runtime_error("the scene document lacks its objects");

    auto view = std::make_unique<C3DOpenGLView>();
    // Kept before the move, as the widget owns the view from then on.
    view_ = view.get();
    widget_ = std::make_unique<GLViewWidget>(std::move(view));
    document_->AddView(view_);
    view_->AttachWorld(&world);
    view_->AttachCamera(camera_);
    // The bodies are drawn by the test's drawables alone: the ones the view
    // made for them and the edit plane's axes go.
    std::vector<TGLDrawable*> made;
    DrawableList& drawables = view_->GetDrawables();
    // The list counts from 1. Drawables are collected first and destroyed after the loop, so that
    // the list does not change while it is being walked.
    for (long i = 1; i <= drawables.GetCount(); ++i) {
        TGLDrawable* drawable = drawables[i];
        if (drawable->GetObject() == box_ || drawable->GetObject() == sphere_) made.push_back(drawable);
    }
    if (TPlaneAxesDrawable* axes = view_->GetPlaneAxes()) made.push_back(axes);
    for (TGLDrawable* drawable : made) drawable->Destroy();
    boxDrawable_ = new ObjectBoxDrawable(view_, box_);
    sphereDrawable_ = new ObjectBoxDrawable(view_, sphere_);
    view_->AddDrawable(boxDrawable_);
    view_->AddDrawable(sphereDrawable_);
    view_->SetBackgroundColor(ColorRGB(1.0, 1.0, 1.0));
    widget_->resize(kWidth, kHeight);
    widget_->show();
    (void)QTest::qWaitForWindowExposed(widget_.get());
}

SceneView::~SceneView() {
    // The widget goes first because its view refers to the document's world and camera. The engine
    // is cleared only once the document that runs on it is gone.
    widget_.reset();
    document_.reset();
    EngineApi::SetCurrent(nullptr);
    C3DOpenGLView::ResetSharedState();
}

QImage SceneView::Grab() { return widget_->grabFramebuffer(); }

namespace {

Vector3 ToEye(const CoordinateFrame& camera, const Vector3& world) {
    return camera.Inverse().TransformPoint(world);
}

}  // namespace

// The angle, in radians, spans the window's height; the aspect ratio narrows x to match. With 40
// degrees and an unturned camera at (0, 0, 5), the point (0.5, 0.5, 0.5) is 4.5 in front and lands
// at about (180.5, 69.5). The point must lie in front of the camera, where eye.z is negative; at
// zero the division breaks down.
ClientPoint ProjectPerspective(const CoordinateFrame& camera, double depthAngle, const Vector3& world) {
    const Vector3 eye = ToEye(camera, world);
    const double f = 1.0 / std::tan(depthAngle / 2.0);
    const double aspect = static_cast<double>(SceneView::kWidth) / SceneView::kHeight;
    return ClientPoint{SceneView::kWidth / 2.0 * (1.0 + f / aspect * eye.x / -eye.z),
                       SceneView::kHeight / 2.0 * (1.0 - f * eye.y / -eye.z)};
}

// Depth plays no part. At a zoom of 10 a unit is 20 pixels, so a point one unit right of and above
// the camera's axis lands at (170, 80).
ClientPoint ProjectOrthographic(const CoordinateFrame& camera, double isoZoom, const Vector3& world) {
    const Vector3 eye = ToEye(camera, world);
    const double pixels = SceneView::kHeight / isoZoom;
    return ClientPoint{SceneView::kWidth / 2.0 + eye.x * pixels, SceneView::kHeight / 2.0 - eye.y * pixels};
}

PixelBounds ProjectedBoxBounds(const CoordinateFrame& camera, double depthAngle, const Vector3& centre,
                               const Vector3& size) {
    // Starts inside out, so the first corner sets all four sides.
    PixelBounds bounds{1e300, 1e300, -1e300, -1e300};
    for (int corner = 0; corner < 8; ++corner) {
        // The three bits of the number choose the sides: corner 5, binary 101, is +x, -y, +z. All
        // eight corners must be in front of the camera.
        const Vector3 p(centre.x + ((corner & 1) ? 0.5 : -0.5) * size.x,
                        centre.y + ((corner & 2) ? 0.5 : -0.5) * size.y,
                        centre.z + ((corner & 4) ? 0.5 : -0.5) * size.z);
        const ClientPoint c = ProjectPerspective(camera, depthAngle, p);
        bounds.left = std::min(bounds.left, c.x);
        bounds.right = std::max(bounds.right, c.x);
        bounds.top = std::min(bounds.top, c.y);
        bounds.bottom = std::max(bounds.bottom, c.y);
    }
    return bounds;
}
