/*
 * Draws up to six arrows at a body for its velocity, acceleration, force and their rotational
 * counterparts, each scaled and coloured by the space manager. DrawGeometry picks the vectors that
 * are switched on; linear ones are first turned into the body's axes by DrawLinearArrow, and all
 * end in DrawArrow, which sizes the parts with MeasureArrow. The space manager is looked up at
 * construction and again at draw time until it is found. All instances share one GLU quadric, made
 * on demand.
 */
#include "render/drawables/TVectorDrawable.h"

#include <GL/gl.h>
#include <GL/glu.h>


#include "core/CoordinateFrame.h"
#include "core/NumberFormat.h"
#include "core/Tags.h"
#include "model/InteractionServices.h"
#include "model/TMassBody.h"
#include "model/TWorld.h"
#include "render/camera/TVectorDisplay.h"
#include "render/drawables/ViewGeometry.h"

namespace {

// One quadric for every vector drawable of the process.
GLUquadric* gVectorQuadric = nullptr;

Vector3 Scaled(const Vector3& v, double scale) { return v * scale; }
}  // namespace

// Splits a length into shaft and head that add up to it, with radii fixed by the symbol size. For
// symbolSize 12 the head is 6 long with radius 2 and the shaft has radius 1: length 10 gives a
// shaft of 4, while length 4 gives no shaft and a head shortened to 4 but still of radius 2. Below
// 0.0012 it becomes a ball.
ArrowParts MeasureArrow(double length, double symbolSize) {
    ArrowParts parts;
    parts.headRadius = symbolSize / 6.0;
    parts.shaftRadius = symbolSize / 12.0;
    parts.headLength = symbolSize / 2.0;
    if (length <= parts.headLength) {
        parts.headLength = length;
        parts.shaftLength = 0.0;
    } else {
        parts.shaftLength = length - parts.headLength;
    }
    parts.ball = parts.headLength < symbolSize * 0.0001;
    return parts;
}

TVectorDrawable::TVectorDrawable(const GLContextProvider* context, T3DObject* object, TVectorDisplay* item)
    : TObjectDrawable(context, object), vectorDisplay_(item) {
    FindSpace();
}

void TVectorDrawable::FindSpace() {
    // Found, not made: drawables are made while an object enters the world,
    // when adding a manager to it would re-enter that.
    TWorld* world = GetBody() ? dynamic_cast<TWorld*>(GetBody()->GetWorld()) : nullptr;
    TWorldObject* manager = world ? world->FindObjectByTag(tags::kSpaceManager) : nullptr;
    auto* space = dynamic_cast<SpaceManagerServices*>(manager);
    if (!space) return;
    // Two views of one object, the first for membership and deletion, the second for scales and
    // colours. They are set and cleared together, so testing either is enough.
    spaceMgr_ = manager;
    space_ = space;
    manager->AddMember(this);
}

TVectorDrawable::~TVectorDrawable() {
    if (spaceMgr_) spaceMgr_->RemoveMember(this);
    // The shared quadric goes with whichever instance is destroyed, not just the last. Nulling the
    // pointer is what lets the remaining ones make a new one in DrawArrow.
    if (gVectorQuadric) gluDeleteQuadric(gVectorQuadric);
    gVectorQuadric = nullptr;
}

bool TVectorDrawable::HasSharedQuadric() { return gVectorQuadric != nullptr; }

void TVectorDrawable::OnObjectDeleted(Observable* object, bool flag) {
    if (spaceMgr_ && object == static_cast<Observable*>(spaceMgr_)) {
        spaceMgr_ = nullptr;
        space_ = nullptr;
    }
    // The display item is dropped along with the body. The test reads GetBody(), so it runs before
    // the base class handles the deletion.
    if (vectorDisplay_ && GetBody() && object == static_cast<Observable*>(GetBody())) vectorDisplay_ = nullptr;
    TObjectDrawable::OnObjectDeleted(object, flag);
}

void TVectorDrawable::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    // The body reports changes of its own vectors, the space manager those of the shared settings;
    // either calls for a redraw.
    if (tag == tags::kVectorDisplayChanged && ((GetBody() && sender == static_cast<Observable*>(GetBody())) ||
                                               (spaceMgr_ && sender == static_cast<Observable*>(spaceMgr_))))
        AnnounceChange();
    TObjectDrawable::Notify(tag, notice, sender);
}

void TVectorDrawable::DrawGeometry(const RenderRequest& request) {
    if (request.IsPicking() || !vectorDisplay_) return;
    // The lookup in the constructor may have come too early, so it is retried until it succeeds.
    if (!space_) FindSpace();
    if (!space_) return;
    TVectorDisplay& item = *vectorDisplay_;
    SpaceManagerServices& space = *space_;
    const double S = space.GetSymbolSize();
    if (item.GetShowVelocity()) {
        ApplyMaterial(request, space.GetVelocityColor());
        DrawLinearArrow(request, Scaled(item.GetVelocity(), space.GetVelocityScale()), S);
    }
    if (item.GetShowAcceleration()) {
        ApplyMaterial(request, space.GetAccelerationColor());
        DrawLinearArrow(request, Scaled(item.GetAcceleration(), space.GetAccelerationScale()), S);
    }
    if (item.GetShowForce()) {
        ApplyMaterial(request, space.GetForceColor());
        DrawLinearArrow(request, Scaled(item.GetForce(), space.GetForceScale()), S);
    }
    // From here on the vectors go straight to DrawArrow, taken as being in the body's axes
    // already.
    if (item.GetShowRotVelocity()) {
        ApplyMaterial(request, space.GetRotVelocityColor());
        DrawArrow(request, Scaled(item.GetRotVelocity(), space.GetRotVelocityScale()), S);
    }
    if (item.GetShowRotAcceleration()) {
        ApplyMaterial(request, space.GetRotAccelerationColor());
        DrawArrow(request, Scaled(item.GetRotAcceleration(), space.GetRotAccelerationScale()), S);
    }
    if (item.GetShowTorque()) {
        ApplyMaterial(request, space.GetTorqueColor());
        DrawArrow(request, Scaled(item.GetTorque(), space.GetTorqueScale()), S);
    }
}

void TVectorDrawable::DrawLinearArrow(const RenderRequest& request, const Vector3& v, double symbolSize) {
    Vector3 local = v;
    // Only the orientation is applied, so the length is kept. For a body turned 90 degrees about
    // z, the world vector (0, 1, 0) becomes (1, 0, 0). Without a body the vector is used as it is.
    if (T3DObject* body = GetBody()) body->GetInverseWorldFrame().GetOrientation().RotateVector(local);
    DrawArrow(request, local, symbolSize);
}

void TVectorDrawable::DrawArrow(const RenderRequest& /*request*/, const Vector3& v, double symbolSize) {
    glPushMatrix();
    CoordinateFrame turn;
    MakeRotationFromDirection(v, turn);
    const Orientation& rotation = turn.GetOrientation();
    // OpenGL takes degrees, and each call multiplies on the right, so the z turn reaches the
    // vertices first. The order x, y, z must match how the orientation defines its angles.
    glRotated(rotation.GetAngle(0) * DegreesPerRadian, 1.0, 0.0, 0.0);
    glRotated(rotation.GetAngle(1) * DegreesPerRadian, 0.0, 1.0, 0.0);
    glRotated(rotation.GetAngle(2) * DegreesPerRadian, 0.0, 0.0, 1.0);
    // Lighting and shade model are saved here and put back at the end, so that later drawing finds
    // them unchanged.
    const bool lit = glIsEnabled(GL_LIGHTING) == GL_TRUE;
    if (!lit) glEnable(GL_LIGHTING);
    GLint shadeModel = GL_SMOOTH;
    glGetIntegerv(GL_SHADE_MODEL, &shadeModel);
    glShadeModel(GL_SMOOTH);

    const ArrowParts parts = MeasureArrow(v.Length(), symbolSize);
    if (!gVectorQuadric) gVectorQuadric = gluNewQuadric();
    // gluNewQuadric returns null when memory runs out; the arrow is then left out, but the state
    // below is still restored.
    if (GLUquadric* quadric = gVectorQuadric) {
        gluQuadricOrientation(quadric, GLU_OUTSIDE);
        gluQuadricDrawStyle(quadric, GLU_FILL);
        gluQuadricNormals(quadric, GLU_SMOOTH);
        glPushMatrix();
        if (parts.ball) {
            // A vanishing vector still leaves a visible mark, with a radius of a sixth of the
            // symbol size.
            gluSphere(quadric, parts.headRadius, 6, 6);
        } else {
            if (parts.shaftLength > 0.0) {
                gluCylinder(quadric, parts.shaftRadius, parts.shaftRadius, parts.shaftLength, 6, 1);
                // A GLU disk faces +z, but this cap closes the rear end and must face -z, so the
                // orientation is flipped for it and set back for the next part.
                gluQuadricOrientation(quadric, GLU_INSIDE);
                gluDisk(quadric, 0.0, parts.shaftRadius, 6, 1);
                gluQuadricOrientation(quadric, GLU_OUTSIDE);
                // Moves the origin to the shaft's end, where the head starts; without a shaft the
                // head starts at the arrow's origin.
                glTranslated(0.0, 0.0, parts.shaftLength);
            }
            // A top radius of zero turns the cylinder into a cone with its tip at the vector's
            // end.
            gluCylinder(quadric, parts.headRadius, 0.0, parts.headLength, 6, 1);
            gluQuadricOrientation(quadric, GLU_INSIDE);
            gluDisk(quadric, 0.0, parts.headRadius, 6, 1);
            gluQuadricOrientation(quadric, GLU_OUTSIDE);
        }
        glPopMatrix();
    }
    if (!lit) glDisable(GL_LIGHTING);
    glShadeModel(static_cast<GLenum>(shadeModel));
    glPopMatrix();
}

TBodyVectorDrawable::TBodyVectorDrawable(const GLContextProvider* context, TMassBody* body)
    : TVectorDrawable(context, body, FindVectorDisplay(body)) {}
