#pragma once
// Gives the world model's classes their factories in the class registry
// (after registering the program's class table). Idempotent; the application
// and every test of this library call it before creating objects by tag.

void RegisterModelClasses();
