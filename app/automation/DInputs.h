#pragma once
// The document's inputs for scripts, in the order they came: Item (also the
// default member), Count, Remove and Add.

#include "app/automation/WorldObjectCollection.h"

class DInputs : public WorldObjectCollection {
public:
    explicit DInputs(C3DDoc* document) : WorldObjectCollection(document) {}

    static const MemberTable& ClassMembers();
    const MemberTable& GetMemberTable() const override { return ClassMembers(); }

    // A new input: value 0, range 0 to 100, 100 steps.
    DispatchPtr Add();

    const TIndexedArray<TWorldObject*>& GetList() const override;
};
