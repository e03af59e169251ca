/*
 * Turns the selected coords and bodies into the two ends of a joint and builds the constraint
 * between them. Selection notices, deletions and the link attributes change the pairs
 * body1_/coord1_ and body2_/coord2_; EndsChanged then puts the pairs in order and announces the
 * change. DoJoin makes the coords an end lacks, creates the constraint and connects it, taking
 * back its own objects when that fails. A pointer shared by all joiners names the one the joint
 * page works on.
 */
#include "model/Joiner.h"

#include <numbers>
#include <utility>

#include "core/CVException.h"
#include "core/CoreClasses.h"
#include "core/FlagScope.h"
#include "core/StringHelpers.h"
#include "core/EditRecorder.h"
#include "core/Tags.h"
#include "core/UserMessages.h"
#include "model/ConstraintTypeTable.h"
#include "model/DocumentServices.h"
#include "model/RunServices.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TMassBody.h"
#include "model/TPowerLawElement.h"
#include "model/TWorld.h"

namespace {

// Attributes.
const FourCC kCoord1Box(3000u);
const FourCC kBody1Box(3001u);
const FourCC kCoord2Box(3002u);
const FourCC kBody2Box(3003u);
// The ids of the four end objects, answered by GetLongAttr as values that cannot be edited.
const FourCC kCoord1Id("coo1");
const FourCC kCoord2Id("coo2");
const FourCC kBody1Id("bod1");
const FourCC kBody2Id("bod2");
const FourCC kHierarchy("Heia");
const FourCC kFromWord(2010u);
const FourCC kToWord(2011u);
const FourCC kFirstOfWord(2012u);
const FourCC kSecondOfWord(2013u);

// Lines of the connecting words.
enum Word { kBetween = 0, kFrom, kAnd, kTo, kOf, kOn };

// Set by Activate and ShowJointPage and cleared by the destructor, so it does not outlive the
// joiner it names.
Joiner* currentJoiner = nullptr;

// A missing end gives an empty name, so the texts can be formatted without testing for null.
std::string NameOf(const TWorldObject* object) { return object ? object->GetName() : std::string(); }

}  // namespace

Joiner::Joiner() : TGroup(true, true) {}

Joiner::~Joiner() {
    // Another joiner may have become current since; the page is released only when it belongs to
    // this one.
    if (currentJoiner == this) {
        currentJoiner = nullptr;
        if (JointPageServices* page = GetJointPageServices()) page->ReleaseJoiner(*this);
    }
    handler_.reset();
    const TIndexedArray<TCoord*>& coords = coords_.Items();
    // Undoes the AddObserver calls of OnObjectAdded. Coords and bodies can outlive the joiner and
    // would otherwise notify a destroyed object.
    for (long i = coords.GetCount(); i >= 1; --i) coords[i]->RemoveObserver(this, true);
    const TIndexedArray<TBodyBase*>& bodies = bodies_.Items();
    for (long i = bodies.GetCount(); i >= 1; --i) bodies[i]->RemoveObserver(this, true);
}

std::unique_ptr<TaggedObject> Joiner::CreateObject() { return std::make_unique<Joiner>(); }

Joiner* Joiner::GetCurrentJoiner() { return currentJoiner; }

const ClassTagEntry& Joiner::GetClassEntry() const {
    // The comma operator registers the core classes before the tag is looked up.
    static const ClassTagEntry& entry = (RegisterCoreClasses(), ClassEntryFor(tags::kJoin));
    return entry;
}

void Joiner::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(tags::kJoin); }

void Joiner::SetTypeCode(long code) {
    typeCode_ = code;
    AnnounceJoinChange();
}

bool Joiner::IsPointToPointType() const { return ConstraintTypeTable::IsPointToPointCode(typeCode_); }

// --- Joining

bool Joiner::IsJoinPossible() const {
    if (typeCode_ <= 0) return false;
    // Also true when both are null, so two coords without a body cannot be joined, nor can two
    // empty ends.
    if (body1_ == body2_) return false;
    // Two bodies alone do not say where the joint sits; one coord is needed. A single body passes,
    // and its other end becomes a coord without a body.
    if (body1_ && body2_ && !coord1_ && !coord2_) return false;
    if (!coord1_) return true;
    return !coord2_ || coord2_ != coord1_;
}

// With both coords set, a point-to-point type can only keep them, while other types may also move
// or join in place. With a coord missing, in place is the one mode left.
bool Joiner::CanUseMode(long mode) const {
    if (!IsJoinPossible()) return false;
    const bool bothCoords = coord1_ && coord2_;
    switch (mode) {
        case kJoinInPlace:
            return !(bothCoords && IsPointToPointType());
        case kJoinMove:
            return bothCoords && !IsPointToPointType();
        case kKeepCoords:
            return bothCoords;
        default:
            return false;
    }
}

// The mode in effect, as opposed to the one chosen in mode_. If moving is chosen and coord 2 then
// goes, this answers in place, but mode_ is untouched and moving returns once both coords are set
// again.
long Joiner::GetJoinMode() const {
    if (coord1_ && coord2_ && IsPointToPointType()) return kKeepCoords;
    if (mode_ == kJoinMove && !CanUseMode(kJoinMove)) return kJoinInPlace;
    return mode_;
}

TCoord* Joiner::NewCoord(TWorld* world) {
    auto* coord = new TCoord();
    coord->SetId(world->NewObjectId());
    try {
        world->AddChild(coord);
    } catch (...) {
        // The world did not take the coord, so it has to be destroyed here.
        coord->Destroy();
        throw;
    }
    return coord;
}

// Coords already chosen are used as they are. The outputs are assigned only on success, so on
// false or an exception the caller's pointers keep their values.
bool Joiner::CreateEndCoords(TCoord** coord1, TCoord** coord2) {
    TWorld* world = GetWorldOf(this);
    if (!world || !IsJoinPossible()) return false;
    TCoord* made = nullptr;
    TCoord* first = coord1_;
    TCoord* second = coord2_;
    try {
        if (!first) {
            first = made = NewCoord(world);
            // A new coord is laid on the other end's coord, or on its body when that end has no
            // coord. For a single body A, coord 1 gets a default local frame on A, and coord 2,
            // without a body, takes A's world frame, so the two start from the same place.
            PlaceCoord(first, body1_, coord2_ ? static_cast<T3DObject*>(coord2_) : body2_);
        }
        if (!second) {
            second = NewCoord(world);
            PlaceCoord(second, body2_, coord1_ ? static_cast<T3DObject*>(coord1_) : body1_);
        }
    } catch (...) {
        // `made` is set only for a coord created here, so a coord the user chose is not destroyed.
        if (made) made->Destroy();
        throw;
    }
    *coord1 = first;
    *coord2 = second;
    return true;
}

// The body is set before the frame, since a local frame has meaning only relative to the body.
// With neither another end nor a body, no frame is set.
void Joiner::PlaceCoord(TCoord* coord, TBodyBase* ownBody, T3DObject* otherEnd) {
    if (!coord) return;
    coord->SetBody(ownBody, false);
    if (otherEnd)
        coord->SetWorldFrame(otherEnd->GetWorldFrame());
    else if (ownBody)
        coord->SetLocalFrame(CoordinateFrame());
}

TConstraint* Joiner::CreateConstraint(long typeCode) {
    TWorld* world = GetWorldOf(this);
    if (!world) return nullptr;
    // The constructor makes the element the code stands for, when there is one.
    auto* constraint = new TConstraint(typeCode);
    // A type code without an element cannot form a joint; the null answer makes DoJoin take back
    // its coords.
    if (!constraint->GetElement()) {
        constraint->Destroy();
        return nullptr;
    }
    constraint->SetId(world->NewObjectId());
    try {
        world->AddChild(constraint);
    } catch (...) {
        constraint->Destroy();
        throw;
    }
    constraint->SetSelected(true);
    return constraint;
}

// The coords passed must belong to ends 1 and 2 in that order, because body1_ and body2_ are read
// alongside them. False means an argument was null.
bool Joiner::ConnectConstraint(TConstraint* constraint, TCoord* coord1, TCoord* coord2, bool ask) {
    if (!constraint || !coord1 || !coord2) return false;
    const bool pointToPoint = constraint->IsPointToPoint();

    // The question is limited to two mass bodies that collide, under a type that is neither rigid
    // nor point to point.
    if (ask && !pointToPoint && constraint->GetTypeCode() != constraint_codes::kRigid && body1_ && body2_) {
        auto* mass1 = dynamic_cast<TMassBody*>(body1_);
        auto* mass2 = dynamic_cast<TMassBody*>(body2_);
        if (mass1 && mass2 && mass1->CollidesWith(mass2)) {
            UserMessage question;
            question.text = LoadResString(kCollidingBodiesQuestion);
            question.icon = MessageIcon::None;
            question.buttons = MessageButtons::YesNo;
            question.defaultReply = MessageReply::Yes;
            // A refusal leaves as an exception, which DoJoin catches to remove the new objects
            // before passing it on.
            if (ShowUserMessage(question) == MessageReply::No) ThrowCVException(0, 0);
        }
    }

    // Done before the ends may be swapped below, so it is the coord of the end 1 the user sees
    // that turns. The turn applies to joining in place as well as to moving, but not to kept
    // coords.
    if (flip_ && GetJoinMode() != kKeepCoords && !IsPointToPointType() && body1_ && body2_) {
        // Face to face: coord 1 turns half a turn about its first axis.
        CoordinateFrame inverse = coord1->GetInverseLocalFrame();
        inverse.PreRotateFirstAngle(std::numbers::pi);
        coord1->SetInverseLocalFrame(inverse);
    }

    // Puts the ancestor, or the end without a body, at end 2. If body 1 is A and body 2 its
    // descendant B, the swap leaves B at end 1. The local coords must be swapped along with the
    // members, or each would be paired with the wrong body.
    if ((!body1_ && body2_) || (body1_ && body1_->IsAncestorOf(body2_))) {
        SwapEnds();
        std::swap(coord1, coord2);
    }

    // After the swap above body 1 is not an ancestor of body 2, so this cannot hang a body beneath
    // its own descendant. A body 1 already somewhere below body 2 keeps its parent.
    if (attachInHierarchy_ && body1_ && body2_ && !body2_->IsAncestorOf(body1_)) body1_->SetParent(body2_, true);

    // The order matters: engine terms are expressed in the frame of the first attached coord,
    // which is thus the one at end 2.
    constraint->AddAttachment(coord2);
    constraint->AddAttachment(coord1);
    return true;
}

TConstraint* Joiner::DoJoin() {
    TCoord* coord1 = nullptr;
    TCoord* coord2 = nullptr;
    // Noted before anything is made, so that new coords can be told from chosen ones even though
    // ConnectConstraint may swap the members.
    const TCoord* end1 = coord1_;
    const TCoord* end2 = coord2_;
    if (!CreateEndCoords(&coord1, &coord2)) return nullptr;
    // What this join made, removed again when the join does not happen.
    TCoord* made1 = coord1 != end1 ? coord1 : nullptr;
    TCoord* made2 = coord2 != end2 ? coord2 : nullptr;
    TConstraint* constraint = nullptr;
    // The constraint goes first, as it may already be attached to the coords destroyed after it.
    auto undo = [&] {
        if (constraint) constraint->Destroy();
        if (made1) made1->Destroy();
        if (made2) made2->Destroy();
    };
    try {
        constraint = CreateConstraint(typeCode_);
        // On success the new coords stay with the constraint. A null constraint or a failed
        // connection falls through to undo.
        if (constraint && ConnectConstraint(constraint, coord1, coord2, true)) return constraint;
    } catch (...) {
        undo();
        throw;
    }
    undo();
    return nullptr;
}

// Body and coord move together, because an end is the pair.
void Joiner::SwapEnds() {
    std::swap(body1_, body2_);
    std::swap(coord1_, coord2_);
}

// Brings the ends to the form the other methods expect. A lone body goes to end 1. With two bodies
// and one coord, the coord goes to end 2: A with coord c at end 1 and B at end 2 become B at end 1
// and A with c at end 2. Running it again changes nothing.
void Joiner::NormalizeEnds() {
    if (body2_ && !body1_)
        SwapEnds();
    else if (coord1_ && body1_ && body2_ && !coord2_)
        SwapEnds();
}

void Joiner::AnnounceJoinChange() { AnnounceChange(nullptr, tags::kJoin); }

// To be called after both members of an end are updated, since listeners may read the ends at
// once.
void Joiner::EndsChanged() {
    NormalizeEnds();
    AnnounceJoinChange();
}

// Announces nothing; the callers finish with EndsChanged.
void Joiner::ClearEnd2() {
    body2_ = nullptr;
    coord2_ = nullptr;
}

// --- Commands and the joint page

std::unique_ptr<EditRecorder> Joiner::CreateCommandAction(unsigned commandId) {
    switch (commandId) {
        case kJoinCommand:
            return MakeJoinConstraintAction(commandId, GetWorldOf(this), *this);
        case kCreateConstraintCommand:
            ShowJointPage();
            return MakeObjectListAction(GetWorldOf(this), false);
        default:
            return TGroup::CreateCommandAction(commandId);
    }
}

void Joiner::Activate(bool active) {
    // Only the command or a join opens the dialog: switching documents
    // moves a page that is up to this joiner and leaves a closed one closed.
    if (active && currentJoiner != this) {
        // Deactivating does not clear the pointer, so this joiner stays current until another
        // takes over or it is destroyed.
        currentJoiner = this;
        if (JointPageServices* page = GetJointPageServices()) page->RefreshJointPage(*this);
    }
    TGroup::Activate(active);
}

void Joiner::ShowJointPage() {
    currentJoiner = this;
    if (JointPageServices* page = GetJointPageServices()) page->ShowJointPage(*this);
}

// --- Following the selection

const TIndexedArray<TCoord*>& Joiner::GetFirstEndChoices() const { return coords_.Items(); }

const TIndexedArray<TBodyBase*>& Joiner::GetSecondEndChoices() const { return bodies_.Items(); }

// Finds the typed pointer by looking the sender up in the list, without casting the sender. Null
// means the object is not a listed coord.
TCoord* Joiner::ListedCoord(const Observable* object) const {
    return coords_.Find(object);
}

TBodyBase* Joiner::ListedBody(const Observable* object) const {
    return bodies_.Find(object);
}

// The first coord fills end 1 and a later one replaces end 2, each bringing its body. With A, B
// and C on different bodies selected in turn, the ends are A and C; deselecting C gives A and B,
// deselecting A instead gives B and C.
void Joiner::OnCoordSelected(TCoord* coord, bool selected) {
    if (selected) {
        if (IsEndEmpty()) {
            coord1_ = coord;
            body1_ = coord->GetBody();
            ClearEnd2();
        } else if (coord != coord1_) {
            coord2_ = coord;
            body2_ = coord->GetBody();
        }
        // Keeps the list free of duplicates, so one removal is enough on deselection.
        if (!selectedCoords_.Find(coord)) {
            selectedCoords_.Add(coord);
        }
    } else {
        RemoveSelectedCoord(coord);
        const long count = selectedCoords_.GetCount();
        if (count > 0) {
            // The array counts from 1: the earliest coord still selected takes end 1 and the
            // latest takes end 2.
            coord1_ = selectedCoords_[1];
            body1_ = coord1_->GetBody();
            if (count > 1) {
                coord2_ = selectedCoords_[count];
                body2_ = coord2_->GetBody();
            } else {
                ClearEnd2();
            }
        } else {
            // No coord is chosen any more: the end that held this one goes,
            // an end that is a selected body stays.
            if (coord1_ == coord) coord1_ = nullptr, body1_ = nullptr;
            if (coord2_ == coord) ClearEnd2();
        }
    }
    EndsChanged();
}

void Joiner::RemoveSelectedCoord(const TCoord* coord) {
    // Positions start at 1, so 0 means the coord is not in the list and nothing is removed.
    if (const long at = selectedCoords_.Find(const_cast<TCoord*>(coord))) selectedCoords_.RemoveAt(at);
}

void Joiner::OnBodySelected(TBodyBase* body, bool selected) {
    if (selected) {
        if (IsEndEmpty()) {
            body1_ = body;
            ClearEnd2();
        } else if (body != body1_) {
            // A newly selected body takes over end 2 whole, so the coord of the previous body
            // there must go.
            body2_ = body;
            coord2_ = nullptr;
        }
    } else if (body == body1_ && !coord1_) {
        // End 2 moves down to fill the gap: with A and B chosen, deselecting A leaves B at end 1.
        // An end that has a coord is defined by it and ignores its body's deselection.
        body1_ = body2_;
        coord1_ = coord2_;
        ClearEnd2();
    } else if (body == body2_ && !coord2_) {
        ClearEnd2();
    }
    EndsChanged();
}

void Joiner::ChangeSelection(TWorldObject* object, bool selected) {
    if (!object) return;
    // Notify skips selection notices while this flag is up. Otherwise the selecting done by
    // SetLinkedEnd would come back through OnCoordSelected or OnBodySelected and rearrange the
    // ends in the middle of the change.
    FlagScope ignore(ignoreSelection_);
    object->SetSelected(selected);
}

void Joiner::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    TGroup::Notify(tag, notice, sender);
    if (tag == tags::kSelectionChanged) {
        if (ignoreSelection_) return;
        if (TCoord* coord = ListedCoord(sender))
            OnCoordSelected(coord, coord->IsSelected());
        else if (TBodyBase* body = ListedBody(sender))
            OnBodySelected(body, body->IsSelected());
    } else if (tag == TCoord::kBodyNotice) {
        // A coord at an end was put on another body, so that end's body has to follow. Coords that
        // are listed but at neither end are ignored.
        const bool first = coord1_ && sender == static_cast<Observable*>(coord1_);
        const bool second = coord2_ && sender == static_cast<Observable*>(coord2_);
        if (!first && !second) return;
        if (first) body1_ = coord1_->GetBody();
        if (second) body2_ = coord2_->GetBody();
        EndsChanged();
    }
}

// --- Group

void Joiner::SetSubject(TWorldObject* world) {
    TGroup::SetSubject(world);
    // The old handler belongs to the previous subject and goes even when the new one is null or no
    // factory exists.
    handler_.reset();
    if (world)
        if (FeatureHandlerFactory* factory = GetCreateConstraintHandlerFactory())
            handler_ = factory->CreateHandler(*this, world);
}

void Joiner::OnObjectAdded(TWorldObject* object) {
    TGroup::OnObjectAdded(object);
    if (!object) return;
    if (auto* coord = dynamic_cast<TCoord*>(object); coord && coord->IsKindOfTag(tags::kCoord)) {
        // An object already listed stops here, so it is not observed twice.
        if (!coords_.Add(coord)) return;
        coord->AddObserver(this, true);
        // An object may arrive already selected, before this joiner observed it, so its state is
        // applied here as if the notice had come.
        if (coord->IsSelected()) OnCoordSelected(coord, true);
    } else if (auto* body = dynamic_cast<TBodyBase*>(object); body && body->IsKindOfTag(tags::kMass)) {
        if (!bodies_.Add(body)) return;
        body->AddObserver(this, true);
        if (body->IsSelected()) OnBodySelected(body, true);
    }
}

void Joiner::OnObjectDeleted(Observable* object, bool flag) {
    if (TCoord* coord = ListedCoord(object)) {
        bool changed = false;
        if (coord == coord1_) {
            coord1_ = nullptr;
            // A body that is selected in its own right stays as the end; one that was there only
            // through its coord goes too.
            if (body1_ && !body1_->IsSelected()) body1_ = nullptr;
            changed = true;
        }
        if (coord == coord2_) {
            coord2_ = nullptr;
            if (body2_ && !body2_->IsSelected()) body2_ = nullptr;
            changed = true;
        }
        // The pointer must leave the lists before EndsChanged announces, or a listener could still
        // meet the deleted coord.
        RemoveSelectedCoord(coord);
        coords_.Remove(object);
        if (changed) EndsChanged();
    } else if (TBodyBase* body = ListedBody(object)) {
        bool changed = false;
        // Only the body is dropped; a coord at that end stays until it is deleted or deselected
        // itself.
        if (body == body1_) body1_ = nullptr, changed = true;
        if (body == body2_) body2_ = nullptr, changed = true;
        bodies_.Remove(object);
        if (changed) EndsChanged();
    }
    TGroup::OnObjectDeleted(object, flag);
}

// --- Attributes

void Joiner::SetLinkedEnd(FourCC attribute, TWorldObject* value) {
    const bool isCoordBox = attribute == kCoord1Box || attribute == kCoord2Box;
    const bool first = attribute == kCoord1Box || attribute == kBody1Box;
    // References to the chosen end's members, so the code below serves both ends and writes
    // straight into them.
    TCoord*& coord = first ? coord1_ : coord2_;
    TBodyBase*& body = first ? body1_ : body2_;
    if (isCoordBox) {
        auto* newCoord = dynamic_cast<TCoord*>(value);
        // An object of another kind leaves the end as it is.
        if (value && !(newCoord && newCoord->IsKindOfTag(tags::kCoord))) return;
        if (coord != newCoord) {
            ChangeSelection(coord, false);
            ChangeSelection(newCoord, true);
        }
        coord = newCoord;
        // Clearing the coord box leaves the body, so the end falls back from the coord to its
        // body.
        if (newCoord) body = newCoord->GetBody();
    } else {
        auto* newBody = dynamic_cast<TBodyBase*>(value);
        if (value && !(newBody && newBody->IsKindOfTag(tags::kMass))) return;
        if (body != newBody) {
            ChangeSelection(body, false);
            ChangeSelection(newBody, true);
        }
        body = newBody;
        // An end chosen by body has no coord yet; CreateEndCoords makes one at the join.
        coord = nullptr;
    }
    EndsChanged();
}

bool Joiner::GetLinkAttr(FourCC attribute, TWorldObject** value, bool* editable) {
    if (attribute == kCoord1Box) *value = coord1_;
    else if (attribute == kBody1Box) *value = body1_;
    else if (attribute == kCoord2Box) *value = coord2_;
    else if (attribute == kBody2Box) *value = body2_;
    else return TGroup::GetLinkAttr(attribute, value, editable);
    return true;
}

bool Joiner::SetLinkAttr(FourCC attribute, TWorldObject* value) {
    if (attribute == kCoord1Box || attribute == kBody1Box || attribute == kCoord2Box || attribute == kBody2Box) {
        SetLinkedEnd(attribute, value);
        return true;
    }
    return TGroup::SetLinkAttr(attribute, value);
}

bool Joiner::GetLongAttr(FourCC attribute, int32_t* value, bool* editable) {
    // The four id attributes share the ending below, where an empty end answers 0. The type code
    // returns earlier and so leaves the editable flag alone.
    const TWorldObject* object = nullptr;
    if (attribute == kCoord1Id) object = coord1_;
    else if (attribute == kCoord2Id) object = coord2_;
    else if (attribute == kBody1Id) object = body1_;
    else if (attribute == kBody2Id) object = body2_;
    else if (attribute == TConstraint::kTypeAttribute) {
        *value = static_cast<int32_t>(typeCode_);
        return true;
    } else {
        return TGroup::GetLongAttr(attribute, value, editable);
    }
    *value = object ? object->GetId() : 0;
    *editable = false;
    return true;
}

bool Joiner::SetLongAttr(FourCC attribute, int32_t value) {
    if (attribute == TConstraint::kTypeAttribute) {
        SetTypeCode(value);
        return true;
    }
    return TGroup::SetLongAttr(attribute, value);
}

bool Joiner::GetBoolAttr(FourCC attribute, bool* value, bool* editable) {
    // Whether a choice is on and whether it can be picked are worked out separately. The flag only
    // ever lowers `editable`, so a false set by the caller stands.
    bool enabled = true;
    if (attribute == kChooseFaceToBody) {
        enabled = CanUseMode(kJoinMove) && coord1_;
        *value = GetJoinMode() == kJoinMove && !flip_;
    } else if (attribute == kChooseFlip) {
        enabled = CanUseMode(kJoinMove);
        *value = GetJoinMode() == kJoinMove && (!coord1_ || flip_);
    } else if (attribute == kChooseInPlace) {
        enabled = CanUseMode(kJoinInPlace);
        *value = GetJoinMode() == kJoinInPlace;
    } else if (attribute == kChooseKeepCoords) {
        enabled = CanUseMode(kKeepCoords);
        *value = GetJoinMode() == kKeepCoords;
    } else if (attribute == kHierarchy) {
        enabled = body1_ && body2_;
        *value = enabled && attachInHierarchy_;
    } else {
        return TGroup::GetBoolAttr(attribute, value, editable);
    }
    if (!enabled) *editable = false;
    return true;
}

bool Joiner::SetBoolAttr(FourCC attribute, bool value) {
    if (attribute == kHierarchy) {
        attachInHierarchy_ = value;
        AnnounceJoinChange();
        return true;
    }
    long mode = -1;
    // Joining in place and keeping coords carry the present flip over unchanged.
    bool flip = flip_;
    if (attribute == kChooseFaceToBody) mode = kJoinMove, flip = false;
    else if (attribute == kChooseFlip) mode = kJoinMove, flip = true;
    else if (attribute == kChooseInPlace) mode = kJoinInPlace;
    else if (attribute == kChooseKeepCoords) mode = kKeepCoords;
    else return TGroup::SetBoolAttr(attribute, value);
    // The choices exclude one another, so switching one off is accepted without effect; it goes
    // off when another is picked.
    if (value) {
        mode_ = mode;
        flip_ = flip;
        AnnounceJoinChange();
    }
    return true;
}

// Gives the line for a choice with the ends' names filled in, and whether the choice applies. An
// attribute that is none of the three tested falls through to the in-place texts.
std::string Joiner::ChoiceText(FourCC attribute, bool* enabled) const {
    const bool bothCoords = coord1_ && coord2_;
    const bool pointToPoint = IsPointToPointType();
    if (attribute == kFaceToFaceText || attribute == kMoveText) {
        *enabled = bothCoords && !pointToPoint;
        if (attribute == kFaceToFaceText) {
            // The text names the coord that turns: an end 1 that gets a new
            // coord has none to name yet.
            if (!body1_ || !coord1_) return LoadSubString(kFaceToFaceTexts, 0);
            return FormatSubString2(kFaceToFaceTexts, 1, NameOf(body1_), NameOf(coord1_));
        }
        if (!body1_) return LoadSubString(kMoveTexts, 0);
        return FormatSubString2(kMoveTexts, 1, NameOf(body1_), body2_ ? NameOf(body2_) : NameOf(coord2_));
    }
    if (attribute == kKeepCoordsText) {
        *enabled = bothCoords;
        return LoadSubString(kKeepCoordsTexts, !bothCoords ? 0 : pointToPoint ? 1 : 2);
    }
    // Joining in place.
    *enabled = true;
    // Two bodies with one coord arrive in this form, because NormalizeEnds keeps the coord at end
    // 2.
    if (!coord1_ && body1_ && coord2_) return FormatSubString2(kInPlaceTexts, 4, NameOf(body1_), NameOf(coord2_));
    if (!coord1_ && body1_ && !coord2_ && !body2_)
        return FormatSubString2(kInPlaceTexts, 5, NameOf(body1_), NameOf(body1_));
    if (coord1_ && coord1_->GetBody() && !coord2_ && !body2_)
        return FormatSubString2(kInPlaceTexts, 4, NameOf(coord1_->GetBody()), NameOf(coord1_));
    if (bothCoords && !pointToPoint) {
        const int line = coord2_->GetBody() ? 1 : coord1_->GetBody() ? 2 : 3;
        return FormatText3(LoadSubString(kInPlaceTexts, line), NameOf(coord1_->GetBody()), NameOf(coord1_),
                           NameOf(coord2_));
    }
    *enabled = false;
    // None of the combinations above fits, such as no ends chosen or a point-to-point type with
    // both coords.
    return LoadSubString(kInPlaceTexts, 0);
}

bool Joiner::GetStringAttr(FourCC attribute, std::string* value, bool* editable) {
    const bool pointToPoint = IsPointToPointType();
    if (attribute == kFromWord) {
        *value = LoadSubString(kConnectingWords, pointToPoint ? kBetween : kFrom);
    } else if (attribute == kToWord) {
        *value = LoadSubString(kConnectingWords, pointToPoint ? kAnd : kTo);
    } else if (attribute == kFirstOfWord || attribute == kSecondOfWord) {
        // A coord sits on its body; without one the end is the body itself.
        const TCoord* coord = attribute == kFirstOfWord ? coord1_ : coord2_;
        *value = LoadSubString(kConnectingWords, coord ? kOn : kOf);
    } else if (attribute == kFaceToFaceText || attribute == kMoveText || attribute == kKeepCoordsText ||
               attribute == kInPlaceText) {
        bool enabled = true;
        *value = ChoiceText(attribute, &enabled);
        if (!enabled) *editable = false;
    } else {
        return TGroup::GetStringAttr(attribute, value, editable);
    }
    return true;
}

bool Joiner::GetDoAttr(FourCC attribute) {
    if (attribute == tags::kJoin) return IsJoinPossible();
    return TGroup::GetDoAttr(attribute);
}

bool Joiner::SetDoAttr(FourCC attribute) {
    if (attribute != tags::kJoin) return TGroup::SetDoAttr(attribute);
    // True means the attribute was handled, not that a joint was made; an exception from the join
    // passes through to the caller.
    DoJoin();
    return true;
}
