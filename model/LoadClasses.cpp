/*
 * Registers the force and torque constraints and the load elements, by class tag in the class
 * registry and by type code in the element table. Force and torque each have a constraint class
 * and a separate element class, hence two tags apiece, while their type codes lead to the element.
 */
#include "model/LoadClasses.h"

#include <memory>
#include <mutex>

#include "core/ClassRegistry.h"
#include "core/Tags.h"
#include "model/ConstraintClasses.h"
#include "model/ConstraintTypeTable.h"
#include "model/ForceElement.h"
#include "model/TActuator.h"
#include "model/TForce.h"
#include "model/TSpring.h"
#include "model/TSpringDamper.h"

void RegisterLoadClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Runs before the force and torque entries, which name kCnst as their parent tag.
        RegisterConstraintClasses();
        ClassRegistry& registry = ClassRegistry::Global();
        registry.Register(tags::kforc, tags::kCnst, false, &TForce::CreateObject);
        registry.Register(tags::ktorq, tags::kCnst, false, &TTorque::CreateObject);
        // The elements stand outside the world-object hierarchy.
        registry.Register(ForceElement::kForceElementTag, kNullTag, false, &MakeTaggedObject<ForceElement>);
        registry.Register(TorqueElement::kTorqueElementTag, kNullTag, false, &MakeTaggedObject<TorqueElement>);
        registry.Register(tags::kSpng, kNullTag, false, &MakeTaggedObject<TSpring>);
        registry.Register(tags::kSpDm, kNullTag, false, &MakeTaggedObject<TSpringDamper>);
        registry.Register(tags::kActr, kNullTag, false, &MakeTaggedObject<TActuator>);

        using namespace constraint_codes;
        RegisterElementFactory(kForce, &MakeElement<ForceElement>);
        RegisterElementFactory(kTorque, &MakeElement<TorqueElement>);
        RegisterElementFactory(kSpringDamper, &MakeElement<TSpringDamper>);
        // Four codes share one class and one tag: kActuatorX makes a TActuator just as
        // kLinearActuator does, so the class alone does not tell which code was asked for.
        for (long code : {kActuatorX, kActuatorY, kActuatorZ, kLinearActuator})
            RegisterElementFactory(code, &MakeElement<TActuator>);
        // A spring is made only from its class tag: no code stands for it.
    });
}
