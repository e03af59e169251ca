#include "app/automation/DCell.h"

#include "app/automation/AutomationErrors.h"
#include "app/automation/DCVObject.h"

DCell::DCell(DCVObject* owner, int32_t propertyId) : owner_(owner), propertyId_(propertyId) {
    if (owner_) owner_->CellMade(this);
}

DCell::~DCell() {
    if (owner_) owner_->RemoveCell(this);
}

const MemberTable& DCell::ClassMembers() {
    static const MemberTable table("DCell", &DispatchObject::ClassMembers(), {});
    return table;
}

TWorldObject* DCell::GetOwnerObject() const {
    if (!owner_) ThrowAutomationError(AutomationError::ObjectGone);
    return owner_->GetObject();
}

void DCell::CommitEdit() {
    if (!owner_) ThrowAutomationError(AutomationError::ObjectGone);
    owner_->CommitEdit();
}

void DCell::BeforeInvoke() { GetOwnerObject(); }
