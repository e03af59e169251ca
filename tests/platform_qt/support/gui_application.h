#pragma once
// Fonts, painting, widgets and the message loop need the application object.
// Tests start one on the offscreen platform (unless the environment names
// another) the first time they ask; it lives until the process ends. It is a
// QApplication, so widget tests and painting tests can share a process.

void EnsureGuiApplication();
