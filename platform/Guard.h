#pragma once
// Every entry from the event loop into the program's code runs inside a
// guard: an exception is shown to the user and the loop goes on. No
// exception crosses the toolkit's event loop.

#include <functional>

namespace ui {

// Shows the exception being handled: a CVException reports itself (silently
// for code 0), any other exception shows its text. Call only inside a catch.
void ReportCurrentException();

// Runs fn; an exception it throws is reported. False when one was.
bool CallGuarded(const std::function<void()>& fn);

}  // namespace ui
