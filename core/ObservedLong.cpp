/*
 * Stores each link twice, once in the array of either partner. Adding or removing on one side
 * changes that side's array first and then calls the partner's counterpart, which calls back; the
 * call back finds the work done and returns, and that ends the mutual recursion.
 */
#include "core/ObservedLong.h"

namespace {

template <class T>
void EnsureArray(std::unique_ptr<TIndexedArray<T*>>& array) {
    if (!array) array = std::make_unique<TIndexedArray<T*>>(6);
}

template <class T>
bool Contains(const std::unique_ptr<TIndexedArray<T*>>& array, const T* value) {
    // Find gives a position counted from 1, so anything lower means absent.
    return array && array->Find(const_cast<T*>(value)) >= 1;
}

template <class T>
bool Drop(const std::unique_ptr<TIndexedArray<T*>>& array, T* value) {
    if (!array) return false;
    const long i = array->Find(value);
    if (i < 1) return false;
    array->RemoveAt(i);
    return true;
}

}  // namespace

ObservedLong::~ObservedLong() {
    while (GetDependentCount() > 0) RemoveDependent(*dependents_->ElementAt(dependents_->GetCount()));
}

void ObservedLong::Set(int32_t value) {
    const int32_t old = value_;
    // Stored before the dependents are told, so one that calls Get meanwhile reads the new value.
    value_ = value;
    if (old != value) OnChanged(old, value);
}

void ObservedLong::OnChanged(int32_t oldValue, int32_t newValue) {
    if (!dependents_) return;
    TIndexedArrayIterator<ValueDependent*> it(dependents_.get());
    while (it.Next()) (*it.Current())->OnValueChanged(oldValue, newValue);
}

void ObservedLong::AddDependent(ValueDependent* dependent) {
    if (!dependent || Contains(dependents_, dependent)) return;
    EnsureArray(dependents_);
    dependents_->Add(dependent);
    dependent->AddSubject(this);
}

void ObservedLong::RemoveDependent(ValueDependent* dependent) {
    if (!Drop(dependents_, dependent)) return;
    dependent->RemoveSubject(this);
}

bool ObservedLong::HasDependent(const ValueDependent* dependent) const {
    return Contains(dependents_, dependent);
}

// The derived part is already gone here, so the releases reach the empty OnSubjectReleased of this
// class, not an override.
ValueDependent::~ValueDependent() {
    while (GetSubjectCount() > 0) RemoveSubject(*subjects_->ElementAt(subjects_->GetCount()));
}

void ValueDependent::AddSubject(ObservedLong* subject) {
    if (!subject || Contains(subjects_, subject)) return;
    EnsureArray(subjects_);
    subjects_->Add(subject);
    subject->AddDependent(this);
}

void ValueDependent::RemoveSubject(ObservedLong* subject) {
    if (!Drop(subjects_, subject)) return;
    subject->RemoveDependent(this);
    // Reached once per link whichever side ends it, because a second pass stops at Drop. In the
    // subject's destructor its value can still be read.
    OnSubjectReleased(subject->Get());
}

bool ValueDependent::LinkByKey(int32_t key) {
    ObservedLong* subject = LookUpSubject(key);
    if (!subject) return false;
    AddSubject(subject);
    return true;
}

bool ValueDependent::DependsOn(const ObservedLong* subject) const { return Contains(subjects_, subject); }
