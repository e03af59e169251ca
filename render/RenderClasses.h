#pragma once
// Gives the rendering library's world objects their factories in the class
// registry (after the document library's): the cameras, the camera manager
// and the edit grid. Idempotent; the application and the tests of this
// library call it before creating objects by tag.

void RegisterRenderClasses();
