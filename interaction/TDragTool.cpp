#include "interaction/TDragTool.h"

#include <vector>

#include "interaction/DimensionNodes.h"
#include "interaction/TDimensionMgr.h"
#include "model/TBodyBase.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TMassBody.h"
#include "model/TPlaneObject.h"
#include "model/TWorld.h"
#include "render/views/C3DOpenGLView.h"

void TDragTool::ModelGuard::Clear() {
    TDimensionMgr* manager = manager_;
    manager_ = nullptr;
    if (manager) manager->ClearModel();
}

TDragTool::TDragTool(C3DOpenGLView* view) : TDragToolBase(kCommandId, view, false) {}

TDragTool::~TDragTool() { ReleaseModel(); }

void TDragTool::OnObjectDeleted(Observable* object, bool flag) {
    if (dimensionMgr_ && object == static_cast<Observable*>(dimensionMgr_)) {
        // Its nodes went with it.
        grabNode_.reset();
        guard_.Forget();
        dimensionMgr_ = nullptr;
    }
    TDragToolBase::OnObjectDeleted(object, flag);
}

// --- Gesture

void TDragTool::OnButtonDown(ScreenPoint start, int clicks) {
    TDragToolBase::OnButtonDown(start, clicks);
    constrained_ = 0;
    if (!IsDragging()) return;
    if (C3DOpenGLView* view = GetView()) grabDepth_ = view->WorldToCamera(GetTargetPickPoint()).z;
    constrained_ = NeedsSolver() ? 1 : 0;
}

bool TDragTool::NeedsSolver() const {
    const TWorldObject* target = GetTarget();
    for (const DragRecord& record : GetDragRecords()) {
        if (record.object == target) continue;
        const auto* mass = dynamic_cast<const TMassBody*>(record.object);
        if (mass && mass->IsAnchored()) return true;
        if (dynamic_cast<const TCoord*>(record.object) && !record.object->GetParent()) return true;
    }
    return false;
}

void TDragTool::BeginEdit() {
    TDragToolBase::BeginEdit();
    // The start frames were read again from the rewound world: so is the
    // model.
    if (constrained_ && IsDragging() && !dimensionMgr_) BuildModel();
}

void TDragTool::BuildModel() {
    auto* world = dynamic_cast<TWorld*>(GetWorld());
    TDimensionMgr* manager = world ? TDimensionMgr::Of(*world) : nullptr;
    if (!manager) return;
    dimensionMgr_ = manager;
    dimensionMgr_->AddObserver(this, false);
    // Whatever an earlier gesture left is no part of this one.
    if (dimensionMgr_->IsBuilt()) dimensionMgr_->ClearModel();
    guard_.Hold(dimensionMgr_);

    // The bodies the drag records are exactly those the solver may move, so
    // the undo step holds every one of them.
    std::vector<TBodyBase*> bodies;
    for (const DragRecord& record : GetDragRecords())
        if (auto* body = dynamic_cast<TBodyBase*>(record.object)) bodies.push_back(body);
    std::vector<TConstraint*> joints;
    const ObservableList& refresh = GetRefreshList();
    for (long i = 1; i <= refresh.GetCount(); ++i)
        if (auto* joint = dynamic_cast<TConstraint*>(refresh[i])) joints.push_back(joint);
    dimensionMgr_->BuildModel(joints, bodies);
    dimensionMgr_->Reset();

    // The grab point rides on the target's set, or on that of the recorded
    // ancestor that carries it.
    auto* carrier = dynamic_cast<T3DObject*>(GetTarget());
    while (carrier && !dimensionMgr_->FindBodyNode(carrier)) carrier = carrier->GetParent();
    if (carrier) grabNode_ = std::make_unique<DCMGeometryNode>(*dimensionMgr_, carrier, GetTargetPickPoint());
}

void TDragTool::ReleaseModel() {
    grabNode_.reset();
    guard_.Clear();
    if (dimensionMgr_) {
        dimensionMgr_->RemoveObserver(this, false);
        dimensionMgr_ = nullptr;
    }
}

void TDragTool::MoveTo(ScreenPoint start, ScreenPoint previous, ScreenPoint point) {
    if (!constrained_) {
        TDragToolBase::MoveTo(start, previous, point);
        return;
    }
    C3DOpenGLView* view = GetView();
    if (!view || !dimensionMgr_ || !grabNode_ || !grabNode_->IsJoined()) {
        SetMovedNothing();
        return;
    }
    // The pointer's ray, from the plane's frame into the world's. In
    // perspective it runs from the eye through the pointer, and so through
    // the point under the pointer at the grab's depth.
    Vector3 origin, direction;
    view->GetPickRay(point, Vector3(), origin, direction);
    if (const TPlaneObject* plane = view->GetPlaneObject()) {
        const CoordinateFrame frame = plane->GetWorldFrame();
        origin = frame.TransformPoint(origin);
        frame.GetOrientation().RotateVector(direction);
    }
    const double target[3] = {origin.x, origin.y, origin.z};
    const double along[3] = {direction.x, direction.y, direction.z};
    // Ctrl makes this step, and only this one, reach the ray exactly.
    const int result = dimensionMgr_->TransformAndEvaluate(grabNode_.get(), target, along, IsCtrlDown());
    if (result == 0)
        dimensionMgr_->ApplyResults();
    else
        SetMovedNothing();
    // The next step starts from the world, where this one left it.
    dimensionMgr_->UndoEvaluation();
}

void TDragTool::OnButtonUp(ScreenPoint start, ScreenPoint point) {
    ReleaseModel();
    TDragToolBase::OnButtonUp(start, point);
}

void TDragTool::EndTracking(bool abort, bool revert) {
    ReleaseModel();
    TDragToolBase::EndTracking(abort, revert);
}
