/*
 * Moves and aims a camera, fits it to boxes or the whole world, and keeps its home view and view
 * history through loading and saving. ShowStandardView and LookAtSelection set a zoom and a frame
 * and then let UpdateView store the result, while PreviousView and NextView only walk the stored
 * views. NotifyMoved compares angles with lastOrientation_ to announce turns. Reading fills lens
 * and home without notices, and whatever depends on the placement or the world waits for
 * ResolveReferences or SetSubject. TCamera adds a half turn to placements while it loads.
 */
#include "render/camera/TCameraBase.h"

#include <cmath>

#include "core/CoreClasses.h"
#include "core/FrameStreamForms.h"
#include "core/NumberFormat.h"
#include "core/ObservableList.h"
#include "core/TBoundingBox.h"
#include "core/TDimensionCode.h"
#include "core/Tags.h"
#include "model/DocumentServices.h"
#include "model/InteractionServices.h"
#include "model/TWorld.h"
#include "render/camera/TCameraMgr.h"

namespace {

// The result indexes targetOffset_; -1 sends the attribute on to the base class.
int TargetAxis(FourCC attribute) {
    if (attribute == camera_attributes::kTargetX) return 0;
    if (attribute == camera_attributes::kTargetY) return 1;
    if (attribute == camera_attributes::kTargetZ) return 2;
    return -1;
}

// The standard view (a direction code of the space manager) of a command;
// -1 for the other commands.
int StandardViewOf(unsigned commandId) {
    // The codes cannot be had by subtracting command ids, which run in another order: top is 9038,
    // next after front's 9037, yet its code is 4.
    switch (commandId) {
        case camera_commands::kFrontView:
            return 0;
        case camera_commands::kBackView:
            return 1;
        case camera_commands::kLeftView:
            return 2;
        case camera_commands::kRightView:
            return 3;
        case camera_commands::kTopView:
            return 4;
        case camera_commands::kBottomView:
            return 5;
        default:
            return -1;
    }
}

// Compared exactly, without a tolerance, so the smallest change of an angle counts as a turn.
bool SameAngles(const Orientation& a, const Orientation& b) {
    for (int i = 0; i < 3; ++i)
        if (a.GetAngle(i) != b.GetAngle(i)) return false;
    return true;
}

}  // namespace

// --- Construction

TCameraBase::TCameraBase() {
    const double eye[3] = {0.0, 0.0, 3.0};
    SetWorldFrame(CoordinateFrame(eye));
}

// Stops observing the target while the camera is still whole.
TCameraBase::~TCameraBase() { ReleaseTarget(); }

const ClassTagEntry& TCameraBase::GetClassEntry() const {
    // The comma makes registration run before the lookup, and the static keeps both to the first
    // call.
    static const ClassTagEntry& entry = (RegisterCoreClasses(), ClassEntryFor(tags::kCAMR));
    return entry;
}

void TCameraBase::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(tags::kCAMR); }

void TCameraBase::GetBaseName(std::string& out) const {
    std::string root;
    T3DObject::GetBaseName(root);
    out = "camera" + root;
}

// --- Lens

bool TCameraBase::IsUsableLensValue(double value) { return value > 0.0 && std::isfinite(value); }

void TCameraBase::SetIsoZoom(double zoom) {
    if (!IsUsableLensValue(zoom) || zoom == isoZoom_) return;
    isoZoom_ = zoom;
    NotifyChange(kLensNotice);
}

void TCameraBase::SetDepthAngle(double radians) {
    if (!IsUsableLensValue(radians) || radians == depthAngle_) return;
    depthAngle_ = radians;
    NotifyChange(kLensNotice);
}

// The flag changes before the refit, so observers reached from ShowStandardView already read the
// new projection. The notice at the end goes out even when the refit leaves the zoom as it was.
void TCameraBase::SetPerspective(bool perspective, bool resetView) {
    if (perspective == perspective_) return;
    perspective_ = perspective;
    if (resetView) ShowStandardView(camera_commands::kViewAll);
    NotifyChange(kLensNotice);
}

// --- Aim

void TCameraBase::ReleaseTarget() {
    // The pointer is cleared first, so code reached through RemoveObserver already finds a camera
    // without a target.
    if (T3DObject* target = target_) {
        target_ = nullptr;
        target->RemoveObserver(this, false);
    }
}

void TCameraBase::SetTrackedObject(T3DObject* object, double x, double y, double z) {
    // The camera as its own target is stored as null, so it never observes itself.
    if (object == this) object = nullptr;
    if (object != target_) {
        ReleaseTarget();
        if (object) {
            object->AddObserver(this, false);
            target_ = object;
        }
    }
    // Reached for an unchanged object too: a new point on the same target turns the camera without
    // touching the observer link.
    targetOffset_ = Vector3(x, y, z);
    Aim();
}

void TCameraBase::Aim() {
    const Vector3 offset = targetOffset_;
    // A point on the camera's own -z axis, or at the eye, is already aimed at.
    if (!target_ && offset.x == 0.0 && offset.y == 0.0 && offset.z <= 0.0) return;
    // The target in the camera's own axes.
    const Vector3 p = GetInverseFrameRelativeTo(GetTrackedObject()).TransformPoint(offset);
    // A target at the eye gives no direction to turn to.
    if (p.x != 0.0 || p.y != 0.0 || p.z != 0.0) {
        // Turning about x by a brings p into the x-z plane; turning about
        // the new y by b then points -z at it, whatever the signs of x and y.
        const double a = SafeAtan2(p.y, -p.z);
        // Example: p = (1, 0, -1) gives a = 0 and b = atan2(-1, 1), which is -45 degrees, and -z
        // then points at (1, 0, -1).
        const double b = SafeAtan2(-p.x, std::sqrt(p.y * p.y + p.z * p.z));
        CoordinateFrame frame = GetLocalFrame();
        // Turns about the camera's own axes, so the eye stays where it is.
        frame.PostRotate(Orientation(a, b, 0.0));
        SetLocalFrame(frame);
    }
    // The camera's axes turned with it, so its own point now lies straight ahead at the same
    // distance: (3, 0, -4) becomes (0, 0, -5). Keeping the old offset would make the next Aim turn
    // again.
    if (!target_) targetOffset_ = Vector3(0.0, 0.0, -offset.Length());
}

// --- Home and history

void TCameraBase::SetHome(const CoordinateFrame& frame, double depthAngle, double isoZoom) {
    home_.frame = frame;
    home_.depthAngle = depthAngle;
    home_.isoZoom = isoZoom;
}

// Going home counts as a new view: UpdateView drops the views ahead of the current one unless home
// equals the last one stored.
void TCameraBase::ApplyHome() {
    ApplyView(home_);
    UpdateView();
}

void TCameraBase::SetHomeToCurrent() { SetHome(GetLocalFrame(), depthAngle_, isoZoom_); }

CameraView TCameraBase::CaptureView() const {
    CameraView view;
    view.frame = GetLocalFrame();
    view.isoZoom = isoZoom_;
    view.depthAngle = depthAngle_;
    return view;
}

void TCameraBase::ApplyView(const CameraView& view) {
    // A copy: applying a stored view may change the history it came from.
    const CameraView applied = view;
    SetLocalFrame(applied.frame);
    SetIsoZoom(applied.isoZoom);
    SetDepthAngle(applied.depthAngle);
}

// Compares with the last stored view, not the current one. Example: with five views and the third
// current, a new view removes the fifth and fourth and becomes number four. At 50 views the oldest
// goes first, leaving 49 and room for the new one. The last view is current afterwards in every
// case.
void TCameraBase::UpdateView() {
    const CameraView view = CaptureView();
    if (history_.empty()) {
        history_.push_back(view);
    } else if (view != history_.back()) {
        while (currentView_ < GetViewCount()) history_.pop_back();
        while (GetViewCount() > kMaxViews - 1) history_.erase(history_.begin());
        history_.push_back(view);
    }
    currentView_ = GetViewCount();
}

// Indexes are 1-based: with three views stored, index 1 allows only forward and index 3 only back.
bool TCameraBase::CanGoBack() const { return GetViewCount() >= 2 && currentView_ > 1; }

bool TCameraBase::CanGoForward() const { return GetViewCount() >= 2 && currentView_ < GetViewCount(); }

void TCameraBase::PreviousView() {
    if (!CanGoBack()) return;
    // The index moves before the view is applied, and UpdateView is not called, so the views ahead
    // stay stored for NextView.
    --currentView_;
    ApplyView(GetStoredView(currentView_));
}

void TCameraBase::NextView() {
    if (!CanGoForward()) return;
    ++currentView_;
    ApplyView(GetStoredView(currentView_));
}

// --- Framing

void TCameraBase::ShowStandardView(unsigned commandId) {
    const int standard = StandardViewOf(commandId);
    if (standard < 0 && commandId != camera_commands::kViewAll) return;
    SpaceManagerServices* space = GetSpaceManager(GetWorldOf(this));
    // Without a world or its space manager nothing changes and nothing is recorded.
    if (!space) return;
    space->InvalidateSpace(true);
    CoordinateFrame frame;
    double zoom = 0.0;
    if (standard < 0)
        space->FitViewAlongAxisForAspect(GetWorldFrame(), depthAngle_, pictureAspect_, frame, zoom);
    else
        space->FitStandardView(standard, depthAngle_, frame, zoom);
    SetIsoZoom(zoom);
    // The fits are world placements.
    SetWorldFrame(frame);
    // Stored before the notice below, so its observers find the view already in the history.
    UpdateView();
    if (standard >= 0) {
        lastOrientation_ = GetWorldFrame().GetOrientation();
        NotifyObservers(CameraPresetNotice(this, static_cast<long>(commandId)));
    }
}

void TCameraBase::SetPictureAspect(double aspect) {
    if (aspect > 0.0 && std::isfinite(aspect)) pictureAspect_ = aspect;
}

void TCameraBase::LookAt(const TBoundingBox& box) {
    if (box.IsEmpty() || !box.IsFinite()) return;
    double size[3], centre[3];
    box.GetSize(size);
    box.GetCenter(centre);
    // Set before the distance, which is computed from isoZoom_. A box without width and height
    // gives 0, which the setter refuses, so the previous zoom then decides the distance.
    SetIsoZoom(std::max(size[0], size[1]));
    const double distance = isoZoom_ / std::atan(2.0 * depthAngle_);
    // The eye goes in front of the box's near face, on the line through its
    // centre along the camera's own z axis.
    const double move[3] = {centre[0], centre[1], box.Max()[2] + distance};
    CoordinateFrame frame = GetLocalFrame();
    frame.TranslateLocal(move);
    SetLocalFrame(frame);
}

void TCameraBase::AddObjectBox(TWorldObject* object, TBoundingBox& box) const {
    auto* placed = dynamic_cast<T3DObject*>(object);
    if (!placed) return;
    TBoundingBox own;
    placed->GetBoundingBox(own);
    // One unbounded box would spoil the union, so such an object is left out.
    if (!own.IsFinite()) return;
    // From the object's own coordinates into the camera's, the axes in which the boxes are joined.
    own.Transform(placed->GetFrameRelativeTo(this));
    box.AddBox(own);
}

void TCameraBase::LookAtSelection() {
    // The box is built in the camera's axes: LookAt moves along them.
    TBoundingBox box;
    if (SelectionManagerServices* selection = FindSelectionManager(GetWorldOf(this))) {
        TIndexedArrayIterator<TWorldObject*> it(&selection->GetSelection());
        while (it.Next()) {
            TWorldObject* object = *it.Current();
            if (!object) continue;
            if (object->IsKindOfTag(tags::k3Obj)) {
                AddObjectBox(object, box);
            } else if (object->IsKindOfTag(tags::kCnst)) {
                // These objects count through what is attached to them. Attachments are numbered
                // from 1, and a null one fails the cast in AddObjectBox and is skipped.
                if (auto* user = dynamic_cast<AttachmentUser*>(object))
                    for (long i = 1; i <= user->GetAttachmentCount(); ++i) AddObjectBox(user->GetAttachment(i), box);
            }
        }
    }
    // Without a selection manager, with an empty selection, or with only unbounded objects,
    // nothing has been added to the box.
    if (!box.IsFinite()) {
        ShowStandardView(camera_commands::kViewAll);
    } else {
        // LookAt ignores an empty box, so it is widened first: with a symbol size of 0.25, a side
        // from 1 to 1 becomes 0.75 to 1.25.
        if (box.IsEmpty()) {
            const double grow = GetWorldSymbolSize(this);
            for (int i = 0; i < 3; ++i) {
                box.Min()[i] -= grow;
                box.Max()[i] += grow;
            }
        }
        LookAt(box);
    }
    // LookAt records nothing itself. After View All this meets the view just stored and adds no
    // second one.
    UpdateView();
}

// --- 3D object and world object

void TCameraBase::NotifyMoved() {
    T3DObject::NotifyMoved();
    if (!SameAngles(GetLocalFrame().GetOrientation(), lastOrientation_)) {
        lastOrientation_ = GetWorldFrame().GetOrientation();
        NotifyObservers(CameraPresetNotice(this, 0));
    }
}

void TCameraBase::OnObjectDeleted(Observable* object, bool flag) {
    // The target going away leaves the camera aiming at itself.
    if (target_ && object == static_cast<Observable*>(target_)) target_ = nullptr;
    T3DObject::OnObjectDeleted(object, flag);
}

void TCameraBase::SetSubject(TWorldObject* world) {
    T3DObject::SetSubject(world);
    TWorld* owner = GetWorldOf(this);
    // Leaving a world ends here, and a pending command stays for the next one joined.
    if (!owner) return;
    auto* manager = dynamic_cast<TCameraMgr*>(owner->FindObjectByTag(tags::kCameraManager));
    if (manager && manager->ReframesCameras()) {
        ShowStandardView(camera_commands::kViewAll);
        SetHomeToCurrent();
    }
    if (const long command = pendingStandardView_) {
        // Cleared before it is performed, so joining another world later does not repeat it. It
        // runs after the manager's reframing, so its view becomes the home.
        pendingStandardView_ = 0;
        ShowStandardView(static_cast<unsigned>(command));
        SetHomeToCurrent();
    }
}

bool TCameraBase::IsPlacementRecord(long kind) const {
    return kind == kPlacementQuaternionRecord || kind == kPlacementAnglesRecord || kind == kPlacementRecord;
}

bool TCameraBase::ReadRecord(long kind, ObjectStreamReader* reader) {
    switch (kind) {
        case kLensRecord: {
            // A damaged value keeps the default, as the setters would.
            const double angle = reader->ReadReal();
            // Both numbers are read before either is checked, so a refused one does not shift the
            // records that follow.
            const double zoom = reader->ReadReal();
            if (IsUsableLensValue(angle)) depthAngle_ = angle;
            if (IsUsableLensValue(zoom)) isoZoom_ = zoom;
            return true;
        }
        case kPerspectiveRecord:
            perspective_ = reader->ReadLong() != 0;
            return true;
        case kHomeViewRecord: {
            // A refused value leaves CameraView's own defaults, depth angle 0.5 and zoom 1.0, not
            // the camera's current lens.
            CameraView view;
            ReadFrameWithAnglesAndMatrix(*reader, view.frame);
            const double angle = reader->ReadReal();
            const double zoom = reader->ReadReal();
            if (IsUsableLensValue(angle)) view.depthAngle = angle;
            if (IsUsableLensValue(zoom)) view.isoZoom = zoom;
            home_ = view;
            return true;
        }
        case kHomeFrameRecord:
        case kHomeFrameAnglesRecord: {
            CoordinateFrame frame;
            if (kind == kHomeFrameRecord)
                ReadFrameAsQuaternion(*reader, frame);
            else
                ReadFrameWithAngles(*reader, frame);
            // These records hold no lens, so the home takes the lens as read so far; a lens record
            // coming later would not reach it.
            SetHome(frame, depthAngle_, isoZoom_);
            return true;
        }
        case kHomeIsCurrentRecord:
            // Nothing to read: the home is taken once the placement is known.
            reader->AddDeferredReference(this, 0);
            return true;
        case kStandardHomeRecord:
            pendingStandardView_ = reader->ReadLong();
            return true;
        default:
            return T3DObject::ReadRecord(kind, reader);
    }
}

bool TCameraBase::WriteRecord(long kind, ObjectStreamWriter* writer) {
    // The order of the values must match ReadRecord: depth angle before iso zoom, and the home
    // frame before both.
    switch (kind) {
        case kLensRecord:
            writer->WriteReal(depthAngle_);
            writer->WriteReal(isoZoom_);
            return true;
        case kPerspectiveRecord:
            writer->WriteLong(perspective_ ? 1 : 0);
            return true;
        case kHomeViewRecord:
            WriteFrameWithAnglesAndMatrix(*writer, home_.frame);
            writer->WriteReal(home_.depthAngle);
            writer->WriteReal(home_.isoZoom);
            return true;
        default:
            return T3DObject::WriteRecord(kind, writer);
    }
}

void TCameraBase::WriteRecords(ObjectStreamWriter* writer) {
    // A home read from one of the older records is saved in the current home record, since the
    // older kinds are not written.
    writer->WriteRecord(this, kLensRecord, 0);
    writer->WriteRecord(this, kPerspectiveRecord, 0);
    writer->WriteRecord(this, kHomeViewRecord, 0);
    T3DObject::WriteRecords(writer);
}

void TCameraBase::ResolveReferences(ObjectStreamReader* reader, long kind, short field, TWorldObject* target) {
    if (kind == kHomeIsCurrentRecord) {
        // The deferred reference is the camera's own marker, so the base class does not see it.
        SetHomeToCurrent();
        UpdateView();
        return;
    }
    T3DObject::ResolveReferences(reader, kind, field, target);
    // The placement is known from here on and can enter the history.
    if (kind == kPlacementRecord) UpdateView();
}

bool TCameraBase::GetRealAttr(FourCC attribute, double* value, double* min, double* max,
                              TDimensionCode* dimension, bool* editable) {
    // For the target's axes min, max and editable are left as the caller set them.
    if (const int axis = TargetAxis(attribute); axis >= 0) {
        *value = targetOffset_[axis];
        *dimension = kDimLength;
        return true;
    }
    return T3DObject::GetRealAttr(attribute, value, min, max, dimension, editable);
}

bool TCameraBase::SetRealAttr(FourCC attribute, double value) {
    if (const int axis = TargetAxis(attribute); axis >= 0) {
        targetOffset_[axis] = value;
        // Without a target Aim rewrites the whole offset: setting x to 1 on (0, 0, -1) turns the
        // camera 45 degrees and leaves (0, 0, -1.414), so x reads 0 again.
        Aim();
        return true;
    }
    return T3DObject::SetRealAttr(attribute, value);
}

// --- TCamera

const ClassTagEntry& TCamera::GetClassEntry() const {
    // Only the registry entry is the old one; the inherited WriteClassTag still writes "CAMR".
    static const ClassTagEntry& entry = (RegisterCoreClasses(), ClassEntryFor(kOldCameraTag));
    return entry;
}

// Half a turn about the camera's own y axis keeps the eye and reverses the viewing direction. A
// second call would undo the first, so a placement must be converted only once.
void TCamera::TurnToCurrentConvention() {
    CoordinateFrame frame = GetLocalFrame();
    frame.PostRotate(Orientation(0.0, -kPi, 0.0));
    SetLocalFrame(frame);
}

bool TCamera::ReadRecord(long kind, ObjectStreamReader* reader) {
    if (loading_ && kind == kHomeViewRecord) TurnToCurrentConvention();
    return TCameraBase::ReadRecord(kind, reader);
}

void TCamera::ResolveReferences(ObjectStreamReader* reader, long kind, short field, TWorldObject* target) {
    if (!loading_ || !IsPlacementRecord(kind)) {
        TCameraBase::ResolveReferences(reader, kind, field, target);
        return;
    }
    // Bypasses TCameraBase, which would record the placement before it is turned; the history gets
    // the converted view below.
    T3DObject::ResolveReferences(reader, kind, field, target);
    TurnToCurrentConvention();
    if (kind == kPlacementRecord) UpdateView();
}

void TCamera::CompleteLoading(ObjectStreamReader* reader) {
    // Ends the conversion first, so placements resolved from here on are taken as they are.
    loading_ = false;
    TCameraBase::CompleteLoading(reader);
}
