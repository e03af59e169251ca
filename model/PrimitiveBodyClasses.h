#pragma once
// Makes the box ("MBox") and the sphere ("Sphr") creatable by tag
// (idempotent).

void RegisterPrimitiveBodyClasses();
