#pragma once
// Gives the automation library's wrapper classes to DCVObject::WrapObject:
// spheres, bodies, coords, meters, inputs and constraints each get the
// wrapper of their kind. Call once at start-up, before scripts run.

void RegisterAutomationClasses();
