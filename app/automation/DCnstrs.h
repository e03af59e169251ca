#pragma once
// The document's constraints for scripts (force and torque elements
// included), in the order they came: Count, Remove and Item (also the
// default member).

#include "app/automation/WorldObjectCollection.h"

class DCnstrs : public WorldObjectCollection {
public:
    explicit DCnstrs(C3DDoc* document) : WorldObjectCollection(document) {}

    static const MemberTable& ClassMembers();
    const MemberTable& GetMemberTable() const override { return ClassMembers(); }

    const TIndexedArray<TWorldObject*>& GetList() const override;
};
