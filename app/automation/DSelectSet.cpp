/*
 * Gives scripts a read-only list of the selected objects, taken on each request from the selection
 * manager found in the document's world.
 */
#include "app/automation/DSelectSet.h"

#include "app/automation/AutomationErrors.h"
#include "core/Tags.h"
#include "document/TSelectMgr.h"
#include "model/TWorld.h"

const MemberTable& DSelectSet::ClassMembers() {
    static const MemberTable table("DSelectSet", &DDocDispatchers::ClassMembers(),
                                   {
                                       DispatchMember::Property("Count", &DSelectSet::GetCount),
                                       DispatchMember::PropertyWithArgs("Item", &DSelectSet::GetItem),
                                   },
                                   "Item");
    return table;
}

// A missing manager, or an object of another type under the tag, raises ObjectGone, so GetList can
// use the result without a null check.
TSelectMgr* DSelectSet::GetSelectMgr() const {
    auto* manager = dynamic_cast<TSelectMgr*>(GetDocument()->GetWorld().GetObjectByTag(tags::kSelectionManager));
    if (!manager) ThrowAutomationError(AutomationError::ObjectGone);
    return manager;
}

const TIndexedArray<TWorldObject*>& DSelectSet::GetList() const { return GetSelectMgr()->GetSelection(); }
