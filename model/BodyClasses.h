#pragma once
// Registers the body classes with the class registry: "Mass" (abstract, so
// creating it by tag is refused) and the factories of the concrete kinds
// filed under it. Idempotent; called from RegisterModelClasses.

void RegisterBodyClasses();
