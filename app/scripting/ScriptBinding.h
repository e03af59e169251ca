#pragma once
// The module `pendula3d` as scripts see it: one generic Python object
// (`pendula3d.Object`) over any dispatch object, read through the member
// descriptions of its class, and the error `pendula3d.DispatchError`.
//
//   - Text goes as UTF-8; a str with surrogate escapes (a file name that
//     is not UTF-8, as os.listdir gives it) and bytes go as the bytes they
//     stand for, and text that is not UTF-8 comes back with such escapes.
//   - Members are read and written by name in any letter case:
//     `doc.numframes`, `body.Name = "arm"`. A property without arguments is
//     read on access; a method, or a property that takes arguments, gives a
//     callable: `doc.RunTo(50)`, `body.ShowVector(1414)`; the latter is also
//     read and set by index: `body.ShowVector[1414] = True`.
//   - Arguments are positional (one given by name raises TypeError naming
//     the member); None, or leaving trailing ones out, passes "missing".
//     By-reference (out) arguments are never passed: the call returns them,
//     after the result when there is one, as a tuple:
//     `x, y, z, rx, ry, rz = body.GetConfig()`.
//   - Empty references read as None, arrays as lists; `==` is true for the
//     same object. An object that a member gave keeps the object it came
//     from for as long as the script holds it, as a value cell needs its
//     owner: `doc.Bodies[0].Color(1).Value = 0.5`.
//   - A collection (an object with `Count` and `Item`) follows Python:
//     `len()` is Count, iteration runs Item(1) ... Item(Count), `[k]` takes an
//     integer, 0-based and negative from the end, and raises IndexError past
//     either end. `Item(k)` keeps its own rule: 1-based positions and names,
//     None when nothing matches.
//   - Objects come only from Application and the members of what it gives:
//     the classes refuse to make one (TypeError).
//   - A failed call raises `pendula3d.DispatchError` (its `code`,
//     `description` and `source`); an unknown name or a read-only property
//     raises `pendula3d.DispatchAttributeError` (also an AttributeError), bad
//     arguments `pendula3d.DispatchTypeError` (also a TypeError, naming the
//     member, and the Python type of a value that does not convert).
//   - A call that blocks (a run the script waits for, a save, an open, a
//     merge) lets the script's other threads run, and runs the signal
//     handlers that wait about every 50 ms: one that raises (Ctrl+C's
//     KeyboardInterrupt) stops the call, which raises that exception; a run
//     keeps the frames computed so far, and a save or an open that is
//     stopped leaves the files as they were. Meanwhile the objects refuse
//     calls from Python code that runs in the middle of the call (the
//     handler itself): RuntimeError.
//   - Before a call the message loop delivers what waits and runs one idle
//     round when something waits for it (a posted message, such as a frame
//     of a run started without waiting, at once; the toolkit's own events
//     every 10 ms), so that such a run moves on while the script polls it.
//   - Only the thread that runs the script reaches the objects: a call from
//     a thread the script started raises RuntimeError.

#include <pybind11/pybind11.h>

#include "platform/dispatch/DispatchObject.h"

namespace script_binding {

// Makes the module in the running interpreter and puts it into sys.modules;
// the thread that calls it is the one whose calls reach the program. The
// module's classes stay while any of its objects does, so that finalizers
// run as the interpreter ends still reach the program. EndModule, before
// the interpreter ends, stops the polling of blocking calls and lets go of
// what other threads dropped.
pybind11::module_ MakeModule();
void EndModule();

// The Python object for a dispatch object (None for null).
pybind11::object Wrap(const DispatchPtr& object);

}  // namespace script_binding
