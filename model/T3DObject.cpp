/*
 * Implements a node in a tree of placed objects. The local frame is the stored placement; the
 * world frame and its inverse are caches, computed on request from the parent chain and
 * invalidated down the whole subtree when a local frame or parent link changes. Setters for world
 * or relative frames convert to a local frame and end in SetLocalFrame. Parent changes pass
 * through SetParent, which keeps the tree free of loops. Loading parks the frames read until their
 * parent references are resolved, and constraints registered as users are refreshed after certain
 * edits.
 */
#include "model/T3DObject.h"

#include "core/CoreClasses.h"
#include "core/FrameStreamForms.h"
#include "core/EditRecorder.h"
#include "core/TDimensionCode.h"
#include "core/TFormulaField.h"
#include "core/TVisibilityItem.h"
#include "core/Tags.h"
#include "model/ColorHistory.h"

namespace {

// The position pages: origin x, y, z and Euler angles 1, 2, 3, of the local
// frame and of the world frame.
const FourCC kLocalOrigin[3] = {FourCC(1279u), FourCC(1046u), FourCC(1055u)};
const FourCC kLocalAngle[3] = {FourCC(1030u), FourCC(1270u), FourCC(1053u)};
const FourCC kWorldOrigin[3] = {FourCC(1196u), FourCC(1197u), FourCC(1198u)};
const FourCC kWorldAngle[3] = {FourCC(1199u), FourCC(1200u), FourCC(1201u)};

// The axis (0..2) of the attribute in the table, or -1.
int AxisOf(const FourCC (&table)[3], FourCC attribute) {
    // The position in a table is the axis index: FourCC(1197u) is entry 1 of kWorldOrigin, so it
    // yields 1, the y axis.
    for (int i = 0; i < 3; ++i)
        if (table[i] == attribute) return i;
    return -1;
}

bool IsWorldPlacementAttribute(FourCC attribute) {
    return AxisOf(kWorldOrigin, attribute) >= 0 || AxisOf(kWorldAngle, attribute) >= 0;
}

// The unit references a unit display asks of a coord or a body.
struct UnitReference {
    FourCC attribute;
    TDimensionCode dimension;
};
// GetUnitReferenceAttr searches this table; a new unit display needs a row here.
const UnitReference kUnitReferences[] = {
    {tags::kMomentOfInertiaUnit, kDimMomentOfInertia},
    {tags::kPositionUnit, kDimLength},
    {tags::kRotationUnit, kDimAngle},
    {tags::kVelocityUnit, kDimVelocity},
    {tags::kAngularVelocityUnit, kDimAngularVelocity},
};

}  // namespace

const ColorRGB T3DObject::kDefaultColor(0.0, 0.0, 0.3);

T3DObject::T3DObject() : children_(std::make_unique<ObservableList>(false)), users_(false) {
    new TVisibilityItem(this);
    color_ = new ColorHistory(this, kDefaultColor);
}

T3DObject::~T3DObject() {
    // Children move up to this object's parent, or become roots when there is none, and keep their
    // world placement. Each leaves the list before its SetParent call, so the count falls on every
    // pass even for an entry that is not a T3DObject.
    while (long count = children_->GetCount()) {
        auto* child = dynamic_cast<T3DObject*>(children_->operator[](count));
        children_->RemoveAt(count);
        if (child) child->SetParent(parent_, true);
    }
    // Released only after the loop, because LinkToParent still searches the old parent's list
    // while a child is being moved.
    children_.reset();
    if (parent_) {
        // Deleted without Destroy, the parent's list would keep a dangling
        // pointer: its list is only told of destructions announced first.
        if (long index = parent_->children_ ? parent_->children_->Find(this) : 0) parent_->children_->RemoveAt(index);
        parent_->RemoveObserver(this, true);
        parent_ = nullptr;
    }
}

const ClassTagEntry& T3DObject::GetClassEntry() const {
    // The comma expression registers the class table before the lookup; the static keeps the entry
    // for later calls.
    static const ClassTagEntry& entry = (RegisterCoreClasses(), ClassEntryFor(tags::k3Obj));
    return entry;
}

// --- Placement

void T3DObject::SetLocalFrame(const CoordinateFrame& frame) {
    // An equal frame leaves the caches valid and sends no move notice.
    if (frame == localFrame_) return;
    localFrame_ = frame;
    InvalidateWorldFrames();
}

const CoordinateFrame& T3DObject::GetWorldFrame() const {
    if (!worldValid_) {
        // The parent's frame goes on the left: under an unrotated parent at (10, 0, 0), a local
        // origin of (1, 2, 3) gives the world origin (11, 2, 3). The recursion refreshes the
        // outdated caches up the chain.
        worldFrame_ = parent_ ? parent_->GetWorldFrame() * localFrame_ : localFrame_;
        worldValid_ = true;
    }
    return worldFrame_;
}

const CoordinateFrame& T3DObject::GetInverseWorldFrame() const {
    if (!inverseValid_) {
        // The inverse of parent * local is inverse(local) * inverse(parent), so the parent's
        // inverse is multiplied on the right.
        CoordinateFrame inverse = localFrame_.Inverse();
        if (parent_) inverse.PostMultiply(parent_->GetInverseWorldFrame());
        inverseWorldFrame_ = inverse;
        inverseValid_ = true;
    }
    return inverseWorldFrame_;
}

// Solves world = parent * local for the local frame. Under an unrotated parent at x = 10, a
// requested world x of 12 is stored as local x = 2.
void T3DObject::SetWorldFrame(const CoordinateFrame& frame) {
    if (!parent_)
        SetLocalFrame(frame);
    else
        SetLocalFrame(parent_->GetInverseWorldFrame() * frame);
}

// Multiplies local frames up to, but not including, the ancestor's own. For null, or an object
// that is not on the parent chain, the walk ends at the root and the result is the world frame.
CoordinateFrame T3DObject::GetFrameRelativeToAncestor(const T3DObject* ancestor) const {
    if (ancestor == this) return CoordinateFrame();
    if (ancestor == parent_ || !parent_) return localFrame_;
    return parent_->GetFrameRelativeToAncestor(ancestor) * localFrame_;
}

CoordinateFrame T3DObject::GetFrameRelativeTo(const T3DObject* reference) const {
    if (!reference) return GetWorldFrame();
    if (reference->GetWorldFrame().IsIdentity()) return GetWorldFrame();
    if (reference == this) return CoordinateFrame();
    const T3DObject* common = FindCommonAncestor(reference);
    if (common == this) return reference->GetFrameRelativeToAncestor(common).Inverse();
    if (common == reference) return GetFrameRelativeToAncestor(common);
    // Both frames are taken relative to the common ancestor and the reference's is inverted. With
    // unrotated siblings at x = 7 for this object and x = 3 for the reference, the result is x =
    // 4. Without a common ancestor both factors are world frames, and the formula still holds.
    return reference->GetFrameRelativeToAncestor(common).Inverse() * GetFrameRelativeToAncestor(common);
}

CoordinateFrame T3DObject::GetInverseFrameRelativeTo(const T3DObject* reference) const {
    if (!reference) return GetInverseWorldFrame();
    if (reference == this) return CoordinateFrame();
    const T3DObject* common = FindCommonAncestor(reference);
    if (common == this) return reference->GetFrameRelativeToAncestor(common);
    if (common == reference) return GetFrameRelativeToAncestor(common).Inverse();
    // The inverse of the product in GetFrameRelativeTo: the factors swap places and the inversion
    // moves to the other one.
    return GetFrameRelativeToAncestor(common).Inverse() * reference->GetFrameRelativeToAncestor(common);
}

void T3DObject::SetFrameRelativeTo(const T3DObject* reference, const CoordinateFrame& frame) {
    if (!reference)
        SetWorldFrame(frame);
    else if (reference == this)
        SetLocalFrame(localFrame_ * frame);
    else
        SetLocalFrame(reference->GetFrameRelativeTo(parent_) * frame);
}

void T3DObject::LocalToWorld(CoordinateFrame& frame) const { frame.PreMultiply(GetWorldFrame()); }

void T3DObject::WorldToLocal(CoordinateFrame& frame) const { frame.PreMultiply(GetInverseWorldFrame()); }

void T3DObject::LocalToParent(CoordinateFrame& frame) const { frame.PreMultiply(localFrame_); }

// Goes from the top down: when a child sends its notice, its ancestors within the moved subtree
// are already marked outdated. In the reverse order, an observer reading the child's frame would
// have it computed from the parent's old cache and marked valid again.
void T3DObject::InvalidateWorldFrames() {
    NotifyMoved();
    TIndexedArrayIterator<TWorldObject*> it(children_.get());
    while (it.Next())
        if (auto* child = dynamic_cast<T3DObject*>(*it.Current())) child->InvalidateWorldFrames();
}

void T3DObject::NotifyMoved() {
    // The flags are cleared before the notice, so an observer that asks for the world frame in
    // response gets the new one.
    worldValid_ = false;
    inverseValid_ = false;
    NotifyChange(tags::kMove);
}

// --- Tree

std::unique_ptr<TIndexedArrayIterator<TWorldObject*>> T3DObject::NewChildIterator() const {
    // The destructor releases the list, so callers must be ready for null.
    if (!children_) return nullptr;
    return std::make_unique<TIndexedArrayIterator<TWorldObject*>>(children_.get());
}

// The test is strict, so an object does not descend from itself. Null counts as the space above
// the roots, from which every object descends.
bool T3DObject::IsDescendantOf(const T3DObject* object) const {
    if (!object) return true;
    for (const T3DObject* p = parent_; p; p = p->parent_)
        if (p == object) return true;
    return false;
}

bool T3DObject::IsAncestorOf(const T3DObject* object) const { return object && object->IsDescendantOf(this); }

// Walks up from the other object, itself included, to the first strict ancestor of this one. This
// object is never the answer: if the other lies below it, the result is this object's parent or
// null.
T3DObject* T3DObject::FindCommonAncestor(const T3DObject* other) const {
    for (const T3DObject* candidate = other; candidate; candidate = candidate->parent_)
        if (IsDescendantOf(candidate)) return const_cast<T3DObject*>(candidate);
    return nullptr;
}

void T3DObject::SetParent(T3DObject* parent, bool keepWorld) {
    T3DObject* object = this;
    for (;;) {
        if (parent == object->parent_) return;
        if (parent == object) {
            // A request to be its own parent is treated as a request to become a root.
            parent = nullptr;
            continue;
        }
        if (object->IsAncestorOf(parent)) {
            // Hanging an object below its own descendant would close a loop:
            // the descendant comes up to the object's parent instead.
            T3DObject* descendant = parent;
            // If A hangs below P and is to go under its own descendant D, then D is moved to P and
            // A stays where it is. The next pass repeats the checks for D.
            parent = object->parent_;
            object = descendant;
            continue;
        }
        object->RelinkTo(parent, keepWorld);
        return;
    }
}

void T3DObject::RelinkTo(T3DObject* parent, bool keepWorld) {
    if (keepWorld) {
        // A copy is needed, since GetWorldFrame returns a reference to the cache that is about to
        // be recomputed.
        const CoordinateFrame world = GetWorldFrame();
        LinkToParent(parent);
        // The cached frames belong to the old chain whether or not the local
        // frame has to change.
        worldValid_ = false;
        inverseValid_ = false;
        // SetLocalFrame returns early when the new local frame equals the old one, which is why
        // the caches are cleared by hand above. The descendants' world frames are still right in
        // that case.
        SetWorldFrame(world);
    } else {
        LinkToParent(parent);
        // The local frame is kept, so the new parent moves the whole subtree in the world.
        InvalidateWorldFrames();
    }
}

void T3DObject::LinkToParent(T3DObject* parent) {
    T3DObject* old = parent_;
    if (old) {
        if (long index = old->children_->Find(this)) old->children_->RemoveAt(index);
    }
    if (parent) parent->children_->Add(this);
    if (old) old->RemoveObserver(this, true);
    if (parent) parent->AddObserver(this, true);
    parent_ = parent;
    // Sent once the child lists, the observer links and parent_ agree, so receivers see the
    // finished link.
    NotifyChange(tags::kParent);
    OnParentChanged(old, parent);
}

// Passes the change down the subtree. Descendants receive the old and new parent of the object
// that was relinked, not their own parent, which has not changed.
void T3DObject::OnParentChanged(T3DObject* oldParent, T3DObject* newParent) {
    TIndexedArrayIterator<TWorldObject*> it(children_.get());
    while (it.Next())
        if (auto* child = dynamic_cast<T3DObject*>(*it.Current())) child->OnParentChanged(oldParent, newParent);
}

// --- Colour, visibility and users

void T3DObject::GetColor(ColorRGB& out) const { out = color_->GetColor(); }

void T3DObject::SetColor(const ColorRGB& color) { color_->SetColor(color); }

bool T3DObject::IsShown() {
    bool shown = false;
    bool editable = true;
    // An object that cannot supply the attribute counts as hidden.
    return GetBoolAttr(TVisibilityItem::kVisibleAttribute, &shown, &editable) && shown;
}

// Returns the previous state, so a caller can restore it later; the attribute is written only when
// the state changes.
bool T3DObject::SetShown(bool shown) {
    const bool previous = IsShown();
    if (previous != shown) SetBoolAttr(TVisibilityItem::kVisibleAttribute, shown);
    return previous;
}

// Null and duplicates are ignored, so one RemoveUser call undoes any number of AddUser calls for
// the same constraint.
void T3DObject::AddUser(TWorldObject* constraint) {
    if (constraint && !users_.Find(constraint)) users_.Add(constraint);
}

void T3DObject::RemoveUser(TWorldObject* constraint) {
    if (long index = constraint ? users_.Find(constraint) : 0) users_.RemoveAt(index);
}

void T3DObject::UpdateUsers() {
    TIndexedArrayIterator<TWorldObject*> it(&users_);
    while (it.Next())
        if (auto* user = dynamic_cast<AttachmentUser*>(*it.Current())) user->UpdateActive(true);
}

// --- Own virtual operations

void T3DObject::GetBoundingBox(TBoundingBox& out) const { out.SetZero(); }

// Finds the farthest reach from the local origin along an axis, not the width of the box. For a
// box from (-3, -1, 0) to (2, 1, 5), the lowest value -3 becomes 3, and the upper value 5 then
// replaces it.
double T3DObject::GetLargestExtent() const {
    TBoundingBox box;
    GetBoundingBox(box);
    const double* lo = box.Min();
    const double* hi = box.Max();
    double v = lo[0];
    for (int i = 1; i < 3; ++i)
        if (lo[i] < v) v = lo[i];
    if (v < 0) v = -v;
    for (int i = 0; i < 3; ++i)
        if (hi[i] > v) v = hi[i];
    return v;
}

// --- World object

void T3DObject::OnObjectDeleted(Observable* object, bool flag) {
    // When the parent goes away this object becomes a root and keeps its world placement.
    if (parent_ && object == static_cast<Observable*>(parent_)) SetParent(nullptr, true);
    TWorldObject::OnObjectDeleted(object, flag);
}

void T3DObject::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    // A size notice counts only when it comes from the direct parent; other senders do not move
    // this object.
    if (tag == SizeChangeNotice::kTag && parent_ && sender == static_cast<Observable*>(parent_)) {
        if (const auto* size = dynamic_cast<const SizeChangeNotice*>(&notice)) RescaleToParentSize(*size);
    }
    TWorldObject::Notify(tag, notice, sender);
}

void T3DObject::RescaleToParentSize(const SizeChangeNotice& notice) {
    const Vector3& origin = localFrame_.GetOrigin();
    Vector3 scaled = origin;
    for (int i = 0; i < 3; ++i) {
        // The sign picks the side of the parent's box to follow. If the maximum x grows from 2 to
        // 3, an origin at x = 1 moves to 1.5; if the minimum goes from -2 to -4, one at -1 moves
        // to -2.
        const bool positive = origin[i] >= 0;
        const double before = positive ? notice.GetBefore().Max()[i] : notice.GetBefore().Min()[i];
        const double after = positive ? notice.GetAfter().Max()[i] : notice.GetAfter().Min()[i];
        // A side that was at zero gives no ratio, so that component keeps its value.
        if (after != before && origin[i] != 0 && before != 0) scaled[i] = origin[i] * after / before;
    }
    if (scaled != origin) {
        CoordinateFrame frame = localFrame_;
        frame.SetOrigin(scaled);
        SetLocalFrame(frame);
    }
    UpdateUsers();
}

bool T3DObject::ReadRecord(long kind, ObjectStreamReader* reader) {
    switch (kind) {
        case kParentReferenceRecord:
            // The value is read only to move the stream past it; the parent comes from the
            // placement records.
            reader->ReadLong();
            return true;
        case kPlacementQuaternionRecord:
        case kPlacementAnglesRecord:
        case kPlacementRecord: {
            // The frame's index doubles as the field number of the parent reference. The third
            // placement record gets field 2, and ResolveReferences takes its frame from
            // pendingFrames_[2].
            const auto field = static_cast<short>(pendingFrames_.size());
            pendingFrames_.emplace_back();
            reader->ReadObjectReference(this, field);
            CoordinateFrame& frame = pendingFrames_.back();
            if (kind == kPlacementQuaternionRecord)
                ReadFrameAsQuaternion(*reader, frame);
            else if (kind == kPlacementAnglesRecord)
                ReadFrameWithAngles(*reader, frame);
            else
                ReadFrameWithAnglesAndMatrix(*reader, frame);
            return true;
        }
        default:
            return TWorldObject::ReadRecord(kind, reader);
    }
}

// The parent's id goes ahead of the frame in all three placement forms, matching the order in
// which ReadRecord takes them.
bool T3DObject::WriteRecord(long kind, ObjectStreamWriter* writer) {
    switch (kind) {
        case kPlacementQuaternionRecord:
            writer->WriteObjectId(parent_);
            WriteFrameAsQuaternion(*writer, localFrame_);
            return true;
        case kPlacementAnglesRecord:
            writer->WriteObjectId(parent_);
            WriteFrameWithAngles(*writer, localFrame_);
            return true;
        case kPlacementRecord:
            writer->WriteObjectId(parent_);
            WriteFrameWithAnglesAndMatrix(*writer, localFrame_);
            return true;
        default:
            return TWorldObject::WriteRecord(kind, writer);
    }
}

void T3DObject::ResolveReferences(ObjectStreamReader* reader, long kind, short field, TWorldObject* target) {
    if (kind == kPlacementQuaternionRecord || kind == kPlacementAnglesRecord || kind == kPlacementRecord) {
        // The stored frame is relative to the parent, so the link is made without preserving the
        // world placement and the frame is set afterwards. A target that is null or not a
        // T3DObject makes this object a root.
        SetParent(dynamic_cast<T3DObject*>(target), false);
        if (field >= 0 && static_cast<size_t>(field) < pendingFrames_.size()) SetLocalFrame(pendingFrames_[field]);
        return;
    }
    TWorldObject::ResolveReferences(reader, kind, field, target);
}

void T3DObject::CompleteLoading(ObjectStreamReader* reader) {
    // The parked frames are dropped here, so the parent references must have been resolved by now.
    pendingFrames_.clear();
    TWorldObject::CompleteLoading(reader);
}

void T3DObject::OnObjectLeaving(TWorldObject* object, EditRecorder* action) {
    // The placement record holds both the parent and the local frame, the two things that losing
    // the parent changes.
    if (action && object && object == static_cast<TWorldObject*>(parent_)) action->AddChange(this, kPlacementRecord);
    TWorldObject::OnObjectLeaving(object, action);
}

void T3DObject::AddToAction(EditRecorder* action, FourCC attribute) {
    TWorldObject::AddToAction(action, attribute);
    // SetRealAttr refreshes the users after a world placement edit, so they are recorded with it.
    // Edits of the local values do not refresh them and add no user records.
    if (!action || !IsWorldPlacementAttribute(attribute)) return;
    for (long i = 1; i <= users_.GetCount(); ++i) action->AddChange(users_[i], kUserChangeRecord);
}

void T3DObject::WriteRecords(ObjectStreamWriter* writer) {
    writer->WriteRecord(this, kPlacementRecord, 0);
    TWorldObject::WriteRecords(writer);
}

// --- Attributes

bool T3DObject::GetRealAttr(FourCC attribute, double* value, double* min, double* max, TDimensionCode* dimension,
                            bool* editable) {
    // In these four groups min, max and editable are left as the caller set them; other attributes
    // go to the base class.
    if (int axis = AxisOf(kLocalOrigin, attribute); axis >= 0) {
        *value = localFrame_.GetOrigin()[axis];
        *dimension = kDimLength;
        return true;
    }
    if (int axis = AxisOf(kLocalAngle, attribute); axis >= 0) {
        *value = localFrame_.GetOrientation().GetAngle(axis);
        *dimension = kDimAngle;
        return true;
    }
    if (int axis = AxisOf(kWorldOrigin, attribute); axis >= 0) {
        *value = GetWorldFrame().GetOrigin()[axis];
        *dimension = kDimLength;
        return true;
    }
    if (int axis = AxisOf(kWorldAngle, attribute); axis >= 0) {
        *value = GetWorldFrame().GetOrientation().GetAngle(axis);
        *dimension = kDimAngle;
        return true;
    }
    return TWorldObject::GetRealAttr(attribute, value, min, max, dimension, editable);
}

bool T3DObject::SetRealAttr(FourCC attribute, double value) {
    if (int axis = AxisOf(kLocalOrigin, attribute); axis >= 0) {
        // The edit is made on a copy so that SetLocalFrame can compare it with the current frame
        // and invalidate the caches. Changing localFrame_ directly would leave old world frames in
        // use.
        CoordinateFrame frame = localFrame_;
        frame.SetOriginComponent(axis, value);
        SetLocalFrame(frame);
        return true;
    }
    if (int axis = AxisOf(kLocalAngle, attribute); axis >= 0) {
        CoordinateFrame frame = localFrame_;
        frame.SetEulerAngle(1, axis, value);
        SetLocalFrame(frame);
        return true;
    }
    if (int axis = AxisOf(kWorldOrigin, attribute); axis >= 0) {
        CoordinateFrame frame = GetWorldFrame();
        frame.SetOriginComponent(axis, value);
        SetWorldFrame(frame);
        UpdateUsers();
        return true;
    }
    if (int axis = AxisOf(kWorldAngle, attribute); axis >= 0) {
        CoordinateFrame frame = GetWorldFrame();
        frame.SetEulerAngle(1, axis, value);
        SetWorldFrame(frame);
        UpdateUsers();
        return true;
    }
    return TWorldObject::SetRealAttr(attribute, value);
}

bool T3DObject::GetLinkAttr(FourCC attribute, TWorldObject** value, bool* editable) {
    // Both tags read the parent, but SetLinkAttr accepts only kParent for changing it.
    if (attribute == tags::kParent || attribute == tags::kParentReference) {
        *value = parent_;
        return true;
    }
    return TWorldObject::GetLinkAttr(attribute, value, editable);
}

bool T3DObject::SetLinkAttr(FourCC attribute, TWorldObject* value) {
    if (attribute != tags::kParent) return TWorldObject::SetLinkAttr(attribute, value);
    auto* parent = dynamic_cast<T3DObject*>(value);
    // Only 3D objects can be parents; anything else leaves the link alone.
    if (value && !parent) return true;
    // Null detaches the object; in either case it keeps its place in the world.
    SetParent(parent, true);
    return true;
}

bool T3DObject::GetTransformAttr(FourCC attribute, CoordinateFrame* value, bool* editable) {
    if (attribute == tags::kWorldFrame) {
        *value = GetWorldFrame();
        return true;
    }
    if (attribute == tags::kLocalFrame) {
        *value = localFrame_;
        return true;
    }
    return TWorldObject::GetTransformAttr(attribute, value, editable);
}

bool T3DObject::GetUnitReferenceAttr(FourCC attribute, TFormulaField* value, double* min, double* max,
                                     TDimensionCode* dimension) {
    for (const UnitReference& unit : kUnitReferences) {
        // A match yields the value 1 with both limits at 1, in the row's dimension. An attribute
        // missing from the table returns false without asking the base class.
        if (unit.attribute != attribute) continue;
        *value = TFormulaField(1.0);
        *min = 1.0;
        *max = 1.0;
        *dimension = unit.dimension;
        return true;
    }
    return false;
}
