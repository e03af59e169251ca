#pragma once
// Gives gravity, inputs and the input manager their factories in the class
// registry. Idempotent.

void RegisterInputClasses();
