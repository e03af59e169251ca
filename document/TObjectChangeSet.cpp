/*
 * Collects what an edit will touch and writes it into one snapshot stream. An object registered
 * whole or absent loses its single-record pairs and takes no new ones, since its block or delete
 * record stands for them. pairPlaces_ holds each object's indexes into pairs_, so dropped pairs
 * are blanked in place and the indexes stay valid until WritePairs clears both. Registered objects
 * are observed, so one that is destroyed leaves every list.
 */
#include "document/TObjectChangeSet.h"

#include <algorithm>

#include "core/TWorldObject.h"
#include "document/TEditAction.h"

TObjectChangeSet::TObjectChangeSet(TEditAction* owner) : TObjectStreamWriter(nullptr, kPurposeChangeSet), owner_(owner) {}

TObjectChangeSet::~TObjectChangeSet() {
    // The lists count from 1. Objects destroyed earlier have already left watched_, so each
    // pointer here is still valid.
    for (long i = 1; i <= watched_.GetCount(); ++i) watched_[i]->RemoveObserver(this, false);
}

bool TObjectChangeSet::WantsRecord(long kind, TWorldObject* object) {
    return owner_ ? owner_->WantsRecord(kind, object) : true;
}

void TObjectChangeSet::Watch(TWorldObject* object) {
    // One observer entry per object, however often it is registered, matches the single removal in
    // the destructor.
    if (watched_.Find(object)) return;
    object->AddObserver(this, false);
    watched_.Add(object);
}

void TObjectChangeSet::DropPairsOf(const TWorldObject* object) {
    auto places = pairPlaces_.find(object);
    if (places == pairPlaces_.end()) return;
    for (size_t at : places->second) pairs_[at].first = nullptr;
    pairPlaces_.erase(places);
}

void TObjectChangeSet::RegisterWhole(TWorldObject* object) {
    if (!object || whole_.Find(object)) return;
    Watch(object);
    whole_.Add(object);
    DropPairsOf(object);
}

void TObjectChangeSet::RegisterAbsent(TWorldObject* object) {
    if (!object || absent_.Find(object)) return;
    Watch(object);
    absent_.Add(object);
    DropPairsOf(object);
}

void TObjectChangeSet::RegisterRecord(TWorldObject* object, long kind) {
    if (!object || absent_.Find(object) || whole_.Find(object)) return;
    Watch(object);
    // A record registered again moves behind those registered since.
    std::vector<size_t>& places = pairPlaces_[object];
    // Kinds 3, 5 and 3 again for one object leave pairs_ as blank, 5, 3 and its places as 1, 2.
    for (auto at = places.begin(); at != places.end(); ++at) {
        if (pairs_[*at].second != kind) continue;
        pairs_[*at].first = nullptr;
        places.erase(at);
        break;
    }
    places.push_back(pairs_.size());
    pairs_.emplace_back(object, kind);
}

void TObjectChangeSet::WriteWholeSet() {
    // Writing may destroy nothing, but a copy keeps the walk safe if an
    // object's writer tells observers something that makes another go away.
    std::vector<TWorldObject*> objects;
    objects.reserve(static_cast<size_t>(whole_.GetCount()));
    for (long i = 1; i <= whole_.GetCount(); ++i) objects.push_back(whole_[i]);
    for (TWorldObject* object : objects)
        if (whole_.Find(object)) WriteObject(object);
}

void TObjectChangeSet::WriteAbsentSet() {
    std::vector<TWorldObject*> objects;
    objects.reserve(static_cast<size_t>(absent_.GetCount()));
    // Writing does not empty absent_, so a second capture, as an import makes, repeats the earlier
    // delete records along with the new ones.
    for (long i = 1; i <= absent_.GetCount(); ++i) objects.push_back(absent_[i]);
    for (TWorldObject* object : objects)
        if (absent_.Find(object)) WriteDeleteRecord(object);
}

void TObjectChangeSet::WritePairs() {
    // Each pair is taken off as it is written; pairs registered meanwhile
    // come after it, and those dropped meanwhile are passed over.
    for (size_t i = 0; i < pairs_.size(); ++i) {
        // Copied because a pair registered during WriteRecord may reallocate pairs_.
        const std::pair<TWorldObject*, long> pair = pairs_[i];
        if (!pair.first) continue;
        // Blanked before writing, so the same record registered again meanwhile is appended as a
        // fresh pair.
        pairs_[i].first = nullptr;
        if (auto places = pairPlaces_.find(pair.first); places != pairPlaces_.end()) {
            std::erase(places->second, i);
            if (places->second.empty()) pairPlaces_.erase(places);
        }
        WriteRecord(pair.first, pair.second, 0);
    }
    pairs_.clear();
    pairPlaces_.clear();
}

bool TObjectChangeSet::IsWhole(const TWorldObject* object) const {
    return object && whole_.Find(const_cast<TWorldObject*>(object));
}

bool TObjectChangeSet::IsAbsent(const TWorldObject* object) const {
    return object && absent_.Find(const_cast<TWorldObject*>(object));
}

std::vector<std::pair<TWorldObject*, long>> TObjectChangeSet::GetPairs() const {
    std::vector<std::pair<TWorldObject*, long>> pairs;
    for (const auto& pair : pairs_)
        if (pair.first) pairs.push_back(pair);
    return pairs;
}

void TObjectChangeSet::OnObjectDeleted(Observable* object, bool flag) {
    // Position 0 means not watched. The notice brings only an Observable pointer; the watched
    // entry supplies the TWorldObject pointer by which the other lists are searched.
    if (const long at = watched_.IndexOfKey(object)) {
        TWorldObject* gone = watched_[at];
        watched_.RemoveAt(at);
        if (const long whole = whole_.Find(gone)) whole_.RemoveAt(whole);
        if (const long absent = absent_.Find(gone)) absent_.RemoveAt(absent);
        DropPairsOf(gone);
    }
    TObjectStreamWriter::OnObjectDeleted(object, flag);
}
