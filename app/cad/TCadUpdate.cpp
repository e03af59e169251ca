#include "app/cad/TCadUpdate.h"

#include <algorithm>

#include "app/cad/CCadAssociativityHandler.h"
#include "app/cad/CadLink.h"
#include "core/CVException.h"
#include "core/CoreClasses.h"
#include "core/FileLayer.h"
#include "core/FrameStreamForms.h"
#include "core/Interruption.h"
#include "core/MemoryBlock.h"
#include "core/TMemoryStream.h"
#include "core/TObjectLoader.h"
#include "core/StringHelpers.h"
#include "core/StringTable.h"
#include "core/Tags.h"
#include "core/UserMessages.h"
#include "document/EditActionPartners.h"
#include "document/TEditAction.h"
#include "document/dialogs/CCadLinkListDialog.h"
#include "model/InteractionServices.h"
#include "model/RunServices.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TEditPlaneMgr.h"
#include "model/TMeshBody.h"
#include "model/TObjectLists.h"
#include "model/TWorld.h"

namespace t_cad_update_cpp {

// Whether a constraint of the model holds a coord on a body the merge leaves
// behind (only mesh bodies come in): merged, it would be attached to nothing.
bool JoinsUnmergedBody(const TWorld& model) {
    const ObservableList& children = model.GetChildren();
    for (long i = 1; i <= children.GetCount(); ++i) {
        const auto* constraint = dynamic_cast<const TConstraint*>(children[i]);
        if (!constraint) continue;
        for (long k = 1; k <= constraint->GetAttachmentCount(); ++k) {
            const TCoord* coord = constraint->GetAttachment(k);
            const TWorldObject* body = coord ? dynamic_cast<const TWorldObject*>(coord->GetBody()) : nullptr;
            if (body && !body->IsKindOfTag(tags::kPMsh)) return true;
        }
    }
    return false;
}

// Whether the model holds nothing a merge takes: no mesh body, coord or
// constraint.
bool BringsNothing(const TWorld& model) {
    const ObservableList& children = model.GetChildren();
    for (long i = 1; i <= children.GetCount(); ++i) {
        const TWorldObject* child = children[i];
        if (child && (child->IsKindOfTag(tags::kPMsh) || dynamic_cast<const TCoord*>(child) ||
                      dynamic_cast<const TConstraint*>(child)))
            return false;
    }
    return true;
}

// A body's key: its name, or its generated name when it has none.
std::string KeyNameOf(const TWorldObject* object) {
    if (!object) return TCadUpdate::kGroundText;
    std::string name = object->GetName();
    if (name.empty()) object->GetBaseName(name);
    return name;
}

// Loads a stream that is already in memory.
class StreamLoader : public TObjectLoader {
public:
    StreamLoader(TWorldObject* target, TByteStream* stream) : TObjectLoader(target, true), stream_(stream) {}
    void Load(EditRecorder* action) override { LoadStream(stream_, action); }

private:
    TByteStream* stream_;
};

// The temporary world a model is read into. Its objects keep the numbers
// the file gave them (they take fresh ones as they move into the document)
// and it has no managers to tell, so an arriving object is only announced and
// bound to the world, not checked against every other one.
class ModelWorld : public TWorld {
public:
    void OnChildAdded(TWorldObject* child) override {
        TGroup::OnChildAdded(child);
        child->SetSubject(this);
    }
};

// Gives a key that repeats within one file its count: "key#2", "key#3", ...
std::string CountedKey(std::unordered_map<std::string, int>& seen, const std::string& key) {
    const int count = ++seen[key];
    return count == 1 ? key : key + "#" + std::to_string(count);
}
}  // namespace t_cad_update_cpp

const char TCadUpdate::kGroundText[] = "*******ground********";

struct TCadUpdate::MergeState {
    TWorld* document = nullptr;
    TWorld* model = nullptr;
    // Every mesh body, coord and constraint of the model with its key,
    // taken before anything moves.
    std::unordered_map<const TWorldObject*, std::string> keys;
    // Model body to document body (null: the ground), model coord to
    // document coord.
    std::unordered_map<const TWorldObject*, TBodyBase*> bodyPairs;
    std::unordered_map<const TCoord*, TCoord*> coordPairs;
    int32_t nextId = 0;
};

TCadUpdate::TCadUpdate() : TGroup(true, true) {}

TCadUpdate::~TCadUpdate() {
    handler_.reset();
    for (const auto& [object, wantsNotices] : observed_)
        const_cast<Observable*>(object)->RemoveObserver(this, wantsNotices);
    observed_.clear();
    if (editPlane_) editPlane_->RemoveObserver(this, true);
    editPlane_ = nullptr;
}

std::unique_ptr<TaggedObject> TCadUpdate::CreateObject() { return std::make_unique<TCadUpdate>(); }

const ClassTagEntry& TCadUpdate::GetClassEntry() const {
    static const ClassTagEntry& entry = (RegisterCoreClasses(), ClassEntryFor(kMergeTag));
    return entry;
}

void TCadUpdate::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(kMergeTag); }

// --- Merging

void TCadUpdate::ReadModelFile(const std::string& path, TWorld* world) {
    try {
        // The whole file at once: the readers ask for a few bytes at a time,
        // which a large model would turn into millions of system calls.
        DiskFile file(path, DiskFile::Mode::Read);
        const int64_t length = file.GetLength();
        MemoryHandle bytes = NewMemoryHandle(static_cast<long>(length));
        ThrowIfNull(bytes);
        for (int64_t done = 0; done < length;) {
            const int64_t got = file.Read(bytes->Data() + done, length - done);
            if (got <= 0) ThrowEndOfFile();
            done += got;
        }
        file.Close();
        TMemoryStream stream(std::move(bytes));
        // Read as a merge into the empty world: the file's numbers are kept
        // as they are (objects take fresh ones as they move into the
        // document), and a large model is not renumbered object by object.
        t_cad_update_cpp::StreamLoader loader(world, &stream);
        // A script's interruption abandons the read, before the document changes.
        interruption::StreamScope interruptible;
        loader.Load(nullptr);
    } catch (const FileException& e) {
        // A file cut short is a damaged file to the user, not a disk error.
        if (e.GetCause() == FileException::endOfFile) ThrowCVException(strings::kFileContainsErrors);
        throw;
    }
}

void TCadUpdate::MergeDocument(const std::string& path) {
    TWorld* document = GetWorldOf(this);
    ThrowIfNull(document);

    // The file is read before the document changes in any way, so that a
    // file that cannot be read costs neither the run nor the undo list.
    auto model = std::make_unique<t_cad_update_cpp::ModelWorld>();
    ReadModelFile(path, model.get());
    if (t_cad_update_cpp::JoinsUnmergedBody(*model)) ThrowCVException(static_cast<int32_t>(kConstraintOnUnmergedBody));
    // Nothing comes in, and no linked object can have vanished: the frames,
    // the undo list and the world stay as they are; only the CAD system the
    // file names is noted.
    if (linked_.Empty() && t_cad_update_cpp::BringsNothing(*model)) {
        const ObservableList& children = model->GetChildren();
        for (long i = 1; i <= children.GetCount(); ++i)
            if (auto* info = dynamic_cast<CadModelInfo*>(children[i])) cadSystemKind_ = info->GetKind();
        return;
    }

    if (RunHistoryServices* history = FindRunHistory(document)) history->Reset();
    (new TObjectListAction(document, true))->Commit();

    MergeState state;
    state.document = document;
    state.model = model.get();
    state.nextId = document->NewObjectId();
    {
        std::unordered_map<std::string, int> bodyKeys, coordKeys, constraintKeys;
        const ObservableList& children = model->GetChildren();
        for (long i = 1; i <= children.GetCount(); ++i) {
            TWorldObject* child = children[i];
            if (!child) continue;
            if (child->IsKindOfTag(tags::kPMsh))
                state.keys[child] = t_cad_update_cpp::CountedKey(bodyKeys, t_cad_update_cpp::KeyNameOf(child));
            else if (auto* coord = dynamic_cast<TCoord*>(child))
                state.keys[child] = t_cad_update_cpp::CountedKey(coordKeys, CoordKey(coord));
            else if (auto* constraint = dynamic_cast<TConstraint*>(child))
                state.keys[child] = t_cad_update_cpp::CountedKey(constraintKeys, ConstraintKey(constraint));
        }
    }

    unseen_.Clear();
    for (const auto& [key, entry] : linked_.Entries()) unseen_.Set(key, entry.object);

    // The ground stays the ground.
    state.bodyPairs[nullptr] = nullptr;

    // Merged objects leave the model world during the walks: live iterators.
    auto walk = [&](auto&& visit) {
        TIndexedArrayIterator<TWorldObject*> it(const_cast<ObservableList*>(&model->GetChildren()));
        while (it.Next())
            if (TWorldObject* child = *it.Current()) visit(child);
    };
    walk([&](TWorldObject* child) {
        if (auto* info = dynamic_cast<CadModelInfo*>(child)) cadSystemKind_ = info->GetKind();
    });
    walk([&](TWorldObject* child) {
        if (child->IsKindOfTag(tags::kPMsh)) MergeBody(dynamic_cast<TMeshBody*>(child), state);
    });
    walk([&](TWorldObject* child) {
        auto* coord = dynamic_cast<TCoord*>(child);
        if (!coord) return;
        auto pair = state.bodyPairs.find(coord->GetBody());
        MergeCoord(coord, pair == state.bodyPairs.end() ? nullptr : pair->second, state);
    });
    walk([&](TWorldObject* child) {
        if (auto* constraint = dynamic_cast<TConstraint*>(child)) MergeConstraint(constraint, state);
    });

    if (firstMerge_) {
        if (SpaceManagerServices* space = FindSpaceManager(document)) space->PublishWorldExtentSize();
        if (CameraManagerServices* cameras = FindCameraManager(document)) {
            cameras->ApplyViewCommandToAll();
            cameras->UpdateAllCameras();
        }
    }

    // Whatever did not move into the document goes with the model world.
    state.bodyPairs.clear();
    state.coordPairs.clear();
    state.keys.clear();
    model.reset();

    ResolveVanished();

    // Constraints of the user's own, on objects the merge may have moved.
    std::vector<TConstraint*> unlinked;
    if (TObjectLists* lists = FindObjectLists(document)) {
        const TObjectLists::List& constraints = lists->GetConstraints();
        for (long i = 1; i <= constraints.GetCount(); ++i)
            if (auto* constraint = dynamic_cast<TConstraint*>(constraints[i]); constraint && !IsLinked(constraint))
                unlinked.push_back(constraint);
    } else {
        document->ForEachOfKind(tags::kCnst, [&](TWorldObject* object) {
            if (auto* constraint = dynamic_cast<TConstraint*>(object); constraint && !IsLinked(constraint))
                unlinked.push_back(constraint);
        });
    }
    for (TConstraint* constraint : unlinked) constraint->UpdateActive(false);

    if (firstMerge_) {
        std::vector<CadLink*> links;
        CollectLinks(links, false);
        std::vector<CadLinkListEntry*> entries(links.begin(), links.end());
        CCadLinkListDialog dialog(std::move(entries), nullptr, GetCadSystemName(), CCadLinkListDialog::kShortTemplate);
        dialog.DoModal();
        firstMerge_ = false;
    }
}

void TCadUpdate::MoveIn(TWorldObject* object, MergeState& state) {
    state.model->RemoveChild(object);
    // A fresh number: the undo snapshots find objects by theirs.
    object->SetId(state.nextId++);
    state.document->AddChild(object);
}

void TCadUpdate::AddLink(CadLink* link, MergeState& state) {
    link->SetId(state.nextId++);
    state.document->AddChild(link);
}

void TCadUpdate::MergeBody(TMeshBody* body, MergeState& state) {
    if (!body) return;
    const std::string& key = state.keys[body];
    if (!body->GetParent()) {
        CoordinateFrame frame = body->GetLocalFrame();
        frame.PreMultiply(worldFrame_);
        body->SetLocalFrame(frame);
    }
    CadBodyLink** entry = bodyTable_.Find(key);
    if (!entry || !*entry) {
        MoveIn(body, state);
        state.bodyPairs[body] = body;
        AddLink(new CadBodyLink(body, key), state);
        return;
    }
    CadBodyLink* link = *entry;
    if (!link->GetLinkedObject()) {
        if (link->IsDeleted()) {
            state.bodyPairs[body] = nullptr;
            return;
        }
        link->SetLinkedObject(body);
        MoveIn(body, state);
        state.bodyPairs[body] = body;
        return;
    }
    TWorldObject* existing = link->GetLinkedObject();
    unseen_.Erase(existing);
    state.bodyPairs[body] = dynamic_cast<TBodyBase*>(existing);
    link->UpdateFrom(body);
}

void TCadUpdate::MergeCoord(TCoord* coord, TBodyBase* documentBody, MergeState& state) {
    const std::string& key = state.keys[coord];
    if (!coord->GetParent()) {
        CoordinateFrame frame = coord->GetLocalFrame();
        frame.PreMultiply(worldFrame_);
        coord->SetLocalFrame(frame);
    }
    CadCoordLink** entry = coordTable_.Find(key);
    if (!entry || !*entry) {
        coord->SetBody(documentBody, true);
        MoveIn(coord, state);
        state.coordPairs[coord] = coord;
        AddLink(new CadCoordLink(coord, key), state);
        return;
    }
    CadCoordLink* link = *entry;
    if (!link->GetLinkedObject()) {
        if (link->IsDeleted()) return;
        coord->SetBody(documentBody, true);
        link->SetLinkedObject(coord);
        MoveIn(coord, state);
        state.coordPairs[coord] = coord;
        return;
    }
    // The document's coord takes the model coord's place in the world; the
    // model coord itself stays behind and goes with the model world.
    TWorldObject* existing = link->GetLinkedObject();
    unseen_.Erase(existing);
    link->UpdateFrom(coord);
    if (auto* existingCoord = dynamic_cast<TCoord*>(existing)) state.coordPairs[coord] = existingCoord;
}

bool TCadUpdate::AttachToPairs(TConstraint* constraint, const MergeState& state) {
    const long count = constraint->GetAttachmentCount();
    std::vector<std::pair<TCoord*, TCoord*>> replacements;
    for (long i = 1; i <= count; ++i) {
        TCoord* coord = constraint->GetAttachment(i);
        auto pair = state.coordPairs.find(coord);
        if (pair == state.coordPairs.end() || !pair->second) return false;
        if (pair->second != coord) replacements.emplace_back(coord, pair->second);
    }
    for (const auto& [from, to] : replacements) constraint->ReplaceAttachment(from, to);
    return true;
}

void TCadUpdate::MergeConstraint(TConstraint* constraint, MergeState& state) {
    const std::string& key = state.keys[constraint];
    CadConstraintLink** entry = constraintTable_.Find(key);
    if (!entry || !*entry) {
        // A constraint whose coords stay out (their links are deleted) has
        // nothing to join: it goes with the model world, unlinked.
        if (!AttachToPairs(constraint, state)) return;
        MoveIn(constraint, state);
        constraint->SetActive(true);
        AddLink(new CadConstraintLink(constraint, key), state);
        return;
    }
    CadConstraintLink* link = *entry;
    if (!link->GetLinkedObject()) {
        if (link->IsDeleted() || !AttachToPairs(constraint, state)) return;
        link->SetLinkedObject(constraint);
        MoveIn(constraint, state);
        constraint->SetActive(true);
        return;
    }
    unseen_.Erase(link->GetLinkedObject());
    link->Refresh();
}

// --- Vanished objects

void TCadUpdate::ResolveVanished() {
    if (unseen_.Empty()) return;
    // Each object with its key in the tables: an object deleted meanwhile is
    // found by its key alone, never through its pointer.
    std::vector<std::pair<const Observable*, TWorldObject*>> vanished(unseen_.Entries().begin(),
                                                                      unseen_.Entries().end());
    unseen_.Clear();

    std::string items;
    int listed = 0;
    for (size_t i = 0; i < vanished.size(); ++i) {
        TWorldObject* object = vanished[i].second;
        const bool listable =
            object->IsKindOfTag(tags::kMass) || object->IsKindOfTag(tags::kCnst) ||
            (object->IsKindOfTag(tags::kCoord) && dynamic_cast<TCoord*>(object)->GetUsers().GetCount() == 0);
        if (!listable) continue;
        items += object->GetName();
        if (++listed == kListedItems && i + 1 < vanished.size()) {
            items += LoadResString(kMoreItems);
            break;
        }
        items += LoadResString(kItemEnd);
    }

    UserMessage question;
    question.text = FormatText2(LoadResString(kVanishedQuestion), GetCadSystemName(), items);
    question.icon = MessageIcon::Question;
    question.buttons = MessageButtons::YesNo;
    question.defaultReply = MessageReply::No;
    const bool remove = ShowUserMessage(question) == MessageReply::Yes;

    for (const auto& [key, object] : vanished) {
        ForgetLinksTo(object);
        if (!remove) {
            linked_.Erase(key);
            StopObserving(object);
        }
    }
    if (!remove) return;
    // Deleting one object may take others of the list with it (a constraint
    // goes with its coord): only those still linked are still there.
    for (const auto& [key, object] : vanished) {
        if (!linked_.Contains(key)) continue;
        linked_.Erase(key);
        StopObserving(object);
        object->Destroy();
    }
}

void TCadUpdate::ForgetLinksTo(TWorldObject* object) {
    LinkedEntry* entry = linked_.Find(object);
    if (!entry || !entry->link) return;
    CadLink* link = entry->link;
    entry->link = nullptr;
    RemoveFromTables(link);
    links_.erase(link);
    StopObserving(link);
    link->Destroy();
}

void TCadUpdate::RemoveFromTables(const CadLink* link) {
    const std::string& key = link->GetIdentifier();
    if (CadBodyLink** found = bodyTable_.Find(key); found && *found == link) bodyTable_.Erase(key);
    if (CadCoordLink** found = coordTable_.Find(key); found && *found == link) coordTable_.Erase(key);
    if (CadConstraintLink** found = constraintTable_.Find(key); found && *found == link)
        constraintTable_.Erase(key);
}

// --- Lists and names

void TCadUpdate::CollectLinks(std::vector<CadLink*>& out, bool onlyDeleted) const {
    auto take = [&](auto& table) {
        for (const auto& [key, link] : table.Entries())
            if (link && (!onlyDeleted || !link->GetLinkedObject())) out.push_back(link);
    };
    take(bodyTable_);
    take(constraintTable_);
    take(coordTable_);
}

std::string TCadUpdate::GetCadSystemName() const { return LoadSubString(kCadSystemNames, cadSystemKind_); }

std::string TCadUpdate::CoordKey(const TCoord* coord) {
    std::string key = t_cad_update_cpp::KeyNameOf(coord->GetBody());
    const ObservableList& users = coord->GetUsers();
    if (users.GetCount() < 1) return key;
    const auto* first = dynamic_cast<const TConstraint*>(users[1]);
    if (!first || first->GetAttachmentCount() < 2) return key;
    const long other = first->GetAttachment(1) == coord ? 2 : 1;
    return key + t_cad_update_cpp::KeyNameOf(first->GetAttachedBody(other));
}

std::string TCadUpdate::ConstraintKey(const TConstraint* constraint) {
    std::string first = t_cad_update_cpp::KeyNameOf(constraint->GetAttachedBody(1));
    if (constraint->GetAttachmentCount() < 2) return first;
    std::string second = t_cad_update_cpp::KeyNameOf(constraint->GetAttachedBody(2));
    return second < first ? second + first : first + second;
}

CadBodyLink* TCadUpdate::FindBodyLink(const std::string& key) const {
    auto* entry = const_cast<InsertionOrderedMap<std::string, CadBodyLink*>&>(bodyTable_).Find(key);
    return entry ? *entry : nullptr;
}

CadCoordLink* TCadUpdate::FindCoordLink(const std::string& key) const {
    auto* entry = const_cast<InsertionOrderedMap<std::string, CadCoordLink*>&>(coordTable_).Find(key);
    return entry ? *entry : nullptr;
}

CadConstraintLink* TCadUpdate::FindConstraintLink(const std::string& key) const {
    auto* entry = const_cast<InsertionOrderedMap<std::string, CadConstraintLink*>&>(constraintTable_).Find(key);
    return entry ? *entry : nullptr;
}

bool TCadUpdate::IsLinked(const TWorldObject* object) const { return object && linked_.Contains(object); }

// --- Registration and watching

void TCadUpdate::Observe(Observable* object, bool wantsNotices) {
    if (!object || observed_.count(object)) return;
    observed_.emplace(object, wantsNotices);
    object->AddObserver(this, wantsNotices);
}

void TCadUpdate::StopObserving(Observable* object) {
    auto found = observed_.find(object);
    if (found == observed_.end()) return;
    const bool wantsNotices = found->second;
    observed_.erase(found);
    object->RemoveObserver(this, wantsNotices);
}

void TCadUpdate::AddLinked(TWorldObject* object, CadLink* link) {
    if (!object) return;
    linked_.Set(object, LinkedEntry{object, link});
    Observe(object, false);
}

void TCadUpdate::OnObjectAdded(TWorldObject* object) {
    auto* link = dynamic_cast<CadLink*>(object);
    if (!link) return;
    links_[link] = link;
    Observe(link, true);
    AddLinked(link->GetLinkedObject(), link);
    const std::string& key = link->GetIdentifier();
    if (auto* coordLink = dynamic_cast<CadCoordLink*>(link))
        coordTable_.Set(key, coordLink);
    else if (auto* bodyLink = dynamic_cast<CadBodyLink*>(link))
        bodyTable_.Set(key, bodyLink);
    else if (auto* constraintLink = dynamic_cast<CadConstraintLink*>(link))
        constraintTable_.Set(key, constraintLink);
}

void TCadUpdate::OnObjectDeleted(Observable* object, bool flag) {
    if (object == editPlane_) editPlane_ = nullptr;
    if (observed_.erase(object)) {
        if (auto link = links_.find(object); link != links_.end()) {
            RemoveFromTables(link->second);
            links_.erase(link);
        }
        linked_.Erase(object);
        unseen_.Erase(object);
    }
    TGroup::OnObjectDeleted(object, flag);
}

void TCadUpdate::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    if (tag == tags::kWorldTransformed && sender && sender == editPlane_) {
        // Transforms compose in the order they came: the latest acts last.
        if (const auto* transform = dynamic_cast<const WorldTransformNotice*>(&notice))
            worldFrame_.PreMultiply(transform->GetTransform());
    } else if (tag == CadLink::kLinkNotice) {
        if (auto link = links_.find(sender); link != links_.end())
            AddLinked(link->second->GetLinkedObject(), link->second);
    }
    TGroup::Notify(tag, notice, sender);
}

void TCadUpdate::FollowEditPlane(TWorld* world) {
    if (editPlane_) editPlane_->RemoveObserver(this, true);
    editPlane_ = nullptr;
    if (!world) return;
    TWorldObject* plane = nullptr;
    try {
        plane = world->GetObjectByTag(TEditPlaneMgr::kEditPlaneTag);
    } catch (const CVException&) {
        // Without the interaction library there is no edit plane to follow.
    }
    if (!plane) return;
    editPlane_ = plane;
    editPlane_->AddObserver(this, true);
}

void TCadUpdate::SetSubject(TWorldObject* world) {
    TGroup::SetSubject(world);
    FollowEditPlane(dynamic_cast<TWorld*>(world));
    handler_.reset();
    if (world) handler_ = std::make_unique<CCadAssociativityHandler>(this, world);
}

// --- Stream

bool TCadUpdate::ReadRecord(long kind, ObjectStreamReader* reader) {
    switch (kind) {
        case kSystemKindRecord:
            cadSystemKind_ = static_cast<int32_t>(reader->ReadLong());
            return true;
        case kWorldFrameRecord:
            ReadFrameWithAnglesAndMatrix(*reader, worldFrame_);
            return true;
        case kMergedBeforeRecord:
            firstMerge_ = reader->ReadLong() == 0;
            return true;
        default:
            return TGroup::ReadRecord(kind, reader);
    }
}

bool TCadUpdate::WriteRecord(long kind, ObjectStreamWriter* writer) {
    switch (kind) {
        case kSystemKindRecord:
            writer->WriteLong(cadSystemKind_);
            return true;
        case kWorldFrameRecord:
            WriteFrameWithAnglesAndMatrix(*writer, worldFrame_);
            return true;
        case kMergedBeforeRecord:
            writer->WriteBool(!firstMerge_);
            return true;
        default:
            return TGroup::WriteRecord(kind, writer);
    }
}

void TCadUpdate::WriteRecords(ObjectStreamWriter* writer) {
    writer->WriteRecord(this, kSystemKindRecord, 0);
    writer->WriteRecord(this, kWorldFrameRecord, 0);
    writer->WriteRecord(this, kMergedBeforeRecord, 0);
    TGroup::WriteRecords(writer);
}
