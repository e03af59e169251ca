#pragma once
// Gives the automation library's wrapper classes to DCVObject::WrapObject:
// spheres, bodies, coords, meters, inputs, constraints and 3D-window records
// each get the wrapper of their kind, and documents their windows. Call
// once at start-up, before scripts run.

void RegisterAutomationClasses();
