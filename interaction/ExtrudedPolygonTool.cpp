/*
 * Builds a polygon body in two stages that share one gesture: corners are placed on the drawing
 * plane, then the height sets the depth. UpdateBody edits the polygon and switches stage when the
 * outline closes, while StageDone switches between dragging and clicking and tells when the height
 * is done. During the outline stage the last corner is provisional, so closing means removing it
 * first. OnButtonUp turns the closed outline into the solid.
 */
#include "interaction/ExtrudedPolygonTool.h"

#include "core/CVException.h"
#include "core/TBoundingBox.h"
#include "model/T3DObject.h"
#include "model/TPolygonBody.h"

ExtrudedPolygonTool::ExtrudedPolygonTool(C3DOpenGLView* view) : TBodySketchTool(kCommand, view, kPolygonKind) {}

std::unique_ptr<TWorldObject> ExtrudedPolygonTool::CreateObject() { return std::make_unique<TPolygonBody>(); }

TPolygonBody* ExtrudedPolygonTool::GetPolygon() const { return dynamic_cast<TPolygonBody*>(GetBody()); }

bool ExtrudedPolygonTool::CloseOutline(const CoordinateFrame& frame, const Vector3& first) {
    TPolygonBody* polygon = GetPolygon();
    if (!polygon) return false;
    const long before = polygon->GetVertices().GetCount();
    if (polygon->RemoveOutlinePoints(1)) return true;
    // The corner that followed the pointer is gone even so: without it the
    // next move would drag a corner already fixed.
    const TPolygonBody::Outline& outline = polygon->GetVertices();
    const long left = outline.GetCount();
    // Fewer corners than before means the provisional one was taken away although closing failed.
    // Outline points are offsets from the first corner, so with the anchor at (2, 1) and a last
    // point of (3, 0) the new corner starts at (5, 1), in the plane of the anchor.
    if (left > 0 && left < before) {
        const TPolygonBody::OutlinePoint& last = outline[left];
        double anchor[3], pointer[3];
        first.Get(anchor);
        pointer[0] = anchor[0] + last.x;
        pointer[1] = anchor[1] + last.y;
        pointer[2] = anchor[2];
        polygon->AddOutlinePoint(frame, anchor, pointer);
    }
    return false;
}

void ExtrudedPolygonTool::UpdateBody(const CoordinateFrame& frame, const Vector3& first, const Vector3& /*previous*/,
                                     const Vector3& current, bool /*moved*/, int clicks) {
    TPolygonBody* polygon = GetPolygon();
    if (!polygon) return;
    double anchor[3], pointer[3];
    first.Get(anchor);
    current.Get(pointer);
    if (IsInHeightStage()) {
        polygon->DragDepth(frame, anchor, pointer);
        return;
    }
    if (clicks == 0) {
        polygon->MoveLastOutlinePoint(frame, anchor, pointer);
    } else if (clicks == 2 || IsSamePlaceClick()) {
        // If closing fails the tool stays in the outline stage, with a provisional corner to drag
        // again.
        if (CloseOutline(frame, first)) EnterHeightStage();
    } else {
        // The press leaves the previous corner where it is; the one added here follows the pointer
        // from now on.
        polygon->AddOutlinePoint(frame, anchor, pointer);
    }
}

bool ExtrudedPolygonTool::StageDone(bool buttonDown, int clicks) {
    const bool press = buttonDown && clicks != 0;
    if (IsInClickMode()) {
        // With the button up every message looks like a release.
        if (press) {
            SetClickMode(false);
            TPolygonBody* polygon = GetPolygon();
            // Catches a double click on an outline that is closed already while the height stage
            // has not begun.
            if (clicks == 2 && !IsInHeightStage() && polygon && polygon->IsOutlineClosed()) EnterHeightStage();
        }
        return false;
    }
    if (buttonDown) return false;
    // A release at the starting height would give no depth, so the gesture goes on in click mode
    // instead of ending.
    if (IsInHeightStage() && GetCurrentPoint().z != GetFirstPoint().z) return true;
    // Every corner after the first is a click of its own.
    SetClickMode(true);
    return false;
}

bool ExtrudedPolygonTool::OnKeyDown(int keyCode) {
    if (IsInHeightStage()) return TBodySketchTool::OnKeyDown(keyCode);
    TPolygonBody* polygon = GetPolygon();
    // Unlike CloseOutline, this does not put the removed corner back, since a failure finishes the
    // gesture.
    if (!polygon || polygon->IsOutlineClosed() || !polygon->RemoveOutlinePoints(1)) {
        SetFinished(true);
        return false;
    }
    EnterHeightStage();
    return true;
}

void ExtrudedPolygonTool::OnButtonUp(ScreenPoint start, ScreenPoint point) {
    TBodySketchTool::OnButtonUp(start, point);
    TPolygonBody* polygon = GetPolygon();
    if (!polygon) return;
    // Has to come before FinishOutline, which is meant for closed outlines only.
    if (!polygon->IsOutlineClosed()) ThrowCVException(0);
    TBoundingBox before, after;
    // The box is taken on both sides of FinishOutline so that the notice can tell observers the
    // old and the new extent.
    polygon->GetBoundingBox(before);
    polygon->FinishOutline();
    polygon->GetBoundingBox(after);
    polygon->NotifyObservers(SizeChangeNotice(polygon, before, after));
}
