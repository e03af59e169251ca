#pragma once
// The CAD link classes and the CAD merge object, attached to their rows of
// the class registry.

void RegisterCadClasses();
