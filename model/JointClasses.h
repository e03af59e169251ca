#pragma once
// Gives the joint elements (the joint base, the rigid joint, the bushing, the
// motor and the rotational spring-damper) their factories in the class
// registry and their type codes in the element table; the joint base becomes
// the element of every code without a class of its own. Idempotent.

void RegisterJointClasses();
