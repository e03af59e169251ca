#pragma once
// A value cell: one numeric property (the attribute whose tag is the property
// id) of the object of its owner, a DCVObject, which keeps the cell in its
// cache. A cell a script still holds when its owner goes has no owner; a
// cell without an owner, or whose owner's object is gone, answers every call
// with dispatch error 1010.

#include <cstdint>

#include "platform/dispatch/DispatchObject.h"
#include "platform/dispatch/MemberTable.h"

class DCVObject;
class TWorldObject;

class DCell : public DispatchObject {
public:
    DCell(DCVObject* owner, int32_t propertyId);
    // Leaves the owner's cache.
    ~DCell() override;

    static const MemberTable& ClassMembers();
    const MemberTable& GetMemberTable() const override { return ClassMembers(); }

    DCVObject* GetOwner() const { return owner_; }
    int32_t GetPropertyId() const { return propertyId_; }
    // Meter cells are numbered anew when columns come and go.
    void SetPropertyId(int32_t id) { propertyId_ = id; }

    // The owner's object; 1010 without owner or object.
    TWorldObject* GetOwnerObject() const;
    // The owner's edit commit; 1010 without owner or object.
    void CommitEdit();
    // The owner goes away.
    void ForgetOwner() { owner_ = nullptr; }

protected:
    void BeforeInvoke() override;

private:
    DCVObject* owner_;
    int32_t propertyId_;
};
