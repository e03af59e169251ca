#pragma once
// A working set of constraints that grows a set of bodies along them: each
// constraint that joins a body already in the body set to others brings
// those others in, and the scan starts again, until no constraint left in the
// set touches the body set. Subclasses keep the body set (ContainsBody,
// AddBody) and do their work on each constraint taken (ProcessElement).

#include "core/TIndexedArray.h"
#include "core/TWorldObject.h"

class TBodyBase;

class ObjectSet : public TIndexedArray<TWorldObject*> {
public:
    // Starts with the elements of the source (none for null).
    explicit ObjectSet(TIndexedArray<TWorldObject*>* source);
    ~ObjectSet() override = default;

    // Hands every element that passes the acceptance test to
    // ProcessElement and drops it from the set, scanning again from the
    // start after each, until a whole scan takes nothing.
    virtual void ProcessAll();
    virtual void ProcessElement(TWorldObject* /*object*/) {}
    virtual bool ContainsBody(TBodyBase* body) = 0;
    virtual void AddBody(TBodyBase* body) = 0;

protected:
    // Only active constraints with an activation condition and at least two
    // coords are ever taken (the others leave the set). One is taken when a
    // body under its coords is in the body set; its other bodies join it.
    bool Accepts(TWorldObject* object);

private:
    void Drop(TWorldObject* object);
};
