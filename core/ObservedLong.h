#pragma once
// An observed integer with two-way dependency links. An object's identifier
// is one: formula references that name the object by its identifier are its
// dependents and follow every change of it. Each side releases its links
// when destroyed, so neither is left pointing at a destroyed partner.

#include <cstdint>
#include <memory>

#include "core/TIndexedArray.h"

class ValueDependent;

class ObservedLong {
public:
    ObservedLong() = default;
    explicit ObservedLong(int32_t value) : value_(value) {}
    // Releases every dependent link.
    virtual ~ObservedLong();
    ObservedLong(const ObservedLong&) = delete;
    ObservedLong& operator=(const ObservedLong&) = delete;

    int32_t Get() const { return value_; }
    // Stores the value; OnChanged runs only when it differs from the old one.
    void Set(int32_t value);

    // Links both ways; linking twice keeps one link.
    void AddDependent(ValueDependent* dependent);
    // Unlinks both ways; the dependent is then told OnSubjectReleased.
    void RemoveDependent(ValueDependent* dependent);
    bool HasDependent(const ValueDependent* dependent) const;
    long GetDependentCount() const { return dependents_ ? dependents_->GetCount() : 0; }
    // The dependents, 1 .. GetDependentCount(), in the order they linked.
    ValueDependent* GetDependent(long i) const { return *dependents_->ElementAt(i); }

protected:
    // Tells every dependent; a dependent may unlink itself or others meanwhile.
    // Overrides call the base first.
    virtual void OnChanged(int32_t oldValue, int32_t newValue);

private:
    friend class ValueDependent;
    int32_t value_ = 1;
    std::unique_ptr<TIndexedArray<ValueDependent*>> dependents_;
};

class ValueDependent {
public:
    ValueDependent() = default;
    // Releases every subject link (without asking LookUpSubject).
    virtual ~ValueDependent();
    ValueDependent(const ValueDependent&) = delete;
    ValueDependent& operator=(const ValueDependent&) = delete;

    // The subject that a key names, or null.
    virtual ObservedLong* LookUpSubject(int32_t key) = 0;
    virtual void OnValueChanged(int32_t /*oldValue*/, int32_t /*newValue*/) {}
    virtual void OnSubjectReleased(int32_t /*value*/) {}

    // The mirror of ObservedLong::AddDependent / RemoveDependent: either side
    // may start a link or end it, and both sides always agree.
    void AddSubject(ObservedLong* subject);
    void RemoveSubject(ObservedLong* subject);
    // Links to the subject the key names, if any; true when one was found.
    bool LinkByKey(int32_t key);
    bool DependsOn(const ObservedLong* subject) const;
    long GetSubjectCount() const { return subjects_ ? subjects_->GetCount() : 0; }

private:
    friend class ObservedLong;
    std::unique_ptr<TIndexedArray<ObservedLong*>> subjects_;
};
