/*
 * Keeps one plane object parented to a chosen reference, or to the world when the reference is
 * null. Selection notices set the two candidates, and the commands and dialog attributes turn a
 * candidate into the reference. Attachment changes go through SetReference, which re-parents the
 * plane and zeroes its local frame, so a face frame has to be set after that call. UpdateGrids
 * then tells the collected grids whether the plane lies on a face. OnObjectDeleted drops pointers
 * to dying objects, so the raw pointers held here do not outlive what they point at.
 */
#include "model/TEditPlaneMgr.h"

#include <unordered_set>
#include <utility>
#include <vector>

#include "core/AttributeHandler.h"
#include "core/CoreClasses.h"
#include "core/ObservableList.h"
#include "core/StringHelpers.h"
#include "core/EditRecorder.h"
#include "core/Tags.h"
#include "core/UserMessages.h"
#include "model/BodyFaces.h"
#include "model/DocumentServices.h"
#include "model/RenderServices.h"
#include "model/RunServices.h"
#include "model/T3DObject.h"
#include "model/TObjectLists.h"
#include "model/TWorld.h"

namespace {
const FourCC kReferenceNotice("Reff");

// Dialog 1316 "Coordinate System".
const FourCC kResetToBackground(1050u);
const FourCC kAttachToTarget(1274u);
const FourCC kCentre(1052u);
// Answered twice: as a link it gives the target object, as a string the target's name.
const FourCC kTargetLabel(1060u);
const FourCC kMakePermanent(1405u);

// The face buttons and the box face each stands for.
struct FaceButton {
    FourCC attribute;
    int face;
};
const FaceButton kFaceButtons[] = {
    {FourCC(1278u), 0},  // "X face"
    {FourCC(1054u), 1},  // "-X face"
    {FourCC(1289u), 2},  // "-Y face"
    {FourCC(1058u), 3},  // "Y face"
    {FourCC(1282u), 4},  // "Z face"
    {FourCC(1056u), 5},  // "-Z face"
};

// Gives -1 for an attribute that is no face button, so callers test for face >= 0; 0 is a valid
// face.
int FaceOfButton(FourCC attribute) {
    for (const FaceButton& button : kFaceButtons)
        if (button.attribute == attribute) return button.face;
    return -1;
}

bool IsBoxFaceNumber(int face) { return face >= 0 && face <= 5; }

// A null subject is skipped, so callers can pass an empty reference or candidate without testing
// it.
void Observe(Observable* subject, Observable* observer) {
    if (subject) subject->AddObserver(observer, false);
}

void StopObserving(Observable* subject, Observable* observer) {
    if (subject) subject->RemoveObserver(observer, false);
}
}  // namespace

TEditPlaneMgr::TEditPlaneMgr() : TGroup(true, true) {
    // Lives only while its document is open.
    SetPersistent(false);
    // Moving the plane in the Coordinate System dialog leaves the computed
    // run as it is; making the attachment permanent moves the bodies and
    // does not.
    std::vector<FourCC> placements{kResetToBackground, kAttachToTarget, kCentre};
    for (const FaceButton& button : kFaceButtons) placements.push_back(button.attribute);
    for (FourCC attribute : placements)
        NoRewindAttributeSet::Add(attribute, &ObjectIsA<TEditPlaneMgr>);
}

// The order matters. Observing ends first, then the handler goes while the manager it was created
// with is still whole. The plane is last: plane_ is nulled and the observer removed before
// Destroy, so its deletion does not call back into this object.
TEditPlaneMgr::~TEditPlaneMgr() {
    StopFollowingSelection();
    SetCandidates(nullptr, nullptr);
    StopObserving(reference_, this);
    reference_ = referenceBody_ = nullptr;
    handler_.reset();
    if (T3DObject* plane = std::exchange(plane_, nullptr)) {
        plane->RemoveObserver(this, false);
        RemoveChild(plane);
        plane->Destroy();
    }
}

std::unique_ptr<TaggedObject> TEditPlaneMgr::CreateObject() { return std::make_unique<TEditPlaneMgr>(); }

const ClassTagEntry& TEditPlaneMgr::GetClassEntry() const {
    // The comma expression registers the core classes before the lookup; the static runs both
    // once, on the first call.
    static const ClassTagEntry& entry = (RegisterCoreClasses(), ClassEntryFor(kEditPlaneTag));
    return entry;
}

void TEditPlaneMgr::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(kEditPlaneTag); }

// --- Reference and grids

void TEditPlaneMgr::SetReference(T3DObject* object) {
    // With an unchanged reference nothing is re-parented or announced, and the call just puts the
    // plane back at the reference's origin. Callers that need a notice in that case send it
    // themselves.
    if (object != reference_) {
        StopObserving(reference_, this);
        reference_ = object;
        Observe(reference_, this);
        // Set together with reference_, so it is either null or the same object as the reference.
        referenceBody_ = object && object->IsKindOfTag(tags::kMass) ? object : nullptr;
        if (plane_) plane_->SetParent(object, false);
        AnnounceReference();
    }
    SetPlaneLocalFrame(CoordinateFrame());
}

void TEditPlaneMgr::UpdateGrids(bool onFace) {
    TIndexedArrayIterator<TWorldObject*> it(&grids_);
    while (it.Next())
        if (auto* grid = dynamic_cast<GridPlaneControl*>(*it.Current()))
            grid->SetPlaneMode(onFace ? kGridOnFace : kGridOffFace);
}

void TEditPlaneMgr::AnnounceReference() { AnnounceChange(nullptr, kReferenceNotice); }

void TEditPlaneMgr::SetPlaneLocalFrame(const CoordinateFrame& frame) {
    if (plane_) plane_->SetLocalFrame(frame);
}

// A manager without a plane counts as being at the origin.
bool TEditPlaneMgr::IsPlaneAtOrigin() const { return !plane_ || plane_->GetLocalFrame().IsIdentity(); }

T3DObject* TEditPlaneMgr::Target() const { return candidateObject_ ? candidateObject_ : reference_; }

// The identity frame when no body is selected; otherwise the face of the body's bounding box, not
// of its actual surface.
CoordinateFrame TEditPlaneMgr::FaceFrame(int face) const {
    CoordinateFrame frame;
    if (!candidateBody_) return frame;
    TBoundingBox box;
    candidateBody_->GetBoundingBox(box);
    GetBoxFaceFrame(box, face, frame, false);
    return frame;
}

// SetReference has to come first because it zeroes the local frame. Its own notice goes out before
// the plane is on the face, and is not sent at all when the body was already the reference, so a
// second one follows once plane and grids are in place.
void TEditPlaneMgr::PlaceOnFace(int face) {
    if (!candidateBody_ || !IsBoxFaceNumber(face)) return;
    SetReference(candidateBody_);
    SetPlaneLocalFrame(FaceFrame(face));
    UpdateGrids(true);
    AnnounceReference();
}

void TEditPlaneMgr::AttachToTarget() {
    T3DObject* target = Target();
    // SetReference announces a change of reference itself; the other branch re-centres on the same
    // reference and has to announce by hand.
    if (reference_ != target) {
        SetReference(target);
    } else {
        SetPlaneLocalFrame(CoordinateFrame());
        AnnounceReference();
    }
    UpdateGrids(false);
}

void TEditPlaneMgr::AttachTo(T3DObject* picked) {
    if (!candidateBody_) {
        // With a coord selected the plane goes to the coord; with no usable selection the
        // candidate is null and this detaches the plane to the world.
        SetReference(candidateObject_);
        UpdateGrids(false);
        return;
    }
    SetReference(candidateBody_);
    int face = kNoBoxFace;
    if (picked) {
        // The picked object's origin is expressed in the body's frame, so that it can be compared
        // with the body's box.
        const Vector3 p = picked->GetFrameRelativeTo(candidateBody_).GetOrigin();
        const double point[3] = {p.x, p.y, p.z};
        TBoundingBox box;
        candidateBody_->GetBoundingBox(box);
        face = FindBoxFace(box, point, 0, nullptr);
    }
    if (IsBoxFaceNumber(face)) {
        SetPlaneLocalFrame(FaceFrame(face));
        UpdateGrids(true);
    } else {
        // At the body's centre the grid is no longer on a face.
        UpdateGrids(false);
    }
}

// --- Commands

bool TEditPlaneMgr::IsCommandEnabled(unsigned code) const {
    switch (code) {
        case kAttachCode:
            // Disabled when the dialog would have nothing to change: nothing attached and nothing
            // selected (both null), or the selected coord is already the reference. An attached
            // body keeps it enabled, since another of its faces can be chosen.
            return !(reference_ == candidateObject_ && !referenceBody_);
        case kResetCode:
            return IsAttached();
        case kAttachToSelectionCode:
            // A selected body enables this even when it is already the reference, because the face
            // may differ. With nothing selected it is enabled while attached, and AttachTo then
            // detaches the plane.
            return candidateBody_ != nullptr || reference_ != candidateObject_;
        default:
            return false;
    }
}

std::unique_ptr<EditRecorder> TEditPlaneMgr::CreateCommandAction(unsigned code) {
    switch (code) {
        case kAttachCode:
            // Where the plane sits is no part of the document (the manager
            // is never written), so the dialog leaves no undo step and no
            // change, as Attach to Selection and Reset do.
            return MakeDialogEditAction(kAttachCommand, kAttachDialog, this, false, false);
        case kResetCode:
            // The reset happens here, while the action is being created; the returned action does
            // not carry it out.
            SetReference(nullptr);
            UpdateGrids(false);
            return MakeObjectListAction(GetWorldOf(this), false);
        default:
            return CommandSource::CreateCommandAction(code);
    }
}

void TEditPlaneMgr::MakePermanent() {
    if (!plane_) return;
    // Taken before anything moves: the plane hangs on its reference, which may be among the moved
    // objects. Unrotated example: with the plane at world x = 5, a body at x = 7 goes to x = 2,
    // its position as seen from the plane.
    const CoordinateFrame transform = plane_->GetInverseWorldFrame();

    // Only the tops of the trees move: an object below a moved body or coord
    // follows its parent, and moving it as well would move it twice.
    std::vector<T3DObject*> listed;
    if (TObjectLists* lists = FindObjectLists(GetWorldOf(this))) {
        for (const TObjectLists::List* list : {&lists->GetBodies(), &lists->GetCoords()})
            for (long i = 1; i <= list->GetCount(); ++i)
                if (auto* object = dynamic_cast<T3DObject*>((*list)[i])) listed.push_back(object);
    }
    const std::unordered_set<const T3DObject*> moving(listed.begin(), listed.end());
    auto hasMovingAncestor = [&](const T3DObject* object) {
        // Walks the whole parent chain, not just the direct parent, because an object in neither
        // list may stand between two listed ones.
        for (const T3DObject* up = object->GetParent(); up; up = up->GetParent())
            if (moving.count(up)) return true;
        return false;
    };
    // Every new frame is taken before anything moves.
    std::vector<std::pair<T3DObject*, CoordinateFrame>> moves;
    for (T3DObject* object : listed)
        if (!hasMovingAncestor(object)) moves.emplace_back(object, transform * object->GetWorldFrame());
    for (auto& [object, frame] : moves) object->SetWorldFrame(frame);

    // The plane now belongs at the world origin, so detaching it and zeroing its local frame keeps
    // it in place relative to the model.
    SetReference(nullptr);
    UpdateGrids(false);
    // Sent last, so observers find the objects and the plane in their final places.
    NotifyObservers(WorldTransformNotice(this, transform));
}

// --- Selection

void TEditPlaneMgr::FollowSelection(TWorld* world) {
    StopFollowingSelection();
    // The candidates are computed at once when following starts, without waiting for the next add
    // or remove notice.
    if (selection_.Follow(world, this)) OnSelectionChanged();
}

void TEditPlaneMgr::StopFollowingSelection() {
    selection_.Stop(this);
}

void TEditPlaneMgr::SetCandidates(T3DObject* object, T3DObject* body) {
    // Observed so that a candidate deleted before the next selection notice
    // is not read afterwards.
    StopObserving(candidateObject_, this);
    StopObserving(candidateBody_, this);
    candidateObject_ = object;
    candidateBody_ = body;
    Observe(candidateObject_, this);
    Observe(candidateBody_, this);
}

void TEditPlaneMgr::OnSelectionChanged() {
    T3DObject* object = nullptr;
    T3DObject* body = nullptr;
    ObservableList* selection = selection_.List();
    // Exactly one selected object counts: two selected bodies give no candidate. A body fills both
    // candidates, a coord just the object, anything else neither. List positions start at 1.
    if (selection && selection->GetCount() == 1) {
        TWorldObject* selected = (*selection)[1];
        if (auto* placed = dynamic_cast<T3DObject*>(selected)) {
            if (placed->IsKindOfTag(tags::kMass))
                object = body = placed;
            else if (placed->IsKindOfTag(tags::kCoord))
                object = placed;
        }
    }
    SetCandidates(object, body);
}

// --- Group

void TEditPlaneMgr::SetSubject(TWorldObject* world) {
    TGroup::SetSubject(world);
    // The plane is made on the first call and kept when the subject changes later.
    if (!plane_) {
        plane_ = new T3DObject();
        plane_->SetPersistent(false);
        plane_->AddObserver(this, false);
        AddChild(plane_);
    }
    FollowSelection(dynamic_cast<TWorld*>(world));
    if (plane_->GetParent() != reference_) plane_->SetParent(reference_, false);
    // The reference is unchanged here, so this just re-centres the plane, without a notice.
    SetReference(reference_);
    // The old handler goes before a new one is made; with a null world none is left.
    handler_.reset();
    if (world)
        if (FeatureHandlerFactory* factory = GetAttachCoordSystemHandlerFactory())
            handler_ = factory->CreateHandler(*this, world);
}

void TEditPlaneMgr::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    TGroup::Notify(tag, notice, sender);
    if (selection_.IsList(sender) && (tag == ObservableList::kAddNotice || tag == ObservableList::kRemoveNotice))
        OnSelectionChanged();
}

void TEditPlaneMgr::OnObjectAdded(TWorldObject* object) {
    TGroup::OnObjectAdded(object);
    // The Find test keeps a grid that is reported twice from being listed twice.
    if (object && object->IsKindOfTag(tags::kgRID) && !grids_.Find(object)) grids_.Add(object);
}

void TEditPlaneMgr::OnObjectDeleted(Observable* object, bool flag) {
    // Cleared first, so that the steps below do not touch a plane that is itself being deleted.
    if (plane_ && object == static_cast<Observable*>(plane_)) plane_ = nullptr;
    if (selection_.Forget(object, this)) SetCandidates(nullptr, nullptr);
    if (candidateObject_ && object == static_cast<Observable*>(candidateObject_)) candidateObject_ = nullptr;
    if (candidateBody_ && object == static_cast<Observable*>(candidateBody_)) candidateBody_ = nullptr;
    if (reference_ && object == static_cast<Observable*>(reference_)) {
        T3DObject* dying = reference_;
        // Nulled before SetReference, which would otherwise call RemoveObserver on the dying
        // object. SetReference(nullptr) then sees no change, so it neither re-parents nor
        // announces; the lines around it do both.
        reference_ = referenceBody_ = nullptr;
        // The plane leaves the dying reference now, whichever of us hears of
        // it first, and goes back to the world origin.
        if (plane_ && plane_->GetParent() == dying) plane_->SetParent(nullptr, false);
        SetReference(nullptr);
        UpdateGrids(false);
        AnnounceReference();
    }
    TGroup::OnObjectDeleted(object, flag);
}

// --- Attributes

bool TEditPlaneMgr::GetBoolAttr(FourCC attribute, bool* value, bool* editable) {
    if (attribute == kResetToBackground) {
        *value = !IsAttached() && IsPlaneAtOrigin();
        return true;
    }
    if (attribute == kAttachToTarget) {
        *value = IsAttached() && Target() == reference_;
        // With no candidate the target is the reference itself, so the button is on while
        // attached; unattached and with nothing selected, it is off and greyed.
        if (!candidateObject_ && !*value) *editable = false;
        return true;
    }
    if (attribute == kCentre) {
        if (!candidateBody_) {
            *value = false;
            *editable = false;
        } else {
            *value = reference_ == Target() && IsPlaneAtOrigin();
        }
        return true;
    }
    // A face button is on when the plane's local frame equals the frame computed afresh from the
    // body's current box, so resizing the body can turn it off.
    if (const int face = FaceOfButton(attribute); face >= 0) {
        if (!candidateBody_) {
            *value = false;
            *editable = false;
        } else {
            *value = reference_ == candidateBody_ && plane_ && plane_->GetLocalFrame() == FaceFrame(face);
        }
        return true;
    }
    return TGroup::GetBoolAttr(attribute, value, editable);
}

bool TEditPlaneMgr::SetBoolAttr(FourCC attribute, bool value) {
    if (attribute == kResetToBackground) {
        // Switching a button off does nothing but still counts as handled; the plane moves when a
        // button is switched on. The other buttons below follow the same rule.
        if (value) {
            SetReference(nullptr);
            UpdateGrids(false);
        }
        return true;
    }
    if (attribute == kAttachToTarget || attribute == kCentre) {
        if (value) AttachToTarget();
        return true;
    }
    if (const int face = FaceOfButton(attribute); face >= 0) {
        if (value) PlaceOnFace(face);
        return true;
    }
    return TGroup::SetBoolAttr(attribute, value);
}

bool TEditPlaneMgr::GetLinkAttr(FourCC attribute, TWorldObject** value, bool* editable) {
    if (attribute == kTargetLabel) {
        *value = Target();
        *editable = false;
        return true;
    }
    return TGroup::GetLinkAttr(attribute, value, editable);
}

bool TEditPlaneMgr::GetStringAttr(FourCC attribute, std::string* value, bool* editable) {
    if (attribute == kTargetLabel) {
        const T3DObject* target = Target();
        *value = target ? target->GetName() : std::string();
        *editable = false;
        return true;
    }
    return TGroup::GetStringAttr(attribute, value, editable);
}

bool TEditPlaneMgr::GetDoAttr(FourCC attribute) {
    // Offered while the plane hangs on something; on the world there is no attachment to make
    // permanent.
    if (attribute == kMakePermanent) return plane_ && plane_->GetParent();
    return TGroup::GetDoAttr(attribute);
}

bool TEditPlaneMgr::SetDoAttr(FourCC attribute) {
    if (attribute != kMakePermanent) return TGroup::SetDoAttr(attribute);
    UserMessage question;
    question.text = LoadResString(kMakePermanentMessage);
    question.icon = MessageIcon::Warning;
    question.buttons = MessageButtons::OkCancel;
    // Nobody to ask: nothing irreversible happens.
    question.defaultReply = MessageReply::Cancel;
    if (ShowUserMessage(question) == MessageReply::Ok) MakePermanent();
    return true;
}
