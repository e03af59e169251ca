#pragma once
// Gives the document-level editing managers their factories: the edit-plane
// manager ("plan"), the joiner ("Join") and the floor manager ("tile").
// Idempotent.

void RegisterManagerClasses();
