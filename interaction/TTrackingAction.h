#pragma once
// The selection rules of a mouse gesture, shared by every tool that starts
// by choosing what lies under the pointer: a click selects the object (or
// keeps the selection when the object is in it already, so that a drag moves
// all of it), Shift or Ctrl toggles it, a double click selects it alone and
// opens the properties window, and a press over empty space drags a rubber
// band whose inside becomes the selection (with Shift or Ctrl: whose inside
// has its states inverted against the selection before the gesture).
//
// Two small tools are built on it here: the tool of "Select objects", where
// any drag draws a band, and the tool of every right-button gesture, which
// selects like a click and shows the context menu.
//
// Objects that cannot be selected (the grid, the drawing plane) answer picks
// too; their hits count as empty space.

#include <unordered_set>
#include <vector>

#include "core/Vector3.h"
#include "interaction/TSelectionTool.h"

class TWorldObject;

class TTrackingAction : public TSelectionTool {
public:
    // The cursor stays shown; the gesture neither marks the document nor
    // rewinds the run unless a subclass says otherwise.
    TTrackingAction(unsigned commandId, C3DOpenGLView* view, bool undoable);
    // Stops watching the picked object and what the band holds.
    ~TTrackingAction() override;

    // An object the gesture holds that goes away (an undo while the button
    // is down) is forgotten.
    void OnObjectDeleted(Observable* object, bool flag) override;

    // --- Slots
    // The object of the gesture among the hits under the press, or null:
    // here the object of the first hit that can be selected. An override
    // names the hit it chose with SetPickedHit.
    virtual TWorldObject* PickObject(const PickHitList& hits);
    // True asks the view for the objects' own points (as the "OpenGL
    // Workaround" does) rather than the depth of the hits.
    virtual bool ForceAlternatePick();

    void OnButtonDown(ScreenPoint start, int clicks) override;
    // After the base, a band follows the pointer once the drag has begun.
    void OnMouseMove(ScreenPoint start, ScreenPoint previous, ScreenPoint point, bool moved, int clicks) override;
    using TSelectionTool::DrawFeedback;
    // While a band is dragged: the dotted inverting rectangle from the press
    // to the point.
    void DrawFeedback(ScreenPoint start, ScreenPoint point, bool show, bool moved) override;

    // Starts a band at the point; without Shift or Ctrl the selection is
    // cleared first.
    void BeginRubberBand(ScreenPoint point);
    // One step of the band: the objects inside the rectangle from start to
    // point (clipped to the view) toggled in, those that left it toggled back.
    void TrackRubberBand(ScreenPoint start, ScreenPoint point);

    // Picks under the point with the view and applies the press's selection
    // rules (what OnButtonDown does after the base): the drag tools call it
    // for their own presses.
    void SelectAtPress(ScreenPoint start, int clicks);

    // --- State of the gesture
    TWorldObject* GetPickedObject() const { return picked_; }
    TWorldObject* GetToggledOffObject() const { return toggledOff_; }
    // The world point of the chosen hit; +infinity in each component until
    // an object was picked.
    const Vector3& GetPickPoint() const { return pickPoint_; }
    bool IsExtending() const { return extend_; }
    bool IsRubberBanding() const { return rubberBand_; }
    bool HasSelectionChanged() const { return selectionChanged_; }
    // The objects the band has toggled so far, in the order they entered.
    const std::vector<TWorldObject*>& GetBandObjects() const { return bandBefore_; }

    // Whether a hit's object may be chosen or banded.
    static bool IsSelectableHit(const PickHit& hit);

protected:
    // The hit PickObject chose (0-based), or -1; its point is the pick
    // point.
    void SetPickedHit(long index) { pickedHit_ = index; }
    long GetPickedHit() const { return pickedHit_; }
    // The world point of a hit (its own points when known, else the point of
    // its object).
    Vector3 HitWorldPoint(const PickHit& hit, ScreenPoint at);

private:
    void DeselectAll();
    // The band's rectangle, drawn again to take it away.
    void XorRectangle(ScreenPoint start, ScreenPoint point);

    Vector3 pickPoint_;
    bool extend_ = false;
    bool rubberBand_ = false;
    TWorldObject* picked_ = nullptr;
    TWorldObject* toggledOff_ = nullptr;
    // The object chosen at the press, watched while the gesture lasts.
    TWorldObject* watchedPick_ = nullptr;
    long pickedHit_ = -1;
    // What the band has toggled (in entry order, and as a set for lookups);
    // the band can hold thousands of objects.
    std::vector<TWorldObject*> bandBefore_;
    std::unordered_set<TWorldObject*> bandBeforeSet_;
    bool selectionChanged_ = false;
};

// "Select objects": a click selects, and a drag always draws a band, even
// when it starts on an object. Leaves nothing to undo.
class TClickSelectTracker : public TTrackingAction {
public:
    explicit TClickSelectTracker(C3DOpenGLView* view);

    // At the first move of a drag the press's effect on the picked object is
    // taken back and a band begins at the press point.
    void OnMouseMove(ScreenPoint start, ScreenPoint previous, ScreenPoint point, bool moved, int clicks) override;
};

// Every right-button gesture: selects as a left click does, then shows the
// context menu for the selection at the pointer, with the main window taking
// the command chosen. The gesture is over as soon as the menu closes.
class TContextMenuTracker : public TTrackingAction {
public:
    explicit TContextMenuTracker(C3DOpenGLView* view);

    void OnButtonDown(ScreenPoint start, int clicks) override;
};
