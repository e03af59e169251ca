#pragma once
// Qt wants a private runtime folder (XDG_RUNTIME_DIR, mode 0700); test and
// bench programs must not depend on the user's session having one. When none
// is set, this makes one in the temporary folder, sets the variable, and
// removes the folder with whatever the toolkit put in it when the process
// exits normally. A folder the environment names is left alone.

void EnsurePrivateRuntimeDir();
