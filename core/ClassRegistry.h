#pragma once
// The class registry: maps a class tag to its factory and to its parent class,
// so that objects can be created from a tag read from a file and asked
// whether they are of a kind.
//
// Registration is explicit (each library's Register...Classes function) and
// happens at start-up; afterwards the registry is only read. A class whose
// library is not linked yet has an entry without a factory and behaves like an
// abstract class until that library attaches its factory.

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/FourCC.h"

class ClassTagEntry;

// An empty polymorphic base, shared virtually by the interfaces of objects.
class TEmptyVirtualBase {
public:
    virtual ~TEmptyVirtualBase() = default;
};

// How an object finds its registry entry.
class TaggedObject : public virtual TEmptyVirtualBase {
public:
    virtual const ClassTagEntry& GetClassEntry() const = 0;

    // The tag of the object's registered class.
    void GetClassTag(FourCC& out) const;
    FourCC GetClassTag() const;
    // True when the object's class or one of its ancestors has this tag.
    bool IsKindOfTag(const FourCC& tag) const;
};

using ClassFactory = std::unique_ptr<TaggedObject> (*)();

// A factory for a class built as the most derived object.
template <class T>
std::unique_ptr<TaggedObject> MakeTaggedObject() {
    return std::make_unique<T>();
}

class ClassTagEntry {
public:
    ClassTagEntry(const ClassTagEntry* parent, FourCC tag, bool isAbstract, ClassFactory factory)
        : parent_(parent), tag_(tag), abstract_(isAbstract), factory_(factory) {}
    ClassTagEntry(const ClassTagEntry&) = delete;
    ClassTagEntry& operator=(const ClassTagEntry&) = delete;

    // A new object of the class. Throws -25016 for an abstract class or one
    // without a factory yet, -108 when the factory yields nothing.
    std::unique_ptr<TaggedObject> Create() const;

    void GetTag(FourCC& out) const { out = tag_; }
    FourCC GetTag() const { return tag_; }
    const ClassTagEntry* GetParent() const { return parent_; }
    // The factory attached now (null: none yet).
    ClassFactory GetFactory() const { return factory_.load(); }
    bool IsAbstract() const { return abstract_; }
    bool HasFactory() const;
    // True when this entry's tag or the tag of any ancestor equals `tag`.
    bool IsDerivedFrom(const FourCC& tag) const;

private:
    friend class ClassRegistry;
    const ClassTagEntry* parent_;
    FourCC tag_;
    bool abstract_;
    // Atomic so that a factory attached at start-up is seen by readers on any thread.
    std::atomic<ClassFactory> factory_;
};

class ClassRegistry {
public:
    // The program's registry.
    static ClassRegistry& Global();

    ClassRegistry() = default;
    ClassRegistry(const ClassRegistry&) = delete;
    ClassRegistry& operator=(const ClassRegistry&) = delete;

    // Adds a class under `parentTag` (the null tag for none). Registering the
    // same tag again with the same parent and abstractness is allowed and
    // keeps the entry (a factory given then is attached); anything else
    // conflicting, or an unknown parent, throws -25016.
    const ClassTagEntry& Register(FourCC tag, FourCC parentTag, bool isAbstract = false,
                                  ClassFactory factory = nullptr);
    // Gives an existing, non-abstract entry its factory (or replaces it).
    // Throws -25016 for an unknown or abstract tag.
    void AttachFactory(FourCC tag, ClassFactory factory);

    // Throws -108 when the registry is empty, -25016 for an unknown or
    // abstract tag, -108 when the factory yields nothing.
    std::unique_ptr<TaggedObject> Create(FourCC tag) const;
    // Never throws: false for unknown tags.
    bool IsDerivedFrom(FourCC tag, FourCC baseTag) const;
    // The entry of a tag, or null.
    const ClassTagEntry* Find(FourCC tag) const;
    size_t Size() const;
    // The tag and attached factory (null: none) of every class that can have
    // one, i.e. every class not abstract: what AttachFactory can put back.
    std::vector<std::pair<FourCC, ClassFactory>> GetFactories() const;

private:
    friend class ClassTagEntry;
    mutable std::mutex mutex_;
    std::deque<ClassTagEntry> entries_;  // a deque keeps entry addresses stable
    std::unordered_map<FourCC, ClassTagEntry*, FourCCHash> byTag_;
};

// The global registry's operations under their usual names.
std::unique_ptr<TaggedObject> CreateObjectByTag(FourCC tag);
bool IsTagDerivedFrom(FourCC tag, FourCC baseTag);
void AttachClassFactory(FourCC tag, ClassFactory factory);
// The entry of a registered class; throws -25016 when the tag is not
// registered. Classes use it to answer GetClassEntry.
const ClassTagEntry& ClassEntryFor(FourCC tag);
