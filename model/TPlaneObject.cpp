/*
 * Keeps a view's grid, this object and the document's edit plane linked in a chain of parents.
 * SetSubject finds the plane and FollowEditPlane moves the grid onto it and swaps the observed
 * plane. Both attachment_ and editPlane_ are observed but not owned; OnObjectDeleted clears them,
 * so each use must allow for null.
 */
#include "model/TPlaneObject.h"

#include "model/RenderServices.h"
#include "model/TEditPlaneMgr.h"
#include "model/TWorld.h"

TPlaneObject::TPlaneObject(T3DObject* attachment) : attachment_(attachment) {
    SetPersistent(false);
    if (attachment_) {
        attachment_->AddObserver(this, false);
        SetParent(attachment_, false);
    }
}

TPlaneObject::~TPlaneObject() {
    // A pointer still set here belongs to an object that has not reported its deletion, so it can
    // be asked to drop this observer.
    if (attachment_) attachment_->RemoveObserver(this, false);
    if (editPlane_) editPlane_->RemoveObserver(this, false);
}

void TPlaneObject::WriteClassTag(ObjectStreamWriter* /*writer*/) {}

void TPlaneObject::GetBaseName(std::string& out) const {
    std::string root;
    TWorldObject::GetBaseName(root);
    out = "plane" + root;
}

void TPlaneObject::SetSubject(TWorldObject* world) {
    T3DObject::SetSubject(world);
    // Without a world or a manager the plane stays null, which ends the following of the former
    // one.
    T3DObject* plane = nullptr;
    if (auto* document = dynamic_cast<TWorld*>(world))
        if (auto* manager = dynamic_cast<TEditPlaneMgr*>(document->GetObjectByTag(TEditPlaneMgr::kEditPlaneTag)))
            plane = manager->GetPlaneObject();
    FollowEditPlane(plane);
}

void TPlaneObject::FollowEditPlane(T3DObject* plane) {
    if (plane == editPlane_) return;
    // With a null plane the grid is not moved; just the observation ends.
    if (plane) SetFrameRelativeTo(CoordinateFrame(), plane, true);
    if (editPlane_) editPlane_->RemoveObserver(this, false);
    editPlane_ = plane;
    if (editPlane_) editPlane_->AddObserver(this, false);
    UpdateGrid();
}

void TPlaneObject::UpdateGrid() {
    if (auto* grid = dynamic_cast<GridPlaneControl*>(attachment_)) grid->Update();
}

void TPlaneObject::SetFrameRelativeTo(const CoordinateFrame& frame, T3DObject* reference, bool hangOnGrid) {
    if (!attachment_) return;
    // The parent is set before the frame, because a local frame is measured from the parent: in
    // the other order it would first apply to the old one.
    attachment_->SetParent(reference, false);
    attachment_->SetLocalFrame(frame);
    if (hangOnGrid) {
        SetParent(attachment_, false);
        SetLocalFrame(CoordinateFrame());
    }
}

void TPlaneObject::ResetToEditPlane() {
    SetFrameRelativeTo(CoordinateFrame(), editPlane_, true);
    UpdateGrid();
}

void TPlaneObject::Detach() {
    if (!attachment_) return;
    attachment_->SetParent(nullptr, true);
    // While this object hangs on the grid it moves along with it, so cutting that link is
    // unnecessary.
    if (GetParent() != attachment_) SetParent(nullptr, true);
}

void TPlaneObject::ApplyFrame(const Vector3& origin, bool keepOnPlane) {
    if (!attachment_) return;
    // Detaching keeps the world frame, so the orientation read next is the one the grid had on the
    // plane.
    if (!keepOnPlane) Detach();
    CoordinateFrame frame = attachment_->GetWorldFrame();
    frame.SetOrigin(origin);
    attachment_->SetWorldFrame(frame);
    if (keepOnPlane) {
        SetParent(attachment_, false);
        SetLocalFrame(CoordinateFrame());
    }
}

void TPlaneObject::GetFrameRelativeTo(CoordinateFrame& out, const T3DObject* object) const {
    const T3DObject* reference = editPlane_ ? editPlane_ : object;
    CoordinateFrame own = GetLocalFrame();
    // Dropping the own offset leaves just the rotation. With the grid 3 along x and this object 1
    // further, unrotated, the result lies at 3, not 4.
    own.SetOrigin(Vector3());
    if (const T3DObject* parent = GetParent())
        out = parent->GetFrameRelativeTo(reference) * own;
    else
        out = (reference ? reference->GetInverseWorldFrame() : CoordinateFrame()) * own;
}

void TPlaneObject::OnObjectDeleted(Observable* object, bool flag) {
    // The pointers are compared as addresses and cleared before the base class runs, so nothing
    // later reaches the deleted object through them.
    if (editPlane_ && object == static_cast<Observable*>(editPlane_)) editPlane_ = nullptr;
    if (attachment_ && object == static_cast<Observable*>(attachment_)) attachment_ = nullptr;
    T3DObject::OnObjectDeleted(object, flag);
}
