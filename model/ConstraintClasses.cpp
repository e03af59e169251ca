/*
 * Makes the constraint and its rope, rod and separator elements creatable by two routes: by class
 * tag through the class registry, and by type code through the element factory table.
 * std::call_once runs the body for the first caller while concurrent callers wait, so later calls
 * change nothing.
 */
#include "model/ConstraintClasses.h"

#include <mutex>

#include "core/ClassRegistry.h"
#include "core/CoreClasses.h"
#include "core/Tags.h"
#include "model/AttachmentElement.h"
#include "model/ConstraintTypeTable.h"
#include "model/TConstraint.h"

void RegisterConstraintClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterCoreClasses();
        ClassRegistry& registry = ClassRegistry::Global();
        registry.Register(tags::kCnst, tags::kWorldObject, false, &MakeTaggedObject<TConstraint>);
        // The elements stand outside the world-object hierarchy.
        registry.Register(FourCC("atch"), kNullTag, true);
        registry.Register(tags::kRope, kNullTag, false, &MakeTaggedObject<RopeElement>);
        registry.Register(tags::kRod_, kNullTag, false, &MakeTaggedObject<RodElement>);
        registry.Register(tags::kSep_, kNullTag, false, &MakeTaggedObject<SeparatorElement>);
        // CreateElementByType looks here, not in the registry, so an element class needs both
        // registrations.
        RegisterElementFactory(constraint_codes::kRope, &MakeElement<RopeElement>);
        RegisterElementFactory(constraint_codes::kRod, &MakeElement<RodElement>);
        RegisterElementFactory(constraint_codes::kSeparator, &MakeElement<SeparatorElement>);
    });
}
