/*
 * Grows a body set along constraints by repeated scans. ProcessAll tests the elements through
 * Accepts, which also adds a taken constraint's remaining bodies to the set the subclass keeps.
 * Those additions can make a constraint passed over earlier acceptable on the next scan.
 */
#include "model/ObjectSet.h"

#include "model/TBodyBase.h"
#include "model/TConstraint.h"

ObjectSet::ObjectSet(TIndexedArray<TWorldObject*>* source) {
    if (!source) return;
    for (long i = 1; i <= source->GetCount(); ++i) Add((*source)[i]);
}

void ObjectSet::Drop(TWorldObject* object) {
    if (long index = Find(object)) RemoveAt(index);
}

bool ObjectSet::Accepts(TWorldObject* object) {
    auto* constraint = dynamic_cast<TConstraint*>(object);
    if (!constraint || !constraint->IsActive() || !constraint->HasActivationCondition() ||
        constraint->GetAttachmentCount() < 2) {
        Drop(object);
        return false;
    }
    auto& attachments = const_cast<ObservableList&>(constraint->GetAttachments());
    bool touches = false;
    {
        TIndexedArrayIterator<TWorldObject*> it(&attachments);
        while (!touches && it.Next()) {
            TBodyBase* body = static_cast<TCoord*>(*it.Current())->GetBody();
            touches = body && ContainsBody(body);
        }
    }
    // The constraint stays in the set here, since a body added later may still reach it.
    if (!touches) return false;
    TIndexedArrayIterator<TWorldObject*> it(&attachments);
    while (it.Next()) {
        TBodyBase* body = static_cast<TCoord*>(*it.Current())->GetBody();
        if (body && !ContainsBody(body)) AddBody(body);
    }
    return true;
}

void ObjectSet::ProcessAll() {
    bool tookOne = true;
    while (tookOne) {
        tookOne = false;
        TIndexedArrayIterator<TWorldObject*> it(this);
        while (it.Next()) {
            TWorldObject* object = *it.Current();
            if (!Accepts(object)) continue;
            ProcessElement(object);
            Drop(object);
            tookOne = true;
            // With B-C listed before A-B and only A in the body set, the first scan skips B-C and
            // takes A-B; B is now in, so the second takes B-C.
            break;
        }
    }
}
