/*
 * Draws the axis triad in a few immediate state changes around one cached list of lines. Placement
 * and colour are set outside the list on each draw, so moving the followed object or changing the
 * background leaves the list valid; a new axis length marks it stale. The followed object is
 * observed, not owned, and its pointer is cleared when it is deleted.
 */
#include "render/drawables/TAxesDrawable.h"

#include <GL/gl.h>

#include "core/NumberFormat.h"
#include "core/Tags.h"
#include "model/T3DObject.h"
#include "render/drawables/DrawableHost.h"

namespace {

void Line(double x0, double y0, double z0, double x1, double y1, double z1) {
    glVertex3d(x0, y0, z0);
    glVertex3d(x1, y1, z1);
}
}  // namespace

TAxesDrawable::TAxesDrawable(DrawableHost* view, TWorldObject* object)
    : TGLDrawable(view, object), list_(view), view_(view) {}

// Ends the observation, so that the followed object does not keep notifying a drawable that is
// gone.
TAxesDrawable::~TAxesDrawable() { SetFrameObject(nullptr); }

void TAxesDrawable::SetFrameObject(T3DObject* object) {
    if (object == frameObject_) return;
    if (frameObject_) frameObject_->RemoveObserver(this, true);
    frameObject_ = object;
    if (frameObject_) frameObject_->AddObserver(this, true);
}

void TAxesDrawable::SetAxisLength(double length) {
    if (length == axisLength_) return;
    axisLength_ = length;
    list_.MarkStale();
}

void TAxesDrawable::OnObjectDeleted(Observable* object, bool flag) {
    if (frameObject_ && object == static_cast<Observable*>(frameObject_)) {
        frameObject_ = nullptr;
        AnnounceChange();
    }
    TGLDrawable::OnObjectDeleted(object, flag);
}

void TAxesDrawable::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    if (frameObject_ && sender == static_cast<Observable*>(frameObject_) && (tag == tags::kMove || tag == tags::kVisi))
        AnnounceChange();
    TGLDrawable::Notify(tag, notice, sender);
}

void TAxesDrawable::Draw(const RenderRequest& request) {
    if (frameObject_ && !frameObject_->IsShown()) return;
    // The negated comparison also rejects NaN. The length starts at 0, so nothing appears until
    // SetAxisLength has been called. These returns must stay ahead of the matrix push, which is
    // undone only at the end.
    if (!(axisLength_ > 0.0) || request.IsPicking()) return;
    if (frameObject_) {
        glPushMatrix();
        const CoordinateFrame& frame = frameObject_->GetWorldFrame();
        const Vector3& origin = frame.GetOrigin();
        const Orientation& rotation = frame.GetOrientation();
        glTranslated(origin.x, origin.y, origin.z);
        // OpenGL applies the last call to the vertices first, so points turn about z, then y, then
        // x, and are then moved to the origin of the frame.
        glRotated(rotation.GetAngle(0) * DegreesPerRadian, 1.0, 0.0, 0.0);
        glRotated(rotation.GetAngle(1) * DegreesPerRadian, 0.0, 1.0, 0.0);
        glRotated(rotation.GetAngle(2) * DegreesPerRadian, 0.0, 0.0, 1.0);
    }
    const bool lighting = glIsEnabled(GL_LIGHTING) == GL_TRUE;
    if (lighting) glDisable(GL_LIGHTING);
    // Without a view the background counts as white, which gives black lines.
    const ColorRGB background = view_ ? view_->GetBackgroundColor() : ColorRGB(1.0, 1.0, 1.0);
    glColor4d(1.0 - background.r, 1.0 - background.g, 1.0 - background.b, 1.0);
    const double length = axisLength_;
    list_.Draw([&] {
        DrawAxes(length);
        DrawLabels(length, length / 15.0);
    });
    if (lighting) glEnable(GL_LIGHTING);
    if (frameObject_) glPopMatrix();
}

void TAxesDrawable::DrawAxes(double length) {
    // For a length of 15 the arrowhead is 1.5 long and 0.3 to each side, so its tip lies at 16.5.
    const double L = length;
    const double a = 0.1 * L;
    const double w = 0.2 * a;
    glBegin(GL_LINES);
    Line(0, 0, 0, L, 0, 0);
    Line(0, 0, 0, 0, L, 0);
    Line(0, 0, 0, 0, 0, L);
    Line(-w, L, 0, w, L, 0);
    Line(w, L, 0, 0, L + a, 0);
    Line(0, L + a, 0, -w, L, 0);
    Line(L, -w, 0, L, w, 0);
    Line(L, w, 0, L + a, 0, 0);
    Line(L + a, 0, 0, L, -w, 0);
    Line(0, -w, L, 0, w, L);
    Line(0, w, L, 0, 0, L + a);
    Line(0, 0, L + a, 0, -w, L);
    glEnd();
}

void TAxesDrawable::DrawLabels(double length, double size) {
    // For a length of 15 and a size of 1 the X spans 17.75 to 19.75, clear of the arrow tip at
    // 16.5. Each letter lies in a plane through its own axis, slanted between the other two.
    const double P = 1.25 * length;
    const double s = size;
    const double c = 0.7 * s;
    glBegin(GL_LINES);
    Line(P - s, -c, c, P + s, c, -c);
    Line(P + s, -c, c, P - s, c, -c);
    Line(0, P, 0, -c, P + s, c);
    Line(0, P, 0, c, P + s, -c);
    Line(0, P, 0, 0, P - s, 0);
    Line(c, -c, P + s, -c, c, P + s);
    Line(-c, c, P + s, c, -c, P - s);
    Line(c, -c, P - s, -c, c, P - s);
    glEnd();
}
