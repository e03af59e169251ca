#pragma once
// Gives the constraint and the rope, rod and separator elements their
// factories in the class registry and their type codes in the element table.
// Idempotent.

void RegisterConstraintClasses();
