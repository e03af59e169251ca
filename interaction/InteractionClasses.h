#pragma once
// Gives the interaction library's classes their factories in the class
// registry (after those of the layers below) and the 3D views the makers of
// its tools. Idempotent; the application and every test of this library
// call it before creating objects by tag.

void RegisterInteractionClasses();
