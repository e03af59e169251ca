#pragma once
// The CAD merge of a document ("CAD_"): brings an updated CAD model, exported
// as a document file of ours, into the open document. The file is read into
// a temporary world; its mesh bodies, coords and constraints are matched to
// the document's objects through the CAD links by key texts built from body
// names; what is matched is updated, what is new moves in with a link of its
// own, what the user deleted in the program stays out, and the user is asked
// whether objects that vanished from the model are to be deleted. The first
// merge of a document also refreshes the world's extent and the cameras and
// lists every linked object.
//
// Keys: a body's name; a coord's body name (or the ground text) followed by
// the body name at the other end of the first constraint that uses it; a
// constraint's two body names in ascending byte order. Within one file a key
// that repeats becomes "key#2", "key#3", ... in file order, so that two mates
// between the same parts (or two coords alike) keep links of their own; the
// first keeps the bare key, which documents merged before already hold.
//
// The merge object hears of every link entering the document and watches the
// links and their objects to keep its tables current; the tables keep the
// order in which links arrived (the lists and the question show it), with
// hashed lookup. It follows the edit-plane manager's "Xwld" transforms, so
// that a model merged after the user re-based the world lands where the
// earlier parts went.

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/CoordinateFrame.h"
#include "core/TGroup.h"
#include "document/DocumentMergeServices.h"

class CCadAssociativityHandler;
class CadBodyLink;
class CadConstraintLink;
class CadCoordLink;
class CadLink;
class T3DObject;
class TBodyBase;
class TConstraint;
class TCoord;
class TMeshBody;
class TWorld;

// A hash table that remembers the order in which its keys arrived; a key set
// again keeps its place.
template <class Key, class Value>
class InsertionOrderedMap {
public:
    using Entry = std::pair<Key, Value>;

    Value* Find(const Key& key) {
        auto found = index_.find(key);
        return found == index_.end() ? nullptr : &found->second->second;
    }
    bool Contains(const Key& key) const { return index_.count(key) != 0; }
    void Set(const Key& key, Value value) {
        if (Value* existing = Find(key)) {
            *existing = std::move(value);
            return;
        }
        entries_.emplace_back(key, std::move(value));
        index_.emplace(key, std::prev(entries_.end()));
    }
    bool Erase(const Key& key) {
        auto found = index_.find(key);
        if (found == index_.end()) return false;
        entries_.erase(found->second);
        index_.erase(found);
        return true;
    }
    void Clear() {
        entries_.clear();
        index_.clear();
    }
    size_t Size() const { return entries_.size(); }
    bool Empty() const { return entries_.empty(); }
    const std::list<Entry>& Entries() const { return entries_; }

private:
    std::list<Entry> entries_;
    std::unordered_map<Key, typename std::list<Entry>::iterator> index_;
};

class TCadUpdate : public TGroup, public DocumentMergeServices {
public:
    // Records: the CAD system kind, the accumulated world transform, and
    // whether the document was merged before.
    static constexpr long kSystemKindRecord = 200223;
    static constexpr long kWorldFrameRecord = 200226;
    static constexpr long kMergedBeforeRecord = 200227;
    // Strings: the question about vanished items, the CAD system names, the
    // end of an item and the end of a cut-short item list.
    static constexpr uint32_t kVanishedQuestion = 1918;
    static constexpr uint32_t kCadSystemNames = 1919;
    static constexpr uint32_t kItemEnd = 1920;
    static constexpr uint32_t kMoreItems = 1921;
    // The reason a model is refused: a constraint of it joins a body that
    // the merge would leave behind.
    static constexpr uint32_t kConstraintOnUnmergedBody = DocumentMergeServices::kModelRefused;
    // At most this many names are listed in the question.
    static constexpr int kListedItems = 10;
    // The key text of "no body".
    static const char kGroundText[];

    TCadUpdate();
    // Ends the command handler; stops watching the links, their objects and
    // the edit-plane manager.
    ~TCadUpdate() override;

    static std::unique_ptr<TaggedObject> CreateObject();
    const ClassTagEntry& GetClassEntry() const override;
    void WriteClassTag(ObjectStreamWriter* writer) override;

    // --- Merging
    // Reads the file before anything changes: a file that cannot be read
    // throws (a file cut short as CVException 1928) and leaves the document
    // and its undo list as they were, and so does a model with nothing to
    // merge into a document without links. Then the run goes back to frame
    // 0, the undo list is emptied, and the model is merged.
    void MergeDocument(const std::string& path) override;
    // Reads a document file of either form into the world, references
    // resolved.
    static void ReadModelFile(const std::string& path, TWorld* world);
    // Appends the links of the body table, then the constraint table, then
    // the coord table, each in table order; with onlyDeleted just those
    // without an object.
    void CollectLinks(std::vector<CadLink*>& out, bool onlyDeleted) const;
    // The name of the CAD system of the last merged file (string 1919).
    std::string GetCadSystemName() const;

    // The key texts of a coord and a constraint, from the names of the
    // bodies involved (without the "#n" of repeats).
    static std::string CoordKey(const TCoord* coord);
    static std::string ConstraintKey(const TConstraint* constraint);

    // --- State
    int32_t GetCadSystemKind() const { return cadSystemKind_; }
    void SetCadSystemKind(int32_t kind) { cadSystemKind_ = kind; }
    const CoordinateFrame& GetWorldFrame() const { return worldFrame_; }
    bool IsFirstMerge() const { return firstMerge_; }
    CadBodyLink* FindBodyLink(const std::string& key) const;
    CadCoordLink* FindCoordLink(const std::string& key) const;
    CadConstraintLink* FindConstraintLink(const std::string& key) const;
    // Whether the object has a link (it is in the linked set).
    bool IsLinked(const TWorldObject* object) const;
    size_t GetLinkedCount() const { return linked_.Size(); }

    // --- Group and world object
    // Links entering the document are registered, with their objects.
    void OnObjectAdded(TWorldObject* object) override;
    void OnObjectDeleted(Observable* object, bool flag) override;
    // "Xwld" of the edit-plane manager, and links whose object changed.
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;
    // Follows the world's edit-plane manager (made when missing) and makes
    // the handler of the CAD Associativity command for the new world.
    void SetSubject(TWorldObject* world) override;
    CCadAssociativityHandler* GetHandler() const { return handler_.get(); }
    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;
    void WriteRecords(ObjectStreamWriter* writer) override;

private:
    struct LinkedEntry {
        TWorldObject* object;
        CadLink* link;
    };
    // What one merge carries from pass to pass.
    struct MergeState;

    void MergeBody(TMeshBody* body, MergeState& state);
    void MergeCoord(TCoord* coord, TBodyBase* documentBody, MergeState& state);
    void MergeConstraint(TConstraint* constraint, MergeState& state);
    // Puts every attachment's pair in its place; false, changing nothing,
    // when an attachment has none.
    static bool AttachToPairs(TConstraint* constraint, const MergeState& state);
    // Moves an object of the temporary world into the document under a new
    // identifier.
    void MoveIn(TWorldObject* object, MergeState& state);
    void AddLink(CadLink* link, MergeState& state);
    // Asks about the objects that vanished from the model, drops their links
    // and deletes them after Yes.
    void ResolveVanished();
    // Destroys the link of the object and takes it out of the key tables.
    void ForgetLinksTo(TWorldObject* object);
    void RemoveFromTables(const CadLink* link);
    void AddLinked(TWorldObject* object, CadLink* link);
    void Observe(Observable* object, bool wantsNotices);
    void StopObserving(Observable* object);
    void FollowEditPlane(TWorld* world);

    int32_t cadSystemKind_ = 1;
    InsertionOrderedMap<std::string, CadBodyLink*> bodyTable_;
    InsertionOrderedMap<std::string, CadCoordLink*> coordTable_;
    InsertionOrderedMap<std::string, CadConstraintLink*> constraintTable_;
    InsertionOrderedMap<const Observable*, LinkedEntry> linked_;
    // The linked objects the merge in progress has not met in the model.
    InsertionOrderedMap<const Observable*, TWorldObject*> unseen_;
    CoordinateFrame worldFrame_;
    Observable* editPlane_ = nullptr;  // observed
    bool firstMerge_ = true;
    // Every object watched (links with their notices), each once; the links
    // by themselves, so that a dying one is known without asking it.
    std::unordered_map<const Observable*, bool> observed_;
    std::unordered_map<const Observable*, CadLink*> links_;
    std::unique_ptr<CCadAssociativityHandler> handler_;
};
