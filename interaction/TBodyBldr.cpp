/*
 * Answers which two coords a connecting body would join, and turns a direction into a frame's
 * orientation. Selection notices merely set a stale flag; the next question about the ends walks
 * the selection and clears the flag. Questions must therefore go through UpdateEnds before the
 * stored ends are read. Changing the world restarts the following and replaces the command
 * handler.
 */
#include "interaction/TBodyBldr.h"

#include <cmath>

#include "core/ClassRegistry.h"
#include "core/CoordinateFrame.h"
#include "core/CoreClasses.h"
#include "core/NumberFormat.h"
#include "core/ObjectStreamInterfaces.h"
#include "core/ObservableList.h"
#include "core/Orientation.h"
#include "core/Tags.h"
#include "interaction/CConnectingBodyHandler.h"
#include "model/DocumentServices.h"
#include "model/TCoord.h"
#include "model/TWorld.h"

TBodyBldr::TBodyBldr() : TGroup(true, true) {}

TBodyBldr::~TBodyBldr() {
    handler_.reset();
    StopFollowingSelection();
}

std::unique_ptr<TaggedObject> TBodyBldr::CreateObject() { return std::make_unique<TBodyBldr>(); }

const ClassTagEntry& TBodyBldr::GetClassEntry() const {
    static const ClassTagEntry& entry = (RegisterCoreClasses(), ClassEntryFor(kBodyBuilderTag));
    return entry;
}

void TBodyBldr::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(kBodyBuilderTag); }

// --- Ends

void TBodyBldr::RecomputeEnds() {
    // Cleared before anything else, so that having no selection list means having no ends.
    ends_[0] = ends_[1] = nullptr;
    ObservableList* selection = selection_.List();
    if (!selection) return;
    int found = 0;
    for (long i = 1; i <= selection->GetCount(); ++i) {
        TWorldObject* object = (*selection)[i];
        // A null entry and an object that is not a coord both come out as null here, and the test
        // below rejects them alike.
        auto* coord = object && object->IsKindOfTag(tags::kCoord) ? dynamic_cast<TCoord*>(object) : nullptr;
        // Anything but a coord, a third coord or end 1 met again: no ends.
        if (!coord || found == 2 || (found == 1 && coord == ends_[0])) {
            // With coords A, B and C selected, A and B are stored and C clears them again. Leaving
            // here bounds the walk to three objects and keeps the store below within the
            // two-element array.
            ends_[0] = ends_[1] = nullptr;
            return;
        }
        ends_[found++] = coord;
    }
    // A single selected coord has filled end 1 by now. It is cleared too, so the ends are either
    // both set or both null.
    if (found != 2) ends_[0] = ends_[1] = nullptr;
}

void TBodyBldr::UpdateEnds() {
    if (!stale_) return;
    RecomputeEnds();
    stale_ = false;
}

TCoord* TBodyBldr::GetEnd(int which) {
    if (which != 1 && which != 2) return nullptr;
    UpdateEnds();
    return ends_[which - 1];
}

bool TBodyBldr::HasTwoEnds() {
    UpdateEnds();
    return ends_[0] && ends_[1];
}

bool TBodyBldr::AreEndsCoincident() {
    if (!HasTwoEnds()) return false;
    // Comparing squares saves the root: origins 0.000003 apart give 9e-12 and coincide, origins
    // 0.00002 apart give 4e-10 and do not.
    const Vector3 span = ends_[1]->GetWorldFrame().GetOrigin() - ends_[0]->GetWorldFrame().GetOrigin();
    return span.Dot(span) < kCoincidentSquared;
}

void TBodyBldr::RotationFromDirection(const double direction[3], CoordinateFrame& frame) {
    const double x = direction[0], y = direction[1], z = direction[2];
    const double squared = x * x + y * y + z * z;
    // Written as a negation so that a NaN component also takes the identity instead of spreading
    // into the angles.
    if (!(squared > 0)) {
        frame.SetOrientation(Orientation());
        return;
    }
    const double length = std::sqrt(squared);
    const double planar[2] = {x / length, y / length};
    // acos of a unit component rounded a hair beyond 1 would be NaN.
    const double cosine = std::fmax(-1.0, std::fmin(1.0, z / length));
    // For direction (1, 0, 0) the plane angle is 0, so the first turn is a quarter turn back about
    // z. The cosine is 0, so the second is a quarter turn back about the new x, which brings the z
    // axis onto (1, 0, 0).
    Orientation rotation(0.0, 0.0, VectorAngle2D(planar) - kHalfPi);
    rotation.RotateAboutX(-std::acos(cosine));
    frame.SetOrientation(rotation);
}

// --- Selection

void TBodyBldr::FollowSelection(TWorld* world) {
    StopFollowingSelection();
    if (selection_.Follow(world, this)) stale_ = true;
}

void TBodyBldr::StopFollowingSelection() {
    selection_.Stop(this);
    // The ends belong to the selection being left, so they are dropped at once instead of waiting
    // for the next question.
    ends_[0] = ends_[1] = nullptr;
    stale_ = true;
}

void TBodyBldr::SetSubject(TWorldObject* world) {
    TGroup::SetSubject(world);
    FollowSelection(dynamic_cast<TWorld*>(world));
    handler_.reset();
    if (world) handler_ = std::make_unique<CConnectingBodyHandler>(this, world);
}

void TBodyBldr::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    TGroup::Notify(tag, notice, sender);
    // Just the flag is set here, so a long run of selection changes leads to one walk at the next
    // question.
    if (selection_.IsList(sender) &&
        (tag == ObservableList::kAddNotice || tag == ObservableList::kRemoveNotice))
        stale_ = true;
}

void TBodyBldr::OnObjectDeleted(Observable* object, bool flag) {
    // When the follower reports that it has let go of the deleted object, the stored ends go as
    // well, before the group handles the deletion.
    if (selection_.Forget(object, this)) StopFollowingSelection();
    TGroup::OnObjectDeleted(object, flag);
}
