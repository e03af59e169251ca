#pragma once
// Gives a process-wide setting (an installed factory, backend or hook) back its
// value when the scope ends, however the test leaves it: the next test of the
// same process then starts from what the program itself set up.
//
//   ScopedRestore<MeterViewFactory*> keep(&GetMeterViewFactory, &SetMeterViewFactory);

#include <functional>
#include <utility>

template <class T>
class ScopedRestore {
public:
    template <class Getter, class Setter>
    ScopedRestore(Getter get, Setter set) : saved_(get()), restore_([set](T value) { set(value); }) {}
    ~ScopedRestore() { restore_(saved_); }
    ScopedRestore(const ScopedRestore&) = delete;
    ScopedRestore& operator=(const ScopedRestore&) = delete;

    const T& Saved() const { return saved_; }

private:
    T saved_;
    std::function<void(T)> restore_;
};
