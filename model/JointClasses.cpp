/*
 * Fills two lookup tables for the joint elements in a single guarded run: the class registry,
 * keyed by class tag, and the element table, keyed by constraint type code. The core and
 * constraint classes go in first, then the tags, then the codes, and last the fallback element.
 */
#include "model/JointClasses.h"

#include <memory>
#include <mutex>

#include "core/ClassRegistry.h"
#include "core/CoreClasses.h"
#include "core/Tags.h"
#include "model/BushingElement.h"
#include "model/ConstraintClasses.h"
#include "model/ConstraintTypeTable.h"
#include "model/TJointBase.h"
#include "model/TMotor.h"
#include "model/TRigidJoint.h"
#include "model/TRotSpringDamper.h"

void RegisterJointClasses() {
    // Concurrent callers wait until the first has finished. If it throws, the flag stays unset and
    // the next call runs the whole list again.
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterCoreClasses();
        RegisterConstraintClasses();
        ClassRegistry& registry = ClassRegistry::Global();
        // The elements stand outside the world-object hierarchy. The rigid
        // joint has no tag of its own: only its type code makes one.
        registry.Register(TJointBase::kJointElementTag, kNullTag, false, &MakeTaggedObject<TJointBase>);
        registry.Register(tags::kbush, kNullTag, false, &MakeTaggedObject<BushingElement>);
        registry.Register(tags::kMotr, kNullTag, false, &MakeTaggedObject<TMotor>);
        registry.Register(tags::kRotarySpringDamper, kNullTag, false, &MakeTaggedObject<TRotSpringDamper>);

        using namespace constraint_codes;
        RegisterElementFactory(kRigid, &MakeElement<TRigidJoint>);
        for (long code : {kMotorX, kMotorY, kMotorZ}) RegisterElementFactory(code, &MakeElement<TMotor>);
        RegisterElementFactory(kBushing, &MakeElement<BushingElement>);
        for (long code : {kRotSpringDamperX, kRotSpringDamperY, kRotSpringDamperZ})
            RegisterElementFactory(code, &MakeElement<TRotSpringDamper>);
        // A code with no factory of its own falls to TJointBase, so a new element class is used
        // only once its code is registered.
        SetDefaultElementFactory(&MakeElement<TJointBase>);
    });
}
