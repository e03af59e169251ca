/*
 * Holds a GLU quadric for a drawable and sets its style again before each shape is drawn, so a
 * subclass's DrawQuadric need not undo its style changes.
 */
#include "render/drawables/TQuadricDrawable.h"

#include <new>

QuadricHandle::QuadricHandle() : quadric_(gluNewQuadric()) {
    // Failing here means Get returns a usable quadric for as long as the handle exists.
    if (!quadric_) throw std::bad_alloc();
}

QuadricHandle::~QuadricHandle() { gluDeleteQuadric(quadric_); }

TQuadricDrawable::TQuadricDrawable(const GLContextProvider* context, T3DObject* body)
    : TObjectDrawable(context, body) {
    gluQuadricOrientation(quadric_.Get(), GLU_OUTSIDE);
}

void TQuadricDrawable::DrawGeometry(const RenderRequest& request) {
    SetQuadricStyle(quadric_.Get(), request);
    glNormal3f(0.0f, 0.0f, 0.0f);
    DrawQuadric(quadric_.Get(), request);
}

void TQuadricDrawable::SetQuadricStyle(GLUquadric* quadric, const RenderRequest& request) {
    // Selection passes are filled even in wire frame, so a pick inside the outline counts.
    if (!request.IsPicking() && request.IsWireFrame()) {
        gluQuadricDrawStyle(quadric, GLU_SILHOUETTE);
        gluQuadricNormals(quadric, GLU_NONE);
    } else {
        gluQuadricDrawStyle(quadric, GLU_FILL);
        gluQuadricNormals(quadric, GLU_SMOOTH);
    }
}
