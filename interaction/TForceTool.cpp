#include "interaction/TForceTool.h"

#include <cmath>

#include "core/CVException.h"
#include "core/Tags.h"
#include "core/Vector3.h"
#include "model/ForceElement.h"
#include "model/TCoord.h"
#include "model/TForce.h"
#include "model/TMassBody.h"
#include "model/TWorld.h"

namespace force_tool_cpp {

// Components of a turned unit vector this small are round-off of the turn;
// they would show in the load's fields as noise like 6.1e-17.
constexpr double kRoundOff = 1e-12;

// The load points into the surface: -z of the coord's frame.
void PointIntoSurface(LoadElementBase& element, const CoordinateFrame& coordFrame) {
    Vector3 direction(0.0, 0.0, -1.0);
    coordFrame.GetOrientation().RotateVector(direction);
    element.SetFollowsBody(true);
    for (int axis = 0; axis < 3; ++axis) {
        const double component = std::fabs(direction[axis]) < kRoundOff ? 0.0 : direction[axis];
        element.SetComponent(axis, TFormulaField(component));
    }
}

}  // namespace force_tool_cpp

TForceTool::TForceTool(unsigned commandId, C3DOpenGLView* view) : TDragSketchToolBase(commandId, view) {}

TForceTool::~TForceTool() { ForgetMadeObjects(); }

void TForceTool::ForgetMadeObjects() {
    if (element_) element_->RemoveObserver(this, false);
    if (madeCoord_) madeCoord_->RemoveObserver(this, false);
    element_ = nullptr;
    madeCoord_ = nullptr;
}

void TForceTool::OnObjectDeleted(Observable* object, bool flag) {
    // It no longer watches us: only the pointers go.
    if (element_ && object == static_cast<Observable*>(element_)) element_ = nullptr;
    if (madeCoord_ && object == static_cast<Observable*>(madeCoord_)) madeCoord_ = nullptr;
    TDragSketchToolBase::OnObjectDeleted(object, flag);
}

// --- Gesture

void TForceTool::OnButtonDown(ScreenPoint start, int /*clicks*/) {
    // Everything is looked for before anything is made: a refused press must
    // leave the world, the run and the undo history as they were.
    Vector3 at;
    auto* coord = dynamic_cast<TCoord*>(PickPoint(start, tags::kCoord, at));
    body_ = PickNearest(start, surface_);
    if (!body_) ThrowCVException(0);
    // A coord in front of another body is not where the user clicked the
    // load onto.
    coord_ = coord && coord->GetBody() == static_cast<TBodyBase*>(body_) ? coord : nullptr;
    if (!IsDone()) BeginEdit();
    SetFinished(true);
}

void TForceTool::Do() {
    TWorld* world = GetWorld();
    ThrowIfNull(world);
    ThrowIfNull(body_);
    if (!coord_) {
        auto* coord = new TCoord();
        coord->SetId(world->NewObjectId());
        try {
            world->AddChild(coord);
        } catch (...) {
            coord->Destroy();
            throw;
        }
        madeCoord_ = coord_ = coord;
        coord->AddObserver(this, false);
        coord->SetBody(body_, false);
        coord->SetLocalFrame(surface_);
        AddWholeObject(coord, true, false);
    }
    TDragSketchToolBase::Do();
}

std::unique_ptr<TWorldObject> TForceTool::CreateObject() {
    ThrowIfNull(coord_);
    std::unique_ptr<TLoadConstraint> load = CreateLoad();
    ThrowIfNull(load.get());
    // Complete before it enters the world.
    load->AddAttachment(coord_);
    if (coord_ == madeCoord_) {
        LoadElementBase* element = load->GetLoadElement();
        ThrowIfNull(element);
        force_tool_cpp::PointIntoSurface(*element, coord_->GetLocalFrame());
    }
    return load;
}

std::unique_ptr<TLoadConstraint> TForceTool::CreateLoad() { return std::make_unique<TForce>(); }

void TForceTool::OnObjectCreated(TWorldObject* object) {
    if (element_) element_->RemoveObserver(this, false);
    element_ = dynamic_cast<TLoadConstraint*>(object);
    if (element_) element_->AddObserver(this, false);
    TDragSketchToolBase::OnObjectCreated(object);
}

void TForceTool::EndTracking(bool abort, bool revert) {
    if (!abort) {
        if (element_ && SelectsCreatedObject()) element_->SetSelected(true);
        TDragSketchToolBase::EndTracking(abort, revert);
        return;
    }
    // The load first: it holds the coord. The coord stays watched meanwhile,
    // in case the load takes it along.
    if (TLoadConstraint* element = element_) {
        element_ = nullptr;
        element->RemoveObserver(this, false);
        element->Destroy();
    }
    if (TCoord* coord = madeCoord_) {
        madeCoord_ = nullptr;
        coord->RemoveObserver(this, false);
        coord->Destroy();
    }
    TDragSketchToolBase::EndTracking(true, false);
}

std::unique_ptr<TLoadConstraint> TTorqueTool::CreateLoad() { return std::make_unique<TTorque>(); }
