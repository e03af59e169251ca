/*
 * Keeps a pivot in client pixels while the pointer hovers, and turns the camera about the matching
 * 3D point while it drags. Hovering, a press without a pivot and the loss of the pivot object
 * change the pivot and then go through RedrawCircle, which remembers what it drew so that it can
 * take it away again. StartGesture has to run before StepGesture: it fixes the 3D pivot, the up
 * direction and the choice between roll, turntable and free orbit. Each step is then computed
 * afresh from the start frame and the press, so rounding does not build up over a long drag.
 */
#include "interaction/TRotateAroundTool.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/NumberFormat.h"
#include "core/Orientation.h"
#include "document/run/KHistory.h"
#include "model/T3DObject.h"
#include "model/TGravity.h"
#include "model/TObjectLists.h"
#include "model/TWorld.h"
#include "render/camera/TCameraBase.h"
#include "render/views/C3DOpenGLView.h"

namespace rotate_around_tool_cpp {

constexpr double kPi = 3.14159265358979323846;

// acos of a dot product of unit vectors, which rounding may carry just
// past +-1.
double ClampedAcos(double cosine) { return std::acos(std::clamp(cosine, -1.0, 1.0)); }

// Compared with a squared radius, which spares the square root: an offset of (120, 160) gives
// 40000, just on a circle of radius 200.
long SquaredDistance(ScreenPoint a, ScreenPoint b) {
    const long dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Column `axis` of the orientation: that axis of the rotated frame.
Vector3 FrameAxis(const Orientation& orientation, int axis) {
    const Matrix3& m = orientation.GetMatrix();
    return Vector3(m.m[0][axis], m.m[1][axis], m.m[2][axis]);
}

// The turn by `angle` about the unit axis `u` (Rodrigues): the same as
// carrying z onto u, turning about z and carrying back.
Orientation TurnAbout(const Vector3& u, double angle) {
    // `u` must have length 1, or the result is no rotation. For u = (0, 0, 1) and 90 degrees, c =
    // 0, s = 1 and k = 1, so column 0 becomes (0, 1, 0): x is carried onto y.
    const double c = std::cos(angle), s = std::sin(angle), k = 1.0 - c;
    Matrix3 m;
    m.m[0][0] = c + u.x * u.x * k;
    m.m[0][1] = u.x * u.y * k - u.z * s;
    m.m[0][2] = u.x * u.z * k + u.y * s;
    m.m[1][0] = u.y * u.x * k + u.z * s;
    m.m[1][1] = c + u.y * u.y * k;
    m.m[1][2] = u.y * u.z * k - u.x * s;
    m.m[2][0] = u.z * u.x * k - u.y * s;
    m.m[2][1] = u.z * u.y * k + u.x * s;
    m.m[2][2] = c + u.z * u.z * k;
    Orientation turn;
    turn.SetMatrix(m);
    return turn;
}

double Angle2D(int x, int y) {
    const double v[2] = {static_cast<double>(x), static_cast<double>(y)};
    return VectorAngle2D(v);
}

}  // namespace rotate_around_tool_cpp

TRotateAroundTool::TRotateAroundTool(unsigned commandId, C3DOpenGLView* view, TCameraBase* camera)
    : TCameraTool(commandId, view, camera) {
    // The circle as an XOR pen draws it; the cross has a solid pen of its own.
    SetFeedbackStyle(ClientLineStyle{});
}

// Leaves the pivot object's observers, which would otherwise keep a pointer to a destroyed tool.
TRotateAroundTool::~TRotateAroundTool() { SetPivotObject(nullptr); }

int TRotateAroundTool::GetRadius() const {
    int width = 0, height = 0;
    GetClientRect(width, height);
    return height / 3;
}

// --- Pivot

void TRotateAroundTool::SetPivotObject(TWorldObject* object) {
    // Setting the same object again must not register the tool a second time, since only one
    // registration is removed later.
    if (object == pivotObject_) return;
    if (pivotObject_) pivotObject_->RemoveObserver(this, false);
    pivotObject_ = object;
    if (object) object->AddObserver(this, false);
}

// The fields are cleared before the redraw, because RedrawCircle reads hasPivot_ to decide whether
// to draw a new circle after removing the old one.
void TRotateAroundTool::ForgetPivot() {
    SetPivotObject(nullptr);
    hasPivot_ = false;
    pivotFromObject_ = false;
    pivotPoint_ = ScreenPoint{-1, -1};
    RedrawCircle();
}

void TRotateAroundTool::OnObjectDeleted(Observable* object, bool flag) {
    if (pivotObject_ && object == static_cast<Observable*>(pivotObject_)) {
        // It is telling its observers that it goes: no need to leave them.
        pivotObject_ = nullptr;
        // With pivotObject_ already null, SetPivotObject returns at once and only the remaining
        // pivot state is reset.
        ForgetPivot();
    }
    TCameraTool::OnObjectDeleted(object, flag);
}

// The order of the hits decides, not the order of the lists. A hit on something in none of the
// lists is passed over, so an object later in the hits can still be found.
TWorldObject* TRotateAroundTool::FindListedObject(const PickHitList& hits) const {
    TObjectLists* lists = FindObjectLists(GetWorld());
    if (!lists) return nullptr;
    for (const PickHit& hit : hits) {
        TWorldObject* object = hit.object;
        if (!object) continue;
        for (const TObjectLists::List* list : {&lists->GetBodies(), &lists->GetConstraints(), &lists->GetCoords(),
                                               &lists->GetMeters(), &lists->GetInputs()})
            if (list->Find(object) != 0) return object;
    }
    return nullptr;
}

bool TRotateAroundTool::ProjectObjectOrigin(TWorldObject* object, ScreenPoint& at) const {
    auto* placed = dynamic_cast<T3DObject*>(object);
    C3DOpenGLView* view = GetView();
    return placed && view && view->ProjectToWindow(placed->GetWorldFrame().GetOrigin(), at);
}

// A listed object takes the pivot whatever held it before. With nothing listed and the workaround
// flags zero, nothing changes, hasPivot_ included, so a caller can still be without a pivot
// afterwards.
bool TRotateAroundTool::UpdatePivot(ScreenPoint point, const PickHitList& hits) {
    const ScreenPoint before = pivotPoint_;
    const bool had = hasPivot_;
    const bool workaround = COpenGLView::GetWorkaroundFlags() != 0;
    if (TWorldObject* object = FindListedObject(hits)) {
        SetPivotObject(object);
        ScreenPoint at;
        // `at` is read only when the projection succeeded; otherwise the pivot falls back to the
        // pointer.
        pivotFromObject_ = workaround && ProjectObjectOrigin(object, at);
        pivotPoint_ = pivotFromObject_ ? at : point;
        hasPivot_ = true;
    } else if (workaround) {
        // Near a pivot on an object the pivot stays, so that the pointer can
        // leave the object for the press.
        const int r = GetRadius();
        // The limit of 3 r² is a distance of about 1.73 r: with r = 200 the pivot holds up to 346
        // pixels away. That reaches beyond the circle, so a press meant to roll can still use the
        // object's pivot.
        const bool keep = hasPivot_ && pivotFromObject_ && rotate_around_tool_cpp::SquaredDistance(point, pivotPoint_) <= 3L * r * r;
        if (!keep) {
            pivotPoint_ = point;
            pivotFromObject_ = false;
            hasPivot_ = true;
        }
    }
    return hasPivot_ != had || pivotPoint_.x != before.x || pivotPoint_.y != before.y;
}

// --- Feedback

void TRotateAroundTool::ToggleCircle(ScreenPoint centre, bool withCross) {
    const int r = GetRadius();
    // The polyline starts at angle 0 and its last step, i = kCircleSegments, is a full turn, which
    // rounds to the same point and closes the circle. Each segment spans 5 degrees.
    ScreenPoint previous{centre.x + r, centre.y};
    for (int i = 1; i <= kCircleSegments; ++i) {
        const double a = 2.0 * rotate_around_tool_cpp::kPi * i / kCircleSegments;
        const ScreenPoint next{centre.x + static_cast<int>(std::lround(r * std::cos(a))),
                               centre.y + static_cast<int>(std::lround(r * std::sin(a)))};
        DrawFeedbackLine(previous, next);
        previous = next;
    }
    if (withCross) {
        const int c = kCrossHalfSize;
        cross_.AddLine(CanvasPoint{centre.x - c, centre.y}, CanvasPoint{centre.x + c, centre.y});
        cross_.AddLine(CanvasPoint{centre.x, centre.y - c}, CanvasPoint{centre.x, centre.y + c});
    }
}

void TRotateAroundTool::RedrawCircle() {
    C3DOpenGLView* view = GetView();
    // Returning before any field changes keeps the record of the drawn circle true to what is on
    // the window.
    if (KHistory* history = view ? view->GetHistory() : nullptr; history && history->IsRunning()) return;
    // The old circle is toggled off with the stored centre and cross flag, since pivotPoint_ and
    // pivotObject_ may have changed by now.
    if (circleDrawn_) ToggleCircle(circleCentre_, crossDrawn_);
    circleDrawn_ = hasPivot_;
    if (!hasPivot_) return;
    circleCentre_ = pivotPoint_;
    crossDrawn_ = pivotObject_ != nullptr;
    ToggleCircle(circleCentre_, crossDrawn_);
}

void TRotateAroundTool::DrawFeedback() {
    TCameraTool::DrawFeedback();
    C3DOpenGLView* view = GetView();
    // The cross goes only with the circle: when the base holds no feedback lines, it is not
    // painted either.
    if (!view || cross_.IsEmpty() || GetFeedbackLines().IsEmpty()) return;
    ClientLineStyle solid;
    solid.dotted = false;
    solid.inverting = false;
    COpenGLView::PaintClientLines(cross_.Lines(), view->GetWidth(), view->GetHeight(), solid);
}

// --- Cursor

int TRotateAroundTool::ChooseCursor(ScreenPoint point, bool dragging) {
    // Not a resource id: ShowCursor turns 0 into the system's size-all cursor.
    constexpr int kSizeAll = 0;
    if (!hasPivot_) return kSizeAll;
    const int r = GetRadius();
    if (!dragging && rotate_around_tool_cpp::SquaredDistance(point, pivotPoint_) <= static_cast<long>(r) * r)
        return kSizeAll;
    // The larger offset picks the first word of the cursor's name, and positive dy means below.
    // With the pivot at (300, 200) and the pointer at (500, 250), dx = 200 and dy = 50 give
    // kCursorRightDown.
    const int dx = point.x - pivotPoint_.x, dy = point.y - pivotPoint_.y;
    const int ax = std::abs(dx), ay = std::abs(dy);
    if (dx > 0) {
        if (dy >= 0) return ay < ax ? kCursorRightDown : kCursorDownRight;
        return ax < ay ? kCursorUpRight : kCursorRightUp;
    }
    if (dy <= 0) return ay < ax ? kCursorLeftUp : kCursorUpLeft;
    return ax < ay ? kCursorDownLeft : kCursorLeftDown;
}

namespace rotate_around_tool_cpp {

void ShowCursor(C3DOpenGLView* view, int id) {
    if (!view) return;
    if (id == 0)
        view->SetSystemCursor(SystemCursor::SizeAll, true);
    else
        view->SetCursorResource(id, true);
}

}  // namespace rotate_around_tool_cpp

void TRotateAroundTool::OnHover(int x, int y, const PickHitList& hits, std::string& /*statusText*/) {
    const ScreenPoint point{x, y};
    int width = 0, height = 0;
    GetClientRect(width, height);
    if (x >= 0 && y >= 0 && x < width && y < height) {
        bool moved = false;
        // The first hover inside the window puts the pivot at its centre and ignores the hits;
        // later ones follow the pointer through UpdatePivot.
        if (!hasPivot_) {
            pivotPoint_ = ScreenPoint{width / 2, height / 2};
            hasPivot_ = true;
            moved = true;
        } else {
            moved = UpdatePivot(point, hits);
        }
        if (moved) RedrawCircle();
    }
    rotate_around_tool_cpp::ShowCursor(GetView(), ChooseCursor(point, false));
}

// --- Gesture

void TRotateAroundTool::StartGesture(TCameraBase& camera, ScreenPoint start) {
    C3DOpenGLView* view = GetView();
    // Up is against gravity; zero gravity has no up, and the default stays.
    if (auto* gravity = dynamic_cast<TGravity*>(GetWorld() ? GetWorld()->FindObjectByTag(TGravity::kGravityTag) : nullptr)) {
        const Vector3 up = gravity->GetUpDirection();
        // TurnAbout and the acos tests in this tool need a unit vector, so any other length leaves
        // up_ as it was.
        if (std::abs(up.Length() - 1.0) < 1e-9) up_ = up;
    }
    const int workaround = COpenGLView::GetWorkaroundFlags();
    // A press can come before any hover. The pick may still yield no pivot, and then the window's
    // centre serves.
    if (!hasPivot_) {
        PickHitList hits;
        view->PickAtPoint(start.x, start.y, hits, 0, workaround);
        UpdatePivot(start, hits);
        if (!hasPivot_) {
            int width = 0, height = 0;
            GetClientRect(width, height);
            pivotPoint_ = ScreenPoint{width / 2, height / 2};
            hasPivot_ = true;
        }
        RedrawCircle();
    }
    ScreenPoint at;
    auto* placed = dynamic_cast<T3DObject*>(pivotObject_);
    // The projection only tests that the origin shows in the window; the pivot itself comes from
    // the object's 3D origin, not from `at`.
    if (workaround != 0 && placed && ProjectObjectOrigin(pivotObject_, at)) {
        pivot3D_ = view->WorldToCamera(placed->GetWorldFrame().GetOrigin());
    } else {
        Vector3 base, aim;
        const double d = view->GetPivotAtPoint(pivotPoint_.x, pivotPoint_.y, base, aim);
        camera.SetTrackedObject(&camera, 0.0, 0.0, -d);
        pivot3D_ = base + aim;
    }
    const int r = GetRadius();
    // A press exactly on the circle still orbits, matching the bound ChooseCursor uses while
    // hovering.
    viewPlaneMode_ = rotate_around_tool_cpp::SquaredDistance(start, pivotPoint_) > static_cast<long>(r) * r;
    if (!viewPlaneMode_) {
        const Orientation& orientation = GetStartFrame().GetOrientation();
        const Vector3 zc = rotate_around_tool_cpp::FrameAxis(orientation, 2);
        const Vector3 yc = rotate_around_tool_cpp::FrameAxis(orientation, 1);
        // Both tests must pass. A camera looking straight down and then tipped 20 degrees about
        // its x axis has tilt 20 and level 20, so it is a turntable; tipped 40 degrees, its level
        // of 40 fails and it orbits freely.
        const double tilt = std::abs(rotate_around_tool_cpp::ClampedAcos(zc.Dot(up_)));
        const double level = std::abs(rotate_around_tool_cpp::kPi / 2 - rotate_around_tool_cpp::ClampedAcos(yc.Dot(up_)));
        turntable_ = tilt < kTurntableTilt * RadiansPerDegree && level < kTurntableLevel * RadiansPerDegree;
    }
}

void TRotateAroundTool::StepGesture(TCameraBase& camera, ScreenPoint start, ScreenPoint point) {
    if (viewPlaneMode_)
        Roll(camera, start, point);
    else
        Orbit(camera, start, point);
}

void TRotateAroundTool::Orbit(TCameraBase& camera, ScreenPoint start, ScreenPoint point) {
    // The frame is moved to the pivot, turned there and moved back by the same camera offset, so
    // the pivot keeps its camera coordinates and its place in the window.
    CoordinateFrame frame = Translated(GetStartFrame(), pivot3D_);
    // A drag of 30 pixels right and 10 down gives a1 = -10 and a2 = -30 degrees, in radians.
    const double a1 = -(point.y - start.y) * RadiansPerDegree;
    const double a2 = -(point.x - start.x) * RadiansPerDegree;
    if (!turntable_) {
        frame.PostRotate(Orientation(a1, a2, 0.0));
    } else {
        // The tilt is about the camera's own x axis and the other turn about up_. Neither changes
        // the angle between that x axis and up_, so the horizon stays as it was.
        frame.PostRotate(Orientation(a1, 0.0, 0.0));
        // About the vertical through the pivot, where the frame's origin now
        // is: only the orientation turns.
        frame.SetOrientation(rotate_around_tool_cpp::TurnAbout(up_, a2) * frame.GetOrientation());
    }
    camera.SetLocalFrame(Translated(frame, pivot3D_ * -1.0));
}

void TRotateAroundTool::Roll(TCameraBase& camera, ScreenPoint start, ScreenPoint point) {
    CoordinateFrame frame = Translated(GetStartFrame(), pivot3D_);
    const ScreenPoint p = pivotPoint_;
    // If the angle wraps between the press and the pointer, the difference is off by a full turn,
    // which is the same rotation.
    const double da = rotate_around_tool_cpp::Angle2D(point.x - p.x, point.y - p.y) -
                      rotate_around_tool_cpp::Angle2D(start.x - p.x, start.y - p.y);
    frame.PostRotate(Orientation(0.0, 0.0, da));
    // Done while the frame's origin is still at the pivot, so that the correction turns about the
    // pivot too.
    SnapLevel(frame);
    camera.SetLocalFrame(Translated(frame, pivot3D_ * -1.0));
    rotate_around_tool_cpp::ShowCursor(GetView(), ChooseCursor(point, true));
}

void TRotateAroundTool::SnapLevel(CoordinateFrame& frame) const {
    const Orientation& orientation = frame.GetOrientation();
    const Vector3 xc = rotate_around_tool_cpp::FrameAxis(orientation, 0);
    const Vector3 zc = rotate_around_tool_cpp::FrameAxis(orientation, 2) * -1.0;
    const double across = up_.Cross(zc).Length();
    // Looking straight along the vertical there is no horizon to level.
    if (!(across > 1e-9)) return;
    // The x axis's angle above the horizontal shrinks as the view nears the vertical; dividing by
    // `across` recovers the roll, closely for small angles. An upright camera rolled 5 degrees
    // with `across` = 0.5 has its x axis about 2.5 degrees up, so e is about 5 and the roll is
    // undone.
    const double e = (rotate_around_tool_cpp::kPi / 2 - rotate_around_tool_cpp::ClampedAcos(xc.Dot(up_))) / across;
    if (std::abs(e) < kLevelSnap * RadiansPerDegree) frame.GetOrientation().RotateAboutZ(-e);
}
