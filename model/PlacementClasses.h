#pragma once
// Gives the placed objects and their managers their factories in the class
// registry: "3Obj", "Poit", "oLis", "Asyz" ("GlCn" stays abstract).
// Idempotent; registers the program's class table first.

void RegisterPlacementClasses();
