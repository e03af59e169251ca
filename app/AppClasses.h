#pragma once
// Registers the classes of every library the program is made of, once.
void RegisterAppClasses();
