#include "interaction/TCoordTool.h"

#include "core/CVException.h"
#include "core/StringTable.h"
#include "model/TCoord.h"
#include "model/TMassBody.h"
#include "model/TPlaneObject.h"
#include "render/views/C3DOpenGLView.h"

TCoordTool::TCoordTool(C3DOpenGLView* view) : TDragSketchToolBase(kCommand, view) {}

TCoordTool::~TCoordTool() { ForgetCoord(); }

void TCoordTool::ForgetCoord() {
    if (coord_) coord_->RemoveObserver(this, false);
    coord_ = nullptr;
}

void TCoordTool::OnObjectDeleted(Observable* object, bool flag) {
    // It no longer watches us: only the pointer goes.
    if (coord_ && object == static_cast<Observable*>(coord_)) coord_ = nullptr;
    TDragSketchToolBase::OnObjectDeleted(object, flag);
}

// --- Gesture

void TCoordTool::OnButtonDown(ScreenPoint start, int /*clicks*/) {
    C3DOpenGLView* view = GetView();
    ThrowIfNull(view);
    // Found before anything is made: a coord entering the world rewinds the
    // run and erases its frames, which a mis-click must not do.
    body_ = PickNearest(start, frame_);
    if (!body_) {
        double at[2] = {0.0, 0.0};
        bool inside = false;
        if (!view->PickPointOnPlane(start, 0.0, true, at, inside)) ThrowCVException(strings::kClickedOutsideEditPlane);
        TPlaneObject* plane = GetPlaneObject();
        ThrowIfNull(plane);
        frame_ = plane->GetWorldFrame();
        const double shift[3] = {at[0], at[1], 0.0};
        frame_.TranslateLocal(shift);
    }
    if (!IsDone()) BeginEdit();
    SetFinished(true);
}

std::unique_ptr<TWorldObject> TCoordTool::CreateObject() { return std::make_unique<TCoord>(); }

void TCoordTool::OnObjectCreated(TWorldObject* object) {
    ForgetCoord();
    coord_ = dynamic_cast<TCoord*>(object);
    if (coord_) {
        coord_->AddObserver(this, false);
        // On the ground the frame is the world's; on a body, the body's.
        coord_->SetBody(body_, false);
        coord_->SetLocalFrame(frame_);
    }
    TDragSketchToolBase::OnObjectCreated(object);
}

void TCoordTool::EndTracking(bool abort, bool revert) {
    if (!abort) {
        if (coord_ && SelectsCreatedObject()) coord_->SetSelected(true);
        TDragSketchToolBase::EndTracking(abort, revert);
        return;
    }
    if (TCoord* coord = coord_) {
        ForgetCoord();
        coord->Destroy();
    }
    TDragSketchToolBase::EndTracking(true, false);
}
