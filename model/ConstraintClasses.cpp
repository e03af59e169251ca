#include "model/ConstraintClasses.h"

#include <mutex>

#include "core/ClassRegistry.h"
#include "core/CoreClasses.h"
#include "model/AttachmentElement.h"
#include "model/ConstraintTypeTable.h"
#include "model/TConstraint.h"

void RegisterConstraintClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterCoreClasses();
        ClassRegistry& registry = ClassRegistry::Global();
        registry.Register(FourCC("Cnst"), FourCC("_CV_"), false, &MakeTaggedObject<TConstraint>);
        // The elements stand outside the world-object hierarchy.
        registry.Register(FourCC("atch"), kNullTag, true);
        registry.Register(FourCC("Rope"), kNullTag, false, &MakeTaggedObject<RopeElement>);
        registry.Register(FourCC("Rod_"), kNullTag, false, &MakeTaggedObject<RodElement>);
        registry.Register(FourCC("Sep_"), kNullTag, false, &MakeTaggedObject<SeparatorElement>);
        RegisterElementFactory(constraint_codes::kRope, &MakeElement<RopeElement>);
        RegisterElementFactory(constraint_codes::kRod, &MakeElement<RodElement>);
        RegisterElementFactory(constraint_codes::kSeparator, &MakeElement<SeparatorElement>);
    });
}
