/*
 * Uses dynamic_cast to get from a world object to its service interface, and from an interface
 * back to the world object that implements it.
 */
#include "document/EditActionPartners.h"

#include "core/Tags.h"
#include "model/TWorld.h"

CameraManagerServices* FindCameraManager(TWorld* world) {
    return world ? dynamic_cast<CameraManagerServices*>(world->FindObjectByTag(tags::kCameraManager)) : nullptr;
}

TWorld* GetPartnerWorld(PointBodyJoinerServices* joiner) {
    return GetWorldOf(dynamic_cast<TWorldObject*>(joiner));
}

TWorld* GetPartnerWorld(BodyBuilderServices* builder) {
    return GetWorldOf(dynamic_cast<TWorldObject*>(builder));
}
