#pragma once
// The owner's tag once more, as a macro.
#define OWNER_TAG FourCC("Abcd")
