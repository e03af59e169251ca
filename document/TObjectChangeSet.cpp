#include "document/TObjectChangeSet.h"

#include <algorithm>

#include "core/TWorldObject.h"
#include "document/TEditAction.h"

namespace {
bool Holds(const std::vector<TWorldObject*>& set, const TWorldObject* object) {
    return std::find(set.begin(), set.end(), object) != set.end();
}
}  // namespace

TObjectChangeSet::TObjectChangeSet(TEditAction* owner) : TObjectStreamWriter(nullptr, kPurposeChangeSet), owner_(owner) {}

TObjectChangeSet::~TObjectChangeSet() {
    for (TWorldObject* object : watched_) object->RemoveObserver(this, false);
}

bool TObjectChangeSet::WantsRecord(long kind, TWorldObject* object) {
    return owner_ ? owner_->WantsRecord(kind, object) : true;
}

void TObjectChangeSet::Watch(TWorldObject* object) {
    if (Holds(watched_, object)) return;
    object->AddObserver(this, false);
    watched_.push_back(object);
}

void TObjectChangeSet::DropPairsOf(const TWorldObject* object) {
    std::erase_if(pairs_, [object](const auto& pair) { return pair.first == object; });
}

void TObjectChangeSet::RegisterWhole(TWorldObject* object) {
    if (!object || Holds(whole_, object)) return;
    Watch(object);
    whole_.push_back(object);
    DropPairsOf(object);
}

void TObjectChangeSet::RegisterAbsent(TWorldObject* object) {
    if (!object || Holds(absent_, object)) return;
    Watch(object);
    absent_.push_back(object);
    DropPairsOf(object);
}

void TObjectChangeSet::RegisterRecord(TWorldObject* object, long kind) {
    if (!object || Holds(absent_, object) || Holds(whole_, object)) return;
    Watch(object);
    const std::pair<TWorldObject*, long> pair(object, kind);
    std::erase(pairs_, pair);
    pairs_.push_back(pair);
}

void TObjectChangeSet::WriteWholeSet() {
    // Writing may destroy nothing, but a copy keeps the walk safe if an
    // object's writer tells observers something that makes another go away.
    const std::vector<TWorldObject*> objects = whole_;
    for (TWorldObject* object : objects)
        if (Holds(whole_, object)) WriteObject(object);
}

void TObjectChangeSet::WriteAbsentSet() {
    const std::vector<TWorldObject*> objects = absent_;
    for (TWorldObject* object : objects)
        if (Holds(absent_, object)) WriteDeleteRecord(object);
}

void TObjectChangeSet::WritePairs() {
    while (!pairs_.empty()) {
        const std::pair<TWorldObject*, long> pair = pairs_.front();
        pairs_.erase(pairs_.begin());
        WriteRecord(pair.first, pair.second, 0);
    }
}

bool TObjectChangeSet::IsWhole(const TWorldObject* object) const { return Holds(whole_, object); }

bool TObjectChangeSet::IsAbsent(const TWorldObject* object) const { return Holds(absent_, object); }

void TObjectChangeSet::OnObjectDeleted(Observable* object, bool flag) {
    auto it = std::find_if(watched_.begin(), watched_.end(),
                           [object](TWorldObject* w) { return static_cast<Observable*>(w) == object; });
    if (it != watched_.end()) {
        TWorldObject* gone = *it;
        std::erase(watched_, gone);
        std::erase(whole_, gone);
        std::erase(absent_, gone);
        DropPairsOf(gone);
    }
    TObjectStreamWriter::OnObjectDeleted(object, flag);
}
