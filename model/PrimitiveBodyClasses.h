#pragma once
// Makes the box ("MBox"), the sphere ("Sphr"), the cylinder ("Cyli") and the
// extruded polygon ("Poly") creatable by tag (idempotent).

void RegisterPrimitiveBodyClasses();
