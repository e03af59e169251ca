/*
 * Draws a sphere body with a GLU quadric in wire frame, shaded and selection passes. Draw filters
 * the shading mode and hands over to the base classes, which set the frame and the quadric's style
 * and come back to DrawQuadric for the shape. The pick box and opacity questions go to the helpers
 * shared in body_drawing.
 */
#include "render/drawables/TSphereDrawable.h"

#include <GL/gl.h>

#include <optional>

#include "core/Tags.h"
#include "model/T3DObject.h"
#include "model/TSphereBody.h"
#include "render/drawables/BodyDrawing.h"

namespace {
}  // namespace

TSphereDrawable::TSphereDrawable(const GLContextProvider* context, TSphereBody* body)
    : TQuadricDrawable(context, body) {}

// The cast holds because the constructor accepts nothing but a TSphereBody. The result is null
// once the body has been deleted; DrawQuadric can skip the test because the inherited Draw stops
// without a body.
TSphereBody* TSphereDrawable::GetSphere() const { return static_cast<TSphereBody*>(GetBody()); }

void TSphereDrawable::Draw(const RenderRequest& request) {
    if (request.shadingMode != 0 && request.shadingMode != 1) return;
    TQuadricDrawable::Draw(request);
}

void TSphereDrawable::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    // The radius is read at each draw, so a redraw is enough after a size or shape change.
    if (GetBody() && sender == static_cast<Observable*>(GetBody()) &&
        (tag == SizeChangeNotice::kTag || tag == tags::kShapeChanged))
        AnnounceChange();
    TQuadricDrawable::Notify(tag, notice, sender);
}

bool TSphereDrawable::IsOpaque(const RenderRequest& /*request*/) { return body_drawing::IsOpaque(GetSphere()); }

void TSphereDrawable::DrawPickBox(const RenderRequest& /*request*/) { body_drawing::DrawPickBox(*this, GetSphere()); }

bool TSphereDrawable::UsesPickBox(const Vector3& worldPoint) {
    return body_drawing::UsesPickBox(GetSphere(), worldPoint);
}

void TSphereDrawable::DrawQuadric(GLUquadric* quadric, const RenderRequest& request) {
    TSphereBody* body = GetSphere();
    const double r = body->GetRadius();
    if (request.IsPicking()) {
        const bool naming = request.IsRefinedPick();
        if (naming) {
            // A refined pick gets two more names on the stack, both zero; the pops below must
            // match them.
            glPushName(0);
            glPushName(0);
        }
        gluSphere(quadric, r, 16, 8);
        if (naming) {
            glPopName();
            glPopName();
        }
        return;
    }
    if (request.IsWireFrame()) {
        // The optional keeps the wider line in force until the return, past the gluSphere call,
        // and stays empty for an unselected body.
        std::optional<LineWidthScope> width;
        if (body->IsSelected()) width.emplace(2.0f);
        gluSphere(quadric, r, 16, 8);
        return;
    }
    GLint shadeModel = GL_SMOOTH;
    glGetIntegerv(GL_SHADE_MODEL, &shadeModel);
    // Smooth shading blends the quadric's normals across the facets; the earlier model is put back
    // at the end because it is state of the whole context.
    glShadeModel(GL_SMOOTH);
    gluSphere(quadric, r, 24, 12);
    if (body->IsSelected()) body_drawing::DrawSelectionBox(body, 0.0);
    glShadeModel(static_cast<GLenum>(shadeModel));
}
