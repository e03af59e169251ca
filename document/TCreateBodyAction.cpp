/*
 * Do checks the builder's two ends, then makes and registers the objects; Apply gives them size,
 * place and connections. The before state is captured between the two, so whatever Apply changes
 * on an existing object must be registered in Do. ends_, coords_ and joints_ share an index, 0 for
 * end 1: coords_[i] is the end itself when it has no body, otherwise a new coord with a joint in
 * joints_[i].
 */
#include "document/TCreateBodyAction.h"

#include "core/CVException.h"
#include "core/CoordinateFrame.h"
#include "document/EditActionPartners.h"
#include "model/ConstraintTypeTable.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TCylinderBody.h"
#include "model/TWorld.h"

namespace {
// Box faces of the cylinder's ends: -z where end 1 goes, +z for end 2.
constexpr int kEndFaces[2] = {5, 4};
// Ends closer than this (squared distance) coincide.
constexpr double kCoincidentSquared = 1e-10;

// Numbers the object and makes it a child of the world; on failure it goes.
template <class T>
T* AddNew(TWorld& world, T* object) {
    object->SetId(world.NewObjectId());
    try {
        world.AddChild(object);
    } catch (...) {
        object->Destroy();
        throw;
    }
    return object;
}
}  // namespace

TCreateBodyAction::TCreateBodyAction(unsigned commandId, BodyBuilderServices* builder)
    : TEditAction(commandId, GetPartnerWorld(builder), true), builder_(builder) {
    SetModifies(true, true);
}

void TCreateBodyAction::Do() {
    TWorld* world = GetWorld();
    ThrowIfNull(world);
    ThrowIfNull(builder_);
    for (int i = 0; i < 2; ++i) {
        ends_[i] = builder_->GetEnd(i + 1);
        ThrowIfNull(ends_[i]);
    }
    const Vector3 span = ends_[1]->GetWorldFrame().GetOrigin() - ends_[0]->GetWorldFrame().GetOrigin();
    // Squared lengths are compared, so ends less than 1e-5 apart are refused; Apply needs a span
    // with a usable direction.
    if (span.Dot(span) < kCoincidentSquared) ThrowCVException(create_body_codes::kEndsCoincide);

    body_ = AddNew(*world, new TCylinderBody());
    AddWholeObject(body_, true, false);
    for (int i = 0; i < 2; ++i) {
        TCoord* end = ends_[i];
        if (!end->GetBody()) {
            coords_[i] = end;
            // Apply both moves a free end and gives it a body, so each snapshot needs both
            // records.
            AddChange(end, T3DObject::kPlacementRecord);
            AddChange(end, TCoord::kBodyRecord);
            continue;
        }
        coords_[i] = AddNew(*world, new TCoord());
        // Starting at the end's place lets Apply measure the span from coords_ alone, whichever
        // branch filled it.
        coords_[i]->SetWorldFrame(end->GetWorldFrame());
        AddWholeObject(coords_[i], true, false);
        joints_[i] = AddNew(*world, new TConstraint(constraint_codes::kSpherical));
        AddWholeObject(joints_[i], true, false);
    }
}

void TCreateBodyAction::Apply() {
    if (!body_ || !coords_[0] || !coords_[1] || !builder_) return;
    const Vector3 p1 = coords_[0]->GetWorldFrame().GetOrigin();
    const Vector3 p2 = coords_[1]->GetWorldFrame().GetOrigin();
    const Vector3 span = p2 - p1;
    const double length = span.Length();
    // Ends 5 apart give height 5 and radius 0.5.
    body_->SetRadiusAndHeight(0.1 * length, length);

    const Vector3 middle = p1 + 0.5 * span;
    const double centre[3] = {middle.x, middle.y, middle.z};
    CoordinateFrame frame(centre);
    const double direction[3] = {span.x, span.y, span.z};
    builder_->RotationFromDirection(direction, frame);
    body_->SetWorldFrame(frame);

    for (int i = 0; i < 2; ++i) {
        TCoord* coord = coords_[i];
        coord->SetBody(body_, true);
        CoordinateFrame face;
        body_->GetBoxFaceFrame(kEndFaces[i], face, false);
        CoordinateFrame local = coord->GetLocalFrame();
        // Only the origin is replaced; the orientation read back after SetBody stays.
        local.SetOrigin(face.GetOrigin());
        coord->SetLocalFrame(local);
    }
    for (int i = 0; i < 2; ++i) {
        if (!joints_[i]) continue;
        joints_[i]->AddAttachment(coords_[i]);
        joints_[i]->AddAttachment(ends_[i]);
    }
}
