/*
 * Turns a body or a coord by the pointer's angle within a plane laid on it. GetDragTarget records
 * the pressed box face, PlaceDragPlane lays the plane object on that face and measures the press's
 * angle, and MoveTo applies the difference from that angle. That order matters, since each step
 * reads what the one before it stored.
 */
#include "interaction/TRotateTool.h"

#include "core/NumberFormat.h"
#include "core/Tags.h"
#include "interaction/TSpaceMgr.h"
#include "model/TCoord.h"
#include "model/TMassBody.h"
#include "model/TPlaneObject.h"
#include "render/views/C3DOpenGLView.h"

TRotateTool::TRotateTool(C3DOpenGLView* view) : TDragCommand(kCommandId, view) {}

void TRotateTool::OnObjectDeleted(Observable* object, bool flag) {
    if (pane_.GetObject() && object == static_cast<Observable*>(pane_.GetObject())) pane_.SetObject(nullptr);
    TDragCommand::OnObjectDeleted(object, flag);
}

TWorldObject* TRotateTool::GetDragTarget(TWorldObject* object, ScreenPoint /*point*/, const Vector3& pickPoint) {
    // Reset at each press, so that a coord never inherits the face of an earlier body.
    face_ = -1;
    if (auto* body = dynamic_cast<TMassBody*>(object); body && body->IsKindOfTag(tags::kMass)) {
        // The face is one of the body's own: it stays the same whichever
        // frame of a run the body is shown at.
        double local[3];
        body->GetInverseWorldFrame().TransformPoint(pickPoint).Get(local);
        face_ = body->FindBoxFace(local, 0, nullptr);
    } else if (!(object && object->IsKindOfTag(tags::kCoord) && dynamic_cast<T3DObject*>(object))) {
        return nullptr;
    }
    pane_.SetObject(object);
    return object;
}

void TRotateTool::PlaceDragPlane() {
    auto* target = dynamic_cast<T3DObject*>(GetTarget());
    TPlaneObject* plane = GetPlaneObject();
    C3DOpenGLView* view = GetView();
    if (!target || !plane || !view) return;
    CoordinateFrame rotation = target->GetWorldFrame();
    if (auto* body = dynamic_cast<TMassBody*>(target)) {
        CoordinateFrame face;
        body->GetBoxFaceFrame(face_, face, false);
        rotation = rotation * face;
    }
    plane->SetFrameRelativeTo(rotation, nullptr, true);
    view->ProjectToWindow(rotation.GetOrigin(), originPoint_);
    // AngleAt leaves its output alone when the ray misses the plane, so the start angle is then 0.
    startAngle_ = 0.0;
    AngleAt(GetStartPoint(), startAngle_);
    angle_ = 0.0;
}

bool TRotateTool::AngleAt(ScreenPoint point, double& angle) {
    C3DOpenGLView* view = GetView();
    double xy[2] = {0.0, 0.0};
    bool inside = false;
    if (!view || !view->PickPointOnPlane(point, 0.0, false, xy, inside)) return false;
    angle = VectorAngle2D(xy);
    return true;
}

void TRotateTool::MoveTo(ScreenPoint /*start*/, ScreenPoint /*previous*/, ScreenPoint point) {
    double angle = 0.0;
    if (!AngleAt(point, angle)) return;
    angle -= startAngle_;
    if (TSpaceMgr* space = GetSpaceManager(); space && space->IsSnapOn()) angle = RoundToStep(angle, kSnapStep, true);
    angle_ = angle;
    // The identity is applied as such, free of the rounding that a frame times its inverse would
    // bring.
    if (angle == 0.0) {
        ApplyDisplacement(CoordinateFrame());
        return;
    }
    // Turning the start frame about its own z and multiplying by its inverse gives the whole
    // displacement since the press, not an increment over the previous move.
    CoordinateFrame turn = GetStartPlaneFrame();
    turn.PostRotate(Orientation(0.0, 0.0, angle));
    ApplyDisplacement(turn * GetInverseStartPlaneFrame());
}
