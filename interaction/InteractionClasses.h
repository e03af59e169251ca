#pragma once
// Gives the interaction library's classes their factories in the class
// registry (after the world model's). Idempotent; the application and every
// test of this library call it before creating objects by tag.

void RegisterInteractionClasses();
