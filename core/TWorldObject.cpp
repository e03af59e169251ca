/*
 * Implements what the objects of a world share: identifier, name, selection, stream records,
 * attributes and the tie to the world. Records and frame-history calls the object does not handle
 * itself go to its document items, and unknown attributes to AttributeHandler. While customName_
 * is false the name is computed on demand, in the root from idText_, so a new identifier also
 * means a new name. SetName checks a name before StoreName applies it; ResetName and
 * MakeCopyNameUnique call StoreName directly. SetSubject sets world_ and worldMember_ together,
 * and LeaveWorld needs both.
 */
#include "core/TWorldObject.h"

#include <vector>

#include "core/ReferenceFormula.h"

#include <limits>
#include <string>
#include <unordered_set>

#include "core/CVException.h"
#include "core/StringHelpers.h"
#include "core/StringTable.h"
#include "core/TDocItem.h"
#include "core/TObjectStreamWriter.h"
#include "core/EditRecorder.h"
#include "core/Tags.h"
#include "core/UserMessages.h"

namespace {

const FourCC kIdAttribute("ID__");
const FourCC kNameAttribute(1041u);
const FourCC kCustomNameAttribute(1044u);
const FourCC kGeneratedNameAttribute(1048u);

}  // namespace

TWorldObject::TWorldObject() : id_(*this) {}

TWorldObject::~TWorldObject() {
    // LeaveWorld uses the stored worldMember_ because a virtual FollowsWorldChildren call from
    // this destructor would reach the root's version. world_ is cleared before the items are
    // deleted, so an item that asks its owner during its own destruction finds no world.
    if (world_ && world_ != this) LeaveWorld();
    world_ = nullptr;
    while (firstItem_) delete firstItem_;  // each item unlinks itself
}

void TWorldObject::OnObjectDeleted(Observable* object, bool flag) {
    // The world itself is going away, so the pointer is dropped without unregistering; a later
    // LeaveWorld then does nothing.
    if (world_ && object == static_cast<Observable*>(world_)) world_ = nullptr;
    Observable::OnObjectDeleted(object, flag);
}

void TWorldObject::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    if (tag == ObjectLeavingNotice::kTag) {
        // The tag alone does not prove the notice's type. A notice of another class is passed over
        // here and still reaches Observable::Notify.
        if (const auto* leaving = dynamic_cast<const ObjectLeavingNotice*>(&notice))
            OnObjectLeaving(leaving->GetObject(), leaving->GetAction());
    }
    Observable::Notify(tag, notice, sender);
}

const ClassTagEntry& TWorldObject::GetClassEntry() const {
    static const ClassTagEntry& entry = ClassEntryFor(tags::kWorldObject);
    return entry;
}

// --- Frame history

void TWorldObject::EraseHistoryAfter(long frame) {
    if (firstItem_) firstItem_->EraseHistoryAfter(frame);
    NotifyChange(tags::kHistoryChanged);
}

void TWorldObject::RestoreFrame(long frame) {
    if (firstItem_) firstItem_->RestoreFrame(frame);
}

long TWorldObject::GetStateValueCount() { return firstItem_ ? firstItem_->GetStateValueCount() : 0; }

long TWorldObject::StoreFrameState(long frame, const double* values) {
    return firstItem_ ? firstItem_->StoreFrameState(frame, values) : 0;
}

long TWorldObject::LoadFrameState(long frame, double* values) {
    return firstItem_ ? firstItem_->LoadFrameState(frame, values) : 0;
}

long TWorldObject::RequestStateVariables(StateRequestList* list) {
    return firstItem_ ? firstItem_->RequestStateVariables(list) : 0;
}

// --- Records

bool TWorldObject::ReadRecord(long kind, ObjectStreamReader* reader) {
    switch (kind) {
        // SetName silently ignores a name that CheckNewName refuses, so a taken name in the stream
        // leaves the object with its present name and does not fail the read.
        case records::kName:
            // A record without a name of its own stands for the generated
            // one: an undone rename comes back to it.
            if (reader->ReadBool())
                SetName(reader->ReadString());
            else
                ResetName();
            return true;
        case records::kSelected:
            SetSelected(reader->ReadBool());
            return true;
        case records::kDestroy:
            // Destroying the object here would pull it from under the reader,
            // which still feeds it the rest of its block; and the object the
            // stream is read into cannot be deleted by its own stream.
            if (reader->GetContext() == this) ThrowCVException(strings::kFileContainsErrors);
            reader->DestroyAfterBlock(this);
            return true;
        case records::kMarked:
            reader->NoteMarkedObject(this);
            return true;
        case records::kReferences:
            reader->ReadObjectReference(this, 0);
            return true;
        default:
            // The items are asked before the record is given up; skipping it lets the reader go on
            // with the records that follow.
            if (firstItem_ && firstItem_->ReadRecord(kind, reader)) return true;
            reader->SkipRecord();
            return false;
    }
}

bool TWorldObject::WriteRecord(long kind, ObjectStreamWriter* writer) {
    switch (kind) {
        case records::kName:
            // The flag comes first and the text follows for a custom name alone, the same order
            // ReadRecord expects. A generated name needs no text, since it can be rebuilt.
            writer->WriteBool(customName_);
            if (customName_) writer->WriteString(name_);
            return true;
        case records::kSelected:
            writer->WriteBool(selected_);
            return true;
        // The body is just a null id. It matters on the reading side: ReadObjectReference queues
        // it, and ResolveReferences, called later with this kind, relinks the object's formulas.
        case records::kReferences:
            writer->WriteObjectId(nullptr);
            return true;
        case records::kStateVariables:
            // The count goes ahead of the requests. Both come from the items, so an item that
            // changes the number of its values must keep the two in step.
            writer->WriteInt(static_cast<int>(GetStateValueCount()));
            RequestStateVariables(writer);
            return true;
        case records::kDestroy:
        case records::kMarked:
            return true;  // empty bodies
        default:
            return firstItem_ ? firstItem_->WriteRecord(kind, writer) : false;
    }
}

void TWorldObject::WriteClassTag(ObjectStreamWriter* /*writer*/) {}

void TWorldObject::CompleteLoading(ObjectStreamReader* /*reader*/) {}

bool TWorldObject::KeepsRecord(long kind) const { return kind != records::kFrameHistory; }

bool TWorldObject::WantsRecord(long kind, long /*word*/) const { return kind != records::kFrameHistory; }

void TWorldObject::ResolveReferences(ObjectStreamReader* reader, long kind, short /*field*/,
                                     TWorldObject* /*target*/) {
    if (kind != records::kReferences) return;
    // Every object exists now: turn the "[id]" texts of the object's formulas
    // into live references (renumbered ids included). Collected first, since
    // re-parsing may touch the list.
    std::vector<ReferenceFormula*> formulas;
    for (ReferenceNode* node = Next(nullptr); node; node = Next(node))
        if (auto* formula = dynamic_cast<ReferenceFormula*>(node)) formulas.push_back(formula);
    for (ReferenceFormula* formula : formulas) formula->ParseReferences(reader);
}

void TWorldObject::Activate(bool /*active*/) {}

void TWorldObject::OnObjectLeaving(TWorldObject* object, EditRecorder* action) {
    // Without an action there is nowhere to record the change, and the leaving object does not
    // record its own departure here.
    if (!action || !object || object == this) return;
    for (ReferenceNode* node = Next(nullptr); node; node = Next(node)) {
        auto* formula = dynamic_cast<ReferenceFormula*>(node);
        if (formula && formula->ReferencesObject(object)) {
            // One record covers all formulas of this object, so the search ends at the first
            // match.
            action->AddChange(this, records::kReferences);
            return;
        }
    }
}

void TWorldObject::AddToAction(EditRecorder* action, FourCC /*attribute*/) {
    if (action) action->AddWholeObject(this, false, false);
}

void TWorldObject::AddAttributeTargets(FourCC /*attribute*/, ObjectArray* /*list*/) {}

void TWorldObject::WriteRecords(ObjectStreamWriter* writer) {
    writer->WriteRecord(this, records::kName, 0);
    writer->WriteRecord(this, records::kSelected, 0);
    writer->WriteRecord(this, records::kReferences, 0);
    if (firstItem_) firstItem_->WriteRecords(writer);
}

bool TWorldObject::WriteExtraRecords(ObjectStreamWriter* writer, long purpose) {
    if (purpose != kEngineDescriptionPurpose) return false;
    writer->WriteRecord(this, records::kStateVariables, 0);
    return true;
}

// --- Display

void TWorldObject::GetDescription(std::string& out) const {
    std::string kind;
    GetKindName(kind);
    out = FormatSubString2(strings::kDescriptionForms, customName_ ? 0 : 1, GetName(), kind);
}

void TWorldObject::GetKindName(std::string& out) const { out.clear(); }

void TWorldObject::GetBaseName(std::string& out) const { out = "[" + idText_ + "]"; }

void TWorldObject::AnnounceChange(AttributeHandler* /*source*/, FourCC tag) {
    if (!tag.IsNull()) NotifyChange(tag);
}

void TWorldObject::SetSubject(TWorldObject* world) {
    // The old world is left first, while world_ and worldMember_ still describe how it was joined.
    // A null argument then leaves the object without a world.
    LeaveWorld();
    world_ = world;
    if (!world_) return;
    // The answer is kept so that LeaveWorld undoes the same kind of registration: AddMember pairs
    // with RemoveMember, AddObserver with RemoveObserver.
    worldMember_ = !FollowsWorldChildren();
    if (worldMember_)
        world_->AddMember(this);
    else
        world_->AddObserver(this, true);
}

// Leaves world_ pointing at the old world. Both callers overwrite it at once, as a second call
// would unregister again.
void TWorldObject::LeaveWorld() {
    if (!world_) return;
    if (worldMember_)
        world_->RemoveMember(this);
    else
        world_->RemoveObserver(this, true);
}

TWorldObject* TWorldObject::FindObjectByName(const std::string& /*name*/) { return nullptr; }

// --- Attributes

bool TWorldObject::GetAttribute(FourCC type, FourCC attribute, void* value, bool* readOnly) {
    // The identifier is offered in two types, as a number and as text; a request for it in another
    // type goes on to AttributeHandler.
    if (attribute == kIdAttribute) {
        if (type == attr_type::kLong) {
            *static_cast<int32_t*>(value) = GetId();
            return true;
        }
        if (type == attr_type::kString) {
            *static_cast<std::string*>(value) = idText_;
            return true;
        }
    }
    return AttributeHandler::GetAttribute(type, attribute, value, readOnly);
}

bool TWorldObject::GetStringAttr(FourCC attribute, std::string* value, bool* editable) {
    if (attribute == kNameAttribute) {
        *value = GetName();
        return true;
    }
    return AttributeHandler::GetStringAttr(attribute, value, editable);
}

bool TWorldObject::SetStringAttr(FourCC attribute, const std::string& value) {
    if (attribute != kNameAttribute) return AttributeHandler::SetStringAttr(attribute, value);
    // SetName checks again but drops a refused name silently, so the check is made here first to
    // give the user the reason. The throw leaves the old name in place.
    if (const NameRefusal refusal = CheckNewName(value); refusal != NameRefusal::kNone) {
        ShowUserMessage(DescribeNameRefusal(refusal, GetName(), value, value.size()));
        ThrowCVException(0);  // already shown: the refusal itself stays silent
    }
    SetName(value);
    return true;
}

bool TWorldObject::GetBoolAttr(FourCC attribute, bool* value, bool* editable) {
    if (attribute == kGeneratedNameAttribute) {
        *value = !customName_;
        return true;
    }
    if (attribute == kCustomNameAttribute) {
        *value = customName_;
        *editable = customName_;
        return true;
    }
    return AttributeHandler::GetBoolAttr(attribute, value, editable);
}

bool TWorldObject::SetBoolAttr(FourCC attribute, bool value) {
    if (attribute == kGeneratedNameAttribute) {
        // Setting the flag to false is accepted without effect; a custom name comes from setting
        // the name attribute.
        if (value) ResetName();
        return true;
    }
    if (attribute == kCustomNameAttribute) {
        if (value) {
            const std::string name = GetName();
            if (IsNameAvailable(name)) StoreName(name);
        }
        return true;
    }
    return AttributeHandler::SetBoolAttr(attribute, value);
}

// --- Identifier

void TWorldObject::OnIdChanged(int32_t oldId, int32_t newId) {
    // This calls ObservedLong's own OnChanged; the overridden one would lead back here. idText_
    // has to be updated before the name is announced, because observers may call GetName: when 4
    // becomes 7, the root's generated name goes from "[4]" to "[7]".
    id_.NotifyDependents(oldId, newId);
    idText_ = std::to_string(newId);
    if (!customName_) NotifyChange(tags::kName);  // the generated name follows the identifier
    NotifyObservers(TValueChangeNotice(this, kIdNotice, oldId, newId));
}

bool TWorldObject::CommitIdCandidate(int32_t candidate, const ObjectArray* namesFrom) {
    // Compared first, since SetId replaces the current value. The name step runs even when the
    // identifier stays, because a copied name can clash on its own.
    const bool changed = candidate != GetId();
    SetId(candidate);
    MakeCopyNameUnique(namesFrom);
    return changed;
}

namespace {

void CollectIds(const ObjectArray* objects, const TWorldObject* self, std::unordered_set<int32_t>& ids) {
    if (!objects) return;
    // ObjectArray counts from 1. The asking object is left out, so it keeps its number when no
    // other object holds it.
    for (long i = 1; i <= objects->GetCount(); ++i) {
        const TWorldObject* other = (*objects)[i];
        if (other && other != self) ids.insert(other->GetId());
    }
}

// The smallest value from `start` up that is not taken.
int32_t SmallestFree(int32_t start, const std::unordered_set<int32_t>& taken) {
    // With 1, 2 and 4 taken, a start of 1 gives 3. The search stops at the int32 maximum, so the
    // final cast cannot overflow.
    int64_t candidate = start;
    while (taken.count(static_cast<int32_t>(candidate)) && candidate < std::numeric_limits<int32_t>::max())
        ++candidate;
    return static_cast<int32_t>(candidate);
}

}  // namespace

bool TWorldObject::MakeIdUnique(const ObjectArray* objects) {
    std::unordered_set<int32_t> taken;
    CollectIds(objects, this, taken);
    return CommitIdCandidate(SmallestFree(GetId(), taken), objects);
}

bool TWorldObject::MakeIdUnique(const ObjectArray* objects, const ObjectIdCounts& ids) {
    // Start and own identifier are the same here: a number counted once, for this object, is kept,
    // while one counted twice moves past its run.
    return CommitIdCandidate(ids.SmallestFree(GetId(), GetId()), objects);
}

bool TWorldObject::MakeIdUniqueAcross(const ObjectArray* a, const ObjectArray* b) {
    std::unordered_set<int32_t> taken;
    CollectIds(a, this, taken);
    CollectIds(b, this, taken);
    return CommitIdCandidate(SmallestFree(GetId(), taken), a);
}

void ObjectIdCounts::Add(int32_t id) {
    // Runs record distinct numbers, so a further holder of the same number changes the count
    // alone.
    if (++counts_[id] > 1) return;
    // A new number: it joins the run ending just below it and the one
    // starting just above it.
    int32_t first = id, last = id;
    // At the int32 maximum id + 1 would overflow, and no run can start above it.
    auto above = id < std::numeric_limits<int32_t>::max() ? runs_.find(id + 1) : runs_.end();
    if (above != runs_.end()) {
        last = above->second;
        runs_.erase(above);
    }
    // The run above has been erased, so the entry before this position is the nearest run below.
    // With runs 1-3 and 5-7, adding 4 first takes last = 7 from the upper run, then stretches 1-3
    // to 1-7.
    auto below = runs_.lower_bound(id);
    if (below != runs_.begin()) {
        --below;
        if (below->second == id - 1) {
            below->second = last;
            return;
        }
    }
    runs_.emplace(first, last);
}

void ObjectIdCounts::Remove(int32_t id) {
    auto found = counts_.find(id);
    if (found == counts_.end()) return;
    // Another object still holds the number, so its run stays whole.
    if (--found->second > 0) return;
    counts_.erase(found);
    // The run holding it splits around it.
    auto run = runs_.upper_bound(id);
    if (run == runs_.begin()) return;
    --run;
    const int32_t first = run->first, last = run->second;
    if (id < first || id > last) return;
    runs_.erase(run);
    // Removing 4 from the run 1-7 leaves 1-3 and 5-7. Removing an end shortens the run, and a run
    // of one number disappears. The comparisons also keep id - 1 and id + 1 from overflowing.
    if (first < id) runs_.emplace(first, id - 1);
    if (id < last) runs_.emplace(id + 1, last);
}

long ObjectIdCounts::CountOf(int32_t id) const {
    auto found = counts_.find(id);
    return found == counts_.end() ? 0 : found->second;
}

int32_t ObjectIdCounts::SmallestFree(int32_t start, int32_t ownId) const {
    // One holder of ownId is discounted, so a number held by the asking object alone counts as
    // free.
    auto held = [&](int32_t id) { return CountOf(id) - (id == ownId ? 1 : 0) > 0; };
    if (!held(start)) return start;
    // Past the run of held numbers that `start` is in, unless the asking
    // object's own number lies in it, held by that object alone.
    auto run = runs_.upper_bound(start);
    --run;  // `start` is held, so some run begins at or below it
    // Add merges neighbouring runs, so the number after a run is free. Take the run 1-7 and start
    // 3: with own number 3 held twice the result is 8; with own number 5 held once it is 5.
    const int32_t last = run->second;
    if (ownId > start && ownId <= last && !held(ownId)) return ownId;
    return last < std::numeric_limits<int32_t>::max() ? last + 1 : last;
}

// --- Name

std::string TWorldObject::GeneratedName() const {
    std::string name;
    GetBaseName(name);
    return name;
}

std::string TWorldObject::GetName() const { return customName_ ? name_ : GeneratedName(); }

void TWorldObject::StoreName(const std::string& name) {
    const std::string generated = GeneratedName();
    // An empty name or the generated one clears the flag, which is how ResetName gets its effect.
    // name_ is then emptied and the name follows the identifier again.
    customName_ = !name.empty() && name != generated;
    name_ = customName_ ? name : std::string();
    NotifyChange(tags::kName);
}

void TWorldObject::SetName(const std::string& name) {
    // Setting the current name again ends here, without an announcement.
    if (name == GetName() || CheckNewName(name) != NameRefusal::kNone) return;
    StoreName(name);
}

NameRefusal TWorldObject::CheckNewName(const std::string& name) {
    if (name.find('\0') != std::string::npos) return NameRefusal::kHoldsNul;
    // The length is counted in bytes, so text with multi-byte characters reaches the limit with
    // fewer characters.
    if (static_cast<long>(name.size()) > TObjectStreamWriter::kMaxTextLength) return NameRefusal::kTooLong;
    return IsNameAvailable(name) ? NameRefusal::kNone : NameRefusal::kTaken;
}

std::string TWorldObject::DescribeNameRefusal(NameRefusal refusal, const std::string& objectShown,
                                              const std::string& nameShown, size_t nameLength) {
    switch (refusal) {
        case NameRefusal::kNone: return std::string();
        case NameRefusal::kHoldsNul: return FormatStringResource(strings::kNameHoldsNul, {objectShown});
        case NameRefusal::kTooLong:
            return FormatStringResource(strings::kNameTooLong, {objectShown,
                                                                std::to_string(TObjectStreamWriter::kMaxTextLength),
                                                                std::to_string(nameLength)});
        case NameRefusal::kTaken: return FormatResString2(strings::kNameTaken, objectShown, nameShown);
    }
    return std::string();
}

bool TWorldObject::IsNameAvailable(const std::string& name) {
    // The object's own generated name passes before the world is asked, even if another object has
    // the same text as its custom name, so SetName can go back to it.
    if (name == GeneratedName()) return true;
    if (name.empty()) return false;
    if (world_) {
        // Finding the object itself is no clash. Without a world, any other non-empty name is
        // available.
        const TWorldObject* holder = world_->FindObjectByName(name);
        if (holder && holder != this) return false;
    }
    return true;
}

void TWorldObject::ResetName() {
    if (customName_) StoreName(GeneratedName());
}

void TWorldObject::MakeCopyNameUnique(const ObjectArray* objects) {
    if (!customName_ || !objects) return;
    std::unordered_set<std::string> taken;
    for (long i = 1; i <= objects->GetCount(); ++i) {
        const TWorldObject* other = (*objects)[i];
        // GetName is used so that generated names count as taken too.
        if (other && other != this) taken.insert(other->GetName());
    }
    const std::string original = name_;
    if (!taken.count(original)) return;
    // If "Box" and "Copy of Box" are both taken, this first candidate fails and k = 2 gives "Copy
    // (2) of Box".
    std::string candidate = FormatSubString1(strings::kCopyNames, 0, original);
    for (long k = 2; taken.count(candidate); ++k) {
        std::string next = FormatSubString2(strings::kCopyNames, 1, original, std::to_string(k));
        if (next == candidate) return;  // a pattern without a counter cannot get unique
        candidate = std::move(next);
    }
    StoreName(candidate);
}

// --- Selection

void TWorldObject::SetSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    // Past the early return the flag is known to have flipped, so !selected is the old value; both
    // travel as 0 or 1.
    NotifyObservers(TValueChangeNotice(this, tags::kSelectionChanged, !selected, selected));
}

namespace {

std::unique_ptr<TaggedObject> MakeRootObject() { return std::make_unique<TWorldObject>(); }

}  // namespace

// The factory is attached under the same tag that GetClassEntry looks up.
void RegisterWorldObjectClass() { AttachClassFactory(tags::kWorldObject, &MakeRootObject); }
