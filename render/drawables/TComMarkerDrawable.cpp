/*
 * Draws the centre-of-mass ball through the quadric machinery of the base class. Draw decides
 * whether the ball shows and forces lighting on around the base call, and DrawQuadric sizes and
 * places the sphere from the body's current data. The body is not owned, and its pointer is
 * cleared on deletion.
 */
#include "render/drawables/TComMarkerDrawable.h"

#include <GL/gl.h>

#include <algorithm>

#include "core/TBoundingBox.h"
#include "core/Tags.h"
#include "model/InteractionServices.h"
#include "model/TMassBody.h"

double ComMarkerRadius(double symbolSize, const double boxSize[3]) {
    // With a symbol size of 1, a box of 2 by 0.3 by 1 gives 0.3, and a large box gives 0.4. A box
    // with a flat side gives 0.
    const double smallest = std::min({boxSize[0], boxSize[1], boxSize[2]});
    return std::min(0.4 * symbolSize, smallest);
}

TComMarkerDrawable::TComMarkerDrawable(const GLContextProvider* context, TMassBody* body)
    : TQuadricDrawable(context, body), body_(body) {}

void TComMarkerDrawable::OnObjectDeleted(Observable* object, bool flag) {
    if (body_ && object == static_cast<Observable*>(body_)) body_ = nullptr;
    TQuadricDrawable::OnObjectDeleted(object, flag);
}

void TComMarkerDrawable::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    if (body_ && tag == tags::kCentreOfMassMoved && sender == static_cast<Observable*>(body_)) AnnounceChange();
    TQuadricDrawable::Notify(tag, notice, sender);
}

void TComMarkerDrawable::Draw(const RenderRequest& request) {
    if (!body_ || !body_->IsCentreOfMassShown()) return;
    const bool lit = glIsEnabled(GL_LIGHTING) == GL_TRUE;
    if (!lit) glEnable(GL_LIGHTING);
    // The caller's lighting state is put back on the exception path as well.
    try {
        TQuadricDrawable::Draw(request);
    } catch (...) {
        if (!lit) glDisable(GL_LIGHTING);
        throw;
    }
    if (!lit) glDisable(GL_LIGHTING);
}

void TComMarkerDrawable::SetQuadricStyle(GLUquadric* /*quadric*/, const RenderRequest& /*request*/) {}

void TComMarkerDrawable::DrawQuadric(GLUquadric* quadric, const RenderRequest& /*request*/) {
    if (!body_) return;
    GLint shadeModel = GL_SMOOTH;
    glGetIntegerv(GL_SHADE_MODEL, &shadeModel);
    glShadeModel(GL_SMOOTH);
    double m[3];
    body_->GetCentreOfMass(m);
    TBoundingBox box;
    body_->GetBoundingBox(box);
    double size[3];
    box.GetSize(size);
    const double radius = ComMarkerRadius(GetWorldSymbolSize(body_), size);
    glTranslated(m[0], m[1], m[2]);
    gluSphere(quadric, radius, 6, 6);
    // There is no matrix push here, so this opposite translation is what returns the caller's
    // placement.
    glTranslated(-m[0], -m[1], -m[2]);
    glShadeModel(static_cast<GLenum>(shadeModel));
}
