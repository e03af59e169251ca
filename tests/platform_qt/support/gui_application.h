#pragma once
// Fonts and painting need a GUI application. Tests start one on the offscreen
// platform (unless the environment names another) the first time they ask;
// it lives until the process ends.

void EnsureGuiApplication();
