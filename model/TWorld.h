#pragma once
// The object that holds everything of one document: every body, coord,
// constraint, meter, input and every document-level manager is a child of
// the world. On top of the group it offers the singleton managers by class
// tag (created on first request), lookups by identifier and by name, and the
// order in which a document is written.
//
// Every object that enters the world is announced to every manager
// (OnObjectAdded), and a manager that enters learns of every object already
// there, so each manager hears of each object exactly once, whatever order
// they arrive in.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/FourCC.h"
#include "core/TGroup.h"
#include "core/TIndexedArray.h"
#include "core/TObjectStreamReader.h"

class C3DDoc;
class TObjectStreamWriter;

// The callback of TWorld::ForEachObjectOfKind.
class WorldObjectFunctor {
public:
    virtual ~WorldObjectFunctor() = default;
    virtual void operator()(TWorldObject* object) = 0;
};

class TWorld : public TGroup, public LoadingObjectsReceiver {
public:
    static constexpr int32_t kFirstObjectId = 100000;

    // A world is never persistent and is its own world.
    TWorld();
    // Destroys every child, last first, then tells its observers it goes away.
    ~TWorld() override;

    const ClassTagEntry& GetClassEntry() const override;
    void WriteClassTag(ObjectStreamWriter* writer) override;
    // The world keeps itself as its world.
    void SetSubject(TWorldObject* world) override;

    void OnChildAdded(TWorldObject* child) override;
    void OnChildRemoved(TWorldObject* child) override;
    // Keeps the count of the children's identifiers as children come and go
    // and renumber themselves.
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;

    // The objects a reader is adding, so that managers still waiting to be
    // added can be found by tag; null when the additions are over.
    void SetLoadingObjects(const ObjectArray* objects) override;
    const ObjectArray* GetLoadingObjects() const { return loadingObjects_; }

    // The child (or object being loaded) whose class tag is exactly `tag`; a
    // class derived from the tag's class does not match. Null when there is
    // none, unless mustExist, which throws the silent CVException (code 0).
    TWorldObject* FindObjectByTag(FourCC tag, bool mustExist = false);
    // FindObjectByTag, or else a new object of the class registered under the
    // tag, numbered with NewObjectId and added as a child. An unknown or
    // abstract tag throws CVException -25016 and adds nothing.
    TWorldObject* GetObjectByTag(FourCC tag);
    // One past the highest identifier among the children, at least 100000:
    // an identifier no child holds.
    int32_t NewObjectId() const;

    // Every child of the tagged kind (derived classes included), in list order.
    void ForEachObjectOfKind(FourCC tag, WorldObjectFunctor& functor);
    template <class F>
    void ForEachOfKind(FourCC tag, F&& f) {
        struct Adapter : WorldObjectFunctor {
            F& f;
            explicit Adapter(F& fn) : f(fn) {}
            void operator()(TWorldObject* object) override { f(object); }
        } adapter(f);
        ForEachObjectOfKind(tag, adapter);
    }

    // The first direct child with this identifier, or null.
    TWorldObject* FindObjectById(long id) const;
    // Its name, or empty text when there is no such child.
    std::string GetObjectNameById(long id) const;

    void SetDocument(C3DDoc* document) { document_ = document; }
    C3DDoc* GetDocument() const { return document_; }

    // The document's objects: header, the world itself (which writes no
    // block), every body, every coord, every other child, end of objects.
    // Objects that are not persistent are skipped.
    void WriteObjects(TObjectStreamWriter& writer);

    // The children of the group kind, in order of arrival.
    const TIndexedArray<TWorldObject*>& GetManagers() const { return *managers_; }

private:
    static TGroup* AsManager(TWorldObject* object);
    void ForgetCachedTags() { tagCache_.clear(); }

    C3DDoc* document_ = nullptr;
    std::unique_ptr<TIndexedArray<TWorldObject*>> managers_;
    std::unordered_map<uint32_t, TWorldObject*> tagCache_;
    const ObjectArray* loadingObjects_ = nullptr;
    TWorldObject* lastHit_ = nullptr;
    // The children's identifiers, so that an arriving child is numbered
    // without a walk over all the others; each child's as last counted.
    ObjectIdCounts childIds_;
    std::unordered_map<const TWorldObject*, int32_t> countedIdOf_;
    // The children of the group kind by class tag, for FindObjectByTag.
    std::unordered_map<uint32_t, std::vector<TWorldObject*>> groupChildren_;
};

// The world an object belongs to, or null.
TWorld* GetWorldOf(const TWorldObject* object);
