/*
 * Maps kind tags to drawables in two steps: ClassifyForDrawables sorts an object into a category,
 * and MakeShapeDrawable creates the drawable that fits a body's shape.
 */
#include "render/drawables/DrawableChoice.h"

#include "core/Tags.h"
#include "model/TCylinderBody.h"
#include "model/TPolygonBody.h"
#include "model/TSphereBody.h"
#include "render/drawables/TBodyDrawable.h"
#include "render/drawables/TCylinderDrawable.h"
#include "render/drawables/TSphereDrawable.h"

DrawableKind ClassifyForDrawables(const TWorldObject* object) {
    if (!object) return DrawableKind::kNone;
    if (object->IsKindOfTag(tags::kCoord)) return DrawableKind::kCoord;
    if (object->IsKindOfTag(tags::kMass)) return DrawableKind::kBody;
    // A global constant skips this whole branch and ends as kNone, even if it also carries a force
    // or torque tag.
    if (object->IsKindOfTag(tags::kCnst) && !object->IsKindOfTag(tags::kGlobalConstant)) {
        if (object->IsKindOfTag(tags::kforc)) return DrawableKind::kForce;
        if (object->IsKindOfTag(tags::ktorq)) return DrawableKind::kTorque;
        return DrawableKind::kConstraint;
    }
    return DrawableKind::kNone;
}

TGLDrawable* MakeShapeDrawable(const GLContextProvider* context, TMassBody* body) {
    if (!body) return nullptr;
    // Tag and class must both match. A body with the tag but another class goes on to the later
    // tests and at last to TBodyDrawable, so only a null body gets null.
    if (body->IsKindOfTag(tags::kCyli))
        if (auto* cylinder = dynamic_cast<TCylinderBody*>(body)) return new TCylinderDrawable(context, cylinder);
    if (body->IsKindOfTag(tags::kSphr))
        if (auto* sphere = dynamic_cast<TSphereBody*>(body)) return new TSphereDrawable(context, sphere);
    if (body->IsKindOfTag(tags::kPoly))
        if (auto* polygon = dynamic_cast<TPolygonBody*>(body)) return new TPolygonBodyDrawable(context, polygon);
    return new TBodyDrawable(context, body);
}
