/*
 * Draws a cylinder body as a GLU side wall and two disk caps, centred on the local origin along z.
 * Draw lets shading modes 0 and 1 through to the quadric base class, and DrawQuadric receives the
 * wall's quadric and reads the body's size afresh. The caps use two quadrics owned here, whose
 * style is set once in the constructor.
 */
#include "render/drawables/TCylinderDrawable.h"

#include <GL/gl.h>

#include <optional>

#include "core/Tags.h"
#include "model/T3DObject.h"
#include "model/TCylinderBody.h"
#include "render/drawables/BodyDrawing.h"

namespace {
}  // namespace

TCylinderDrawable::TCylinderDrawable(const GLContextProvider* context, TCylinderBody* body)
    : TQuadricDrawable(context, body) {
    for (GLUquadric* cap : {bottomCap_.Get(), topCap_.Get()}) {
        gluQuadricDrawStyle(cap, GLU_FILL);
        gluQuadricNormals(cap, GLU_FLAT);
    }
    // A GLU disk faces +z by default, so the bottom cap is turned over to make its normal point
    // down, out of the solid.
    gluQuadricOrientation(bottomCap_.Get(), GLU_INSIDE);
    gluQuadricOrientation(topCap_.Get(), GLU_OUTSIDE);
}

TCylinderBody* TCylinderDrawable::GetCylinder() const { return static_cast<TCylinderBody*>(GetBody()); }

void TCylinderDrawable::Draw(const RenderRequest& request) {
    if (request.shadingMode != 0 && request.shadingMode != 1) return;
    TQuadricDrawable::Draw(request);
}

void TCylinderDrawable::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    if (GetBody() && sender == static_cast<Observable*>(GetBody()) &&
        (tag == SizeChangeNotice::kTag || tag == tags::kShapeChanged))
        AnnounceChange();
    TQuadricDrawable::Notify(tag, notice, sender);
}

bool TCylinderDrawable::IsOpaque(const RenderRequest& /*request*/) { return body_drawing::IsOpaque(GetCylinder()); }

void TCylinderDrawable::DrawPickBox(const RenderRequest& /*request*/) {
    body_drawing::DrawPickBox(*this, GetCylinder());
}

bool TCylinderDrawable::UsesPickBox(const Vector3& worldPoint) {
    return body_drawing::UsesPickBox(GetCylinder(), worldPoint);
}

void TCylinderDrawable::RotateObject(double angle) {
    TCylinderBody* body = GetCylinder();
    if (!body) return;
    CoordinateFrame frame = body->GetLocalFrame();
    // The turn is made in a copy of the frame, so the body changes only when SetLocalFrame hands
    // it back.
    frame.GetOrientation().RotateAboutZ(angle);
    body->SetLocalFrame(frame);
}

void TCylinderDrawable::DrawQuadric(GLUquadric* quadric, const RenderRequest& request) {
    TCylinderBody* body = GetCylinder();
    const double r = body->GetRadius();
    const double h = body->GetHeight();
    const int facets = static_cast<int>(body->GetFacetCount());
    const bool selected = body->IsSelected();
    const bool picking = request.IsPicking();
    const bool naming = request.IsRefinedPick();

    std::optional<LineWidthScope> width;
    if (request.IsWireFrame() && selected) width.emplace(2.0f);
    if (naming) {
        // Two names go on here and two come off below, leaving the name stack as deep as before.
        glPushName(0);
        glPushName(0);
    }
    glPushMatrix();
    // GLU builds the wall upward from z = 0. With h = 4 the wall and bottom cap start at -2, and
    // the later shift by 4 puts the top cap at +2.
    glTranslated(0.0, 0.0, -h / 2);
    if (h > 0.0)
        gluCylinder(quadric, r, r, h, facets, 1);
    else if (request.IsWireFrame() && !picking)
        gluDisk(quadric, r, r, facets, 1);
    // Selection passes get the caps even in wire frame, so the ends can be hit and a cylinder of
    // height 0 can still be picked.
    if (request.IsShaded() || picking) {
        gluDisk(bottomCap_.Get(), 0.0, r, facets, 1);
        glTranslated(0.0, 0.0, h);
        gluDisk(topCap_.Get(), 0.0, r, facets, 1);
    }
    glPopMatrix();
    if (naming) {
        glPopName();
        glPopName();
    }
    if (selected && request.IsShaded() && !picking) body_drawing::DrawSelectionBox(body, body_drawing::kSelectionMargin);
}
