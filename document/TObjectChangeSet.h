#pragma once
// One of the two states an edit action records: which objects it touches and
// how (whole, absent, or single records), written as a snapshot into the
// change set's own memory block. The snapshot is the binary object stream
// without a header: the object blocks, then -1.
//
// Registered objects are watched: one that is destroyed before its state is
// written is simply left out.

#include <unordered_map>
#include <utility>
#include <vector>

#include "core/TObjectStreamWriter.h"
#include "core/TPlacedArray.h"

class TEditAction;
class TWorldObject;

class TObjectChangeSet : public TObjectStreamWriter {
public:
    explicit TObjectChangeSet(TEditAction* owner);
    ~TObjectChangeSet() override;

    // A snapshot has no header.
    void WriteHeader() override {}
    // Whether a record of an object is written is the action's question.
    bool WantsRecord(long kind, TWorldObject* object) override;

    // The object's complete state is written; its single records no longer
    // are. Nothing happens when it is registered whole already.
    void RegisterWhole(TWorldObject* object);
    // The object does not exist in this state (a delete record). Nothing
    // happens when it is registered absent already.
    void RegisterAbsent(TWorldObject* object);
    // One record of the object, written after those registered before it;
    // nothing for an object registered whole or absent.
    void RegisterRecord(TWorldObject* object, long kind);

    // Each writes in registration order. Writing the pairs empties the list.
    void WriteWholeSet();
    void WriteAbsentSet();
    void WritePairs();

    bool IsWhole(const TWorldObject* object) const;
    bool IsAbsent(const TWorldObject* object) const;
    // The single records still to be written, in order.
    std::vector<std::pair<TWorldObject*, long>> GetPairs() const;

    // A registered object going away is forgotten.
    void OnObjectDeleted(Observable* object, bool flag) override;

private:
    void Watch(TWorldObject* object);
    void DropPairsOf(const TWorldObject* object);

    // An edit of a large document registers thousands of objects: each list
    // finds its objects without a walk, and a pair that goes is cleared
    // where it stands (object null) instead of closing the gap.
    using Objects = TPlacedArray<TWorldObject, Observable>;
    std::vector<std::pair<TWorldObject*, long>> pairs_;
    // Where each object's pairs stand in pairs_.
    std::unordered_map<const TWorldObject*, std::vector<size_t>> pairPlaces_;
    Objects absent_;
    Objects whole_;
    // Every object watched, once each.
    Objects watched_;
    TEditAction* owner_;
};
