#pragma once
// Gives forces, torques, their elements, the spring, the spring-damper and
// the actuator their factories in the class registry and their type codes in
// the element table. Registers the constraint classes first. Idempotent.

void RegisterLoadClasses();
