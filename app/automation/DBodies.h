#pragma once
// The document's bodies for scripts, in the order they came: Item (also the
// default member), Count, Remove and Add, which makes spheres only.

#include <string>

#include "app/automation/WorldObjectCollection.h"

class DBodies : public WorldObjectCollection {
public:
    explicit DBodies(C3DDoc* document) : WorldObjectCollection(document) {}

    static const MemberTable& ClassMembers();
    const MemberTable& GetMemberTable() const override { return ClassMembers(); }

    // A new sphere of radius 1 for the kind "sphere" (in any letter case);
    // error 1003 for any other kind, with nothing changed.
    DispatchPtr Add(const std::string& kind);

    const TIndexedArray<TWorldObject*>& GetList() const override;
};
