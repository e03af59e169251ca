#include "interaction/TBoxZoomTool.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "core/TBoundingBox.h"
#include "render/camera/TCameraBase.h"
#include "render/views/C3DOpenGLView.h"

TBoxZoomTool::TBoxZoomTool(unsigned commandId, C3DOpenGLView* view, TCameraBase* camera)
    : TCameraTool(commandId, view, camera) {
    // The rectangle as an XOR pen draws it: dotted, inverting what it
    // crosses.
    SetFeedbackStyle(ClientLineStyle{});
}

void TBoxZoomTool::HoverCursor(ScreenPoint /*point*/) {
    if (C3DOpenGLView* view = GetView()) view->SetCursorResource(kCursorId, true);
}

void TBoxZoomTool::DrawFeedback(ScreenPoint start, ScreenPoint point, bool show, bool moved) {
    // Drawing the same rectangle again takes it away, so erasing is drawing.
    if (GetLiveCamera() && start.x != point.x && start.y != point.y) {
        const ScreenPoint corners[4] = {start, {point.x, start.y}, point, {start.x, point.y}};
        for (int i = 0; i < 4; ++i) DrawFeedbackLine(corners[i], corners[(i + 1) % 4]);
    }
    TCameraTool::DrawFeedback(start, point, show, moved);
}

void TBoxZoomTool::EndGesture(TCameraBase& camera, ScreenPoint start, ScreenPoint point) {
    const int x1 = std::min(start.x, point.x), x2 = std::max(start.x, point.x);
    const int y1 = std::min(start.y, point.y), y2 = std::max(start.y, point.y);
    if (camera.IsPerspective())
        ZoomPerspective(camera, x1, y1, x2, y2);
    else
        ZoomOrthographic(camera, x1, y1, x2, y2);
}

void TBoxZoomTool::ZoomOrthographic(TCameraBase& camera, int x1, int y1, int x2, int y2) {
    int width = 0, height = 0;
    GetClientRect(width, height);
    if (width < 1 || height < 1) return;
    const int cx = width / 2, cy = height / 2;
    const double z = camera.GetIsoZoom();
    const double h = height;
    // The rectangle's centre moves to the view's centre.
    const Vector3 by(((x1 + x2) / 2.0 - cx) / h * z, (cy - (y1 + y2) / 2.0) / h * z, 0.0);
    camera.SetLocalFrame(Translated(camera.GetLocalFrame(), by));
    if (y2 - y1 > kClickHeight) {
        const double rx = static_cast<double>(x2 - x1) / width;
        const double ry = static_cast<double>(y2 - y1) / height;
        camera.SetIsoZoom(z * (ry >= rx ? ry : rx));
    } else {
        camera.SetIsoZoom(z * 2.0 / 3.0);
    }
}

void TBoxZoomTool::ZoomPerspective(TCameraBase& camera, int x1, int y1, int x2, int y2) {
    C3DOpenGLView* view = GetView();
    const int workaround = COpenGLView::GetWorkaroundFlags();
    PickHitList hits;
    view->PickInRect(x1, y1, x2, y2, hits, 0, workaround);
    if (hits.IsEmpty()) return;
    Vector3 p1, p2;
    if (workaround == 0) {
        uint32_t nearest = std::numeric_limits<uint32_t>::max();
        for (const PickHit& hit : hits) nearest = std::min(nearest, hit.nearestDepth);
        p1 = view->UnProject(x1, y1, nearest);
        p2 = view->UnProject(x2, y2, nearest);
    } else {
        // The hits carry the objects' own points: the nearest one in front
        // of the eye gives the depth. Hits all behind it give none, and the
        // camera stays where it is.
        double dn = std::numeric_limits<double>::infinity();
        for (const PickHit& hit : hits)
            if (hit.pointsValid && -hit.firstPoint.z > 0.0) dn = std::min(dn, -hit.firstPoint.z);
        if (!(dn < std::numeric_limits<double>::infinity())) return;
        p1 = view->UnProject(x1, y1, 0);
        p2 = view->UnProject(x2, y2, 0);
        if (!(-p1.z > 0.0) || !(-p2.z > 0.0)) return;
        p1 *= dn / -p1.z;
        p2 *= dn / -p2.z;
    }
    const double a[3] = {p1.x, p1.y, p1.z};
    const double b[3] = {p2.x, p2.y, p2.z};
    camera.LookAt(TBoundingBox(a, b));
}
