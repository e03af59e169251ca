/*
 * Announces a departure in two steps: first to the object's observers, then to the owners of
 * formulas that depend on its identifier.
 */
#include "core/ObjectLeaving.h"

#include <algorithm>
#include <vector>

#include "core/ObservedLong.h"
#include "core/ReferenceFormula.h"
#include "core/TWorldObject.h"

void AnnounceObjectLeaving(TWorldObject* object, EditRecorder* action) {
    if (!object) return;
    object->NotifyObservers(ObjectLeavingNotice(object, object, action));
    // Collected first: an owner told may link or unlink formulas.
    std::vector<TWorldObject*> owners;
    ObservedLong& id = object->GetIdSubject();
    // Dependents are numbered from 1.
    for (long i = 1; i <= id.GetDependentCount(); ++i) {
        auto* formula = dynamic_cast<ReferenceFormula*>(id.GetDependent(i));
        TWorldObject* owner = formula ? formula->GetOwner() : nullptr;
        // An owner with three formulas on this identifier turns up three times but is listed once;
        // the leaving object itself is passed over.
        if (owner && owner != object && std::find(owners.begin(), owners.end(), owner) == owners.end())
            owners.push_back(owner);
    }
    for (TWorldObject* owner : owners) owner->OnObjectLeaving(object, action);
}
