/*
 * Runs when the notifier is bound to a world: the base class binds first, then the world's space
 * manager, if there is one, publishes the extent size.
 */
#include "model/TWorldSizeNotifier.h"

#include "core/CoreClasses.h"
#include "model/InteractionServices.h"
#include "model/TWorld.h"

TWorldSizeNotifier::TWorldSizeNotifier() { SetPersistent(false); }

const ClassTagEntry& TWorldSizeNotifier::GetClassEntry() const {
    // The comma runs the core class registration before the lookup, once, on the first call.
    static const ClassTagEntry& entry = (RegisterCoreClasses(), ClassEntryFor(kNotifierTag));
    return entry;
}

void TWorldSizeNotifier::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(kNotifierTag); }

void TWorldSizeNotifier::SetSubject(TWorldObject* world) {
    TWorldObject::SetSubject(world);
    SpaceManagerServices* manager = GetSpaceManager(dynamic_cast<TWorld*>(world));
    if (manager) manager->PublishWorldExtentSize();
}
