#pragma once
// The root of every object that lives in a document's world: an identifier
// unique within the world, a name generated from it or chosen by the user,
// the head of the object's attribute chain and of its chain of document
// items, its records in the tagged object stream, and change notices to its
// observers.
//
// Objects are made with new and end through Observable::Destroy (or their
// owner), never on the stack of a caller that outlives a Destroy.

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

#include "core/AttributeHandler.h"
#include "core/ClassRegistry.h"
#include "core/FourCC.h"
#include "core/ObjectStreamInterfaces.h"
#include "core/Observable.h"
#include "core/ObservedLong.h"
#include "core/ReferenceList.h"
#include "core/TIndexedArray.h"

class TDocItem;
class EditRecorder;
class TWorldObject;

using ObjectArray = TIndexedArray<TWorldObject*>;

// Record kinds of the root object.
namespace records {
inline constexpr long kName = 10001;        // custom flag, then the name when custom
inline constexpr long kSelected = 10005;    // selected flag
inline constexpr long kDestroy = 666;       // the reader destroys the object
inline constexpr long kMarked = 667;        // the reader remembers the object
inline constexpr long kReferences = 200300; // the object's formula references
inline constexpr long kStateVariables = 1600;
inline constexpr long kFrameHistory = 200119;
}  // namespace records

// Purpose code of WriteExtraRecords when the engine's world description is
// written.
inline constexpr long kEngineDescriptionPurpose = 1031;

// String-table entries the root object uses.
namespace strings {
inline constexpr uint32_t kCopyNames = 1873;        // "Copy of %1" \n "Copy (%2) of %1"
inline constexpr uint32_t kDescriptionForms = 1898; // four description patterns
inline constexpr uint32_t kNameTaken = 1906;        // rejected rename
inline constexpr uint32_t kNameHoldsNul = 61806;    // "%1": the object
inline constexpr uint32_t kNameTooLong = 61807;     // "%1" the object, "%2" the most, "%3" the length
}  // namespace strings

// Why an object cannot take a name.
enum class NameRefusal { kNone, kHoldsNul, kTooLong, kTaken };

// A notice that names a further object: a list's element, a group's child.
class TObjectNotice : public ChangeNotice {
public:
    TObjectNotice(Observable* subject, FourCC tag, TWorldObject* object)
        : ChangeNotice(subject, tag), object_(object) {}
    TWorldObject* GetObject() const { return object_; }

private:
    TWorldObject* object_;
};

// A notice of a changed number: "LKid" (old and new identifier), "LKsl" (old
// and new selected flag).
class TValueChangeNotice : public ChangeNotice {
public:
    TValueChangeNotice(Observable* subject, FourCC tag, int32_t oldValue, int32_t newValue)
        : ChangeNotice(subject, tag), oldValue_(oldValue), newValue_(newValue) {}
    int32_t GetOldValue() const { return oldValue_; }
    int32_t GetNewValue() const { return newValue_; }

private:
    int32_t oldValue_;
    int32_t newValue_;
};

// How many objects of a collection hold each identifier: what a new number
// is checked against when the collection is too large to walk for every
// object (the children of a world, the objects of a large read).
class ObjectIdCounts {
public:
    void Add(int32_t id);
    void Remove(int32_t id);
    // The smallest identifier from `start` up that no object holds, where
    // one holder of `ownId` (the object asking) does not count.
    int32_t SmallestFree(int32_t start, int32_t ownId) const;
    bool IsEmpty() const { return runs_.empty(); }
    // The highest identifier held (IsEmpty first).
    int32_t Highest() const { return runs_.rbegin()->second; }

private:
    long CountOf(int32_t id) const;

    std::unordered_map<int32_t, long> counts_;
    // The identifiers held, as runs of consecutive ones (first to last), so
    // that the next free one after a long run is found at once: objects
    // pasted into a document of thousands of numbers in a row.
    std::map<int32_t, int32_t> runs_;
};

// "Leav": the object leaves the document, removed by the action (may be null).
class ObjectLeavingNotice : public ChangeNotice {
public:
    static constexpr FourCC kTag{"Leav"};

    ObjectLeavingNotice(Observable* subject, TWorldObject* object, EditRecorder* action)
        : ChangeNotice(subject, kTag), object_(object), action_(action) {}
    TWorldObject* GetObject() const { return object_; }
    EditRecorder* GetAction() const { return action_; }

private:
    TWorldObject* object_;
    EditRecorder* action_;
};

class TWorldObject : public virtual Observable, public TaggedObject, public AttributeHandler, public ReferenceList {
public:
    TWorldObject();
    // Stops observing the world and deletes every document item.
    ~TWorldObject() override;

    // --- Observable
    // Forgets the world when the world goes away.
    void OnObjectDeleted(Observable* object, bool flag) override;
    // Answers "Leav" with OnObjectLeaving.
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;
    TWorldObject* AsWorldObject() override { return this; }

    // --- TaggedObject
    const ClassTagEntry& GetClassEntry() const override;

    // --- Frame history; the root passes each call to its first document item
    // (0 without items).
    virtual void EraseHistoryAfter(long frame);
    virtual void RestoreFrame(long frame);
    virtual long GetStateValueCount();
    virtual long StoreFrameState(long frame, const double* values);
    virtual long LoadFrameState(long frame, double* values);
    virtual long RequestStateVariables(StateRequestList* list);

    // Non-zero for groups built as such (the world, managers).
    virtual bool GetGroupFlag() const { return false; }

    // --- Tagged object stream
    // Reads one record; kinds the object does not know go to its items, and
    // when none answers the record is skipped. True when the record was read.
    virtual bool ReadRecord(long kind, ObjectStreamReader* reader);
    // Writes the body of one record; kinds the object does not know go to its
    // items. True when someone wrote it.
    virtual bool WriteRecord(long kind, ObjectStreamWriter* writer);
    // Each registered class writes its own tag here; the root writes none.
    virtual void WriteClassTag(ObjectStreamWriter* writer);
    // After a reader resolved every reference of the objects it loaded.
    virtual void CompleteLoading(ObjectStreamReader* reader);
    // Whether a record kind is kept (the frame-history record 200119 is not).
    virtual bool KeepsRecord(long kind) const;
    virtual bool WantsRecord(long kind, long word) const;
    // A reference queued while reading, now resolved (target may be null).
    virtual void ResolveReferences(ObjectStreamReader* reader, long kind, short field, TWorldObject* target);
    virtual void Activate(bool active);
    // Another object leaves the document; objects that refer to it record
    // their change in the action. The root records its formula references
    // when a formula names the object: read back by Undo, they link the
    // formula to the object that comes back.
    virtual void OnObjectLeaving(TWorldObject* object, EditRecorder* action);
    // Records in the action what changing the attribute touches: the root
    // records the whole object in both states.
    virtual void AddToAction(EditRecorder* action, FourCC attribute);
    // Appends to `list` the further objects that setting the attribute on
    // this object changes as well; the root adds none.
    virtual void AddAttributeTargets(FourCC attribute, ObjectArray* list);
    // Records 10001, 10005 and 200300, then the items' records.
    virtual void WriteRecords(ObjectStreamWriter* writer);
    // For the engine description (purpose 1031) the state-variable record
    // 1600; true when something was written.
    virtual bool WriteExtraRecords(ObjectStreamWriter* writer, long purpose);

    // --- Display
    // The name labelled with the kind (string 1898, line 0 for custom names,
    // line 1 otherwise).
    virtual void GetDescription(std::string& out) const;
    // The class's display word; empty in the root.
    virtual void GetKindName(std::string& out) const;
    // The strings of kind names, one a line: the object kinds (bodies,
    // coords, meters, loads, inputs) and the constraint kinds.
    static constexpr unsigned kObjectKindNames = 1874;
    static constexpr unsigned kConstraintKindNames = 1813;
    // The generated name: "[" + identifier + "]" in the root.
    virtual void GetBaseName(std::string& out) const;
    // True for bodies, constraints, coords, meters and inputs.
    virtual bool IsModelObject() const { return false; }
    // Whether the user can select the object (in views, lists and Select
    // All): the model objects are, the root and the managers are not.
    virtual bool IsPickable() const { return IsModelObject(); }
    // Announces the tag to the observers (a null tag announces nothing).
    // `source` is the item that asks, or null for the object itself.
    virtual void AnnounceChange(AttributeHandler* source, FourCC tag);
    // Binds the object to its world: stops observing the previous world and
    // observes the new one.
    virtual void SetSubject(TWorldObject* world);
    // Whether the object hears of the other objects coming into and leaving
    // its world (the world's "IAdd" and "IRem"); the world's managers do.
    // Other objects are the world's members and are told its other notices
    // only.
    virtual bool FollowsWorldChildren() const { return false; }
    // The first object of this group named `name`; the root holds no objects.
    virtual TWorldObject* FindObjectByName(const std::string& name);

    // --- Attribute chain: "ID__" as long or text, the name (1041), the
    // generated-name flag (1048) and the custom-name flag (1044).
    bool GetAttribute(FourCC type, FourCC attribute, void* value, bool* readOnly) override;
    bool GetStringAttr(FourCC attribute, std::string* value, bool* editable) override;
    bool SetStringAttr(FourCC attribute, const std::string& value) override;
    bool GetBoolAttr(FourCC attribute, bool* value, bool* editable) override;
    bool SetBoolAttr(FourCC attribute, bool value) override;

    // --- Identifier
    // Announced with the old and the new identifier (TValueChangeNotice).
    static constexpr FourCC kIdNotice{"LKid"};
    int32_t GetId() const { return id_.Get(); }
    // Sets the identifier; a change renames a generated name and announces
    // "Name" (when renamed) and "LKid".
    void SetId(int32_t id) { id_.Set(id); }
    const std::string& GetIdText() const { return idText_; }
    // The identifier as the subject of formula references.
    ObservedLong& GetIdSubject() { return id_; }
    // Gives the object the smallest identifier, from its current one up, that
    // no other object of the list has; then makes a custom name unique in the
    // list. True when the identifier changed.
    bool MakeIdUnique(const ObjectArray* objects);
    // The same over two lists (objects read into an existing world); the
    // custom name is made unique in list a.
    bool MakeIdUniqueAcross(const ObjectArray* a, const ObjectArray* b);
    // The same with the identifiers of the list's objects (this one's among
    // them) counted beforehand; the caller keeps the counts up to date.
    bool MakeIdUnique(const ObjectArray* objects, const ObjectIdCounts& ids);

    // --- Name
    // The custom name, or the generated one (which follows the identifier).
    std::string GetName() const;
    // Renames when the name differs and is available; the custom flag is set
    // unless the name is the generated one. Announces "Name".
    void SetName(const std::string& name);
    // True for the object's own generated name; false for an empty name or one
    // that another object of the world has.
    bool IsNameAvailable(const std::string& name);
    // Whether the object can take the name: a NUL would cut it, a document
    // holds no longer text (its every later save would fail), and it must
    // be available. Every rename goes through this.
    NameRefusal CheckNewName(const std::string& name);
    // The message for a refusal, the object's name and the new one quoted as
    // given (a caller may shorten them).
    static std::string DescribeNameRefusal(NameRefusal refusal, const std::string& objectShown,
                                           const std::string& nameShown, size_t nameLength);
    // Back to the generated name.
    void ResetName();
    bool HasCustomName() const { return customName_; }
    // A custom name another object of the list has becomes "Copy of N", or
    // "Copy (k) of N" with the first free k from 2.
    void MakeCopyNameUnique(const ObjectArray* objects);

    // --- Selection and persistence
    bool IsSelected() const { return selected_; }
    // Announces "LKsl" when the flag changes.
    void SetSelected(bool selected);
    bool IsPersistent() const { return persistent_; }
    void SetPersistent(bool persistent) { persistent_ = persistent; }

    TWorldObject* GetWorld() const { return world_; }
    TDocItem* GetFirstItem() const { return firstItem_; }

protected:
    // The identifier changed: dependents are told, the text and a generated
    // name follow, then "Name" and "LKid" are announced.
    virtual void OnIdChanged(int32_t oldId, int32_t newId);

private:
    friend class TDocItem;

    class Identifier : public ObservedLong {
    public:
        explicit Identifier(TWorldObject& owner) : ObservedLong(1), owner_(owner) {}
        void NotifyDependents(int32_t oldValue, int32_t newValue) { ObservedLong::OnChanged(oldValue, newValue); }

    protected:
        void OnChanged(int32_t oldValue, int32_t newValue) override { owner_.OnIdChanged(oldValue, newValue); }

    private:
        TWorldObject& owner_;
    };

    std::string GeneratedName() const;
    // Stops observing the world, the way SetSubject began to.
    void LeaveWorld();
    // Applies a name without checking availability and announces "Name".
    void StoreName(const std::string& name);
    bool CommitIdCandidate(int32_t candidate, const ObjectArray* namesFrom);

    Identifier id_;
    TDocItem* firstItem_ = nullptr;
    std::string idText_ = "1";
    bool selected_ = false;
    std::string name_;  // only a custom name is kept; a generated one is made on demand
    bool customName_ = false;
    bool persistent_ = true;
    bool worldMember_ = false;  // observes its world as a member (SetSubject)
    TWorldObject* world_ = nullptr;
};

// Gives the root class its factory in the class registry ("_CV_").
void RegisterWorldObjectClass();
