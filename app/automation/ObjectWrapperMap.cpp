/*
 * Keeps track of which wrappers belong to which object and passes the object's destruction and
 * column changes on to them. Wrappers enter through Register and leave through Unregister. Since a
 * wrapper may be destroyed while the map is telling others, busy_ keeps the map alive and telling_
 * lets Forget reach the lists being walked.
 */
#include "app/automation/ObjectWrapperMap.h"

#include <algorithm>
#include <memory>

#include "app/automation/DObject.h"
#include "core/Tags.h"
#include "document/meters/TMeter.h"

namespace object_wrapper_map_cpp {

std::unique_ptr<ObjectWrapperMap>& TheMap() {
    static std::unique_ptr<ObjectWrapperMap> map;
    return map;
}

}  // namespace object_wrapper_map_cpp

ObjectWrapperMap* ObjectWrapperMap::Instance() { return object_wrapper_map_cpp::TheMap().get(); }

DObject* ObjectWrapperMap::Find(const Observable* key) {
    ObjectWrapperMap* map = Instance();
    if (!map || !key) return nullptr;
    auto it = map->wrappers_.find(key);
    return it == map->wrappers_.end() || it->second.empty() ? nullptr : it->second.front();
}

void ObjectWrapperMap::Register(Observable* key, DObject* wrapper) {
    if (!key || !wrapper || wrapper->registered_) return;
    auto& map = object_wrapper_map_cpp::TheMap();
    if (!map) map = std::make_unique<ObjectWrapperMap>();
    std::vector<DObject*>& list = map->wrappers_[key];
    // The key is observed once, with its first wrapper; Forget stops observing when the last one
    // leaves.
    if (list.empty()) key->AddObserver(map.get(), true);
    list.push_back(wrapper);
    wrapper->registered_ = true;
    ++map->count_;
}

void ObjectWrapperMap::Unregister(DObject* wrapper) {
    ObjectWrapperMap* map = Instance();
    if (!map || !wrapper || !wrapper->registered_) return;
    wrapper->registered_ = false;
    map->Forget(wrapper);
    --map->count_;
    map->EndIfUnused();
}

// Entries in lists being walked are set to null, not erased, because erasing would shift elements
// under the running loop. The key is null once its object is gone, and then there is nothing more
// to remove.
void ObjectWrapperMap::Forget(DObject* wrapper) {
    for (std::vector<DObject*>* list : telling_)
        std::replace(list->begin(), list->end(), wrapper, static_cast<DObject*>(nullptr));
    Observable* key = wrapper->key_;
    auto it = key ? wrappers_.find(key) : wrappers_.end();
    if (it == wrappers_.end()) return;
    std::erase(it->second, wrapper);
    if (it->second.empty()) {
        wrappers_.erase(it);
        key->RemoveObserver(this, true);
    }
}

ObjectWrapperMap::~ObjectWrapperMap() {
    for (auto& [key, list] : wrappers_) const_cast<Observable*>(key)->RemoveObserver(this, true);
}

void ObjectWrapperMap::EndIfUnused() {
    // Detached wrappers still count, so the map stays until they are destroyed too.
    if (count_ > 0 || busy_ > 0) return;
    object_wrapper_map_cpp::TheMap().reset();
}

void ObjectWrapperMap::OnObjectDeleted(Observable* object, bool /*flag*/) {
    auto it = wrappers_.find(object);
    if (it == wrappers_.end()) return;
    // The object has taken the map off its list already.
    std::vector<DObject*> told = std::move(it->second);
    wrappers_.erase(it);
    // All keys are cleared before any wrapper is told, so one destroyed during the loop cannot
    // reach back to the dying object.
    for (DObject* wrapper : told) wrapper->key_ = nullptr;
    ++busy_;
    telling_.push_back(&told);
    for (DObject* wrapper : told) {
        // Entries of wrappers destroyed meanwhile are null. A wrapper's
        // trouble must not stop the object's destruction.
        if (!wrapper) continue;
        try {
            wrapper->ObjectDeleted();
        } catch (...) {
        }
    }
    telling_.pop_back();
    --busy_;
    // If both of two wrappers die during the loop, count_ reaches 0 while busy_ is 1, and the map
    // ends here instead. This must stay the last step.
    EndIfUnused();
}

void ObjectWrapperMap::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* /*sender*/) {
    const bool deleted = tag == tags::kColumnsDeleted;
    if (!deleted && tag != tags::kColumnAdded) return;
    const auto* columns = dynamic_cast<const TMeterColumnNotice*>(&notice);
    if (!columns) return;
    auto it = wrappers_.find(columns->GetSubject());
    if (it == wrappers_.end()) return;
    // Works on a copy, since a wrapper's reaction may register or destroy wrappers and so change
    // the stored list.
    std::vector<DObject*> told = it->second;
    ++busy_;
    telling_.push_back(&told);
    for (DObject* wrapper : told) {
        if (!wrapper) continue;
        // The meter's edit goes on whatever its wrapper makes of it.
        try {
            if (deleted)
                wrapper->OnColumnsDeleted(columns->GetIndex(), columns->GetCount());
            else
                wrapper->OnColumnsAdded(columns->GetIndex(), columns->GetCount());
        } catch (...) {
        }
    }
    telling_.pop_back();
    --busy_;
    EndIfUnused();
}
