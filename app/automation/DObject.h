#pragma once
// The automation wrapper of one object of the program: a world object, a
// view (its observable part) or a GL context, the wrapper's key. A wrapper
// made with a key registers in the process's ObjectWrapperMap, so that one
// object has at most one wrapper at a time, and unregisters when it is
// destroyed.
//
// A bound wrapper belongs to its object (world objects, views): when the
// object is destroyed the wrapper is detached, forgets the object and
// answers every later call with dispatch error 1010 until its last holder
// releases it. An owning wrapper owns its object (a GL context): the
// object's destruction only clears the key, and the wrapper answers in its
// own way.

#include <cstddef>
#include <string>

#include "app/automation/AutomationErrors.h"
#include "platform/dispatch/DispatchObject.h"
#include "platform/dispatch/MemberTable.h"

class Observable;

class DObject : public DispatchObject {
public:
    enum class Binding : uint8_t { Owning = 0, Bound = 1 };

    // The wrapper registered for the key, or null.
    static DObject* FindWrapper(const Observable* key);

    static const MemberTable& ClassMembers();
    const MemberTable& GetMemberTable() const override { return ClassMembers(); }

    // Null for an unbound wrapper and once the object is gone.
    Observable* GetKey() const { return key_; }
    Binding GetBinding() const { return binding_; }
    // A bound wrapper whose object was destroyed.
    bool IsDetached() const { return detached_; }
    // Dispatch error 1010 for a detached wrapper.
    void ThrowIfDetached() const;

    // The keyed object is being destroyed (the map has let go of it
    // already): a bound wrapper is detached, an owning one clears its key.
    // Overrides drop their own pointers to the object first.
    virtual void ObjectDeleted();
    // Columns of a wrapped meter went or came (its "clDL" and "clAD"
    // notices): first column and count. Nothing here.
    virtual void OnColumnsDeleted(long first, long count);
    virtual void OnColumnsAdded(long first, long count);

    DispatchException FractionRefused(const std::string& member, size_t position,
                                      const Variant& given) const override {
        return WholeNumberRefused(member, position, given);
    }

protected:
    // An unbound wrapper, for classes a factory makes.
    DObject() = default;
    // Registers the wrapper for the key (nothing for a null key).
    DObject(Observable* key, Binding binding);
    ~DObject() override;

    // A detached wrapper serves no call.
    void BeforeInvoke() override { ThrowIfDetached(); }

private:
    friend class ObjectWrapperMap;

    Observable* key_ = nullptr;
    Binding binding_ = Binding::Bound;
    bool registered_ = false;
    bool detached_ = false;
};
