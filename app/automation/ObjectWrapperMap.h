#pragma once
// The one map of the process from an object key to its automation wrapper.
// It exists while any wrapper that registered lives: the first registration
// makes it, the destruction of the last such wrapper ends it. It watches
// every key, with change notices: a key's destruction detaches its wrapper,
// and a wrapped meter's column notices ("clDL", "clAD") reach the meter's
// wrapper. User-interface thread only.

#include <unordered_map>
#include <vector>

#include "core/Observable.h"

class DObject;

class ObjectWrapperMap : public Observable {
public:
    // The map, or null while no wrapper lives.
    static ObjectWrapperMap* Instance();
    // The wrapper registered for the key (the first, should a careless
    // caller have made two); null for none.
    static DObject* Find(const Observable* key);

    // Called by DObject's constructor and destructor.
    static void Register(Observable* key, DObject* wrapper);
    static void Unregister(DObject* wrapper);

    // Wrappers that registered and still live (detached ones included).
    long GetWrapperCount() const { return count_; }
    // Keys still watched.
    long GetKeyCount() const { return static_cast<long>(wrappers_.size()); }

    // --- Observable
    void OnObjectDeleted(Observable* object, bool flag) override;
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;

    ObjectWrapperMap() = default;
    // Stops watching what it still watches.
    ~ObjectWrapperMap() override;

private:
    // Ends the map once no wrapper is left and no call of it is under way;
    // the caller must not touch the map afterwards.
    void EndIfUnused();
    void Forget(DObject* wrapper);

    std::unordered_map<const Observable*, std::vector<DObject*>> wrappers_;
    long count_ = 0;
    int busy_ = 0;
    // The lists of wrappers being told something, innermost last: a wrapper
    // destroyed meanwhile is taken out of them.
    std::vector<std::vector<DObject*>*> telling_;
};
