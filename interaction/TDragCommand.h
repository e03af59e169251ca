#pragma once
// The base of the tools that move the selection with the mouse. A press on
// an object selects it as a click does (an object already selected keeps
// the rest of the selection) and makes it the drag target; the objects that
// move with it are collected at once: every selected body, every body joined
// to one of them through a joined constraint (and so on, transitively) with
// the ground coords of those joints, and the selected coords that hang on no
// body (or all selected coords when no body moves). An object whose ancestor
// moves is not moved again. The joined constraints are looked at again
// after each step, so a joint whose two ends stayed together stays joined.
//
// A press over empty space draws a band instead. Only a drag past the
// threshold with a target becomes an undo step (named by the command); it
// rewinds the run first, and every frame the drag starts from is read after
// that, from the rewound world. What the press picked is kept in the
// target's own coordinates, so the drag starts from the same point of the
// target whichever frame was shown when the button went down.

#include <cstddef>
#include <unordered_map>
#include <vector>

#include "core/CoordinateFrame.h"
#include "core/ObservableList.h"
#include "core/Vector3.h"
#include "interaction/TTrackingAction.h"

class T3DObject;
class TObjectLists;

// One moved object and its world frame where the drag starts.
struct DragRecord {
    T3DObject* object = nullptr;
    CoordinateFrame startFrame;

    // Records of the same object are equal.
    bool operator==(const DragRecord& other) const { return object == other.object; }
};

class TDragCommand : public TTrackingAction {
public:
    // Undoable so that it keeps change sets, but neither undoable nor
    // modifying until a drag really starts (BeginEdit).
    TDragCommand(unsigned commandId, C3DOpenGLView* view);
    ~TDragCommand() override;

    // A held object that goes away is forgotten.
    void OnObjectDeleted(Observable* object, bool flag) override;

    // --- Slots
    // The object a drag that starts on `object` works on; here the object
    // itself. `pickPoint` is the picked world point.
    virtual TWorldObject* GetDragTarget(TWorldObject* object, ScreenPoint point, const Vector3& pickPoint);
    // Moves what is dragged for the pointer at `point`.
    virtual void MoveTo(ScreenPoint start, ScreenPoint previous, ScreenPoint point) = 0;
    // Fills the drag records and the refresh list (see the top of the file).
    virtual void CollectDragObjects();

    // Selects as a click does; a single press on an object makes the target,
    // collects what moves with it and reads where it all starts.
    void OnButtonDown(ScreenPoint start, int clicks) override;
    // With a target and no band the gesture becomes an undoable, modifying
    // edit that rewinds the run; the start state is read again afterwards.
    void BeginEdit() override;
    // After the base: MoveTo and the refresh of the joined constraints, for
    // a drag that has passed the threshold.
    void OnMouseMove(ScreenPoint start, ScreenPoint previous, ScreenPoint point, bool moved, int clicks) override;
    // Lets go of everything the gesture held.
    void EndTracking(bool abort, bool revert) override;
    // The placement of every record and the state of every constraint in the
    // refresh list.
    void Do() override;
    // The four-arrow cursor.
    void OnHover(int x, int y, const PickHitList& hits, std::string& statusText) override;

    // --- State of the gesture
    const std::vector<DragRecord>& GetDragRecords() const { return records_; }
    const ObservableList& GetRefreshList() const { return refreshList_; }
    const CoordinateFrame& GetStartPlaneFrame() const { return startPlaneFrame_; }
    const CoordinateFrame& GetInverseStartPlaneFrame() const { return inverseStartPlaneFrame_; }
    // The object the drag works on, or null.
    TWorldObject* GetTarget() const { return target_; }
    // The world's object lists ("oLis").
    TObjectLists* GetObjectLists() const { return objectLists_; }
    // A target and no band: the pointer moves objects.
    bool IsDragging() const { return target_ && !IsRubberBanding(); }
    // Whether the object or one of its ancestors is recorded.
    bool IsRecorded(const T3DObject* object) const;
    // The picked point in world coordinates, where the target is now (the
    // pick point itself for a target that is no 3D object).
    Vector3 GetTargetPickPoint() const;

protected:
    // The recording step: nothing when the object or an ancestor is
    // recorded already; else the records of its descendants go and the
    // object is recorded with its world frame. True when recorded.
    bool RecordObject(T3DObject* object);
    // Adds a constraint to the refresh list once.
    void AddToRefreshList(TWorldObject* constraint);
    // Every constraint of the refresh list looks at its joint again.
    void RefreshConstraints();
    // Said by MoveTo when the step moved nothing: the joints keep the states
    // they had (a joint that was open before the drag is not split by it).
    void SetMovedNothing() { movedNothing_ = true; }
    // Each record's object is placed at displacement * its start frame (at
    // its start frame for the identity).
    void ApplyDisplacement(const CoordinateFrame& displacement);
    // Puts the view's plane object where the drag measures from, for the
    // target where it is now; nothing here.
    virtual void PlaceDragPlane() {}
    // Reads the start frame of every record, and the plane object's frame
    // with its inverse, from the world as it is now.
    void StoreStartFrames();

private:
    // The object set over the constraint list that grows the moved bodies
    // along joined constraints.
    class CollectingSet;
    friend class CollectingSet;

    void ForgetRecord(std::size_t index);
    void ReleaseAll();

    std::vector<DragRecord> records_;
    // Index of each recorded object in records_.
    std::unordered_map<const T3DObject*, std::size_t> recordIndex_;
    ObservableList refreshList_{false};
    CoordinateFrame startPlaneFrame_;
    CoordinateFrame inverseStartPlaneFrame_;
    TWorldObject* target_ = nullptr;
    TObjectLists* objectLists_ = nullptr;
    bool movedNothing_ = false;
    // The pick point in the target's own coordinates (in the world's for a
    // target that is no 3D object).
    Vector3 targetPickPoint_;
};
