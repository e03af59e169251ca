/*
 * Keeps a tree of class entries keyed by tag, and uses it to create objects from a tag and to test
 * descent. Classes are registered parent first; a factory may come with the registration or be
 * attached later, and creation fails until one is there. The registry's mutex guards its list and
 * tag map, while the entries handed out are used without it.
 */
#include "core/ClassRegistry.h"

#include "core/CVException.h"

void TaggedObject::GetClassTag(FourCC& out) const { out = GetClassEntry().GetTag(); }

FourCC TaggedObject::GetClassTag() const { return GetClassEntry().GetTag(); }

bool TaggedObject::IsKindOfTag(const FourCC& tag) const { return GetClassEntry().IsDerivedFrom(tag); }

bool ClassTagEntry::HasFactory() const { return factory_.load() != nullptr; }

// The factory is loaded once, so the pointer tested is the one called even if another is attached
// meanwhile.
std::unique_ptr<TaggedObject> ClassTagEntry::Create() const {
    ClassFactory factory = factory_.load();
    if (abstract_ || !factory) ThrowCVException(CVException::kUnknownClass, 0);
    std::unique_ptr<TaggedObject> object = factory();
    ThrowIfNull(object);
    return object;
}

// The walk starts at the entry itself, so a class counts as derived from its own tag. It ends at a
// root, whose parent is null.
bool ClassTagEntry::IsDerivedFrom(const FourCC& tag) const {
    for (const ClassTagEntry* e = this; e; e = e->parent_)
        if (e->tag_ == tag) return true;
    return false;
}

ClassRegistry& ClassRegistry::Global() {
    static ClassRegistry registry;
    return registry;
}

// A null parentTag makes a root. Any other parent must already be registered, which also keeps the
// tree free of cycles.
const ClassTagEntry& ClassRegistry::Register(FourCC tag, FourCC parentTag, bool isAbstract,
                                             ClassFactory factory) {
    std::lock_guard<std::mutex> lock(mutex_);
    const ClassTagEntry* parent = nullptr;
    if (!parentTag.IsNull()) {
        auto p = byTag_.find(parentTag);
        if (p == byTag_.end()) ThrowCVException(CVException::kUnknownClass, 0);
        parent = p->second;
    }
    // Registering a tag again is allowed if parent and abstractness agree, and returns the same
    // entry. A first call without a factory and a second with one fills it in; a later null
    // factory does not erase it.
    if (auto it = byTag_.find(tag); it != byTag_.end()) {
        ClassTagEntry* existing = it->second;
        if (existing->parent_ != parent || existing->abstract_ != isAbstract ||
            (isAbstract && factory))
            ThrowCVException(CVException::kUnknownClass, 0);
        if (factory) existing->factory_ = factory;
        return *existing;
    }
    if (isAbstract && factory) ThrowCVException(CVException::kUnknownClass, 0);
    // The map, child entries and callers keep this element's address, so entries_ must be a
    // container that does not move its elements as it grows.
    ClassTagEntry& entry = entries_.emplace_back(parent, tag, isAbstract, factory);
    byTag_.emplace(tag, &entry);
    return entry;
}

void ClassRegistry::AttachFactory(FourCC tag, ClassFactory factory) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = byTag_.find(tag);
    if (it == byTag_.end() || it->second->abstract_) ThrowCVException(CVException::kUnknownClass, 0);
    it->second->factory_ = factory;
}

std::unique_ptr<TaggedObject> ClassRegistry::Create(FourCC tag) const {
    ClassFactory factory = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // An empty registry gives a different code (-108) from an unknown tag (-25016).
        if (entries_.empty()) ThrowCVException(CVException::kNullPointer, 0);
        auto it = byTag_.find(tag);
        if (it == byTag_.end() || it->second->abstract_) ThrowCVException(CVException::kUnknownClass, 0);
        factory = it->second->factory_.load();
        if (!factory) ThrowCVException(CVException::kUnknownClass, 0);
    }
    // The factory runs outside the lock: constructors may look up entries.
    std::unique_ptr<TaggedObject> object = factory();
    ThrowIfNull(object);
    return object;
}

// An unregistered tag gives false, even when compared with itself.
bool ClassRegistry::IsDerivedFrom(FourCC tag, FourCC baseTag) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = byTag_.find(tag);
    return it != byTag_.end() && it->second->IsDerivedFrom(baseTag);
}

const ClassTagEntry* ClassRegistry::Find(FourCC tag) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = byTag_.find(tag);
    return it == byTag_.end() ? nullptr : it->second;
}

size_t ClassRegistry::Size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

std::vector<std::pair<FourCC, ClassFactory>> ClassRegistry::GetFactories() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::pair<FourCC, ClassFactory>> out;
    // Abstract classes are left out; a concrete class still waiting for its factory is listed with
    // a null one.
    for (const ClassTagEntry& entry : entries_)
        if (!entry.abstract_) out.emplace_back(entry.tag_, entry.factory_.load());
    return out;
}

std::unique_ptr<TaggedObject> CreateObjectByTag(FourCC tag) { return ClassRegistry::Global().Create(tag); }

bool IsTagDerivedFrom(FourCC tag, FourCC baseTag) { return ClassRegistry::Global().IsDerivedFrom(tag, baseTag); }

void AttachClassFactory(FourCC tag, ClassFactory factory) { ClassRegistry::Global().AttachFactory(tag, factory); }

const ClassTagEntry& ClassEntryFor(FourCC tag) {
    const ClassTagEntry* entry = ClassRegistry::Global().Find(tag);
    if (!entry) ThrowCVException(CVException::kUnknownClass, 0);
    return *entry;
}
