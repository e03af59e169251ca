/*
 * Draws a body's faces or edges through two display lists, one shaded and one for wire frame.
 * DrawGeometry picks the route: selection passes emit faces at once, wire frame replays the edge
 * list, and shaded mode replays the face list and adds the box of a selected body. Notify marks
 * both lists stale when the body's shape, size or transparency changes. Faces with more than three
 * corners go through ClipEars on the way to OpenGL.
 */
#include "render/drawables/TBodyDrawable.h"

#include <GL/gl.h>

#include <optional>

#include "core/Tags.h"
#include "model/RenderServices.h"
#include "model/T3DObject.h"
#include "model/TMassBody.h"
#include "model/TPolygonBody.h"
#include "model/TShapeGeometry.h"
#include "render/drawables/BodyDrawing.h"

namespace {
// Each end of a selected body's box goes out by this much of its extent.
}  // namespace

TBodyDrawable::TBodyDrawable(const GLContextProvider* context, TMassBody* body)
    : TObjectDrawable(context, body), shadedList_(context), wireList_(context) {}

// The cast holds because the constructor accepts nothing but a TMassBody.
TMassBody* TBodyDrawable::GetMassBody() const { return static_cast<TMassBody*>(GetBody()); }

void TBodyDrawable::Draw(const RenderRequest& request) {
    if (request.shadingMode != 0 && request.shadingMode != 1) return;
    TObjectDrawable::Draw(request);
}

void TBodyDrawable::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    if (GetBody() && sender == static_cast<Observable*>(GetBody()) &&
        (tag == SizeChangeNotice::kTag || tag == tags::kShapeChanged || tag == tags::kTransparencyChanged)) {
        shadedList_.MarkStale();
        wireList_.MarkStale();
        AnnounceChange();
    }
    TObjectDrawable::Notify(tag, notice, sender);
}

bool TBodyDrawable::IsOpaque(const RenderRequest& /*request*/) { return body_drawing::IsOpaque(GetMassBody()); }

void TBodyDrawable::DrawPickBox(const RenderRequest& /*request*/) { body_drawing::DrawPickBox(*this, GetMassBody()); }

bool TBodyDrawable::UsesPickBox(const Vector3& worldPoint) {
    return body_drawing::UsesPickBox(GetMassBody(), worldPoint);
}

void TBodyDrawable::DrawGeometry(const RenderRequest& request) {
    TMassBody* body = GetMassBody();
    TShapeGeometry& shape = *body->GetShapeGeometry();
    if (request.IsPicking()) {
        EmitFaces(shape, request.IsRefinedPick());
        return;
    }
    if (request.IsWireFrame()) {
        const bool planarEdges = GetShowPlanarEdges();
        // The flag is compared at draw time rather than through a notice, so flipping the switch
        // takes effect the next time the wire list is drawn.
        if (planarEdges != wireShowsPlanarEdges_) {
            wireList_.MarkStale();
            wireShowsPlanarEdges_ = planarEdges;
        }
        // The optional keeps the wider line alive until the list has been drawn. Setting the width
        // outside the list lets selection change without recording the edges again.
        std::optional<LineWidthScope> width;
        if (body->IsSelected()) width.emplace(2.0f);
        wireList_.Draw([&] {
            // A zero normal has a zero dot product with each light direction, so under lighting
            // the diffuse part does not vary with how an edge lies.
            glNormal3f(0.0f, 0.0f, 0.0f);
            EmitEdges(shape);
        });
        return;
    }
    shadedList_.Draw([&] { EmitFaces(shape, false); });
    if (body->IsSelected()) body_drawing::DrawSelectionBox(body, body_drawing::kSelectionMargin);
}

// The face numbers run from 1, as the shape counts them, and a face too small to draw still uses
// up its number, so names match the shape's faces.
void TBodyDrawable::EmitFaces(TShapeGeometry& shape, bool named) {
    const int faces = shape.GetFaceCount();
    if (named) {
        glPushName(0);
        for (int face = 1; face <= faces; ++face) {
            Vector3 normal;
            shape.GetFaceNormal(face, normal);
            glPushName(static_cast<GLuint>(face));
            // Names may not change between glBegin and glEnd, so each named face needs a block of
            // its own, while the unnamed faces share one.
            glBegin(GL_TRIANGLES);
            EmitFace(shape, face, -normal);
            glEnd();
            glPopName();
        }
        glPopName();
        return;
    }
    glBegin(GL_TRIANGLES);
    for (int face = 1; face <= faces; ++face) {
        // Stored normals point into the body.
        Vector3 normal;
        shape.GetFaceNormal(face, normal);
        const Vector3 outward = -normal;
        glNormal3d(outward.x, outward.y, outward.z);
        EmitFace(shape, face, outward);
    }
    glEnd();
}

// Runs inside an open GL_TRIANGLES block and therefore emits vertices only. The two member vectors
// are scratch space whose storage is reused from face to face. The outward normal matters here
// because ClipEars judges convexity against it; a convex quad comes out as two triangles, six
// vertices.
void TBodyDrawable::EmitFace(TShapeGeometry& shape, int face, const Vector3& outward) {
    const int count = shape.GetFaceVertexCount(face);
    if (count < 3) return;
    corners_.resize(static_cast<size_t>(count));
    for (int corner = 1; corner <= count; ++corner) shape.GetFaceVertex(corners_[corner - 1], face, corner);
    if (count == 3) {
        for (const Vector3& p : corners_) glVertex3d(p.x, p.y, p.z);
        return;
    }
    ClipEars(corners_, outward, triangles_);
    for (const FaceTriangle& t : triangles_) {
        for (int i : {t.a, t.b, t.c}) {
            const Vector3& p = corners_[static_cast<size_t>(i)];
            glVertex3d(p.x, p.y, p.z);
        }
    }
}

void TBodyDrawable::EmitEdges(TShapeGeometry& shape) {
    Vector3 scale;
    const std::vector<Vector3>& segments = shape.GetEdgeSegments(scale);
    glBegin(GL_LINES);
    // Points come in pairs, so 24 points make 12 lines; an unpaired last point is ignored. The
    // scale was filled in by the call that returned the segments.
    for (size_t i = 0; i + 1 < segments.size(); i += 2) {
        const Vector3& a = segments[i];
        const Vector3& b = segments[i + 1];
        glVertex3d(a.x * scale.x, a.y * scale.y, a.z * scale.z);
        glVertex3d(b.x * scale.x, b.y * scale.y, b.z * scale.z);
    }
    glEnd();
}

// --- TPolygonBodyDrawable

TPolygonBodyDrawable::TPolygonBodyDrawable(const GLContextProvider* context, TPolygonBody* body)
    : TBodyDrawable(context, body) {}

void TPolygonBodyDrawable::DrawGeometry(const RenderRequest& request) {
    const auto* polygon = static_cast<const TPolygonBody*>(GetBody());
    if (polygon->IsOutlineClosed()) {
        TBodyDrawable::DrawGeometry(request);
        return;
    }
    // The open outline is emitted directly on each draw, whatever the mode, so new corners show
    // without marking a list stale. A line strip leaves the gap between the last corner and the
    // first open.
    LineWidthScope width(2.0f);
    const TPolygonBody::Outline& outline = polygon->GetVertices();
    glBegin(GL_LINE_STRIP);
    for (long i = 1; i <= outline.GetCount(); ++i) glVertex3d(outline[i].x, outline[i].y, 0.0);
    glEnd();
}
