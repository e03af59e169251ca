#pragma once
// The document's meters for scripts, in the order they came: Count, Remove,
// Add and Item (also the default member).

#include "app/automation/WorldObjectCollection.h"

class DMeters : public WorldObjectCollection {
public:
    explicit DMeters(C3DDoc* document) : WorldObjectCollection(document) {}

    static const MemberTable& ClassMembers();
    const MemberTable& GetMemberTable() const override { return ClassMembers(); }

    // A new meter with two columns, column 0 labelled "time" with the
    // formula "time".
    DispatchPtr Add();

    const TIndexedArray<TWorldObject*>& GetList() const override;
};
