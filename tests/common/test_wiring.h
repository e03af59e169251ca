#pragma once
// The program's start for tests that drive the application layer: what
// main() makes and wires (app/ProgramWiring.h), without its engine, settings
// or message boxes, which each test chooses for itself. A C3DApp a test makes
// takes the program's document windows with
// `app.SetChildFrameFactory(&MakeDocumentWindow)`, and the toolkit's
// services only with `C3DApp::Options{true}`.

// The toolkit's application, made as the program makes it (the views'
// surface format first) in a private runtime folder; once per process, and
// never destroyed: at exit the toolkit's per-thread storage and the display's
// libraries are gone before static objects are.
void EnsureTestApplication();

// EnsureTestApplication, then every layer's classes as the program wires
// them at start.
void WireTestProgram();
