/*
 * Applies the selection rules at a press and keeps a rubber band in step with the pointer during
 * the drag. SelectAtPress picks the hits, chooses one object and either changes its selected state
 * or starts a band; later moves reach TrackRubberBand, which toggles only objects that entered or
 * left the rectangle. Raw object pointers are held across calls, so each one kept is observed and
 * dropped when its object is deleted. The two trackers at the end reuse this, one turning any drag
 * into a band and the other opening a menu at the press.
 */
#include "interaction/TTrackingAction.h"

#include <algorithm>
#include <limits>

#include "core/TWorldObject.h"
#include "document/MainWindow.h"
#include "document/dialogs/CContextMenu.h"
#include "document/dialogs/PropertiesWindowServices.h"
#include "model/DocumentServices.h"
#include "platform/CommandTarget.h"
#include "render/views/C3DOpenGLView.h"
#include "resources/CommandIds.h"

namespace tracking_action_cpp {


bool SamePixel(ScreenPoint a, ScreenPoint b) { return a.x == b.x && a.y == b.y; }

}  // namespace tracking_action_cpp

TTrackingAction::TTrackingAction(unsigned commandId, C3DOpenGLView* view, bool undoable)
    : TSelectionTool(commandId, view, undoable, false) {
    const double infinity = std::numeric_limits<double>::infinity();
    // Infinity marks that no object has been picked yet.
    pickPoint_ = Vector3(infinity, infinity, infinity);
    SetModifies(false, false);
    // The band is drawn as an XOR pen would draw it.
    SetFeedbackStyle(ClientLineStyle{});
}

TTrackingAction::~TTrackingAction() {
    // Observation follows watchedPick_ and not picked_, because a press that toggles the object
    // off clears picked_ while the object is still observed.
    if (watchedPick_) watchedPick_->RemoveObserver(this, false);
    for (TWorldObject* object : bandBefore_) object->RemoveObserver(this, false);
}

void TTrackingAction::OnObjectDeleted(Observable* object, bool flag) {
    if (auto* gone = dynamic_cast<TWorldObject*>(object)) {
        if (gone == watchedPick_) watchedPick_ = nullptr;
        if (gone == picked_) picked_ = nullptr;
        if (gone == toggledOff_) toggledOff_ = nullptr;
        // The set and the vector hold the same objects. Finding the object in the set first
        // guarantees that the search in the vector succeeds, as erasing its end would be
        // undefined.
        if (bandBeforeSet_.erase(gone) != 0) bandBefore_.erase(std::find(bandBefore_.begin(), bandBefore_.end(), gone));
    }
    TSelectionTool::OnObjectDeleted(object, flag);
}

bool TTrackingAction::IsSelectableHit(const PickHit& hit) { return hit.object && hit.object->IsPickable(); }

TWorldObject* TTrackingAction::PickObject(const PickHitList& hits) {
    for (long i = 0; i < hits.GetCount(); ++i) {
        if (!IsSelectableHit(hits[i])) continue;
        SetPickedHit(i);
        return hits[i].object;
    }
    SetPickedHit(-1);
    return nullptr;
}

bool TTrackingAction::ForceAlternatePick() { return false; }

Vector3 TTrackingAction::HitWorldPoint(const PickHit& hit, ScreenPoint at) {
    C3DOpenGLView* view = GetView();
    // Both branches give a point in camera space. With valid points it is the midpoint: depths of
    // -4 and -6 give -5. The view is not checked for null here, so callers need one.
    const Vector3 inCamera =
        hit.pointsValid ? (hit.firstPoint + hit.secondPoint) * 0.5 : view->GetHitPoint(hit, at.x, at.y);
    return view->CameraToWorld(inCamera);
}

void TTrackingAction::DeselectAll() {
    if (SelectionManagerServices* selection = FindSelectionManager(GetWorld())) selection->DeselectAll();
}

// --- Press

void TTrackingAction::OnButtonDown(ScreenPoint start, int clicks) {
    TSelectionTool::OnButtonDown(start, clicks);
    SelectAtPress(start, clicks);
}

void TTrackingAction::SelectAtPress(ScreenPoint start, int clicks) {
    C3DOpenGLView* view = GetView();
    if (!view) return;
    PickHitList hits;
    const bool alternate = COpenGLView::GetWorkaroundFlags() != 0 || ForceAlternatePick();
    view->PickAtPoint(start.x, start.y, hits, 0, alternate ? 1 : 0);

    picked_ = PickObject(hits);
    // Read before the band can start, because BeginRubberBand decides by it whether to clear the
    // selection.
    extend_ = IsCtrlDown() || IsShiftDown();
    // A second press on the same object must not add a second observation, so the observer moves
    // only when the pick changes.
    if (picked_ != watchedPick_) {
        if (watchedPick_) watchedPick_->RemoveObserver(this, false);
        watchedPick_ = picked_;
        if (watchedPick_) watchedPick_->AddObserver(this, false);
    }
    // The chosen hit's own point: the first hit may belong to another object
    // lying in front, or to a part the tool does not work on.
    if (picked_ && pickedHit_ >= 0 && pickedHit_ < hits.GetCount()) pickPoint_ = HitWorldPoint(hits[pickedHit_], start);

    if (!picked_) {
        BeginRubberBand(start);
        return;
    }
    if (clicks == 1) {
        if (!extend_) {
            // An object in the selection keeps the rest of it, so that a
            // drag moves everything selected.
            if (!picked_->IsSelected()) {
                DeselectAll();
                picked_->SetSelected(true);
            }
        } else {
            // Remembered so that a drag can take the toggle back, since picked_ is cleared below.
            if (picked_->IsSelected()) toggledOff_ = picked_;
            picked_->SetSelected(!picked_->IsSelected());
            // The state is read back after the change: an object that ends up unselected is no
            // longer the gesture's object.
            if (!picked_->IsSelected()) picked_ = nullptr;
        }
    } else if (clicks == 2) {
        if (!extend_) DeselectAll();
        picked_->SetSelected(true);
        // Set before the command is routed, so that a check made while it runs already finds the
        // tool finished.
        SetFinished(true);
        // The properties open as from the menu.
        RoutePropertiesCommand();
    }
}

// --- Band

void TTrackingAction::BeginRubberBand(ScreenPoint /*point*/) {
    rubberBand_ = true;
    // What an earlier band toggled keeps its present state; only the record of it and the
    // observation are dropped.
    for (TWorldObject* object : bandBefore_) object->RemoveObserver(this, false);
    bandBefore_.clear();
    bandBeforeSet_.clear();
    if (!extend_) {
        DeselectAll();
        selectionChanged_ = true;
    }
}

void TTrackingAction::OnMouseMove(ScreenPoint start, ScreenPoint previous, ScreenPoint point, bool moved,
                                  int clicks) {
    TSelectionTool::OnMouseMove(start, previous, point, moved, clicks);
    // Repeat ticks and moves below the threshold arrive with moved false and leave the band's
    // selection alone.
    if (rubberBand_ && moved) TrackRubberBand(start, point);
}

void TTrackingAction::TrackRubberBand(ScreenPoint start, ScreenPoint point) {
    C3DOpenGLView* view = GetView();
    if (!view) return;
    int width = 0, height = 0;
    GetClientRect(width, height);
    // Sorts the corners, as the drag may go any way, and clips them to the client area. In a view
    // 800 by 600, a drag from (300, 200) to (-20, 50) gives left 0, top 50, right 300 and bottom
    // 200.
    const int left = std::max(std::min(start.x, point.x), 0);
    const int top = std::max(std::min(start.y, point.y), 0);
    const int right = std::min(std::max(start.x, point.x), width);
    const int bottom = std::min(std::max(start.y, point.y), height);

    PickHitList hits;
    // An empty rectangle picks nothing, so everything the band holds is toggled back below.
    if (left < right && top < bottom) view->PickInsideRect(left, top, right, bottom, hits);

    // An object is hit through each of its parts (a body through its shape
    // and its centre-of-mass marker): each counts once.
    std::vector<TWorldObject*> entered;
    std::unordered_set<TWorldObject*> inside;
    inside.reserve(static_cast<size_t>(hits.GetCount()));
    for (const PickHit& hit : hits) {
        if (!IsSelectableHit(hit) || !inside.insert(hit.object).second) continue;
        // Objects already held are skipped; otherwise one that stays inside would flip at every
        // move.
        if (!bandBeforeSet_.count(hit.object)) entered.push_back(hit.object);
    }

    // Reports this step alone, not the whole gesture.
    selectionChanged_ = false;
    // Those that left the rectangle go back to their state before the band.
    auto left_it = std::remove_if(bandBefore_.begin(), bandBefore_.end(), [&](TWorldObject* object) {
        if (inside.count(object)) return false;
        bandBeforeSet_.erase(object);
        object->RemoveObserver(this, false);
        // Toggling twice restores the first state: with Ctrl, a selected object turns off on
        // entering and on again on leaving.
        object->SetSelected(!object->IsSelected());
        selectionChanged_ = true;
        return true;
    });
    bandBefore_.erase(left_it, bandBefore_.end());

    for (TWorldObject* object : entered) {
        bandBefore_.push_back(object);
        bandBeforeSet_.insert(object);
        object->AddObserver(this, false);
        object->SetSelected(!object->IsSelected());
        selectionChanged_ = true;
    }
}

// --- Feedback

void TTrackingAction::XorRectangle(ScreenPoint start, ScreenPoint point) {
    const ScreenPoint corners[4] = {start, {point.x, start.y}, point, {start.x, point.y}};
    if (start.x == point.x || start.y == point.y) {
        // A flat rectangle is one line (or nothing); its sides drawn twice
        // would take each other away.
        if (!tracking_action_cpp::SamePixel(start, point)) DrawFeedbackLine(start, point);
        return;
    }
    // The modulo joins the last corner to the first, closing the outline.
    for (int i = 0; i < 4; ++i) DrawFeedbackLine(corners[i], corners[(i + 1) % 4]);
}

void TTrackingAction::DrawFeedback(ScreenPoint start, ScreenPoint point, bool show, bool moved) {
    const bool band = rubberBand_ && moved;
    if (band && !show) XorRectangle(start, point);
    TSelectionTool::DrawFeedback(start, point, show, moved);
    if (band && show) XorRectangle(start, point);
}

// --- TClickSelectTracker

TClickSelectTracker::TClickSelectTracker(C3DOpenGLView* view)
    : TTrackingAction(cmd::kSelect, view, false) {}

void TClickSelectTracker::OnMouseMove(ScreenPoint start, ScreenPoint previous, ScreenPoint point, bool moved,
                                      int clicks) {
    // Runs once per band, as BeginRubberBand sets the flag tested here. The press must be undone
    // first because the band inverts states: a selected object pressed with Ctrl is off by now,
    // and unless it is selected again the band would turn it on instead of off.
    if (moved && !IsRubberBanding()) {
        if (TWorldObject* toggledOff = GetToggledOffObject())
            toggledOff->SetSelected(true);
        else if (TWorldObject* picked = GetPickedObject())
            picked->SetSelected(false);
        BeginRubberBand(start);
    }
    TTrackingAction::OnMouseMove(start, previous, point, moved, clicks);
}

// --- TContextMenuTracker

TContextMenuTracker::TContextMenuTracker(C3DOpenGLView* view)
    : TTrackingAction(cmd::kSelect, view, false) {}

void TContextMenuTracker::OnButtonDown(ScreenPoint start, int clicks) {
    // The press is handled first, so the menu opens on the selection it leaves.
    TTrackingAction::OnButtonDown(start, clicks);
    CContextMenu menu(GetWorld(), CContextMenu::kSpaceMenu);
    // Client coordinates serve as a fallback when there is no view or host to convert them.
    ui::ScreenPoint at{start.x, start.y};
    if (C3DOpenGLView* view = GetView()) {
        if (ViewHost* host = view->GetHost()) {
            const ScreenPoint screen = host->ClientToScreen(start);
            at = ui::ScreenPoint{screen.x, screen.y};
        }
    }
    // The main window routes the chosen command as one from its menu bar.
    auto* owner = dynamic_cast<ui::CommandTarget*>(&GetMainWindow());
    menu.Track(at, owner);
    SetFinished(true);
}
