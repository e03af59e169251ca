#pragma once
// The in-process dispatch layer: objects that scripts drive by name. A
// dispatch object is reference counted: whoever makes it holds the first
// reference, every holder adds one, and the last release deletes it. Its
// class answers to names and numbers through a member table (MemberTable.h):
// GetIdOfName turns a name into a dispatch id, Invoke calls the member with
// arguments as Variants and gives back a Variant, and DescribeMembers tells a
// generic caller (the embedded scripting language) what there is to call.
//
// User-interface thread only: counts and tables take no locks.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class DispatchException;
class MemberTable;
class Variant;
struct MemberDescription;

using DispatchId = int32_t;

// How a member is called; a caller may offer a method call and a property
// read at once, as late-bound callers do for `x = object.Member(1)`.
enum class InvokeKind : uint8_t {
    Method = 1,
    PropertyGet = 2,
    MethodOrGet = 3,
    PropertyPut = 4,
};

class DispatchObject {
public:
    DispatchObject() = default;
    DispatchObject(const DispatchObject&) = delete;
    DispatchObject& operator=(const DispatchObject&) = delete;

    // The new count.
    uint32_t AddRef();
    // The new count; at 0 the object is gone (OnFinalRelease). Releasing an
    // object whose count is 0 already does nothing.
    uint32_t Release();
    uint32_t GetRefCount() const { return refs_; }

    // The table of the class with no members: the root of every chain.
    static const MemberTable& ClassMembers();
    // The table of the object's class (its bases' tables hang below it).
    virtual const MemberTable& GetMemberTable() const { return ClassMembers(); }
    // The class's name as its table gives it.
    const std::string& GetClassName() const;

    // The id callers use for a member, matched without regard to case, the
    // derived class's table first; nothing for an unknown name.
    std::optional<DispatchId> GetIdOfName(std::string_view name) const;
    // Calls the member. Arguments come first to last; for a put the new
    // value is the last one (after the arguments of a property that takes
    // some). By-reference arguments receive what the member gives back
    // through them. Every failure leaves as a DispatchException (see
    // DispatchException.h for how others are turned into one).
    Variant Invoke(DispatchId id, InvokeKind kind, const std::vector<Variant>& args);
    Variant Invoke(DispatchId id, InvokeKind kind);
    // The same by name; an unknown name is a dispatch error too.
    Variant Invoke(std::string_view name, InvokeKind kind, const std::vector<Variant>& args);
    Variant Invoke(std::string_view name, InvokeKind kind);
    // Every member a caller can reach, the derived class's first; a base's
    // member hidden by a derived one of the same name is left out.
    std::vector<MemberDescription> DescribeMembers() const;
    // The name the default member (id 0) stands for; empty when none.
    std::string GetDefaultMemberName() const;

    // The error for a number with a fraction given where a member takes a
    // whole number (a frame, a count, an index, an id), which converting
    // would round: the layer's type mismatch naming the argument, unless the
    // object's class raises one of its own. `position` is 1-based among the
    // arguments given (the value of a put last).
    virtual DispatchException FractionRefused(const std::string& member, size_t position,
                                              const Variant& given) const;

protected:
    // Deleted only through Release.
    virtual ~DispatchObject() = default;
    // The last reference went: the base deletes the object.
    virtual void OnFinalRelease();
    // Runs before every Invoke; an object that can no longer serve calls
    // (its subject is gone) throws its dispatch error here.
    virtual void BeforeInvoke() {}

private:
    uint32_t refs_ = 1;
};

// A counted reference to a dispatch object of class T (a DispatchObject).
template <class T>
class DispatchRef {
public:
    DispatchRef() = default;
    DispatchRef(std::nullptr_t) {}
    // Adds a reference of its own.
    explicit DispatchRef(T* object) : object_(object) {
        if (object_) object_->AddRef();
    }
    // Takes over a reference the caller owns (a maker's first one).
    static DispatchRef Adopt(T* object) {
        DispatchRef ref;
        ref.object_ = object;
        return ref;
    }
    DispatchRef(const DispatchRef& other) : DispatchRef(other.object_) {}
    DispatchRef(DispatchRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    template <class U>
    DispatchRef(const DispatchRef<U>& other) : DispatchRef(other.Get()) {}
    template <class U>
    DispatchRef(DispatchRef<U>&& other) noexcept : object_(other.Detach()) {}
    ~DispatchRef() { Reset(); }
    DispatchRef& operator=(DispatchRef other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }

    void Reset() {
        if (T* object = std::exchange(object_, nullptr)) object->Release();
    }
    // Gives the reference up to the caller without releasing it.
    T* Detach() { return std::exchange(object_, nullptr); }

    T* Get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }
    bool operator==(const DispatchRef& other) const { return object_ == other.object_; }
    bool operator==(std::nullptr_t) const { return object_ == nullptr; }

private:
    T* object_ = nullptr;
};

using DispatchPtr = DispatchRef<DispatchObject>;

// Makes a T holding its first reference.
template <class T, class... Args>
DispatchRef<T> MakeDispatch(Args&&... args) {
    return DispatchRef<T>::Adopt(new T(std::forward<Args>(args)...));
}
