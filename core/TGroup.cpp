/*
 * Keeps a list of child objects and turns what happens to it into notices for the group's own
 * observers. The group observes its list: a removal comes back through Notify, which calls
 * OnChildRemoved, while AddChild calls OnChildAdded directly. Notices from the children themselves
 * take the same way in and end in OnChildChanged. Removal therefore depends on the observation set
 * up in the constructor and kept until the destructor has emptied the list.
 */
#include "core/TGroup.h"

#include <unordered_map>

#include "core/CVException.h"
#include "core/ObservableList.h"
#include "core/Tags.h"

TGroup::TGroup(bool groupFlag, bool persistent)
    : children_(std::make_unique<ObservableList>(true)), groupFlag_(groupFlag) {
    children_->AddObserver(this, true);
    SetId(10000);
    SetPersistent(persistent);
}

// The children leave while the group still observes the list, or their departures would go
// unannounced. Overrides in derived classes are no longer reached at this point.
TGroup::~TGroup() {
    RemoveAllChildren();
    children_->RemoveObserver(this, true);
}

void TGroup::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    if (sender == static_cast<Observable*>(children_.get())) {
        if (tag == ObservableList::kRemoveNotice) {
            if (const auto* removed = dynamic_cast<const TObjectNotice*>(&notice))
                OnChildRemoved(removed->GetObject());
        }
    } else if (TWorldObject* child = children_->FindSender(sender)) {
        OnChildChanged(tag, notice, child);
    }
    // The base class hears every notice as well, after the group's own reaction.
    TWorldObject::Notify(tag, notice, sender);
}

void TGroup::GetBaseName(std::string& out) const {
    std::string root;
    TWorldObject::GetBaseName(root);
    out = GetClassTag().ToString() + root;
}

TWorldObject* TGroup::FindObjectByName(const std::string& name) {
    for (long i = 1; i <= children_->GetCount(); ++i) {
        TWorldObject* child = (*children_)[i];
        if (child && child->GetName() == name) return child;
    }
    return nullptr;
}

void TGroup::OnObjectAdded(TWorldObject* /*object*/) {}

void TGroup::OnChildRemoved(TWorldObject* child) { NotifyChildObservers(TObjectNotice(this, tags::kChildRemoved, child)); }

void TGroup::OnChildAdded(TWorldObject* child) { NotifyChildObservers(TObjectNotice(this, tags::kChildAdded, child)); }

void TGroup::OnChildChanged(const FourCC& /*tag*/, const ChangeNotice& /*notice*/, TWorldObject* /*child*/) {}

bool TGroup::HasChild(const TWorldObject* object) const {
    return object && children_->FindElement(object) != nullptr;
}

void TGroup::AddChild(TWorldObject* object) {
    if (!object || HasChild(object)) return;
    children_->Add(object);
    try {
        OnChildAdded(object);
    } catch (...) {
        // Taking the object out runs the usual removal path, so observers that already heard of
        // the arrival also hear of the departure.
        RemoveChild(object);
        throw;
    }
}

void TGroup::RemoveChild(TWorldObject* object) {
    // Indices start at 1, so 0 means a null object or one that is not a child.
    if (long index = object ? children_->Find(object) : 0) children_->RemoveAt(index);
}

std::vector<int32_t> TGroup::GetChildOrder() const {
    std::vector<int32_t> ids;
    ids.reserve(static_cast<size_t>(children_->GetCount()));
    for (long i = 1; i <= children_->GetCount(); ++i)
        if (TWorldObject* child = (*children_)[i]) ids.push_back(child->GetId());
    return ids;
}

// With children 5, 7, 9 and the order {9, 4, 5}, the result is 9, 5, 7: 4 names no child and is
// skipped, and 7 follows as unnamed.
void TGroup::RestoreChildOrder(const std::vector<int32_t>& ids) {
    const long count = children_->GetCount();
    std::vector<TWorldObject*> present, ordered;
    present.reserve(static_cast<size_t>(count));
    ordered.reserve(static_cast<size_t>(count));
    std::unordered_map<int32_t, size_t> slotOf;
    for (long i = 1; i <= count; ++i) {
        TWorldObject* child = (*children_)[i];
        // When two children share an identifier the first keeps the slot; the other counts as
        // unnamed.
        if (child) slotOf.emplace(child->GetId(), present.size());
        present.push_back(child);
    }
    std::vector<bool> taken(present.size(), false);
    for (int32_t id : ids) {
        auto found = slotOf.find(id);
        if (found == slotOf.end() || taken[found->second]) continue;
        taken[found->second] = true;
        ordered.push_back(present[found->second]);
    }
    // Each slot is taken once, here or above, so the new order has exactly as many entries as the
    // list.
    for (size_t i = 0; i < present.size(); ++i)
        if (!taken[i]) ordered.push_back(present[i]);
    // The same elements in new places: each stays observed as it was.
    for (long i = 1; i <= count; ++i) (*children_)[i] = ordered[static_cast<size_t>(i - 1)];
}

void TGroup::RemoveAllChildren() {
    while (long count = children_->GetCount()) RemoveChild((*children_)[count]);
}

void TGroup::DestroyAllChildren() {
    while (long count = children_->GetCount()) {
        // Fetched before the removal, which takes it from the list; the child is destroyed only
        // after its departure has been announced.
        TWorldObject* child = (*children_)[count];
        children_->RemoveAt(count);
        if (child) child->Destroy();
    }
}
