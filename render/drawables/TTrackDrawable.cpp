/*
 * Draws a trail as an unlit line strip and keeps it in step with stored frames through notices. A
 * notice that alters the window or the trail goes through Invalidate and AnnounceChange, and the
 * next Draw passes by way of DrawTrack to EmitVertices, either directly or through the display
 * list. The base class handles the observers and the GL state, while the two subclasses supply the
 * track length and the step from the body's frame to the drawn point. Pointers to observed objects
 * are cleared in OnObjectDeleted, so drawing and destruction test them first.
 */
#include "render/drawables/TTrackDrawable.h"

#include <GL/gl.h>

#include "core/Tags.h"
#include "model/BodyFrameRecord.h"
#include "model/TCoord.h"
#include "model/TMassBody.h"
#include "model/TTrackAttribute.h"

namespace {

long LengthOf(const TTrackAttribute* track) { return track ? track->GetTrackLength() : 0; }
}  // namespace

TTrackDrawable::TTrackDrawable(const GLContextProvider* context, T3DObject* owner, TMassBody* trackedBody,
                               Observable* eraseSource)
    : TGLDrawable(context, owner), owner_(owner), list_(context) {
    SetTrackedBody(trackedBody);
    if (eraseSource) {
        eraseSource->AddObserver(this, true);
        eraseSource_ = eraseSource;
    }
}

TTrackDrawable::~TTrackDrawable() {
    // Registrations are undone with the same flag they were made with. An object that died earlier
    // has already been nulled by OnObjectDeleted and is skipped.
    if (trackedBody_) trackedBody_->RemoveObserver(this, true);
    if (eraseSource_) eraseSource_->RemoveObserver(this, true);
}

void TTrackDrawable::SetTrackedBody(TMassBody* body) {
    // Returning early for the same body avoids a second registration and keeps a compiled strip
    // valid.
    if (body == trackedBody_) return;
    if (trackedBody_) trackedBody_->RemoveObserver(this, true);
    trackedBody_ = nullptr;
    if (body) {
        body->AddObserver(this, true);
        trackedBody_ = body;
    }
    Invalidate();
}

void TTrackDrawable::Invalidate() {
    // Both marks are needed: moving_ sends the next draw down the direct path, and the stale list
    // makes the draw after that compile. After one change, draw 1 emits vertices, draw 2 compiles
    // and draw 3 replays.
    list_.MarkStale();
    moving_ = true;
}

void TTrackDrawable::OnObjectDeleted(Observable* object, bool flag) {
    // Separate tests, because one object can fill several roles: for a body track the owner and
    // the tracked body are the same object.
    if (trackedBody_ && object == static_cast<Observable*>(trackedBody_)) trackedBody_ = nullptr;
    if (eraseSource_ && object == eraseSource_) eraseSource_ = nullptr;
    if (object == static_cast<Observable*>(owner_)) owner_ = nullptr;
    TGLDrawable::OnObjectDeleted(object, flag);
}

void TTrackDrawable::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    if (eraseSource_ && sender == eraseSource_ && tag == tags::kEraseTrack) {
        window_.Clear();
        Invalidate();
        AnnounceChange();
    } else if (trackedBody_ && sender == static_cast<Observable*>(trackedBody_)) {
        bool changed = false;
        if (tag == tags::kTrackChanged) {
            changed = true;
        } else if (tag == tags::kHistoryChanged) {
            changed = window_.OnStoredFramesChanged(trackedBody_->GetFirstFrame(), trackedBody_->GetLastFrame());
        } else if (tag == tags::kFrameRestored) {
            // A notice of another class under this tag leaves changed false, so the strip stays as
            // it is.
            if (const auto* shown = dynamic_cast<const TFrameNotice*>(&notice))
                changed = window_.OnFrameShown(shown->GetFrame(), GetTrackLength(), trackedBody_->GetFirstFrame(),
                                               trackedBody_->GetLastFrame());
        }
        // Notices that leave the window as it was must not invalidate, or the list would never be
        // replayed.
        if (changed) {
            Invalidate();
            AnnounceChange();
        }
    }
    TGLDrawable::Notify(tag, notice, sender);
}

void TTrackDrawable::Draw(const RenderRequest& request) {
    // EmitVertices dereferences trackedBody_ and DrawTrack dereferences owner_ without testing, so
    // this line guards both.
    if (!trackedBody_ || !owner_ || request.IsPicking() || !HasTrack()) return;
    // DrawTrack sets the width back to 1, a duty that passes to an override of it.
    glLineWidth(2.0f);
    static const GLfloat ambient[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    static const GLfloat specular[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    DrawTrack(request);
}

void TTrackDrawable::EmitVertices() const {
    glBegin(GL_LINE_STRIP);
    // Both ends are included: a window from 3 to 5 gives up to three vertices.
    for (long frame = window_.First(); frame <= window_.Last(); ++frame) {
        // Frames the body never stored (or no longer holds) are left out.
        const BodyFrameRecord* record = trackedBody_->GetFrameRecord(frame);
        // The strip then joins the neighbours directly: with frame 4 missing, 3 connects straight
        // to 5.
        if (!record) continue;
        // A copy, since PositionFrame changes its argument in place and the stored record must
        // stay untouched.
        CoordinateFrame position = record->frame;
        PositionFrame(position);
        const Vector3& origin = position.GetOrigin();
        glVertex3d(origin.x, origin.y, origin.z);
    }
    glEnd();
}

void TTrackDrawable::DrawTrack(const RenderRequest& /*request*/) {
    // With lighting on, glColor would normally not decide the line's colour, so it is off for the
    // strip and restored afterwards.
    const bool lighting = glIsEnabled(GL_LIGHTING) == GL_TRUE;
    if (lighting) glDisable(GL_LIGHTING);
    ColorRGB color;
    owner_->GetColor(color);
    glColor3d(color.r, color.g, color.b);
    if (moving_) {
        EmitVertices();
        moving_ = false;
    } else {
        list_.Draw([this] { EmitVertices(); });
    }
    glLineWidth(1.0f);
    if (lighting) glEnable(GL_LIGHTING);
}

// --- Body track

TBodyTrackDrawable::TBodyTrackDrawable(const GLContextProvider* context, TMassBody* body, Observable* eraseSource)
    : TTrackDrawable(context, body, body, eraseSource), body_(body) {}

// body_ is never cleared, so GetObject() is tested before it is used.
bool TBodyTrackDrawable::HasTrack() const { return GetObject() && LengthOf(body_->GetTrackAttribute()) > 0; }

long TBodyTrackDrawable::GetTrackLength() const { return GetObject() ? LengthOf(body_->GetTrackAttribute()) : 0; }

// The stored frame is already that of the tracked point.
void TBodyTrackDrawable::PositionFrame(CoordinateFrame& /*frame*/) const {}

// --- Coord track

TCoordTrackDrawable::TCoordTrackDrawable(const GLContextProvider* context, TCoord* coord, Observable* eraseSource)
    : TTrackDrawable(context, coord, coord ? dynamic_cast<TMassBody*>(coord->GetBody()) : nullptr, eraseSource),
      coord_(coord) {}

void TCoordTrackDrawable::OnObjectDeleted(Observable* object, bool flag) {
    if (coord_ && object == static_cast<Observable*>(coord_)) coord_ = nullptr;
    TTrackDrawable::OnObjectDeleted(object, flag);
}

void TCoordTrackDrawable::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    if (coord_ && sender == static_cast<Observable*>(coord_)) {
        if (tag == TCoord::kBodyNotice) {
            // On the ground the coord has no body and so no track.
            SetTrackedBody(dynamic_cast<TMassBody*>(coord_->GetBody()));
            AnnounceChange();
        } else if (tag == tags::kTrackChanged) {
            // The base class reacts to this tag only from the tracked body, so the coord's own
            // notice is handled here.
            Invalidate();
            AnnounceChange();
        }
    }
    TTrackDrawable::Notify(tag, notice, sender);
}

bool TCoordTrackDrawable::HasTrack() const { return coord_ && LengthOf(coord_->GetTrackAttribute()) > 0; }

// The length is the coord's own setting, independent of the one on its body.
long TCoordTrackDrawable::GetTrackLength() const { return coord_ ? LengthOf(coord_->GetTrackAttribute()) : 0; }

void TCoordTrackDrawable::PositionFrame(CoordinateFrame& frame) const {
    // Appends the coord's place within the body: an unrotated body at (10, 0, 0) with a local
    // offset of (0, 2, 0) gives (10, 2, 0).
    if (coord_) frame *= coord_->GetLocalFrame();
}
