/*
 * Draws the symbols that stand for coords, loads and the segments of free bodies, most of them
 * sized from a symbol size the model supplies. The coord and segment drawables use their own
 * quadric through TQuadricDrawable. Load symbols share a Draw that sets the GL state, replays a
 * display list and calls the subclass's DrawSymbol to fill it; arrows and torques each use one
 * quadric per class. Notices from the load or the space manager mark that list stale. IsFreeBody
 * decides which bodies get segments.
 */
#include "render/drawables/TSymbolDrawables.h"

#include <GL/gl.h>

#include <cmath>
#include <numbers>
#include <set>
#include <vector>

#include "core/TBoundingBox.h"
#include "core/Tags.h"
#include "model/InteractionServices.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TForce.h"
#include "model/TMassBody.h"
#include "model/TWorld.h"
#include "render/drawables/BodyDrawing.h"
#include "render/drawables/ViewGeometry.h"

namespace {

// Joints with this type code carry the search in IsFreeBody from body to body, and give segments
// that end halfway to the other body.
constexpr long kRigidJoint = 2000;

// Draws with a wider line, then puts the earlier width back.
template <class Lines>
void WithLineWidth(float width, Lines&& lines) {
    GLfloat earlier = 1.0f;
    glGetFloatv(GL_LINE_WIDTH, &earlier);
    glLineWidth(width);
    lines();
    glLineWidth(earlier);
}

void WireBox(double x0, double y0, double z0, double x1, double y1, double z1) {
    const double lo[3] = {x0, y0, z0};
    const double hi[3] = {x1, y1, z1};
    DrawBoxEdges(lo, hi);
}

void SolidBox(const double lo[3], const double hi[3]) {
    glBegin(GL_QUADS);
    for (int axis = 0; axis < 3; ++axis) {
        const int u = (axis + 1) % 3;
        const int v = (axis + 2) % 3;
        for (int side = 0; side < 2; ++side) {
            double normal[3] = {0.0, 0.0, 0.0};
            normal[axis] = side ? 1.0 : -1.0;
            glNormal3dv(normal);
            double p[3];
            p[axis] = side ? hi[axis] : lo[axis];
            // Counter-clockwise seen from outside.
            const double us[4] = {lo[u], hi[u], hi[u], lo[u]};
            const double vs[4] = {lo[v], lo[v], hi[v], hi[v]};
            for (int k = 0; k < 4; ++k) {
                // The directions u, v and axis form a right-handed set, so the order 0 to 3 is
                // counter-clockwise seen from the high side. The low side is seen from the other
                // direction and takes 3 to 0. For axis 2 the high face runs (lo, lo), (hi, lo),
                // (hi, hi), (lo, hi) in x and y.
                const int i = side ? k : 3 - k;
                p[u] = us[i];
                p[v] = vs[i];
                glVertex3dv(p);
            }
        }
    }
    glEnd();
}

// A quadric one drawable class shares among its instances.
class SharedQuadric {
public:
    GLUquadric* Get() {
        // Made at first use, and again at the first use after a Release. The result is null if GLU
        // can make none, so callers must test it. The orientation is set only here: whoever
        // changes it must put it back.
        if (!quadric_) {
            quadric_ = gluNewQuadric();
            if (quadric_) gluQuadricOrientation(quadric_, GLU_OUTSIDE);
        }
        return quadric_;
    }
    void Release() {
        if (quadric_) gluDeleteQuadric(quadric_);
        // Setting null makes a second Release harmless and lets Get make a new quadric.
        quadric_ = nullptr;
    }
    bool Exists() const { return quadric_ != nullptr; }

private:
    GLUquadric* quadric_ = nullptr;
};

// Arrows and torques have separate quadrics, so releasing one leaves the other kind alone.
SharedQuadric gArrowQuadric;
SharedQuadric gTorqueQuadric;

}  // namespace

// --- Coord symbol

TCoordSymbolDrawable::TCoordSymbolDrawable(const GLContextProvider* context, TCoord* coord)
    : TQuadricDrawable(context, coord), coord_(coord) {}

void TCoordSymbolDrawable::SetQuadricStyle(GLUquadric* quadric, const RenderRequest& request) {
    // Filled in selection passes, so a pick inside the disk counts and not just one on its
    // outline. No normals are needed, since DrawGeometry turns lighting off.
    gluQuadricDrawStyle(quadric, request.IsPicking() ? GLU_FILL : GLU_SILHOUETTE);
    gluQuadricNormals(quadric, GLU_NONE);
}

void TCoordSymbolDrawable::DrawGeometry(const RenderRequest& request) {
    const bool lighting = glIsEnabled(GL_LIGHTING) == GL_TRUE;
    if (lighting) glDisable(GL_LIGHTING);
    TQuadricDrawable::DrawGeometry(request);
    if (!request.IsPicking() && coord_ && coord_->IsSelected()) {
        const double s = GetWorldSymbolSize(coord_);
        // The disk has radius 0.5 * s, so the box stands 2.5% outside it. With s = 2 the disk
        // reaches 1 and the box 1.025; its half thickness of 0.025 also takes in the shaded disk's
        // lift of 0.02.
        const double h = 0.5125 * s;
        const double t = 0.0125 * s;
        WithLineWidth(2.0f, [&] { WireBox(-h, -h, -t, h, h, t); });
    }
    if (lighting) glEnable(GL_LIGHTING);
}

void TCoordSymbolDrawable::DrawQuadric(GLUquadric* quadric, const RenderRequest& request) {
    if (request.shadingMode != 0 && request.shadingMode != 1) return;
    const double s = GetWorldSymbolSize(GetObject());
    const bool culling = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
    // A culled face gives no selection hit, so without this the disk could not be picked from
    // behind.
    if (request.IsPicking() && culling) glDisable(GL_CULL_FACE);
    // Shaded, the disk sits just above the plane it marks so faces there do
    // not hide it.
    const double lift = request.IsShaded() ? 0.01 * s : 0.0;
    if (lift != 0.0) glTranslated(0.0, 0.0, lift);
    gluDisk(quadric, 0.0, s / 2.0, 12, 1);
    // The lift is taken back before the line, which therefore starts at the coord's origin in both
    // modes.
    if (lift != 0.0) glTranslated(0.0, 0.0, -lift);
    glBegin(GL_LINES);
    glVertex3d(0.0, 0.0, 0.0);
    glVertex3d(0.0, 0.0, s / 2.0);
    glEnd();
    if (request.IsPicking() && culling) glEnable(GL_CULL_FACE);
}

void TCoordSymbolDrawable::DrawPickBox(const RenderRequest& /*request*/) {
    if (!coord_) return;
    const double s = GetWorldSymbolSize(coord_);
    // The same extents as the selection outline in DrawGeometry. This method does not go through
    // Draw, so it sets the frame and the pick name itself.
    const double lo[3] = {-0.5125 * s, -0.5125 * s, -0.0125 * s};
    const double hi[3] = {0.5125 * s, 0.5125 * s, 0.0125 * s};
    glPushMatrix();
    body_drawing::ApplyFrame(coord_->GetWorldFrame());
    PushPickName();
    SolidBox(lo, hi);
    glPopName();
    glPopMatrix();
}

// The eye position plays no part: any shown coord uses the box.
bool TCoordSymbolDrawable::UsesPickBox(const Vector3& /*eyePosition*/) { return coord_ && coord_->IsShown(); }

// --- Load symbols

TForceSymbolDrawable::TForceSymbolDrawable(const GLContextProvider* context, TLoadConstraint* load)
    : TGLDrawable(context, load), list_(context), load_(load) {
    TWorld* world = load ? dynamic_cast<TWorld*>(load->GetWorld()) : nullptr;
    if (TWorldObject* manager = world ? world->FindObjectByTag(tags::kSpaceManager) : nullptr) {
        manager->AddMember(this);
        spaceManager_ = manager;
    }
}

TForceSymbolDrawable::~TForceSymbolDrawable() {
    if (spaceManager_) spaceManager_->RemoveMember(this);
}

void TForceSymbolDrawable::OnObjectDeleted(Observable* object, bool flag) {
    // Both pointers are cleared before the base call; Draw, Notify and the destructor test them
    // before use.
    if (spaceManager_ && object == static_cast<Observable*>(spaceManager_)) spaceManager_ = nullptr;
    if (load_ && object == static_cast<Observable*>(load_)) load_ = nullptr;
    TGLDrawable::OnObjectDeleted(object, flag);
}

void TForceSymbolDrawable::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    // A selection change makes the list stale because DrawSymbol puts the selection box into it.
    // The grid notice does so because the symbol size may have changed.
    const bool fromLoad =
        load_ && sender == static_cast<Observable*>(load_) &&
        (tag == tags::kShapeChanged || tag == tags::kSelectionChanged || tag == TConstraint::kGoalNotice);
    const bool fromSpace = spaceManager_ && sender == static_cast<Observable*>(spaceManager_) && tag == SpaceManagerServices::kGridNotice;
    if (fromLoad || fromSpace) {
        list_.MarkStale();
        AnnounceChange();
    }
    TGLDrawable::Notify(tag, notice, sender);
}

void TForceSymbolDrawable::Draw(const RenderRequest& request) {
    // Attachments are counted from 1. A load whose first attachment is missing draws nothing.
    if (!load_ || !load_->IsShown() || load_->GetAttachmentCount() < 1 || !load_->GetAttachment(1)) return;
    const bool zero = load_->GetMagnitude() == 0.0;
    // A zero load is drawn as a ball instead of its usual symbol, so the list is rebuilt when the
    // magnitude crosses to or from zero. Going from 5 to 0 marks it stale here; going from 5 to 7
    // does not.
    if (zero != zeroLoad_) {
        list_.MarkStale();
        zeroLoad_ = zero;
    }
    ColorRGB color;
    load_->GetColor(color);
    ApplyMaterial(request, color);

    glPushMatrix();
    const bool lighting = glIsEnabled(GL_LIGHTING) == GL_TRUE;
    GLint shadeModel = GL_SMOOTH;
    glGetIntegerv(GL_SHADE_MODEL, &shadeModel);
    CoordinateFrame direction;
    load_->GetDirectionFrame(direction);
    body_drawing::ApplyFrame(direction);
    GLfloat earlierWidth = 1.0f;
    // The wider line is set outside the list and shows on the selection box, the one part of a
    // symbol drawn with lines.
    const bool wide = !request.IsPicking() && load_->IsSelected();
    if (wide) {
        glGetFloatv(GL_LINE_WIDTH, &earlierWidth);
        glLineWidth(2.0f);
    }
    if (request.IsPicking()) PushPickName();
    glEnable(GL_LIGHTING);
    glShadeModel(IsSmoothShaded() ? GL_SMOOTH : GL_FLAT);
    // Used on both the normal and the throwing path, so the two cannot drift apart. It undoes just
    // what was done: the name in selection passes, the width when it was changed, lighting when it
    // was off before.
    auto restore = [&] {
        if (!lighting) glDisable(GL_LIGHTING);
        glShadeModel(static_cast<GLenum>(shadeModel));
        if (request.IsPicking()) glPopName();
        if (wide) glLineWidth(earlierWidth);
        glPopMatrix();
    };
    try {
        // Selection passes draw directly and leave the list as it is, stale or not.
        if (request.IsPicking())
            DrawSymbol(request);
        else
            list_.Draw([&] { DrawSymbol(request); });
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

// --- Force arrow

TForceArrowDrawable::TForceArrowDrawable(const GLContextProvider* context, TLoadConstraint* force)
    : TForceSymbolDrawable(context, force) {}

// The quadric goes with any arrow that is destroyed, even while others remain; the next DrawSymbol
// gets a new one. A pointer from Get must therefore not be kept between draws.
TForceArrowDrawable::~TForceArrowDrawable() { gArrowQuadric.Release(); }

bool TForceArrowDrawable::HasSharedQuadric() { return gArrowQuadric.Exists(); }

void TForceArrowDrawable::DrawSymbol(const RenderRequest& /*request*/) {
    GLUquadric* quadric = gArrowQuadric.Get();
    TLoadConstraint* load = GetLoad();
    if (!quadric || !load) return;
    const double s = load->GetSymbolSize();
    const bool selected = load->IsSelected();
    // Normals and draw style are set at each call, because the quadric is shared and may have just
    // been made anew.
    gluQuadricNormals(quadric, IsSmoothShaded() ? GLU_SMOOTH : GLU_FLAT);
    gluQuadricDrawStyle(quadric, GLU_FILL);
    if (IsZeroLoad()) {
        gluSphere(quadric, s / 6.0, 16, 8);
        if (selected) WireBox(-s / 6.0, -s / 6.0, -s / 6.0, s / 6.0, s / 6.0, s / 6.0);
        return;
    }
    // Turned half round about y, the arrow lies behind the point it pushes
    // and points along the load.
    glPushMatrix();
    glRotated(180.0, 0.0, 1.0, 0.0);
    // With s = 12 the head is a cone from its tip at 0 to radius 2 at 6, closed by a disk, and the
    // shaft has radius 1 from 6 to 12. Four slices make both square in section.
    gluCylinder(quadric, 0.0, s / 6.0, s / 2.0, 4, 1);
    glTranslated(0.0, 0.0, s / 2.0);
    gluDisk(quadric, 0.0, s / 6.0, 4, 1);
    gluCylinder(quadric, s / 12.0, s / 12.0, s / 2.0, 4, 1);
    glTranslated(0.0, 0.0, s / 2.0);
    gluDisk(quadric, 0.0, s / 12.0, 4, 1);
    glPopMatrix();
    if (selected) {
        glPushMatrix();
        glRotated(180.0, 0.0, 1.0, 0.0);
        // Drawn after the same half turn as the arrow, so the box runs from the tip to the shaft's
        // end and is as wide as the head.
        WireBox(-s / 6.0, -s / 6.0, 0.0, s / 6.0, s / 6.0, s);
        glPopMatrix();
    }
}

// --- Torque symbol

TTorqueSymbolDrawable::TTorqueSymbolDrawable(const GLContextProvider* context, TLoadConstraint* torque)
    : TForceSymbolDrawable(context, torque) {}

// As with the arrows, the remaining torques get a new quadric at their next draw.
TTorqueSymbolDrawable::~TTorqueSymbolDrawable() { gTorqueQuadric.Release(); }

bool TTorqueSymbolDrawable::HasSharedQuadric() { return gTorqueQuadric.Exists(); }

void TTorqueSymbolDrawable::DrawSymbol(const RenderRequest& /*request*/) {
    GLUquadric* quadric = gTorqueQuadric.Get();
    TLoadConstraint* load = GetLoad();
    if (!quadric || !load) return;
    const double s = load->GetSymbolSize();
    const bool selected = load->IsSelected();
    const double r = s / 4.0;
    // The selection box stands 2.5% outside the band's radius r.
    const double b = 1.025 * r;
    gluQuadricNormals(quadric, GLU_SMOOTH);
    gluQuadricDrawStyle(quadric, GLU_FILL);
    if (IsZeroLoad()) {
        gluSphere(quadric, s / 6.0, 16, 8);
        if (selected) WireBox(-b, -b, -b, b, b, b);
        return;
    }
    // With s = 40 the rod is 30 long with radius 3. The band has radius 10 and runs from 7.5 to
    // 22.5 along the rod, and the arrowhead's base spans all 30.
    const double h = 0.75 * s;
    const double q = 0.1 * h;
    const double w = h / 4.0;
    const bool culling = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
    // The band and the arrowhead are single sheets that can be seen from both sides.
    if (culling) glDisable(GL_CULL_FACE);
    GLint polygonModes[2] = {GL_FILL, GL_FILL};
    glGetIntegerv(GL_POLYGON_MODE, polygonModes);
    glPushMatrix();
    glRotated(180.0, 0.0, 1.0, 0.0);
    // The rod with its two caps, then to its middle.
    gluCylinder(quadric, q, q, h, 8, 1);
    // This cap sits at the rod's start and must face away from it, down the z axis, so the
    // orientation is reversed for it. It is set back before the far cap, which also leaves the
    // shared quadric as Get made it.
    gluQuadricOrientation(quadric, GLU_INSIDE);
    gluDisk(quadric, 0.0, q, 8, 1);
    glTranslated(0.0, 0.0, h);
    gluQuadricOrientation(quadric, GLU_OUTSIDE);
    gluDisk(quadric, 0.0, q, 8, 1);
    glTranslated(0.0, 0.0, -h / 2.0);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    // The band: half a ring round the rod.
    glBegin(GL_QUAD_STRIP);
    // Five steps of 45 degrees, from 0 to 180, give four flat pieces; the normals point straight
    // out from the rod.
    for (int step = 0; step <= 4; ++step) {
        const double a = step * std::numbers::pi / 4.0;
        const double c = std::cos(a);
        const double n = std::sin(a);
        glNormal3d(c, n, 0.0);
        glVertex3d(r * c, n * r, -w);
        glVertex3d(r * c, n * r, w);
    }
    glEnd();
    // The arrowhead at the band's start, closed by its tip: the tip ends the
    // strip twice so the last quad is the triangle up to it.
    const double c45 = std::cos(-std::numbers::pi / 4.0);
    const double s45 = std::sin(-std::numbers::pi / 4.0);
    glBegin(GL_QUAD_STRIP);
    // The head goes on from the band's start in the other direction at the same radius: 4w wide at
    // 0 degrees, 2w at -45 and closing to a point at -90.
    glNormal3d(1.0, 0.0, 0.0);
    glVertex3d(r, 0.0, -2.0 * w);
    glVertex3d(r, 0.0, 2.0 * w);
    glNormal3d(c45, s45, 0.0);
    glVertex3d(r * c45, r * s45, -w);
    glVertex3d(r * c45, r * s45, w);
    glNormal3d(0.0, -1.0, 0.0);
    glVertex3d(0.0, -r, 0.0);
    glVertex3d(0.0, -r, 0.0);
    glEnd();
    glPopMatrix();
    glPolygonMode(GL_FRONT, static_cast<GLenum>(polygonModes[0]));
    glPolygonMode(GL_BACK, static_cast<GLenum>(polygonModes[1]));
    if (selected) {
        glPushMatrix();
        glRotated(180.0, 0.0, 1.0, 0.0);
        WireBox(-b, -b, 0.0, b, b, h);
        glPopMatrix();
    }
    if (culling) glEnable(GL_CULL_FACE);
}

// --- Segment display

bool IsFreeBody(const TMassBody* body) {
    // Searches outward from the body over active rigid joints. The answer is false as soon as the
    // search meets an anchored body or the ground, and true when no joined body is left to visit.
    // Null counts as not free.
    if (!body) return false;
    if (body->IsAnchored()) return false;
    // A body is queued once, when first seen, so rings of joined bodies do not keep the search
    // going.
    std::set<const TMassBody*> bodiesSeen{body};
    std::set<const TConstraint*> jointsSeen;
    std::vector<const TMassBody*> pending{body};
    while (!pending.empty()) {
        const TMassBody* current = pending.back();
        pending.pop_back();
        const ObservableList& children = current->GetChildren();
        for (long i = 1; i <= children.GetCount(); ++i) {
            const auto* coord = dynamic_cast<const TCoord*>(children[i]);
            if (!coord) continue;
            const ObservableList& users = coord->GetUsers();
            for (long u = 1; u <= users.GetCount(); ++u) {
                const auto* joint = dynamic_cast<const TConstraint*>(users[u]);
                // The same joint turns up again from the coords of the other body it joins; the
                // set lets it through once.
                if (!joint || !jointsSeen.insert(joint).second) continue;
                if (joint->GetTypeCode() != kRigidJoint || !joint->IsActive()) continue;
                for (long k = 1; k <= joint->GetAttachmentCount(); ++k) {
                    // An empty slot has to be skipped before the body is asked for, because a null
                    // body below means the ground.
                    if (!joint->GetAttachment(k)) continue;
                    const TBodyBase* other = joint->GetAttachedBody(k);
                    // Joined rigidly to the ground.
                    if (!other) return false;
                    const auto* mass = dynamic_cast<const TMassBody*>(other);
                    // A body that is not a mass body neither settles the answer nor carries the
                    // search on.
                    if (!mass) continue;
                    if (mass->IsAnchored()) return false;
                    if (bodiesSeen.insert(mass).second) pending.push_back(mass);
                }
            }
        }
    }
    return true;
}

TSegmentDisplay::TSegmentDisplay(const GLContextProvider* context, TMassBody* body)
    : TQuadricDrawable(context, body), body_(body) {}

void TSegmentDisplay::OnObjectDeleted(Observable* object, bool flag) {
    if (body_ && object == static_cast<Observable*>(body_)) body_ = nullptr;
    TQuadricDrawable::OnObjectDeleted(object, flag);
}

void TSegmentDisplay::Draw(const RenderRequest& request) {
    if (request.shadingMode != 2 || !body_) return;
    // A joint or anchor elsewhere can change the answer without a notice from this body, so it is
    // worked out at each draw. Bodies without children are dropped first, which saves them the
    // search.
    if (body_->GetChildren().GetCount() == 0 || !IsFreeBody(body_)) return;
    TQuadricDrawable::Draw(request);
}

void TSegmentDisplay::DrawGeometry(const RenderRequest& request) {
    TQuadricDrawable::DrawGeometry(request);
    // The box is an outline for the eye, so selection passes leave it out.
    if (request.IsPicking() || !body_ || !body_->IsSelected()) return;
    TBoundingBox box;
    body_->GetBoundingBox(box);
    double centre[3], size[3], lo[3], hi[3];
    box.GetCenter(centre);
    box.GetSize(size);
    for (int axis = 0; axis < 3; ++axis) {
        // Widened by 2.5% of the extent at both ends.
        const double half = 0.525 * size[axis];
        // With a centre of 1 and a size of 4, half is 2.1 and the box runs from -1.1 to 3.1.
        lo[axis] = centre[axis] - half;
        hi[axis] = centre[axis] + half;
    }
    const bool lighting = glIsEnabled(GL_LIGHTING) == GL_TRUE;
    if (lighting) glDisable(GL_LIGHTING);
    WithLineWidth(2.0f, [&] { DrawBoxEdges(lo, hi); });
    if (lighting) glEnable(GL_LIGHTING);
}

void TSegmentDisplay::DrawQuadric(GLUquadric* quadric, const RenderRequest& request) {
    if (!body_) return;
    // A symbol size of 1 gives segments 0.2 thick, with radius 0.1.
    segmentDiameter_ = 0.2 * GetWorldSymbolSize(body_);
    const double radius = segmentDiameter_ / 2.0;
    if (request.IsRefinedPick()) {
        // The two pushes are matched by the pops at the end; the loop between them has no early
        // return.
        glPushName(0);
        glPushName(0);
    }
    const Vector3 origin(0.0, 0.0, 0.0);
    bool drawn = false;
    const ObservableList& children = body_->GetChildren();
    for (long i = 1; i <= children.GetCount(); ++i) {
        auto* coord = dynamic_cast<TCoord*>(children[i]);
        if (!coord) continue;
        // A coord several constraints use takes its segment from the first.
        const ObservableList& users = coord->GetUsers();
        TConstraint* constraint = nullptr;
        for (long u = 1; u <= users.GetCount() && !constraint; ++u)
            constraint = dynamic_cast<TConstraint*>(users[u]);
        // A coord that no constraint uses gets no segment.
        if (!constraint) continue;
        Vector3 end = coord->GetLocalFrame().GetOrigin();
        bool atCoord = true;
        if (constraint->GetTypeCode() == kRigidJoint) {
            // The first attached body other than this one decides the end. If it lies 4 along x in
            // this body's axes, the segment ends at (2, 0, 0). If there is none, the segment ends
            // at the coord like the others.
            for (long k = 1; k <= constraint->GetAttachmentCount(); ++k) {
                const auto* other = dynamic_cast<const T3DObject*>(constraint->GetAttachedBody(k));
                if (!other || other == body_) continue;
                // Halfway to the other body's origin, in this body's axes.
                end = body_->GetInverseWorldFrame().TransformPoint(other->GetWorldFrame().GetOrigin()) * 0.5;
                // No ball is drawn at a halfway point, where the other body's own segment can meet
                // this one.
                atCoord = false;
                break;
            }
        }
        const Vector3 along = end - origin;
        glPushMatrix();
        glTranslated(origin.x, origin.y, origin.z);
        CoordinateFrame turn;
        // gluCylinder grows along z from the origin, so the axes are turned to bring z onto the
        // segment's direction.
        MakeRotationFromDirection(along, turn);
        body_drawing::ApplyFrame(turn);
        gluCylinder(quadric, radius, radius, along.Length(), 9, 1);
        glPopMatrix();
        if (atCoord) {
            glPushMatrix();
            glTranslated(end.x, end.y, end.z);
            gluSphere(quadric, radius, 16, 8);
            glPopMatrix();
        }
        drawn = true;
    }
    // One ball at the body's origin covers the place where the segments meet; without segments it
    // is left out.
    if (drawn) gluSphere(quadric, radius, 16, 8);
    if (request.IsRefinedPick()) {
        glPopName();
        glPopName();
    }
}
