/*
 * Draws a constraint between two attachments in world coordinates, either as a two-point element
 * (actuator, coil, cord, bar, discs) or as a connecting line with a joint symbol. Draw checks
 * visibility and sets up the OpenGL state, DrawConstraintGeometry chooses between direct output
 * for picking and the display list, and the remaining methods emit the shapes. Positions, symbol
 * size and the joint's selection box are recorded in the list, so Notify must mark it stale when
 * they change. All constraint drawables share one quadric, made on first use.
 */
#include "render/drawables/TConstraintDrawable.h"

#include <GL/gl.h>

#include <cmath>

#include "core/NumberFormat.h"
#include "core/Tags.h"
#include "model/InteractionServices.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TWorld.h"
#include "render/drawables/ConstraintShapes.h"
#include "render/drawables/TObjectDrawable.h"

namespace {

// One quadric for every constraint drawable of the process.
GLUquadric* gConstraintQuadric = nullptr;

// Can return null when GLU cannot allocate the quadric, so callers test the result before drawing
// with it.
GLUquadric* SharedConstraintQuadric() {
    if (!gConstraintQuadric) gConstraintQuadric = gluNewQuadric();
    return gConstraintQuadric;
}

// Clearing the pointer lets the next call of SharedConstraintQuadric make a new quadric.
void ReleaseSharedQuadric() {
    if (gConstraintQuadric) gluDeleteQuadric(gConstraintQuadric);
    gConstraintQuadric = nullptr;
}

void Vertex(const Vector3& p) { glVertex3d(p.x, p.y, p.z); }

void Line(const Vector3& a, const Vector3& b) {
    glBegin(GL_LINES);
    Vertex(a);
    Vertex(b);
    glEnd();
}

// Each strip as a line strip, moved by `offset`.
void DrawStrips(const constraint_shapes::Strips& strips, const Vector3& offset) {
    for (const constraint_shapes::Strip& strip : strips) {
        if (strip.size() < 2) continue;
        glBegin(GL_LINE_STRIP);
        for (const Vector3& p : strip) Vertex(offset + p);
        glEnd();
    }
}

void DrawQuads(const std::vector<constraint_shapes::Quad>& quads) {
    // The whole set is one block with one normal per quad, so lighting and shade model have to be
    // set before the call.
    glBegin(GL_QUADS);
    for (const constraint_shapes::Quad& q : quads) {
        glNormal3d(q.normal.x, q.normal.y, q.normal.z);
        for (const Vector3& c : q.corners) Vertex(c);
    }
    glEnd();
}

// Lighting and shade model as they were when made, whatever happens between.
class LightingScope {
public:
    // OpenGL answers these queries at once and does not record them, so a scope made while a list
    // is being recorded puts back the state found at recording time.
    LightingScope() : lit_(glIsEnabled(GL_LIGHTING) == GL_TRUE) { glGetIntegerv(GL_SHADE_MODEL, &shadeModel_); }
    ~LightingScope() {
        if (lit_)
            glEnable(GL_LIGHTING);
        else
            glDisable(GL_LIGHTING);
        glShadeModel(static_cast<GLenum>(shadeModel_));
    }
    LightingScope(const LightingScope&) = delete;
    LightingScope& operator=(const LightingScope&) = delete;
    bool WasLit() const { return lit_; }

private:
    bool lit_;
    GLint shadeModel_ = GL_SMOOTH;
};

class PolygonModeScope {
public:
    // OpenGL returns two values here, the front mode and then the back mode, which is why the
    // array has two entries.
    PolygonModeScope() { glGetIntegerv(GL_POLYGON_MODE, modes_); }
    ~PolygonModeScope() {
        glPolygonMode(GL_FRONT, static_cast<GLenum>(modes_[0]));
        glPolygonMode(GL_BACK, static_cast<GLenum>(modes_[1]));
    }
    PolygonModeScope(const PolygonModeScope&) = delete;
    PolygonModeScope& operator=(const PolygonModeScope&) = delete;
    GLenum Front() const { return static_cast<GLenum>(modes_[0]); }

private:
    GLint modes_[2] = {GL_FILL, GL_FILL};
};

// Lit solids, unless the constraint is drawn in wire style.
void LightingRule(bool conditional) {
    // This only ever switches lighting on. A conditional constraint keeps the state it finds,
    // which under Draw is off.
    if (!conditional && glIsEnabled(GL_LIGHTING) != GL_TRUE) glEnable(GL_LIGHTING);
}

void ApplyFrameAngles(const Orientation& rotation) {
    // The x turn is issued first and so acts last on the vertices, after z and y.
    glRotated(rotation.GetAngle(0) * DegreesPerRadian, 1.0, 0.0, 0.0);
    glRotated(rotation.GetAngle(1) * DegreesPerRadian, 0.0, 1.0, 0.0);
    glRotated(rotation.GetAngle(2) * DegreesPerRadian, 0.0, 0.0, 1.0);
}

void JointCubeFaces(double halfSize, bool conditional) {
    LightingScope scope;
    glShadeModel(GL_FLAT);
    LightingRule(conditional);
    DrawQuads(constraint_shapes::JointCube(halfSize));
}

void MotorBlockFaces(double length) {
    LightingScope scope;
    glShadeModel(GL_FLAT);
    // Unlike the joint cube, the motor block is lit for conditional constraints too.
    if (!scope.WasLit()) glEnable(GL_LIGHTING);
    DrawQuads(constraint_shapes::MotorBlock(length));
}

void RotaryCoilLines(double length) {
    LightingScope scope;
    glDisable(GL_LIGHTING);
    DrawStrips({constraint_shapes::RotaryCoil(length)}, Vector3(0.0, 0.0, 0.0));
}

// Turns the quadric's z axis onto the axis (0 x, 1 y, 2 z).
void TurnOntoAxis(int axis) {
    // A turn of 90 degrees about y carries +z to +x, and -90 about x carries +z to +y. Axis 2
    // needs no turn.
    if (axis == 0) glRotated(90.0, 0.0, 1.0, 0.0);
    if (axis == 1) glRotated(-90.0, 1.0, 0.0, 0.0);
}

}  // namespace

// Both conditions count: a constraint that cannot be activated, or is always active, is drawn
// solid. The others get wire or dashed shapes.
bool IsConditional(const TConstraint& constraint) {
    return constraint.SupportsActivation() && !constraint.IsAlwaysActive();
}

// Looks up the space manager through the constraint's world and joins it as a member, so that its
// grid notices arrive. A missing constraint, world or manager leaves spaceMgr_ null, and the other
// methods test for that.
TConstraintDrawable::TConstraintDrawable(const GLContextProvider* context, TConstraint* constraint)
    : TGLDrawable(context, constraint), displayList_(context), constraint_(constraint) {
    TWorld* world = constraint ? dynamic_cast<TWorld*>(constraint->GetWorld()) : nullptr;
    if (TWorldObject* manager = world ? world->FindObjectByTag(tags::kSpaceManager) : nullptr) {
        manager->AddMember(this);
        spaceMgr_ = manager;
    }
}

// The shared quadric goes with whichever drawable is destroyed, even if others remain; they get a
// new one at their next draw because none of them keeps the pointer. Membership is given up only
// if the manager still exists.
TConstraintDrawable::~TConstraintDrawable() {
    ReleaseLists();
    ReleaseSharedQuadric();
    if (spaceMgr_) spaceMgr_->RemoveMember(this);
}

bool TConstraintDrawable::HasSharedQuadric() { return gConstraintQuadric != nullptr; }

void TConstraintDrawable::ReleaseLists() { displayList_.Free(); }

// Clears the pointers before the base class runs. With constraint_ null, Draw returns at once and
// the destructor no longer touches a deleted manager.
void TConstraintDrawable::OnObjectDeleted(Observable* object, bool flag) {
    if (spaceMgr_ && object == static_cast<Observable*>(spaceMgr_)) spaceMgr_ = nullptr;
    if (constraint_ && object == static_cast<Observable*>(constraint_)) constraint_ = nullptr;
    TGLDrawable::OnObjectDeleted(object, flag);
}

void TConstraintDrawable::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    bool rebuild = false;
    if (constraint_ && sender == static_cast<Observable*>(constraint_)) {
        // Selection rebuilds only joints, because their selection box is recorded in the list. A
        // two-point element shows selection by line width alone, which Draw sets outside the list.
        rebuild = tag == TConstraint::kGoalNotice || tag == tags::kMove || tag == tags::kAttachmentsChanged ||
                  (tag == tags::kSelectionChanged && !constraint_->IsPointToPoint());
    } else if (spaceMgr_ && sender == static_cast<Observable*>(spaceMgr_)) {
        rebuild = tag == SpaceManagerServices::kGridNotice;
    }
    if (rebuild) {
        // Replaced in the next draw, where the context is current.
        displayList_.MarkStale();
        AnnounceChange();
    }
    TGLDrawable::Notify(tag, notice, sender);
}

void TConstraintDrawable::Draw(const RenderRequest& request) {
    TConstraint* constraint = constraint_;
    // Attachments are numbered from 1, and both ends must exist before any state is touched.
    if (!constraint || constraint->GetAttachmentCount() < 2) return;
    if (!constraint->GetAttachment(1) || !constraint->GetAttachment(2)) return;
    // In mode 2 the shown flag is not consulted; only rigid constraints are left out. In the other
    // modes a hidden constraint is skipped.
    if (request.shadingMode == 2) {
        if (constraint->GetTypeCode() == constraint_shapes::kRigid) return;
    } else if (!constraint->IsShown()) {
        return;
    }
    ColorRGB color;
    constraint->GetColor(color);
    ApplyMaterial(request, color);

    glPushMatrix();
    LightingScope lighting;
    PolygonModeScope polygonMode;
    // Lines are drawn unlit from here on, and the solid shapes switch lighting on for themselves.
    // The two scopes above restore the caller's state when the method ends, also after an
    // exception.
    glDisable(GL_LIGHTING);
    GLfloat width = 1.0f;
    const bool picking = request.IsPicking();
    const bool wide = !picking && constraint->IsSelected();
    if (picking) {
        PushPickName();
    } else if (wide) {
        glGetFloatv(GL_LINE_WIDTH, &width);
        glLineWidth(2.0f);
    }
    // The name stack, line width and matrix have no scope object, so both the normal and the
    // exception path must undo them by hand. Picking and widening exclude each other.
    auto restore = [&] {
        if (picking) glPopName();
        if (wide) glLineWidth(width);
    };
    try {
        DrawConstraintGeometry(request, constraint);
    } catch (...) {
        restore();
        glPopMatrix();
        throw;
    }
    restore();
    glPopMatrix();
}

void TConstraintDrawable::DrawConstraintGeometry(const RenderRequest& request, TConstraint* constraint) {
    if (!constraint || constraint->GetAttachmentCount() < 2) return;
    TCoord* first = constraint->GetAttachment(1);
    TCoord* second = constraint->GetAttachment(2);
    if (!first || !second) return;
    // The end points are read inside the lambda, so they are fixed at the moment the list is
    // recorded. That is why a move has to mark the list stale.
    auto geometry = [&] {
        const Vector3 p1 = first->GetWorldFrame().GetOrigin();
        const Vector3 p2 = second->GetWorldFrame().GetOrigin();
        if (constraint->IsPointToPoint()) {
            DrawTwoPointElement(p1, p2, constraint);
        } else {
            Line(p1, p2);
            DrawJointSymbol(request, p1, p2, constraint);
        }
    };
    if (request.IsPicking())
        geometry();
    else
        displayList_.Draw(geometry);
}

void TConstraintDrawable::DrawJointSymbol(const RenderRequest& request, const Vector3& p1, const Vector3& p2,
                                          TConstraint* constraint) {
    const bool conditional = IsConditional(*constraint);
    glPushMatrix();
    // A conditional joint sits at the first attachment and any other at the second, but the axes
    // follow the first attachment's orientation in both cases.
    const Vector3& at = conditional ? p1 : p2;
    glTranslated(at.x, at.y, at.z);
    ApplyFrameAngles(constraint->GetAttachment(1)->GetWorldFrame().GetOrientation());
    const long mask = constraint->GetFreeDofMask();
    const double S = constraint->GetSymbolSize();

    if (!request.IsPicking() && constraint->IsSelected()) {
        LightingScope scope;
        glDisable(GL_LIGHTING);
        // With S = 2 the box reaches 0.75 each way, which leaves room around the ball or cube of
        // half size 0.5.
        const double h = 0.375 * S;
        const double lo[3] = {-h, -h, -h}, hi[3] = {h, h, h};
        DrawBoxEdges(lo, hi);
    }
    const GLenum quadricStyle = conditional ? GLU_LINE : GLU_FILL;
    const GLenum polygonStyle = conditional ? GL_LINE : GL_FILL;

    glBegin(GL_LINES);
    for (int axis = 0; axis < 3; ++axis) {
        // Bits 0 to 2 each give a line through the joint along x, y or z, from -S to S: a mask of
        // 5 draws x and z.
        if (!(mask & (1L << axis))) continue;
        Vector3 a(0.0, 0.0, 0.0), b(0.0, 0.0, 0.0);
        a[axis] = -S;
        b[axis] = S;
        Vertex(a);
        Vertex(b);
    }
    glEnd();

    // Covers the whole switch, whose cases change lighting and shade model without putting them
    // back.
    LightingScope lighting;
    // Orientation, style and normals are set afresh each time, because the quadric is shared and
    // its last user may have left other settings.
    auto prepareQuadric = [&]() -> GLUquadric* {
        GLUquadric* quadric = SharedConstraintQuadric();
        if (!quadric) return nullptr;
        gluQuadricOrientation(quadric, GLU_OUTSIDE);
        gluQuadricDrawStyle(quadric, quadricStyle);
        gluQuadricNormals(quadric, GLU_SMOOTH);
        return quadric;
    };
    switch (constraint_shapes::JointRotationFor(mask)) {
        case constraint_shapes::JointRotation::kBall:
            LightingRule(conditional);
            glShadeModel(GL_SMOOTH);
            if (GLUquadric* quadric = prepareQuadric()) gluSphere(quadric, S / 4.0, 8, 8);
            break;
        case constraint_shapes::JointRotation::kCube: {
            glShadeModel(GL_FLAT);
            PolygonModeScope modes;
            glPolygonMode(GL_FRONT, polygonStyle);
            JointCubeFaces(S / 4.0, conditional);
            break;
        }
        case constraint_shapes::JointRotation::kAxles: {
            LightingRule(conditional);
            glShadeModel(GL_SMOOTH);
            PolygonModeScope modes;
            GLUquadric* quadric = prepareQuadric();
            if (!quadric) break;
            const constraint_shapes::AxleDecoration decoration =
                constraint_shapes::AxleDecorationFor(constraint->GetTypeCode());
            for (int axis = 0; axis < 3; ++axis) {
                // Bits 4 to 6 stand for an axle about x, y and z, so a mask of 32 draws the y axle
                // alone.
                if (!(mask & (16L << axis))) continue;
                Vector3 shift(0.0, 0.0, 0.0);
                shift[axis] = S / 4.0;
                glPushMatrix();
                // Starting S/4 back with a length of S/2 centres the cylinder on the joint: for S
                // = 2 it runs from -0.5 to 0.5 with radius 0.5.
                glTranslated(-shift.x, -shift.y, -shift.z);
                TurnOntoAxis(axis);
                gluCylinder(quadric, S / 4.0, S / 4.0, S / 2.0, 8, 1);
                // The near cap has to face backwards along the axle, away from the cylinder, so
                // its normal is flipped.
                gluQuadricOrientation(quadric, GLU_INSIDE);
                gluDisk(quadric, 0.0, S / 4.0, 8, 1);
                // The polygon mode shapes the motor block, which is made of plain quads. The
                // quadric follows its own draw style, so the mode is put back right after the
                // decoration.
                glPolygonMode(GL_FRONT, polygonStyle);
                if (decoration == constraint_shapes::AxleDecoration::kMotorBlock) MotorBlockFaces(S / 2.0);
                if (decoration == constraint_shapes::AxleDecoration::kCoil) RotaryCoilLines(S / 2.0);
                glPolygonMode(GL_FRONT, modes.Front());
                glPopMatrix();
                glPushMatrix();
                glTranslated(shift.x, shift.y, shift.z);
                TurnOntoAxis(axis);
                // Faces the far cap forwards, and also resets the orientation for the cylinder of
                // the next axis.
                gluQuadricOrientation(quadric, GLU_OUTSIDE);
                gluDisk(quadric, 0.0, S / 4.0, 8, 1);
                glPopMatrix();
            }
            break;
        }
    }
    glPopMatrix();
}

void TConstraintDrawable::DrawTwoPointElement(const Vector3& start, const Vector3& end, TConstraint* constraint) {
    if (!constraint || constraint->GetAttachmentCount() < 2) return;
    TCoord* first = constraint->GetAttachment(1);
    TCoord* second = constraint->GetAttachment(2);
    if (!first || !second) return;
    const double S = GetWorldSymbolSize(first);
    // Ends too close together for a full shape get a plain line.
    if (constraint_shapes::IsShortSpan(start, end, S)) {
        Line(start, end);
        return;
    }
    const Vector3 d = end - start;
    const double r = 0.1 * S;
    const long type = constraint->GetTypeCode();
    Vector3 p1 = start, p2 = end;
    // Every type but the rope gets a straight lead of a tenth of the span at each end. For ends at
    // 0 and 10 the leads cover 0 to 1 and 9 to 10, and p1 and p2 move to 1 and 9.
    if (type != constraint_shapes::kRope) {
        glBegin(GL_LINES);
        Vertex(p1);
        Vertex(p1 + 0.1 * d);
        Vertex(p2);
        Vertex(p2 - 0.1 * d);
        glEnd();
        p1 = p1 + 0.1 * d;
        p2 = p2 - 0.1 * d;
    }
    glEnable(GL_LIGHTING);
    glShadeModel(GL_SMOOTH);
    // Called for its side effect: the disc case below reads the global pointer directly and relies
    // on the quadric having been made here.
    SharedConstraintQuadric();
    glDisable(GL_LIGHTING);

    const Vector3 dir = second->GetWorldFrame().GetOrigin() - first->GetWorldFrame().GetOrigin();
    const double len = dir.Length();
    // Coincident attachments have no direction, and the division below would not give a finite
    // vector.
    if (!(len > 0.0)) return;
    const Vector3 u = dir * (1.0 / len);
    const bool conditional = IsConditional(*constraint);
    switch (constraint_shapes::TwoPointShapeFor(type)) {
        case constraint_shapes::TwoPointShape::kActuator:
            DrawActuator(p1, u, r, dir, len);
            break;
        case constraint_shapes::TwoPointShape::kCoil:
            // The coil and cord points are relative to the start and are moved by p1, whereas the
            // dashes of a bar are already in world coordinates and get a zero offset.
            DrawStrips(constraint_shapes::SpringCoil(dir, r, conditional), p1);
            break;
        case constraint_shapes::TwoPointShape::kCord:
            DrawStrips(constraint_shapes::RopeCord(dir, constraint->GetLinkLength(), conditional), p1);
            break;
        case constraint_shapes::TwoPointShape::kBar:
            if (conditional)
                DrawStrips(constraint_shapes::ThreeDashes(p1, p2), Vector3(0.0, 0.0, 0.0));
            else
                Line(p1, p2);
            break;
        case constraint_shapes::TwoPointShape::kDiscs: {
            glDisable(GL_LIGHTING);
            // With ends at 0 and 10 and p1 and p2 at 1 and 9, the discs stand at 4 and 6, leaving
            // a gap of a fifth of the span.
            const Vector3 near1 = p1 + 0.3 * d;
            const Vector3 near2 = p2 - 0.3 * d;
            glBegin(GL_LINES);
            Vertex(p1);
            Vertex(near1);
            Vertex(p2);
            Vertex(near2);
            glEnd();
            GLUquadric* quadric = gConstraintQuadric;
            if (!quadric) break;
            glEnable(GL_LIGHTING);
            const constraint_shapes::Turn turn = constraint_shapes::TurnOntoDirection(u);
            gluQuadricDrawStyle(quadric, GLU_FILL);
            gluQuadricNormals(quadric, GLU_SMOOTH);
            for (const Vector3& at : {near1, near2}) {
                glPushMatrix();
                glTranslated(at.x, at.y, at.z);
                glRotated(turn.degrees, turn.axis.x, turn.axis.y, turn.axis.z);
                // Each disc is drawn twice with opposite orientations, so that both sides have a
                // normal facing outwards for lighting.
                gluQuadricOrientation(quadric, GLU_OUTSIDE);
                gluDisk(quadric, 0.0, 4.0 * r, 8, 1);
                gluQuadricOrientation(quadric, GLU_INSIDE);
                gluDisk(quadric, 0.0, 4.0 * r, 8, 1);
                glPopMatrix();
            }
            gluQuadricOrientation(quadric, GLU_OUTSIDE);
            break;
        }
        case constraint_shapes::TwoPointShape::kNone:
            break;
    }
}

// Builds a thick housing and a thinner rod, each 0.4 of the full distance, starting at p1. With a
// distance of 10 and p1 at 1, the housing runs from 1 to 5 and the rod from 5 to 9, ending where
// the far lead begins.
void TConstraintDrawable::DrawActuator(const Vector3& p1, const Vector3& u, double r, const Vector3& dir, double len) {
    GLUquadric* quadric = SharedConstraintQuadric();
    if (!quadric) return;
    glEnable(GL_LIGHTING);
    const constraint_shapes::Turn turn = constraint_shapes::TurnOntoDirection(u);
    gluQuadricOrientation(quadric, GLU_OUTSIDE);
    gluQuadricDrawStyle(quadric, GLU_FILL);
    gluQuadricNormals(quadric, GLU_SMOOTH);
    // Each piece gets its own matrix push, so its position is given from the common frame rather
    // than from the piece before it.
    auto at = [&](const Vector3& point, auto&& draw) {
        glPushMatrix();
        glTranslated(point.x, point.y, point.z);
        glRotated(turn.degrees, turn.axis.x, turn.axis.y, turn.axis.z);
        draw();
        glPopMatrix();
    };
    const Vector3 middle = p1 + 0.4 * dir;
    at(p1, [&] {
        gluCylinder(quadric, 2.0 * r, 2.0 * r, 0.4 * len, 8, 1);
        gluQuadricOrientation(quadric, GLU_INSIDE);
        gluDisk(quadric, 0.0, 2.0 * r, 8, 1);
    });
    at(middle, [&] {
        // Undoes the flip made for the rear cap. The rod and its end cap rely on this setting, so
        // the order of these calls matters.
        gluQuadricOrientation(quadric, GLU_OUTSIDE);
        gluDisk(quadric, 0.0, 2.0 * r, 8, 1);
    });
    at(middle, [&] { gluCylinder(quadric, 1.2 * r, 1.2 * r, 0.4 * len, 8, 1); });
    at(p1 + 0.8 * dir, [&] { gluDisk(quadric, 0.0, 1.2 * r, 8, 1); });
}
