#include "model/TWorld.h"

#include <limits>

#include "core/CVException.h"
#include "core/ClassRegistry.h"
#include "core/CoreClasses.h"
#include "core/TObjectStreamWriter.h"
#include "core/Tags.h"

TWorld::TWorld() : TGroup(true, false), managers_(std::make_unique<TIndexedArray<TWorldObject*>>(6)) {
    SetId(-1);
    SetPersistent(false);
    // Not through the virtual: the world's own SetSubject refuses any world.
    TWorldObject::SetSubject(this);
}

TWorld::~TWorld() {
    DestroyAllChildren();
    managers_.reset();
    lastHit_ = nullptr;
    tagCache_.clear();
    NotifyObjectDeleted();
}

const ClassTagEntry& TWorld::GetClassEntry() const {
    static const ClassTagEntry& entry = (RegisterCoreClasses(), ClassEntryFor(tags::kWrld));
    return entry;
}

void TWorld::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(tags::kWrld); }

void TWorld::SetSubject(TWorldObject* /*world*/) {}

TGroup* TWorld::AsManager(TWorldObject* object) { return dynamic_cast<TGroup*>(object); }

void TWorld::OnChildAdded(TWorldObject* child) {
    // Taken before anything else can run: a manager that arrives while this
    // child is being announced (created by an observer or by another manager)
    // learns of the child when it arrives itself, so the walk below must not
    // reach it.
    TIndexedArrayIterator<TWorldObject*> managers(managers_.get());

    child->MakeIdUnique(&GetChildren(), childIds_);
    TGroup::OnChildAdded(child);
    child->SetSubject(this);

    while (managers.Next()) {
        TWorldObject* manager = *managers.Current();
        if (manager == child) continue;
        if (TGroup* group = AsManager(manager)) group->OnObjectAdded(child);
    }

    if (child->IsKindOfTag(tags::kGrup)) {
        TGroup* newcomer = AsManager(child);
        if (!newcomer) return;
        managers_->Add(child);
        // Children that arrive during this walk are announced to the
        // newcomer by their own arrival, as it is a manager already.
        TIndexedArrayIterator<TWorldObject*> others(const_cast<ObservableList*>(&GetChildren()));
        while (others.Next()) {
            TWorldObject* other = *others.Current();
            if (other && other != child) newcomer->OnObjectAdded(other);
        }
    }
}

void TWorld::OnChildRemoved(TWorldObject* child) {
    ForgetCachedTags();
    if (lastHit_ == child) lastHit_ = nullptr;
    if (managers_) {
        if (long index = managers_->Find(child)) managers_->RemoveAt(index);
    }
    TGroup::OnChildRemoved(child);
}

void TWorld::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    const ObservableList& children = GetChildren();
    if (sender == static_cast<const Observable*>(&children)) {
        const auto* change = dynamic_cast<const TObjectNotice*>(&notice);
        if (TWorldObject* child = change ? change->GetObject() : nullptr) {
            if (tag == ObservableList::kAddNotice && countedIdOf_.emplace(child, child->GetId()).second) {
                childIds_.Add(child->GetId());
                if (child->IsKindOfTag(tags::kGrup)) groupChildren_[child->GetClassTag().GetValue()].push_back(child);
            } else if (tag == ObservableList::kRemoveNotice && !children.FindElement(child)) {
                // The number it was counted with: a dying child is past asking.
                if (auto counted = countedIdOf_.find(child); counted != countedIdOf_.end()) {
                    childIds_.Remove(counted->second);
                    countedIdOf_.erase(counted);
                    for (auto& [groupTag, listed] : groupChildren_) std::erase(listed, child);
                }
            }
        }
    } else if (tag == kIdNotice) {
        auto counted = countedIdOf_.find(children.FindElement(sender));
        const auto* change = dynamic_cast<const TValueChangeNotice*>(&notice);
        if (counted != countedIdOf_.end() && change) {
            childIds_.Remove(counted->second);
            counted->second = change->GetNewValue();
            childIds_.Add(counted->second);
        }
    }
    TGroup::Notify(tag, notice, sender);
}

void TWorld::SetLoadingObjects(const ObjectArray* objects) { loadingObjects_ = objects; }

TWorldObject* TWorld::FindObjectByTag(FourCC tag, bool mustExist) {
    if (lastHit_ && lastHit_->GetClassTag() == tag) return lastHit_;

    if (auto cached = tagCache_.find(tag.GetValue()); cached != tagCache_.end() && cached->second)
        return cached->second;

    const ObservableList& children = GetChildren();
    TWorldObject* first = nullptr;
    if (IsTagDerivedFrom(tag, tags::kGrup)) {
        // A manager's class: its children are among the few of the group
        // kind, rather than found by a walk over thousands of children.
        long firstIndex = 0;
        if (auto listed = groupChildren_.find(tag.GetValue()); listed != groupChildren_.end())
            for (TWorldObject* candidate : listed->second) {
                const long index = children.FindObservable(candidate);
                if (index && (!firstIndex || index < firstIndex)) {
                    firstIndex = index;
                    first = candidate;
                }
            }
    } else {
        for (long i = 1; i <= children.GetCount() && !first; ++i) {
            TWorldObject* child = children[i];
            if (child && child->GetClassTag() == tag) first = child;
        }
    }
    if (first) {
        lastHit_ = first;
        tagCache_[tag.GetValue()] = first;
        return first;
    }

    if (loadingObjects_) {
        for (long i = 1; i <= loadingObjects_->GetCount(); ++i) {
            TWorldObject* object = (*loadingObjects_)[i];
            if (object && object->GetClassTag() == tag) return object;
        }
    }

    if (mustExist) ThrowCVException(0, 0);
    return nullptr;
}

TWorldObject* TWorld::GetObjectByTag(FourCC tag) {
    if (TWorldObject* found = FindObjectByTag(tag, false)) return found;

    std::unique_ptr<TaggedObject> made = CreateObjectByTag(tag);
    auto* object = dynamic_cast<TWorldObject*>(made.get());
    // A class outside the world-object hierarchy cannot be a child.
    if (!object) ThrowCVException(CVException::kUnknownClass, 0);
    made.release();

    object->SetId(NewObjectId());
    try {
        AddChild(object);
    } catch (...) {
        // AddChild has taken the object out again; nobody else holds it.
        object->Destroy();
        throw;
    }
    lastHit_ = object;
    return object;
}

int32_t TWorld::NewObjectId() const {
    // The children's identifiers are counted as they come, go and change.
    int64_t next = kFirstObjectId;
    if (!childIds_.IsEmpty() && childIds_.Highest() >= next) next = int64_t{childIds_.Highest()} + 1;
    // An object made while a read hands its objects over (a window's view
    // makes its grid as its camera arrives) must not take the number of one
    // still to come: that one would be renumbered, and whatever names it
    // would name the newcomer.
    if (loadingObjects_) {
        for (long i = 1; i <= loadingObjects_->GetCount(); ++i) {
            const TWorldObject* object = (*loadingObjects_)[i];
            if (object && object != this && object->GetId() >= next) next = int64_t{object->GetId()} + 1;
        }
    }
    // Past the highest number there is none: the smallest free one instead.
    if (next > std::numeric_limits<int32_t>::max()) return childIds_.SmallestFree(kFirstObjectId, kFirstObjectId - 1);
    return static_cast<int32_t>(next);
}

void TWorld::ForEachObjectOfKind(FourCC tag, WorldObjectFunctor& functor) {
    // A live walk, so the functor may remove children as it goes.
    TIndexedArrayIterator<TWorldObject*> it(const_cast<ObservableList*>(&GetChildren()));
    while (it.Next()) {
        TWorldObject* child = *it.Current();
        if (child && child->IsKindOfTag(tag)) functor(child);
    }
}

TWorldObject* TWorld::FindObjectById(long id) const {
    const ObservableList& children = GetChildren();
    for (long i = 1; i <= children.GetCount(); ++i) {
        TWorldObject* child = children[i];
        if (child && child->GetId() == id) return child;
    }
    return nullptr;
}

std::string TWorld::GetObjectNameById(long id) const {
    const TWorldObject* object = FindObjectById(id);
    return object ? object->GetName() : std::string();
}

void TWorld::WriteObjects(TObjectStreamWriter& writer) {
    writer.WriteHeader();
    writer.WriteObject(this);

    const ObservableList& children = GetChildren();
    auto writeWhere = [&](auto&& wanted) {
        for (long i = 1; i <= children.GetCount(); ++i) {
            TWorldObject* child = children[i];
            if (child && wanted(child)) writer.WriteObject(child);
        }
    };
    writeWhere([](TWorldObject* o) { return o->IsKindOfTag(tags::kMass); });
    writeWhere([](TWorldObject* o) { return o->IsKindOfTag(tags::kCoord); });
    writeWhere([](TWorldObject* o) { return !o->IsKindOfTag(tags::kMass) && !o->IsKindOfTag(tags::kCoord); });

    writer.WriteEndOfObjects();
}

TWorld* GetWorldOf(const TWorldObject* object) {
    return object ? dynamic_cast<TWorld*>(object->GetWorld()) : nullptr;
}
