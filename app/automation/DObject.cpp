/*
 * Ties the life of a script wrapper to the wrapper map and to its object: construction registers
 * it, destruction unregisters it, and ObjectDeleted cuts the link in between.
 */
#include "app/automation/DObject.h"

#include "app/automation/ObjectWrapperMap.h"

DObject::DObject(Observable* key, Binding binding) : key_(key), binding_(binding) {
    if (key_) ObjectWrapperMap::Register(key_, this);
}

DObject::~DObject() { ObjectWrapperMap::Unregister(this); }

const MemberTable& DObject::ClassMembers() {
    static const MemberTable table("DObject", &DispatchObject::ClassMembers(), {});
    return table;
}

DObject* DObject::FindWrapper(const Observable* key) { return ObjectWrapperMap::Find(key); }

void DObject::ThrowIfDetached() const {
    if (detached_) ThrowAutomationError(AutomationError::ObjectGone);
}

// With the key cleared, the later Unregister no longer looks the dead object up.
void DObject::ObjectDeleted() {
    key_ = nullptr;
    if (binding_ == Binding::Bound) detached_ = true;
}

void DObject::OnColumnsDeleted(long /*first*/, long /*count*/) {}

void DObject::OnColumnsAdded(long /*first*/, long /*count*/) {}
