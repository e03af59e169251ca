/*
 * Draws six ball-and-stem handles around a selected body's bounding box, and names them in
 * selection passes so a hit leads back to a box face. Draw checks the tool flag, the selection and
 * the shading mode, fixes the lighting state and calls the base class; DrawQuadric then places
 * each handle with PlaceResizeHandle. The tool flag is shared by all marker drawables, so one call
 * switches the handles everywhere.
 */
#include "render/drawables/TGLMarkerDrawable.h"

#include <GL/gl.h>

#include "core/TBoundingBox.h"
#include "model/BodyFaces.h"
#include "model/InteractionServices.h"
#include "model/TMassBody.h"
#include "resources/CommandIds.h"

namespace {
// The order the handles are drawn in: -x, +x, -y, +y, -z, +z.
constexpr int kFaceOrder[6] = {1, 0, 2, 3, 5, 4};
constexpr unsigned kHandleName = 1;
}  // namespace

ResizeHandle PlaceResizeHandle(const TBoundingBox& box, int face, double radius) {
    double centre[3];
    box.GetCenter(centre);
    // Faces 0 +x, 1 -x, 2 -y, 3 +y, 4 +z, 5 -z.
    static constexpr int kAxis[6] = {0, 0, 1, 1, 2, 2};
    static constexpr bool kMax[6] = {true, false, false, true, true, false};
    const int axis = kAxis[face];
    const double side = kMax[face] ? 1.0 : -1.0;
    const double plane = kMax[face] ? box.Max()[axis] : box.Min()[axis];
    Vector3 start(centre[0], centre[1], centre[2]);
    Vector3 ball = start;
    // Only the face's own axis moves; the other two stay at the box centre. For face 0 with a
    // maximum x of 3 and a radius of 0.2, the stem starts at 3.2 and the ball sits at 4.0. Face 1
    // with a minimum of -3 gives -3.2 and -4.0.
    start[axis] = plane + side * radius;
    ball[axis] = plane + side * 5.0 * radius;
    return {start, ball};
}

namespace gl_marker_drawable_cpp {
bool g_resizeToolActive = false;
}  // namespace gl_marker_drawable_cpp

TGLMarkerDrawable::TGLMarkerDrawable(const GLContextProvider* context, TMassBody* body)
    : TQuadricDrawable(context, body) {}

void TGLMarkerDrawable::SetResizeToolActive(bool active) { gl_marker_drawable_cpp::g_resizeToolActive = active; }

bool TGLMarkerDrawable::IsResizeToolActive() { return gl_marker_drawable_cpp::g_resizeToolActive; }

void TGLMarkerDrawable::Draw(const RenderRequest& request) {
    T3DObject* body = GetBody();
    if (!body || !IsResizeToolActive()) return;
    if (!body->IsSelected() || request.shadingMode == 2) return;
    const bool lit = glIsEnabled(GL_LIGHTING) == GL_TRUE;
    if (!lit) glEnable(GL_LIGHTING);
    GLint shadeModel = GL_SMOOTH;
    glGetIntegerv(GL_SHADE_MODEL, &shadeModel);
    glShadeModel(GL_SMOOTH);
    // Runs on both the normal and the throwing path, so later drawables find the lighting and
    // shade model they had before.
    auto restore = [&] {
        glShadeModel(static_cast<GLenum>(shadeModel));
        if (!lit) glDisable(GL_LIGHTING);
    };
    try {
        TQuadricDrawable::Draw(request);
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void TGLMarkerDrawable::SetQuadricStyle(GLUquadric* quadric, const RenderRequest& request) {
    gluQuadricDrawStyle(quadric, GLU_FILL);
    // Selection produces no pixels, so normals would be wasted work there.
    if (!request.IsPicking()) gluQuadricNormals(quadric, GLU_SMOOTH);
}

void TGLMarkerDrawable::DrawQuadric(GLUquadric* quadric, const RenderRequest& request) {
    T3DObject* body = GetBody();
    if (!body) return;
    // Handles scale with the world's symbol size, not the body: a symbol size of 1 gives balls of
    // radius 0.2.
    const double radius = 0.2 * GetWorldSymbolSize(body);
    TBoundingBox box;
    body->GetBoundingBox(box);
    GLfloat width = 1.0f;
    glGetFloatv(GL_LINE_WIDTH, &width);
    glLineWidth(2.0f);
    const bool picking = request.IsPicking();
    if (picking) glPushName(kHandleName);
    for (int face : kFaceOrder) {
        const ResizeHandle handle = PlaceResizeHandle(box, face, radius);
        // The face number lies on top of the handle name, so a hit on the +z ball ends in 1, 4. It
        // is popped before the next face, or the names would pile up.
        if (picking) glPushName(static_cast<GLuint>(face));
        glTranslated(handle.ball.x, handle.ball.y, handle.ball.z);
        gluSphere(quadric, radius, 6, 6);
        // Undone before the stem is drawn, because the stem's vertices are in body coordinates,
        // and so that the next handle starts from the same matrix.
        glTranslated(-handle.ball.x, -handle.ball.y, -handle.ball.z);
        glBegin(GL_LINES);
        glVertex3d(handle.stemStart.x, handle.stemStart.y, handle.stemStart.z);
        glVertex3d(handle.ball.x, handle.ball.y, handle.ball.z);
        glEnd();
        if (picking) glPopName();
    }
    if (picking) glPopName();
    glLineWidth(width);
}
