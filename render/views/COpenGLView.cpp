/*
 * Draws a world's drawables with fixed-function OpenGL, picks them through GL selection mode and
 * converts between world, eye and client coordinates. The setters store camera, projection, light
 * and shading values, and LoadViewState loads them into GL at the start of each Render and Pick,
 * so a value set without a context still takes effect later. Entry points make the context current
 * with a GLContextGuard; helpers such as UpdateProjection, DrawScene and BeginSelectPass rely on
 * their caller for that. inRender_ keeps a repaint requested during drawing from starting a second
 * frame inside the first.
 */
#include "render/views/COpenGLView.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <exception>
#include <vector>

#include "core/NumberFormat.h"
#include "core/StringTable.h"
#include "core/UserMessages.h"
#include "model/RenderServices.h"
#include "platform/FilePicker.h"
#include "model/TWorld.h"
#include "render/drawables/TGLDrawable.h"
#include "render/drawables/ViewGroup.h"
#include "render/views/RenderStrings.h"
#include "resources/CommandIds.h"

namespace {

// Selection depths are unsigned 32-bit fractions of the depth range.
constexpr double kSelectionDepthScale = 2.3283064370807974e-10;

void SetIdentity(double m[16]) {
    // Indices 0, 5, 10 and 15 are the diagonal of a 4 x 4 matrix.
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

// Puts the blended pass's GL state and the material alpha back on every
// path, so a drawable that throws cannot leave later frames half-transparent
// or without depth writes.
class BlendedPassState {
public:
    // Only the culling flag is remembered. Blending and depth writes go back to fixed values, off
    // and on, so an instance must not be nested in another one.
    BlendedPassState() : cullFace_(glIsEnabled(GL_CULL_FACE) == GL_TRUE) {
        glEnable(GL_BLEND);
        // Depth testing stays on, so opaque surfaces still hide blended ones, but blended surfaces
        // no longer hide each other.
        glDepthMask(GL_FALSE);
        // Both factors are the source alpha: at 0.5 the new colour and the
        // one behind it each give half.
        glBlendFunc(GL_SRC_ALPHA, GL_SRC_ALPHA);
        TGLDrawable::SetMaterialAlpha(0.5f);
        // The far sides of see-through bodies are to be visible as well.
        glDisable(GL_CULL_FACE);
    }
    ~BlendedPassState() {
        if (cullFace_) glEnable(GL_CULL_FACE);
        TGLDrawable::SetMaterialAlpha(1.0f);
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
    }
    BlendedPassState(const BlendedPassState&) = delete;
    BlendedPassState& operator=(const BlendedPassState&) = delete;

private:
    bool cullFace_;
};

}  // namespace

COpenGLView::COpenGLView() : drawables_(this), background_(1.0, 1.0, 1.0) { SetIdentity(modelView_); }

const ui::CommandTable& COpenGLView::ClassCommandTable() {
    static const ui::CommandTable table(&C3DView::ClassCommandTable(),
                                        {
                                            ui::Command(cmd::kShowPlanarEdges, &COpenGLView::OnShowPlanarEdges),
                                            ui::Update(cmd::kShowPlanarEdges, &COpenGLView::OnUpdateShowPlanarEdges),
                                            ui::Command(cmd::kBackgroundColor, &COpenGLView::OnBackgroundColor),
                                            ui::Update(cmd::kBackgroundColor, &COpenGLView::OnUpdateBackgroundColor),
                                        });
    return table;
}

COpenGLView::~COpenGLView() {
    // Left set for good: Render and UpdateWindow then do nothing if the teardown below asks for a
    // repaint.
    inRender_ = true;
    OnDestroy();
    if (ViewGroup* group = viewGroup_) {
        // Cleared before the calls on the group, so that nothing they lead to can reach it through
        // the view again.
        viewGroup_ = nullptr;
        group->DetachView();
        group->Destroy();
    }
}

void COpenGLView::AttachWorld(TWorld* world) {
    C3DView::AttachWorld(world);
    if (ViewGroup* previous = viewGroup_) {
        viewGroup_ = nullptr;
        previous->DetachView();
        previous->Destroy();
    }
    // A null world just detaches the view from its previous one.
    if (!world) return;
    auto* group = new ViewGroup(this);
    try {
        world->AddChild(group);
    } catch (...) {
        // A group that could not be added is taken apart here before the exception goes on, so the
        // view keeps no pointer to it.
        group->DetachView();
        viewGroup_ = nullptr;
        group->Destroy();
        throw;
    }
}

gl::SurfaceHandle COpenGLView::GetDC() const { return GetHost() ? GetHost()->GetSurfaceHandle() : nullptr; }

gl::ContextHandle COpenGLView::GetGLRC() const { return GetHost() ? GetHost()->GetContextHandle() : nullptr; }

// Without a context the work is skipped silently. Callers store their new value first, and
// LoadViewState brings it into GL later.
template <class Fn>
void COpenGLView::WithContext(Fn&& fn) {
    if (!HasGLContext()) return;
    GLContextGuard guard(*this);
    fn();
}

void COpenGLView::Invalidate(bool erase) {
    if (GetHost()) GetHost()->Invalidate(erase);
}

// --- Creation and destruction

bool COpenGLView::OnCreate(const GLContextStatus& status) {
    contextReady_ = false;
    if (!CreateGLContext(status)) return false;
    contextReady_ = true;
    GLContextGuard guard(*this);
    SetupLights();
    LoadViewState();
    return true;
}

bool COpenGLView::CreateGLContext(const GLContextStatus& status) {
    if (!status.created) {
        ShowUserMessage(LoadStringResource(strings::kNoRenderingContext).value_or(std::string()));
        return false;
    }
    if (!status.legacyGL) {
        ShowUserMessage(LoadStringResource(strings::kCannotInitializeOpenGL).value_or(std::string()));
        return false;
    }
    {
        GLContextGuard guard(*this);
        DetectRendererOnce();
    }
    ApplyWorkaroundSetting();
    return true;
}

void COpenGLView::OnDestroy() {
    // Releasing GL objects needs a current context, so one is made current when there is one; the
    // drawables have to go in either case.
    if (HasGLContext()) {
        GLContextGuard guard(*this);
        drawables_.DestroyAll();
    } else {
        drawables_.DestroyAll();
    }
    contextReady_ = false;
}

bool COpenGLView::ChooseViewPixelFormat(int flags, ViewPixelFormat& format) {
    // The leading :: picks the free function; without it the method would call itself.
    return ::ChooseViewPixelFormat(flags, format);
}

void COpenGLView::OnActivateView(bool activate) {
    if (GetHost()) CheckScreenDepth(GetHost()->GetScreenDepth());
    C3DView::OnActivateView(activate);
}

// --- Size and projection

void COpenGLView::OnSize(int width, int height) {
    // A minimised window can report a size of zero. The last usable size is kept, which also
    // spares the aspect ratio a division by zero.
    if (width < 1 || height < 1) return;
    width_ = width;
    height_ = height;
    aspect_ = static_cast<double>(width) / static_cast<double>(height);
    WithContext([&] {
        glViewport(0, 0, width_, height_);
        UpdateProjection();
    });
}

// Leaves the matrix mode at GL_MODELVIEW, which the drawing code expects.
void COpenGLView::UpdateProjection() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    LoadProjection();
    glMatrixMode(GL_MODELVIEW);
}

// Multiplies onto the current matrix instead of replacing it, so that BeginSelectPass can put a
// pick matrix in front. Callers load the identity first.
void COpenGLView::LoadProjection() {
    if (perspective_) {
        gluPerspective(depthAngle_ * DegreesPerRadian, aspect_, near_, far_);
    } else {
        // isoZoom_ is the visible height in world units: at 10 with an aspect of 1.5 the view
        // spans 15 across, from -7.5 to 7.5.
        const double h = isoZoom_;
        const double w = aspect_ * h;
        glOrtho(-0.5 * w, 0.5 * w, -0.5 * h, 0.5 * h, near_, far_);
    }
}

// Computed from the stored values without GL, so conversions work without a current context. It
// must stay in step with LoadProjection, or picked and projected positions drift away from the
// picture.
void COpenGLView::GetProjectionMatrix(double m[16]) const {
    // The matrices gluPerspective and glOrtho make, column-major.
    for (int i = 0; i < 16; ++i) m[i] = 0.0;
    if (perspective_) {
        // Half the opening angle, in radians again. A full angle of 90 degrees gives 45 and a
        // cotangent of 1, so m[5] is 1 and m[0] is 0.75 at an aspect of 4:3.
        const double angle = depthAngle_ * DegreesPerRadian / 2.0 * M_PI / 180.0;
        const double cotangent = std::cos(angle) / std::sin(angle);
        const double depth = far_ - near_;
        m[0] = cotangent / aspect_;
        m[5] = cotangent;
        // Maps the clip planes to -1 and 1 after the division by w. With near 1 and far 3, m[10]
        // is -2 and m[14] is -3: eye z -1 gives (2 - 3) / 1 = -1, and z -3 gives (6 - 3) / 3 = 1.
        m[10] = -(far_ + near_) / depth;
        m[11] = -1.0;
        m[14] = -2.0 * near_ * far_ / depth;
    } else {
        const double h = isoZoom_;
        const double w = aspect_ * h;
        m[0] = 2.0 / w;
        m[5] = 2.0 / h;
        m[10] = -2.0 / (far_ - near_);
        m[14] = -(far_ + near_) / (far_ - near_);
        m[15] = 1.0;
    }
}

void COpenGLView::SetPerspective(bool perspective) {
    if (perspective == perspective_) return;
    perspective_ = perspective;
    WithContext([&] { UpdateProjection(); });
    Invalidate(true);
}

void COpenGLView::SetIsoZoom(double zoom) {
    if (zoom == isoZoom_) return;
    isoZoom_ = zoom;
    // The zoom matters to the parallel projection alone; in perspective it is kept for a later
    // switch.
    if (perspective_) return;
    WithContext([&] { UpdateProjection(); });
    Invalidate(true);
}

void COpenGLView::SetDepthAngle(double radians) {
    if (radians == depthAngle_) return;
    depthAngle_ = radians;
    // The mirror case of SetIsoZoom: the angle has no effect on the parallel projection.
    if (!perspective_) return;
    WithContext([&] { UpdateProjection(); });
    Invalidate(true);
}

// The two planes must differ, since both projections divide by their distance, and perspective
// also needs a near plane above zero.
void COpenGLView::SetClipPlanes(double nearPlane, double farPlane) {
    near_ = nearPlane;
    far_ = farPlane;
    WithContext([&] { UpdateProjection(); });
    Invalidate(true);
}

// --- Lights, camera, colours

bool COpenGLView::SetupLights() {
    // Having no context is not an error: LoadViewState calls this again before each frame.
    if (!HasGLContext()) return true;
    // LoadViewState gets here with a guard already held by its caller, so guards have to nest.
    GLContextGuard guard(*this);
    if (shadingMode_ != 0 || lineStyle_ == 0) {
        const GLfloat ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
        const GLfloat diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
        const GLfloat specular[4] = {0.5f, 0.5f, 0.5f, 1.0f};
        glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
        glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
        // Highlights are computed from the eye's actual position rather than from a fixed viewing
        // direction.
        glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
        glEnable(GL_LIGHT0);
        if (shadingMode_ != 0)
            glEnable(GL_LIGHTING);
        else
            glDisable(GL_LIGHTING);
    } else {
        // Unshaded lines: the light is pure ambient white and lighting is off, so the current
        // colour is drawn as it is.
        const GLfloat ambient[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        const GLfloat black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, black);
        glLightfv(GL_LIGHT0, GL_SPECULAR, black);
        glDisable(GL_LIGHTING);
    }
    return true;
}

void COpenGLView::SetShadingMode(int mode) {
    if (mode == shadingMode_) return;
    shadingMode_ = mode;
    SetupLights();
    Invalidate(false);
}

void COpenGLView::SetBackgroundColor(const ColorRGB& color) {
    background_ = color;
    Invalidate(true);
}

void COpenGLView::SetCamera(const CoordinateFrame& cameraFrame) {
    // The inverse of the frame: rotation R^T, translation -R^T o.
    const Matrix3& r = cameraFrame.GetOrientation().GetMatrix();
    const Vector3& o = cameraFrame.GetOrigin();
    SetIdentity(modelView_);
    for (int row = 0; row < 3; ++row) {
        // Column-major storage puts row and column at col * 4 + row, and swapping the indices of
        // r.m transposes the rotation.
        for (int col = 0; col < 3; ++col) modelView_[col * 4 + row] = r.m[col][row];
        // For an unrotated camera at (0, 0, 10) the translation is (0, 0, -10), which puts the
        // world origin ten units in front of the eye.
        modelView_[12 + row] = -(r.m[0][row] * o.x + r.m[1][row] * o.y + r.m[2][row] * o.z);
    }
    // Fixed relative to the camera, 30 degrees above the line from the scene to the viewer, then
    // turned into world axes. modelView_ must be complete by now, because SetLightDirection
    // multiplies by it.
    Vector3 light(0.0, 0.5, 0.866);
    cameraFrame.GetOrientation().RotateVector(light);
    SetLightDirection(light);
    Invalidate(false);
}

void COpenGLView::SetLightDirection(const Vector3& direction) {
    // Given under the camera's model-view matrix, as glLightfv would take it;
    // w = 0, so only the rotation part applies.
    const double v[3] = {direction.x, direction.y, direction.z + std::fabs(direction.z) * 0.2};
    for (int row = 0; row < 3; ++row)
        lightPosition_[row] =
            static_cast<float>(modelView_[row] * v[0] + modelView_[4 + row] * v[1] + modelView_[8 + row] * v[2]);
    lightPosition_[3] = 0.0f;
}

void COpenGLView::LoadViewState() {
    glViewport(0, 0, width_, height_);
    UpdateProjection();
    SetupLights();
    glMatrixMode(GL_MODELVIEW);
    // GL transforms a light position by the model-view matrix current at the call. lightPosition_
    // is already in eye coordinates, so it is loaded under the identity, and the camera matrix
    // follows.
    glLoadIdentity();
    glLightfv(GL_LIGHT0, GL_POSITION, lightPosition_);
    glLoadMatrixd(modelView_);
}

// --- Drawables

void COpenGLView::AddDrawable(TGLDrawable* drawable) {
    Invalidate(true);
    drawables_.Append(drawable);
}

void COpenGLView::OnDrawableChanged(TGLDrawable* /*drawable*/) { Invalidate(false); }

void COpenGLView::OnDrawableRemoving(TGLDrawable* drawable) { RemoveDrawable(drawable); }

void COpenGLView::RemoveDrawable(TGLDrawable* /*drawable*/) { Invalidate(true); }

void COpenGLView::AttachCamera(TWorldObject* /*camera*/) {}

void COpenGLView::DrawToolFeedback() {}

// --- Rendering

void COpenGLView::OnDraw() { Render(true); }

void COpenGLView::UpdateWindow() {
    if (!inRender_ && GetHost()) GetHost()->RepaintNow();
}

void COpenGLView::Render(bool swap) {
    // A drawable can set off a repaint while it draws; that nested call ends here.
    if (inRender_ || !HasGLContext()) return;
    GLContextGuard guard(*this);
    inRender_ = true;
    try {
        LoadViewState();
        glMatrixMode(GL_MODELVIEW);
        ClearBackground();
        DrawScene();
        DrawToolFeedback();
    } catch (...) {
        // A failing drawable must not stop the frame: what was drawn stays.
    }
    // The host composes the finished frame itself; the overlay goes on top,
    // built afresh for the new picture, which has no outline yet.
    if (swap) {
        // Without swap the stored overlay is neither rebuilt nor painted.
        overlayDrawn_ = false;
        overlay_.Clear();
        try {
            if (GetOverlayObject()) DrawOverlay();
        } catch (...) {
            // An outline that cannot be built is left out of this frame.
        }
        PaintOverlay();
    }
    // Waits until GL has completed the frame while the context is still current.
    glFinish();
    inRender_ = false;
}

void COpenGLView::PaintOverlay() {
    if (overlay_.IsEmpty()) return;
    PaintClientLines(overlay_.Lines(), width_, height_, ClientLineStyle{});
}

void COpenGLView::PaintClientLines(const std::vector<OverlayLine>& lines, int width, int height,
                                   ClientLineStyle style) {
    if (lines.empty() || width < 1 || height < 1) return;
    // Covers the enables, line, colour and logic settings changed below. The matrix mode is not
    // among them, so it is set back to GL_MODELVIEW by hand at the end.
    glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_CURRENT_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    if (style.inverting) {
        glEnable(GL_COLOR_LOGIC_OP);
        // Inverting the same pixels a second time brings the picture back, so such lines can be
        // erased by drawing them again.
        glLogicOp(GL_INVERT);
    } else {
        glDisable(GL_COLOR_LOGIC_OP);
        glColor3f(0.0f, 0.0f, 0.0f);
    }
    if (style.dotted) {
        glEnable(GL_LINE_STIPPLE);
        // The pattern is read from its lowest bit: two pixels on, two off.
        glLineStipple(1, 0x3333);
    } else {
        glDisable(GL_LINE_STIPPLE);
    }
    glLineWidth(1.0f);
    glMatrixMode(GL_PROJECTION);
    // GL guarantees a projection stack only two deep, so callers must not have pushed one of their
    // own.
    glPushMatrix();
    glLoadIdentity();
    // Client pixels, y down; a pixel's centre at +0.5.
    glOrtho(0.0, width, height, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glBegin(GL_LINES);
    for (const OverlayLine& line : lines) {
        if (line.from == line.to) continue;  // a point: nothing, as with a pen
        glVertex2d(line.from.x + 0.5, line.from.y + 0.5);
        glVertex2d(line.to.x + 0.5, line.to.y + 0.5);
    }
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
}

void COpenGLView::ClearBackground() {
    glClearColor(static_cast<GLfloat>(background_.r), static_cast<GLfloat>(background_.g),
                 static_cast<GLfloat>(background_.b), 0.0f);
    // glClear obeys the depth mask, so depth writes must be on by now; the blended pass turns them
    // back on when it ends.
    glClearDepth(1.0);
    glDisable(GL_LINE_STIPPLE);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    if (lineStyle_ != 0) {
        if (shadingMode_ == 1) {
            // Mode 1 fills polygons. Back faces are culled, which is why setting the polygon mode
            // for front faces is enough.
            glCullFace(GL_BACK);
            glEnable(GL_CULL_FACE);
        } else {
            // Other modes draw outlines, where the edges of back faces are to show too.
            glDisable(GL_CULL_FACE);
        }
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glShadeModel(GL_SMOOTH);
        if (shadingMode_ == 1)
            glPolygonMode(GL_FRONT, GL_FILL);
        else
            glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    } else {
        glCullFace(GL_BACK);
        glEnable(GL_CULL_FACE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
}

void COpenGLView::DrawScene() {
    const RenderRequest request = MakeRenderRequest(0);
    // Modes other than 1 and 2 need no blending, so one pass in list order is enough.
    if (shadingMode_ != 1 && shadingMode_ != 2) {
        DrawableIterator it(&drawables_);
        while (it.Next())
            if (TGLDrawable* drawable = *it.Current()) drawable->Draw(request);
        return;
    }
    {
        // Opaque drawables go first so that the depth buffer is filled before anything is blended
        // over it.
        DrawableIterator it(&drawables_);
        while (it.Next()) {
            TGLDrawable* drawable = *it.Current();
            if (drawable && drawable->IsOpaque(request)) drawable->Draw(request);
        }
    }
    // Lives until the method returns, so its state covers the whole loop below. Blended drawables
    // come in list order, not sorted by depth.
    BlendedPassState blended;
    DrawableIterator it(&drawables_);
    while (it.Next()) {
        TGLDrawable* drawable = *it.Current();
        if (drawable && !drawable->IsOpaque(request)) drawable->Draw(request);
    }
}

// --- Picking

void COpenGLView::BeginSelectPass(uint32_t* buffer, int bufferSize, const int viewport[4], int left, int top,
                                  int right, int bottom) {
    // GL wants the buffer before selection mode is entered, and ignores glInitNames outside that
    // mode.
    glSelectBuffer(bufferSize, buffer);
    glRenderMode(GL_SELECT);
    glInitNames();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const int cx = (left + right) / 2;
    // GL counts y from the bottom: in a viewport 600 high, a rectangle from 10 to 30 has its
    // centre at 600 - 20 = 580.
    const int cy = viewport[3] - viewport[1] - (top + bottom) / 2;
    GLint gluViewport[4] = {viewport[0], viewport[1], viewport[2], viewport[3]};
    // The pick matrix has to come before the projection, as it enlarges the small rectangle to
    // fill the whole clip volume.
    gluPickMatrix(cx, cy, right - left, bottom - top, gluViewport);
    LoadProjection();
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_DEPTH_TEST);
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    // No clear: selection produces no fragments, and clearing would wipe
    // the picture the host keeps showing until the next paint.
    glShadeModel(GL_FLAT);
    glPolygonMode(GL_FRONT, GL_FILL);
    glClearDepth(1.0);
    // Pick pops this matrix on each way out, including the one by exception.
    glPushMatrix();
}

// Picks in two passes: cheap boxes sort out candidates, then the candidates are drawn in full. On
// return the buffer holds the records of the second pass and the result is their count; a negative
// result means that the buffer overflowed in either pass. refine changes the request passed to the
// drawables, not the number of passes.
int COpenGLView::Pick(int left, int top, int right, int bottom, uint32_t* buffer, int bufferSize, bool refine,
                      const PickHitList* excluded) {
    // An empty rectangle hits nothing (a pick matrix of no size would leave
    // the whole view selectable).
    if (!HasGLContext() || !buffer || bufferSize <= 0 || right <= left || bottom <= top) return 0;
    GLContextGuard guard(*this);
    // Brings the stored camera and projection into GL, so picking does not depend on an earlier
    // paint.
    LoadViewState();
    const bool lighting = glIsEnabled(GL_LIGHTING) == GL_TRUE;
    glDisable(GL_LIGHTING);
    GLint shadeModel = GL_SMOOTH;
    glGetIntegerv(GL_SHADE_MODEL, &shadeModel);
    // Used on each way out after this point. UpdateProjection replaces the narrowed pick
    // projection, which would otherwise distort the next drawing.
    auto restoreState = [&] {
        glShadeModel(static_cast<GLenum>(shadeModel));
        if (lighting) glEnable(GL_LIGHTING);
        UpdateProjection();
    };

    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int viewportValues[4] = {viewport[0], viewport[1], viewport[2], viewport[3]};
    const RenderRequest request = MakeRenderRequest(refine ? 2 : 1);

    // Coarse pass: drawables with pick boxes now, the others later.
    std::vector<TGLDrawable*> deferred;
    BeginSelectPass(buffer, bufferSize, viewportValues, left, top, right, bottom);
    // The eye in world coordinates, from which each drawable decides whether its box will do.
    const Vector3 eye = CameraToWorld(Vector3(0.0, 0.0, 0.0));
    try {
        DrawableIterator it(&drawables_);
        while (it.Next()) {
            TGLDrawable* drawable = *it.Current();
            if (!drawable) continue;
            if (excluded && drawable->GetObject() && excluded->ContainsObject(drawable->GetObject())) continue;
            if (drawable->UsesPickBox(eye))
                drawable->DrawPickBox(request);
            else
                deferred.push_back(drawable);
        }
    } catch (...) {
        glPopMatrix();
        // Selection mode must be left before the exception goes on, or later drawing would produce
        // no pixels.
        glRenderMode(GL_RENDER);
        restoreState();
        throw;
    }
    glPopMatrix();
    glFinish();
    const GLint coarseHits = glRenderMode(GL_RENDER);
    // A negative count means overflow; the number of records is then unknown, so the candidates
    // cannot be read out.
    if (coarseHits < 0) {
        restoreState();
        return -1;
    }

    // The drawables whose boxes were hit, in hit order. A record is its name
    // count, two depths and the names, so records are stepped over by their
    // own length.
    std::vector<TGLDrawable*> boxHits;
    // The records are turned into pointers here because the second pass overwrites the same
    // buffer. A record with one name takes 4 words, so the next starts at word 4; one without
    // names takes 3 and is skipped.
    long word = 0;
    for (GLint record = 0; record < coarseHits && word + 3 <= bufferSize; ++record) {
        const uint32_t names = buffer[word];
        if (names > 0 && word + 3 < bufferSize) {
            // The first name is the outermost one on the name stack; a name that leads to no
            // drawable is passed over.
            if (TGLDrawable* drawable = FindDrawableByName(buffer[word + 3])) boxHits.push_back(drawable);
        }
        word += 3 + static_cast<long>(names);
    }

    // Refine pass: the box hits and the deferred drawables, drawn in full.
    BeginSelectPass(buffer, bufferSize, viewportValues, left, top, right, bottom);
    int result = 0;
    try {
        for (TGLDrawable* drawable : boxHits) drawable->Draw(request);
        for (TGLDrawable* drawable : deferred) drawable->Draw(request);
    } catch (...) {
        glPopMatrix();
        glRenderMode(GL_RENDER);
        restoreState();
        throw;
    }
    glPopMatrix();
    glFinish();
    result = glRenderMode(GL_RENDER);
    restoreState();
    return result;
}

// --- Conversions

bool COpenGLView::ProjectToWindow(const Vector3& world, ScreenPoint& client) {
    double projection[16];
    GetProjectionMatrix(projection);
    const GLint viewport[4] = {0, 0, width_, height_};
    double x = 0.0, y = 0.0, z = 0.0;
    // Fails for a point that cannot be divided by w, such as one in the eye's plane in
    // perspective; client is then left unchanged.
    if (gluProject(world.x, world.y, world.z, modelView_, projection, viewport, &x, &y, &z) != GL_TRUE)
        return false;
    // From GL's upward y to the client's: 580 in a view 600 high becomes 20.
    y = height_ - y;
    client.x = static_cast<int>(x);
    client.y = static_cast<int>(y);
    // Tested on the unrounded values. client is filled in even for a point outside, so callers can
    // still use its position.
    return x >= 0.0 && x <= width_ && y >= 0.0 && y <= height_;
}

Vector3 COpenGLView::UnProject(int x, int y, uint32_t depth) {
    double projection[16];
    GetProjectionMatrix(projection);
    double identity[16];
    SetIdentity(identity);
    const GLint viewport[4] = {0, 0, width_, height_};
    double ex = 0.0, ey = 0.0, ez = 0.0;
    // With an identity model-view the result is in eye coordinates. Depth 0 lies on the near plane
    // and the largest 32-bit value on the far one.
    gluUnProject(x, y, depth * kSelectionDepthScale, identity, projection, viewport, &ex, &ey, &ez);
    // The client y runs downwards: rather than flipping it, the eye-space y
    // is negated, which is the same for the symmetric projections used here.
    return Vector3(ex, -ey, ez);
}

double COpenGLView::GetPivotAtPoint(int x, int y, Vector3& inPlane, Vector3& depth) {
    int width = width_, height = height_;
    if (GetHost()) GetHost()->GetClientSize(width, height);
    PickHitList hits;
    // Widens the search in four steps from around the point to the whole client area, stopping at
    // the first hit. With width 800 and x 100, step 1 spans 75 to 275 and step 4 spans 0 to 800.
    for (int i = 1; i <= 4 && hits.IsEmpty(); ++i) {
        const int left = (4 - i) * x / 4;
        const int top = (4 - i) * y / 4;
        const int right = x + i * (width - x) / 4;
        const int bottom = y + i * (height - y) / 4;
        PickInRect(left, top, right, bottom, hits, 0, GetWorkaroundFlags());
    }
    if (hits.IsEmpty()) {
        inPlane = Vector3(0.0, 0.0, 0.0);
        // Nothing hit: the pivot lies straight ahead, along the eye's negative z, at the distance
        // of the last successful pick.
        depth = Vector3(0.0, 0.0, -lastPickDistance_);
    } else {
        depth = hits[0].firstPoint;
        // Taken before the split below, so it is the full distance to the point in both
        // projections.
        lastPickDistance_ = depth.Length();
    }
    if (!perspective_) {
        // In parallel projection the sideways part is returned apart from the depth: (3, 4, -10)
        // gives (3, 4, 0) and (0, 0, -10), with a result of 10. In perspective the vector stays
        // whole and the result is about 11.18.
        inPlane = Vector3(depth.x, depth.y, 0.0);
        depth = Vector3(0.0, 0.0, depth.z);
    } else {
        inPlane = Vector3(0.0, 0.0, 0.0);
    }
    return depth.Length();
}

// --- Commands

void COpenGLView::OnShowPlanarEdges() {
    SetShowPlanarEdges(!GetShowPlanarEdges());
    Invalidate(false);
}

void COpenGLView::OnUpdateShowPlanarEdges(ui::CmdUI& state) { state.SetCheck(GetShowPlanarEdges() ? 1 : 0); }

void COpenGLView::OnBackgroundColor() {
    ui::ColorRequest request;
    request.initial = background_.ToCOLORREF();
    // The custom colour slots all start out white.
    request.custom.fill(0xFFFFFF);
    // A cancelled dialog returns no value, and the background stays as it was.
    if (const std::optional<uint32_t> chosen = ui::PickColor(request)) SetBackgroundColor(ColorRGB(*chosen));
}

void COpenGLView::OnUpdateBackgroundColor(ui::CmdUI& state) { state.Enable(true); }

// --- Settings shared by all views

int COpenGLView::GetWorkaroundFlags() { return ::GetWorkaroundFlags(); }

void COpenGLView::ShowDisplayConfiguration() { ::ShowDisplayConfiguration(); }
