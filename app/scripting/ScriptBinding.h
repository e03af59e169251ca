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
//   - Arguments are positional; None, or leaving trailing ones out, passes
//     "missing". By-reference (out) arguments are never passed: the call
//     returns them, after the result when there is one, as a tuple:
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
//   - A failed call raises `pendula3d.DispatchError` (its `code`,
//     `description` and `source`); an unknown name or a read-only property
//     raises `pendula3d.DispatchAttributeError` (also an AttributeError), bad
//     arguments `pendula3d.DispatchTypeError` (also a TypeError, naming the
//     member).
//   - Before a call the message loop delivers what waits and runs one idle
//     round when something waits for it (a posted message, such as a frame
//     of a run started without waiting, at once; the toolkit's own events
//     every 10 ms), so that such a run moves on while the script polls it.
//   - Only the thread that runs the script reaches the objects: a call from
//     a thread the script started raises RuntimeError.

#include <pybind11/pybind11.h>

#include "platform/dispatch/DispatchObject.h"

namespace script_binding {

// Makes the module in the running interpreter and puts it into sys.modules.
// The module's classes and errors belong to this interpreter: EndModule
// lets go of them before it ends.
pybind11::module_ MakeModule();
void EndModule();

// The Python object for a dispatch object (None for null).
pybind11::object Wrap(const DispatchPtr& object);

}  // namespace script_binding
