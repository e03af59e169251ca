#pragma once
// Gives the 3D views the makers of the interaction library's mouse tools
// (render/views/ViewTools.h). Idempotent: a second call sets the same
// makers again. RegisterInteractionClasses calls it once; tests that cleared
// the makers call it themselves.

void RegisterToolMakers();
