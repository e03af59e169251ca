/*
 * Sizes a new sphere, box or cylinder while the user drags or clicks on the edit plane. A press
 * fixes the plane's frame and the first point, and pointer moves then feed the current point to
 * the body. ShouldRelease decides whether the gesture is over, from the press time, the body's
 * size and two flags: one for the height stage, one for going on by clicks. A sphere is done after
 * one stage, while the other kinds go on to a height. The body is observed but not owned, so its
 * deletion elsewhere clears the pointer, and the methods that use it check for null.
 */
#include "interaction/TBodySketchTool.h"

#include <cstdlib>

#include "core/CVException.h"
#include "core/StringTable.h"
#include "document/StatusPaneProvider.h"
#include "model/TBoxBody.h"
#include "model/TCylinderBody.h"
#include "model/TMassBody.h"
#include "model/TPlaneObject.h"
#include "model/TSphereBody.h"
#include "platform/Clock.h"
#include "render/views/C3DOpenGLView.h"

TBodySketchTool::TBodySketchTool(unsigned commandId, C3DOpenGLView* view, long kind)
    : TDragSketchToolBase(commandId, view), kind_(kind) {}

TBodySketchTool::~TBodySketchTool() {
    if (body_) body_->RemoveObserver(this, false);
}

// --- The body

void TBodySketchTool::OnObjectCreated(TWorldObject* object) {
    // Lets go of an earlier body first, so that this tool observes one body at a time and the
    // status pane matches it.
    DropBody();
    body_ = dynamic_cast<TMassBody*>(object);
    if (body_) {
        body_->AddObserver(this, false);
        if (kind_ == kSphereKind) {
            auto radius = std::make_unique<SingleValueStatusPane>();
            radius->SetObject(body_);
            status_ = std::move(radius);
        } else {
            auto extents = std::make_unique<SketchStatusPane>();
            extents->SetObject(body_);
            status_ = std::move(extents);
        }
    }
    TDragSketchToolBase::OnObjectCreated(object);
}

void TBodySketchTool::DropBody() {
    // The pane was given the body's pointer, so it goes before that pointer is dropped.
    status_.reset();
    if (body_) body_->RemoveObserver(this, false);
    body_ = nullptr;
}

void TBodySketchTool::OnObjectDeleted(Observable* object, bool flag) {
    if (body_ && object == static_cast<Observable*>(body_)) {
        // It no longer watches us: only the pointers go.
        status_.reset();
        body_ = nullptr;
    }
    TDragSketchToolBase::OnObjectDeleted(object, flag);
}

StatusPaneProvider* TBodySketchTool::GetStatusProvider() {
    return status_ ? status_.get() : TDragSketchToolBase::GetStatusProvider();
}

// --- Gesture

void TBodySketchTool::OnButtonDown(ScreenPoint start, int clicks) {
    C3DOpenGLView* view = GetView();
    ThrowIfNull(view);
    // Tested before anything is made: a body entering the world would
    // rewind the run and erase its computed frames for a mis-click.
    double at[2] = {0.0, 0.0};
    bool inside = false;
    if (!view->PickPointOnPlane(start, 0.0, true, at, inside)) ThrowCVException(strings::kClickedOutsideEditPlane);
    if (!IsDone()) BeginEdit();
    // The frame is kept for the whole gesture, so later moves are measured in the plane as it was
    // at the press.
    if (TPlaneObject* plane = GetPlaneObject()) planeFrame_ = plane->GetWorldFrame();
    const Vector3 p(at[0], at[1], 0.0);
    // All the points are the same here, so the body starts without any extent.
    UpdateBody(planeFrame_, p, p, p, false, clicks);
    firstPoint_ = currentPoint_ = p;
    samePlaceClick_ = false;
}

void TBodySketchTool::OnMouseMove(ScreenPoint start, ScreenPoint /*previous*/, ScreenPoint point, bool moved,
                                  int clicks) {
    // A message with neither movement nor a click cannot change the body.
    if (!moved && clicks == 0) return;
    C3DOpenGLView* view = GetView();
    if (!view) return;
    Vector3 p;
    if (!heightStage_) {
        double at[2] = {0.0, 0.0};
        bool inside = false;
        // A pointer whose ray misses the plane leaves the body as it is.
        if (!view->PickPointOnPlane(point, 0.0, true, at, inside)) return;
        p = Vector3(at[0], at[1], 0.0);
    } else {
        // The height along the plane's normal through the corner reached in
        // the first stage.
        const double corner[2] = {currentPoint_.x, currentPoint_.y};
        double height = 0.0;
        if (!view->PickPointOnGivenPlane(point, corner, true, height)) {
            SetFinished(true);
            return;
        }
        // x and y are carried over from the corner, so during the height stage the current point
        // changes in z alone.
        p = Vector3(corner[0], corner[1], height);
    }
    samePlaceClick_ = clicks == 1 && std::abs(point.x - start.x) <= kSamePlaceDistance &&
                      std::abs(point.y - start.y) <= kSamePlaceDistance;
    // Called before the current point is replaced, because the old one is passed as the previous
    // point.
    UpdateBody(planeFrame_, firstPoint_, currentPoint_, p, moved, clicks);
    currentPoint_ = p;
}

void TBodySketchTool::OnButtonUp(ScreenPoint /*start*/, ScreenPoint /*point*/) {
    if (!body_) return;
    body_->ApplyDefaultSize();
    if (SelectsCreatedObject()) body_->SetSelected(true);
}

// Any key ends the gesture: the flag set here makes the next ShouldRelease return true.
bool TBodySketchTool::OnKeyDown(int /*keyCode*/) {
    SetFinished(true);
    return true;
}

void TBodySketchTool::EndTracking(bool abort, bool revert) {
    if (!abort) {
        TDragSketchToolBase::EndTracking(abort, revert);
        return;
    }
    status_.reset();
    // The pointer is copied because DropBody clears the member. Dropping first also stops the
    // observing, so Destroy does not call back into this tool.
    if (TMassBody* body = body_) {
        DropBody();
        body->Destroy();
    }
    // After an abort the base is told not to revert, whatever the caller asked for, as the body
    // has already been destroyed here.
    TDragSketchToolBase::EndTracking(true, false);
}

void TBodySketchTool::UpdateBody(const CoordinateFrame& frame, const Vector3& first, const Vector3& /*previous*/,
                                 const Vector3& current, bool /*moved*/, int /*clicks*/) {
    if (!body_) return;
    double a[3], b[3];
    first.Get(a);
    current.Get(b);
    body_->SetFromDrag(frame, a, b);
}

// --- Stages

bool TBodySketchTool::ShouldRelease(bool buttonDown, int clicks) {
    if (IsFinished()) return true;
    // Each message with a click restarts the time, so the limit is measured from the latest press.
    // The first call starts it even without a click, so the time is set before it is read.
    if (clicks != 0 || !pressTimeSet_) {
        pressTime_ = ui::TickCount();
        pressTimeSet_ = true;
    }
    return StageDone(buttonDown, clicks);
}

// With a 32-bit count, a press at 0xFFFFFFF0 checked at 0x10 gives a difference of 0x20, which is
// 32 ticks.
bool TBodySketchTool::IsPressOlderThanClickLimit() const {
    // Unsigned: right across the wrap of the tick count.
    return ui::TickCount() - pressTime_ >= kClickLimit;
}

bool TBodySketchTool::IsBodySizedOnPlane() const {
    if (!body_) return false;
    double extents[3];
    body_->GetBoundingBoxExtents(extents);
    // Both extents must differ from zero, so a drag exactly along one axis does not count as sized
    // yet.
    return extents[0] != 0.0 && extents[1] != 0.0;
}

bool TBodySketchTool::StageDone(bool buttonDown, int clicks) {
    // A move with the button held is neither a press nor a release, so it cannot end a stage.
    const bool press = buttonDown && clicks != 0;
    const bool release = !buttonDown;
    return kind_ == kSphereKind ? StageDoneOneStage(press, release) : StageDoneTwoStages(press, release);
}

// A slow drag ends at its release. A quick release, or one before the body has a size, switches to
// click mode instead; the body then follows the pointer until a press that finds it sized.
bool TBodySketchTool::StageDoneOneStage(bool press, bool release) {
    if (!IsBodySizedOnPlane()) {
        if (release) clickMode_ = true;
        return false;
    }
    if (clickMode_) return press;
    if (!release) return false;
    if (IsPressOlderThanClickLimit()) return true;
    clickMode_ = true;
    return false;
}

bool TBodySketchTool::StageDoneTwoStages(bool press, bool release) {
    // Points on the plane have z = 0, so the height stage counts as sized once the current z
    // differs from that. Bringing the height back to exactly 0 makes it unsized again.
    const bool sized = heightStage_ ? currentPoint_.z != firstPoint_.z : IsBodySizedOnPlane();
    if (!sized) {
        if (release) clickMode_ = true;
        return false;
    }
    if (clickMode_) {
        // With the button up every message looks like a release: only a
        // press moves the gesture on.
        if (press) {
            // Leaving click mode lets the release of this same press be judged below. In the
            // height stage that release ends the gesture. After the first stage the height is
            // still 0, so the release turns click mode on again and the pointer sets the height
            // until the next press.
            clickMode_ = false;
            if (!heightStage_) heightStage_ = true;
        }
        return false;
    }
    if (!release) return false;
    if (heightStage_) return true;
    // A slow release ends the drag of the first stage; a quick one makes
    // the gesture go on with clicks.
    if (IsPressOlderThanClickLimit()) heightStage_ = true;
    // Set after slow and quick releases alike. After a slow one the next press closes the height
    // stage; after a quick one it closes the base, and the height follows.
    clickMode_ = true;
    return false;
}

// --- The tools

std::unique_ptr<TWorldObject> TSphereTool::CreateObject() { return std::make_unique<TSphereBody>(); }

std::unique_ptr<TWorldObject> TBoxTool::CreateObject() { return std::make_unique<TBoxBody>(); }

std::unique_ptr<TWorldObject> TCylinderTool::CreateObject() { return std::make_unique<TCylinderBody>(); }
