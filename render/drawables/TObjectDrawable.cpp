/*
 * Carries out the drawing steps shared by drawables that follow a 3D object. Draw first asks
 * TakesPart, then sets the material, pushes the matrix, applies the body's frame and calls the
 * subclass's DrawGeometry, with a pick name around it in selection passes. Matrix and name are
 * restored even when the shape throws.
 */
#include "render/drawables/TObjectDrawable.h"

#include <GL/gl.h>

#include "core/NumberFormat.h"
#include "core/Tags.h"
#include "model/T3DObject.h"

namespace {

// Pops the matrix however the shape's drawing ends.
class MatrixScope {
public:
    MatrixScope() { glPushMatrix(); }
    ~MatrixScope() { glPopMatrix(); }
    MatrixScope(const MatrixScope&) = delete;
    MatrixScope& operator=(const MatrixScope&) = delete;
};
}  // namespace

TObjectDrawable::TObjectDrawable(const GLContextProvider* context, T3DObject* body)
    : TGLDrawable(context, body), body_(body) {}

void TObjectDrawable::OnObjectDeleted(Observable* object, bool flag) {
    if (body_ && object == static_cast<Observable*>(body_)) body_ = nullptr;
    TGLDrawable::OnObjectDeleted(object, flag);
}

void TObjectDrawable::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    // The frame is read again at each draw, so a move needs a redraw and nothing else.
    if (body_ && tag == tags::kMove && sender == static_cast<Observable*>(body_)) AnnounceChange();
    TGLDrawable::Notify(tag, notice, sender);
}

bool TObjectDrawable::TakesPart(const RenderRequest& request) const {
    // Draw and ApplyBodyFrame use body_ without a test of their own and rely on this one.
    if (!body_ || !body_->IsShown()) return false;
    return !request.IsPicking() || body_->IsPickable();
}

void TObjectDrawable::ApplyBodyFrame() const {
    const CoordinateFrame& frame = body_->GetWorldFrame();
    const Vector3& origin = frame.GetOrigin();
    const Orientation& rotation = frame.GetOrientation();
    glTranslated(origin.x, origin.y, origin.z);
    // Each call multiplies on the right, so a point is turned about z first, then y, then x, and
    // moved to the origin last. The angles are kept in radians and GL takes degrees.
    glRotated(rotation.GetAngle(0) * DegreesPerRadian, 1.0, 0.0, 0.0);
    glRotated(rotation.GetAngle(1) * DegreesPerRadian, 0.0, 1.0, 0.0);
    glRotated(rotation.GetAngle(2) * DegreesPerRadian, 0.0, 0.0, 1.0);
}

void TObjectDrawable::Draw(const RenderRequest& request) {
    if (!TakesPart(request)) return;
    ColorRGB color;
    body_->GetColor(color);
    ApplyMaterial(request, color);
    MatrixScope matrix;
    ApplyBodyFrame();
    if (request.IsPicking()) {
        PushPickName();
        try {
            DrawGeometry(request);
        } catch (...) {
            glPopName();
            throw;
        }
        glPopName();
    } else {
        DrawGeometry(request);
    }
}

void DrawBoxEdges(const double lo[3], const double hi[3]) {
    glBegin(GL_LINES);
    for (int axis = 0; axis < 3; ++axis) {
        // The four edges along this axis, at each combination of the other
        // two axes' ends.
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        for (int corner = 0; corner < 4; ++corner) {
            double p[3];
            // Bit 0 of corner picks the end on u and bit 1 the end on v. For axis 0, corner 2
            // gives the edge along x at low y and high z.
            p[u] = (corner & 1) ? hi[u] : lo[u];
            p[v] = (corner & 2) ? hi[v] : lo[v];
            p[axis] = lo[axis];
            glVertex3dv(p);
            p[axis] = hi[axis];
            glVertex3dv(p);
        }
    }
    glEnd();
}
