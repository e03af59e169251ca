/*
 * Ties an automation object to its document through a raw pointer, which GetDocument checks for
 * the list lookup and the edit commit.
 */
#include "app/automation/DDocDispatchers.h"

#include "app/automation/AutomationEdit.h"
#include "app/automation/AutomationErrors.h"
#include "model/TObjectLists.h"

DDocDispatchers::DDocDispatchers(C3DDoc* document) : document_(document) {
    if (document_) document_->AddDispatcher(this);
}

DDocDispatchers::~DDocDispatchers() {
    if (document_) document_->RemoveDispatcher(this);
    document_ = nullptr;
}

const MemberTable& DDocDispatchers::ClassMembers() {
    static const MemberTable table("DDocDispatchers", &DispatchObject::ClassMembers(), {});
    return table;
}

C3DDoc* DDocDispatchers::GetDocument() const {
    if (!document_) ThrowAutomationError(AutomationError::ObjectGone);
    return document_;
}

TObjectLists* DDocDispatchers::GetObjectLists() const { return FindObjectLists(&GetDocument()->GetWorld()); }

void DDocDispatchers::CommitEdit() { CommitAutomationEdit(&GetDocument()->GetWorld()); }

// With the pointer cleared, the destructor later skips RemoveDispatcher on a document that is
// gone.
void DDocDispatchers::DetachFromDocument() {
    document_ = nullptr;
    detached_ = true;
}

// Tests the flag, not the pointer: an object made with a null document passes here and raises 1010
// only in GetDocument.
void DDocDispatchers::BeforeInvoke() {
    if (detached_) ThrowAutomationError(AutomationError::ObjectGone);
}
