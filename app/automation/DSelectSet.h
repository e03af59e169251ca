#pragma once
// The document's selection for scripts, in selection order: Count and Item
// (also the default member). A selected object of a kind scripts have no
// wrapper for is counted but gives no item.

#include "app/automation/WorldObjectCollection.h"

class TSelectMgr;

class DSelectSet : public WorldObjectCollection {
public:
    explicit DSelectSet(C3DDoc* document) : WorldObjectCollection(document) {}

    static const MemberTable& ClassMembers();
    const MemberTable& GetMemberTable() const override { return ClassMembers(); }

    const TIndexedArray<TWorldObject*>& GetList() const override;
    // The world's selection manager, made when the world has none.
    TSelectMgr* GetSelectMgr() const;
};
