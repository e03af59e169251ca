/*
 * Issues the GL that body drawables share, working from the body's bounding box, which is in body
 * coordinates. DrawPickBox places its box itself, between a matrix push and pop. DrawSelectionBox
 * issues no transform, so the body's frame must already be on the matrix stack when it is called.
 */
#include "render/drawables/BodyDrawing.h"

#include <GL/gl.h>

#include "core/NumberFormat.h"
#include "core/TBoundingBox.h"
#include "model/TMassBody.h"
#include "render/drawables/TObjectDrawable.h"

namespace {

// One face of a box: normal, then corners counter-clockwise from outside.
void BoxFace(double nx, double ny, double nz, const double* a, const double* b, const double* c, const double* d) {
    glBegin(GL_POLYGON);
    glNormal3d(nx, ny, nz);
    glVertex3dv(a);
    glVertex3dv(b);
    glVertex3dv(c);
    glVertex3dv(d);
    glEnd();
}
}  // namespace

LineWidthScope::LineWidthScope(float width) : previous_(1.0f) {
    glGetFloatv(GL_LINE_WIDTH, &previous_);
    glLineWidth(width);
}

LineWidthScope::~LineWidthScope() { glLineWidth(previous_); }

namespace body_drawing {

void ApplyFrame(const CoordinateFrame& frame) {
    const Vector3& origin = frame.GetOrigin();
    const Orientation& rotation = frame.GetOrientation();
    // GL applies the last call to the vertices first: a point is turned about z, then y, then x,
    // and moved to the origin last. Another order would place turned bodies differently.
    glTranslated(origin.x, origin.y, origin.z);
    glRotated(rotation.GetAngle(0) * DegreesPerRadian, 1.0, 0.0, 0.0);
    glRotated(rotation.GetAngle(1) * DegreesPerRadian, 0.0, 1.0, 0.0);
    glRotated(rotation.GetAngle(2) * DegreesPerRadian, 0.0, 0.0, 1.0);
}

bool IsOpaque(const TMassBody* body) { return !body || body->GetTransparency() == 0; }

bool UsesPickBox(TMassBody* body, const Vector3& worldPoint) {
    if (!body) return true;
    if (!body->IsShown()) return false;
    // The box is aligned to the body's axes, not the world's, so the point is brought into the
    // body's frame before the test.
    const Vector3 local = body->GetInverseWorldFrame().TransformPoint(worldPoint);
    TBoundingBox box;
    body->GetBoundingBox(box);
    const double p[3] = {local.x, local.y, local.z};
    return !box.Contains(p);
}

void DrawPickBox(TGLDrawable& drawable, TMassBody* body) {
    if (!body || !body->IsShown() || !body->IsPickable()) return;
    TBoundingBox box;
    body->GetBoundingBox(box);
    const double* lo = box.Min();
    const double* hi = box.Max();
    // Corners: bit 0 picks x, bit 1 y, bit 2 z (clear: low, set: high).
    double corner[8][3];
    // Corner 5 (binary 101), for example, has high x, low y and high z.
    for (int i = 0; i < 8; ++i) {
        corner[i][0] = (i & 1) ? hi[0] : lo[0];
        corner[i][1] = (i & 2) ? hi[1] : lo[1];
        corner[i][2] = (i & 4) ? hi[2] : lo[2];
    }
    glPushMatrix();
    ApplyFrame(body->GetWorldFrame());
    // The name must be pushed before the faces, so that hits on them carry it; the glPopName below
    // balances it.
    drawable.PushPickName();
    BoxFace(0, 0, -1, corner[0], corner[2], corner[3], corner[1]);
    BoxFace(0, 0, 1, corner[4], corner[5], corner[7], corner[6]);
    BoxFace(0, 1, 0, corner[2], corner[6], corner[7], corner[3]);
    BoxFace(0, -1, 0, corner[0], corner[1], corner[5], corner[4]);
    BoxFace(1, 0, 0, corner[1], corner[3], corner[7], corner[5]);
    BoxFace(-1, 0, 0, corner[0], corner[4], corner[6], corner[2]);
    glPopName();
    glPopMatrix();
}

void DrawSelectionBox(TMassBody* body, double widen) {
    TBoundingBox box;
    body->GetBoundingBox(box);
    double lo[3], hi[3];
    for (int axis = 0; axis < 3; ++axis) {
        // With widen 0.025, an axis from 0 to 4 gets a margin of 0.1 and runs from -0.1 to 4.1. A
        // flat axis gets none.
        const double margin = widen * (box.Max()[axis] - box.Min()[axis]);
        lo[axis] = box.Min()[axis] - margin;
        hi[axis] = box.Max()[axis] + margin;
    }
    const bool lighting = glIsEnabled(GL_LIGHTING) == GL_TRUE;
    glDisable(GL_LIGHTING);
    {
        LineWidthScope width(2.0f);
        DrawBoxEdges(lo, hi);
    }
    if (lighting) glEnable(GL_LIGHTING);
}

}  // namespace body_drawing
