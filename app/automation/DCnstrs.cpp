/*
 * Gives the collection its script member table and its constraint list, which GetList looks up
 * through the document on each call, so that a detached collection raises 1010 and never hands out
 * an old list.
 */
#include "app/automation/DCnstrs.h"

#include "model/TObjectLists.h"

const MemberTable& DCnstrs::ClassMembers() {
    static const MemberTable table("DCnstrs", &DDocDispatchers::ClassMembers(),
                                   {
                                       DispatchMember::Property("Count", &DCnstrs::GetCount),
                                       DispatchMember::Method("Remove", &DCnstrs::Remove),
                                       DispatchMember::PropertyWithArgs("Item", &DCnstrs::GetItem),
                                   },
                                   "Item");
    return table;
}

const TIndexedArray<TWorldObject*>& DCnstrs::GetList() const { return GetObjectLists()->GetConstraints(); }
