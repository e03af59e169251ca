#pragma once
// What the document's collections of world objects share: a list of the
// document's world (bodies, constraints, inputs, meters, the selection),
// counted, searched by position or name (ItemLookup.h) and, for the lists
// that allow it, emptied of one object. Each collection declares its own
// members, in its own order, with these.

#include <cstdint>

#include "app/automation/DDocDispatchers.h"
#include "core/TIndexedArray.h"
#include "platform/dispatch/Variant.h"

class TWorldObject;

class WorldObjectCollection : public DDocDispatchers {
public:
    explicit WorldObjectCollection(C3DDoc* document) : DDocDispatchers(document) {}

    // --- Members
    int32_t GetCount() const;
    // The wrapper of the object found; none when nothing is found.
    DispatchPtr GetItem(const Variant& index) const;
    // Destroys the object found (also given as the script's object of it),
    // after the not undoable edit that stops the run and returns to frame 0,
    // and marks the document modified. Nothing found by position or name:
    // nothing done, no error; an object that is no item here: error 1009.
    void Remove(const Variant& index);

    // The collection's list; 1010 once the document is gone.
    virtual const TIndexedArray<TWorldObject*>& GetList() const = 0;

protected:
    // Puts a new object into the document's world (with a new id) and
    // answers it; the object is destroyed again when the world refuses it.
    static TWorldObject* AddToWorld(C3DDoc* document, TWorldObject* object);
};
