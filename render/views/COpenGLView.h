#pragma once
// The OpenGL layer of a 3D view: the projection (perspective or
// orthographic), the headlight, the background colour and the drawables,
// rendered in an opaque and then a blended pass; the selection-mode pick;
// conversions between client pixels and eye or world coordinates.
//
// The GL context belongs to the host window and exists only once the window
// is first shown (and anew when the window moves to another top-level
// window). The view therefore keeps all of its GL state itself (viewport,
// projection parameters, camera matrix, light, background) and loads it into
// the context before every paint and pick; setters only store, update what
// they must and schedule a repaint, and no GL is issued while there is no
// context. The host draws into its own framebuffer object: nothing here binds
// another framebuffer, and "swapping" is the host's composition.

#include <cstdint>
#include <vector>

#include "core/ColorRGB.h"
#include "core/CoordinateFrame.h"
#include "platform/XorOverlay.h"
#include "render/drawables/DrawableHost.h"
#include "render/drawables/DrawableList.h"
#include "render/gl/GLContextGuard.h"
#include "render/gl/RenderRequest.h"
#include "render/views/C3DView.h"
#include "render/views/ViewPixelFormat.h"

class TGLDrawable;
class ViewGroup;

// What the host found when it made the view's GL context.
struct GLContextStatus {
    // A context could be made.
    bool created = false;
    // It offers the fixed-function (compatibility) GL the views draw with.
    bool legacyGL = false;
};

// How lines in client pixels are drawn over the picture.
struct ClientLineStyle {
    bool dotted = true;
    // Inverting the pixels under them, as an XOR pen would; otherwise black.
    bool inverting = true;
};

class COpenGLView : public C3DView, public DrawableHost, private DrawableListOwner {
public:
    static constexpr double kDefaultDepthAngle = 40 * 0.017453292519943295;

    static const ui::CommandTable& ClassCommandTable();
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }

    COpenGLView();
    // Destroys the drawables still listed, then the view group; the
    // in-render flag blocks any render from here on.
    ~COpenGLView() override;

    // --- GLContextProvider: the host's surface and context.
    gl::SurfaceHandle GetDC() const override;
    gl::ContextHandle GetGLRC() const override;

    // --- Operations the concrete view extends.
    virtual void AttachCamera(TWorldObject* camera);
    // A client point at a 32-bit selection depth, in eye coordinates.
    virtual Vector3 UnProject(int x, int y, uint32_t depth);
    // A point in the camera's (eye) coordinates in world coordinates.
    virtual Vector3 CameraToWorld(const Vector3& eye) = 0;
    // A listed drawable is being destroyed; it leaves the list after this.
    virtual void RemoveDrawable(TGLDrawable* drawable);
    virtual void DrawToolFeedback();
    // Host entry once the context exists (current): false, after a message,
    // when the view cannot draw with it.
    virtual bool CreateGLContext(const GLContextStatus& status);
    virtual bool SetupLights();
    virtual bool ChooseViewPixelFormat(int flags, ViewPixelFormat& format);
    // Multiplies the projection onto the current GL matrix.
    virtual void LoadProjection();
    virtual void ClearBackground();
    virtual void DrawScene();

    // The base's, then a view group joins the world to build this view's
    // drawables (the group of a previous world is destroyed).
    void AttachWorld(TWorld* world) override;
    bool ProjectToWindow(const Vector3& world, ScreenPoint& client) override;
    double GetPivotAtPoint(int x, int y, Vector3& inPlane, Vector3& depth) override;
    void OnActivateView(bool activate) override;

    // --- Host entries.
    // The context exists and is current: checks it, detects the renderer
    // once per process, sets the lights. False when the view cannot draw.
    bool OnCreate(const GLContextStatus& status);
    // The window goes: the drawables are destroyed with the context current,
    // so they can free what they made in it.
    void OnDestroy();
    // The client area in framebuffer pixels; sizes below one pixel keep the
    // previous viewport and projection.
    void OnSize(int width, int height);
    // Paint (context current).
    virtual void OnDraw();
    // Paints at once (a new frame is shown); nothing while a paint runs.
    void UpdateWindow() override;

    // --- Drawing.
    // Clears, draws the scene and the tool's feedback; errors while drawing
    // are swallowed so that the frame still completes. Then the overlay.
    void Render(bool swap);
    // Loads the view's GL state into its context (which must be current):
    // viewport, projection, lights, camera.
    void LoadViewState();
    void UpdateProjection();

    // Selection-mode pick over a client rectangle into `buffer`: the number
    // of hit records, or -1 when the buffer overflowed. Drawables showing an
    // object of an `excluded` hit are not drawn.
    int Pick(int left, int top, int right, int bottom, uint32_t* buffer, int bufferSize, bool refine,
             const PickHitList* excluded);

    // --- Drawables.
    // The view takes ownership.
    void AddDrawable(TGLDrawable* drawable) override;
    TGLDrawable* FindDrawableByName(uint32_t name) const { return drawables_.FindByPickName(name); }
    DrawableList& GetDrawables() { return drawables_; }
    // The group that builds this view's drawables; it registers itself.
    ViewGroup* GetViewGroup() const override { return viewGroup_; }
    void SetViewGroup(ViewGroup* group) override { viewGroup_ = group; }

    // --- Projection, camera, light and colours.
    void SetPerspective(bool perspective);
    bool IsPerspective() const { return perspective_; }
    void SetDepthAngle(double radians);
    double GetDepthAngle() const { return depthAngle_; }
    void SetIsoZoom(double zoom);
    double GetIsoZoom() const { return isoZoom_; }
    void SetClipPlanes(double nearPlane, double farPlane);
    double GetNearPlane() const { return near_; }
    double GetFarPlane() const { return far_; }
    void SetShadingMode(int mode);
    int GetShadingMode() const { return shadingMode_; }
    int GetLineStyle() const { return lineStyle_; }
    void SetBackgroundColor(const ColorRGB& color);
    ColorRGB GetBackgroundColor() const override { return background_; }
    TWorld* GetWorld() const override { return C3DView::GetWorld(); }
    // The model-view matrix becomes the inverse of the camera's world frame
    // and the headlight follows the camera.
    void SetCamera(const CoordinateFrame& cameraFrame);
    // Light 0 as a directional light from `direction`, given in world axes
    // (its z lifted by a fifth of its size).
    void SetLightDirection(const Vector3& direction);

    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    double GetAspect() const { return aspect_; }
    // Column-major, as GL keeps them.
    const double* GetModelViewMatrix() const { return modelView_; }
    void GetProjectionMatrix(double out[16]) const;
    double GetLastPickDistance() const { return lastPickDistance_; }
    bool HasGLContext() const { return GetGLRC() != nullptr && contextReady_; }

    // "Show Planar Edges": flips the switch mesh edges follow (shared by all
    // views) and redraws this view.
    void OnShowPlanarEdges();
    void OnUpdateShowPlanarEdges(ui::CmdUI& state);
    // "Background &Color...": the colour picker, starting at the current
    // background, with sixteen white custom colours.
    void OnBackgroundColor();
    void OnUpdateBackgroundColor(ui::CmdUI& state);

    // The process-wide "OpenGL Workaround" flag and the Display
    // Configuration dialog that edits it.
    static int GetWorkaroundFlags();
    static void ShowDisplayConfiguration();

    // The outline over the picture: the lines an XOR pen would leave, drawn
    // after every frame so they invert the pixels under them.
    const XorOverlay& GetOverlay() const { return overlay_; }
    bool IsOverlayDrawn() const { return overlayDrawn_; }

    // Draws lines given in client pixels (y down) of a width x height client
    // area over what the current context holds, with no depth test or
    // lighting; the GL state is left as it was. A line whose ends coincide
    // draws nothing, as with a pen.
    static void PaintClientLines(const std::vector<OverlayLine>& lines, int width, int height, ClientLineStyle style);

protected:
    XorOverlay& Overlay() { return overlay_; }
    void SetOverlayDrawn(bool drawn) { overlayDrawn_ = drawn; }
    bool IsRendering() const { return inRender_; }
    // Draws the overlay's lines, dotted, inverting what lies under them
    // (context current, after the scene).
    void PaintOverlay();

    void SetLineStyle(int lineStyle) { lineStyle_ = lineStyle; }
    RenderRequest MakeRenderRequest(int32_t purpose) const {
        return RenderRequest{shadingMode_, purpose, lineStyle_, 0};
    }

private:
    // DrawableListOwner
    void OnDrawableChanged(TGLDrawable* drawable) override;
    void OnDrawableRemoving(TGLDrawable* drawable) override;

    void Invalidate(bool erase);
    // Runs the GL part of a setter when the context exists.
    template <class Fn>
    void WithContext(Fn&& fn);
    // Selection-mode state shared by both passes.
    void BeginSelectPass(uint32_t* buffer, int bufferSize, const int viewport[4], int left, int top, int right,
                         int bottom);

    double aspect_ = 0.0;
    int width_ = 0;
    int height_ = 0;
    int shadingMode_ = 0;
    int lineStyle_ = 0;
    double depthAngle_ = kDefaultDepthAngle;
    double isoZoom_ = 0.5;
    double near_ = 0.01;
    double far_ = 1000.0;
    DrawableList drawables_;
    ViewGroup* viewGroup_ = nullptr;
    bool contextReady_ = false;
    bool inRender_ = false;
    bool perspective_ = true;
    ColorRGB background_;
    double lastPickDistance_ = 1.0;
    XorOverlay overlay_;
    bool overlayDrawn_ = false;
    double modelView_[16];
    // Light 0's position in eye coordinates (w = 0: a direction).
    float lightPosition_[4] = {0.0f, 0.0f, 1.0f, 0.0f};
};
