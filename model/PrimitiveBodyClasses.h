#pragma once
// Makes the box ("MBox"), the sphere ("Sphr"), the cylinder ("Cyli"), the
// extruded polygon ("Poly") and the polygon mesh ("PMsh") creatable by tag
// (idempotent).

void RegisterPrimitiveBodyClasses();
