#pragma once
// Pins the benchmark process to the first core it may use, so a figure is the
// timed work's own and not what idle cores add. Answers that core, or -1 when
// the process cannot be pinned.
int PinToOneCore();
