#pragma once
// Fills the global class registry with every persistent class of the program
// (tag, parent tag, abstract or not). Classes get their factories from their
// own libraries' Register...Classes functions through AttachClassFactory; until
// then creating them by tag fails like creating an abstract class.
// Idempotent; call it before creating objects by tag.

void RegisterCoreClasses();
