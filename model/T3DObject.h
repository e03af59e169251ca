#pragma once
// Every world object with a place in space: bodies, coords, cameras, the grid
// and the edit planes. An object sits in a frame relative to an optional
// parent 3D object, so objects form a tree (a coord on a body, a plane
// following a body); its world placement is the parent's world frame composed
// with its own local frame, cached together with its inverse until a frame up
// the chain changes. It also carries the object's colour and visibility
// items and the list of constraints that use it as an attachment.

#include <memory>
#include <vector>

#include "core/ColorRGB.h"
#include "core/CoordinateFrame.h"
#include "core/ObservableList.h"
#include "core/TBoundingBox.h"
#include "core/TWorldObject.h"

class ColorHistory;
class T3DObject;
class Vector3;

// "Siz3": the sender's bounding box (in its own coordinates) before and after
// a change of its size.
class SizeChangeNotice : public ChangeNotice {
public:
    static constexpr FourCC kTag{"Siz3"};

    SizeChangeNotice(Observable* subject, const TBoundingBox& before, const TBoundingBox& after)
        : ChangeNotice(subject, kTag), before_(before), after_(after) {}
    const TBoundingBox& GetBefore() const { return before_; }
    const TBoundingBox& GetAfter() const { return after_; }

private:
    TBoundingBox before_;
    TBoundingBox after_;
};

// What 3D objects and coords need of a constraint that uses them as an
// attachment. The constraint class implements it beside its world-object
// base; the users list holds the constraints as world objects.
class AttachmentUser {
public:
    virtual ~AttachmentUser() = default;
    // Re-evaluates whether the constraint is active; with `force` an
    // unconditional constraint is switched on.
    virtual void UpdateActive(bool force) = 0;
    // True for the kinds that join two points only (springs, ropes, ...).
    virtual bool IsPointToPoint() const = 0;
    virtual long GetAttachmentCount() const = 0;
    // The attached object at a 1-based index, null outside 1..count.
    virtual T3DObject* GetAttachment(long index) const = 0;
    // The constraint force and torque computed for a frame; false when the
    // constraint keeps no loads for it.
    virtual bool GetLoadsAt(long frame, Vector3& force, Vector3& torque) = 0;
};

class T3DObject : public TWorldObject {
public:
    // Record kinds: a parent reference (read only, ignored), and the parent
    // with the local frame as origin + quaternion, origin + Euler angles, or
    // origin + angles + matrix (the form written).
    static constexpr long kParentReferenceRecord = 50001;
    static constexpr long kPlacementQuaternionRecord = 50002;
    static constexpr long kPlacementAnglesRecord = 50005;
    static constexpr long kPlacementRecord = 50006;
    // The change kind recorded for a user constraint when this object moves
    // in the world (its attachment points move with it).
    static constexpr long kUserChangeRecord = 100115;

    // Colour of a new 3D object.
    static const ColorRGB kDefaultColor;

    // Identity frames, no parent, a visibility item and a colour history.
    T3DObject();
    // Children stay at their world placement under this object's parent.
    ~T3DObject() override;

    const ClassTagEntry& GetClassEntry() const override;

    // --- Placement. A returned reference stays valid until the next change
    // of a frame up the chain.
    const CoordinateFrame& GetLocalFrame() const { return localFrame_; }
    CoordinateFrame GetInverseLocalFrame() const { return localFrame_.Inverse(); }
    // A frame equal to the current one changes and announces nothing;
    // otherwise the object and its whole subtree announce "Move".
    void SetLocalFrame(const CoordinateFrame& frame);
    void SetInverseLocalFrame(const CoordinateFrame& frame) { SetLocalFrame(frame.Inverse()); }
    const CoordinateFrame& GetWorldFrame() const;
    const CoordinateFrame& GetInverseWorldFrame() const;
    // Sets the local frame that gives this world frame under the parent.
    void SetWorldFrame(const CoordinateFrame& frame);
    // This object's frame in the reference's coordinates (null: the world).
    CoordinateFrame GetFrameRelativeTo(const T3DObject* reference) const;
    CoordinateFrame GetInverseFrameRelativeTo(const T3DObject* reference) const;
    // Places the object so that the frame, taken in the reference's
    // coordinates, becomes its placement; the object itself as reference
    // moves it within its own frame.
    void SetFrameRelativeTo(const T3DObject* reference, const CoordinateFrame& frame);
    // frame := world frame * frame, inverse world frame * frame, local frame * frame.
    void LocalToWorld(CoordinateFrame& frame) const;
    void WorldToLocal(CoordinateFrame& frame) const;
    void LocalToParent(CoordinateFrame& frame) const;

    // --- Tree
    T3DObject* GetParent() const { return parent_; }
    const ObservableList& GetChildren() const { return *children_; }
    // A forward walk over the children that survives changes of the list.
    std::unique_ptr<TIndexedArrayIterator<TWorldObject*>> NewChildIterator() const;
    // True for null (the world) and for the parent, grandparent and so on.
    bool IsDescendantOf(const T3DObject* object) const;
    // True when the object is not null and lies below this one.
    bool IsAncestorOf(const T3DObject* object) const;
    // The nearest object, walking up from `other`, of which this object is a
    // descendant; null is the world.
    T3DObject* FindCommonAncestor(const T3DObject* other) const;
    // This object's frame in the coordinates of an ancestor (null: the world).
    CoordinateFrame GetFrameRelativeToAncestor(const T3DObject* ancestor) const;
    // Hangs the object below a new parent (null: the world), keeping either
    // its world placement or its local frame. Never makes a cycle: the object
    // itself as parent means no parent, and a descendant as parent is moved
    // up to this object's parent instead (this object stays where it is).
    void SetParent(T3DObject* parent, bool keepWorld);

    // --- Colour, visibility and users
    void GetColor(ColorRGB& out) const;
    void SetColor(const ColorRGB& color);
    ColorHistory* GetColorHistory() const { return color_; }
    // The "Shown" switch (attribute 1031 of the chain); false when nobody
    // answers it.
    bool IsShown();
    // Sets it when it differs; returns the previous value.
    bool SetShown(bool shown);
    void AddUser(TWorldObject* constraint);
    void RemoveUser(TWorldObject* constraint);
    const ObservableList& GetUsers() const { return users_; }
    // Every user constraint re-evaluates its activity (forced), in order.
    void UpdateUsers();

    // --- Own virtual operations
    // The object's box in its own coordinates; the zero box here.
    virtual void GetBoundingBox(TBoundingBox& out) const;
    // The largest distance of a box side from the origin along an axis.
    virtual double GetLargestExtent() const;
    // The parent link changed; the subtree hears of it too.
    virtual void OnParentChanged(T3DObject* oldParent, T3DObject* newParent);
    // Drops both cached world frames and announces "Move".
    virtual void NotifyMoved();
    // Whether the object shows its axes while it is selected.
    virtual bool ShowsSelectionAxes() const { return true; }

    // --- World object
    void OnObjectDeleted(Observable* object, bool flag) override;
    // The parent's "Siz3" rescales the local origin so the object keeps its
    // relative place on the resized parent.
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;
    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;
    void ResolveReferences(ObjectStreamReader* reader, long kind, short field, TWorldObject* target) override;
    void CompleteLoading(ObjectStreamReader* reader) override;
    void OnObjectLeaving(TWorldObject* object, EditRecorder* action) override;
    void AddToAction(EditRecorder* action, FourCC attribute) override;
    // Record 50006, then the root's records.
    void WriteRecords(ObjectStreamWriter* writer) override;

    // --- Attributes: position and rotation, local (dialog "Pos") and world
    // (dialog "World Pos"); the parent ("Prnt", "PFOR"); the frames ("pos_",
    // "posW").
    bool GetRealAttr(FourCC attribute, double* value, double* min, double* max, TDimensionCode* dimension,
                     bool* editable) override;
    bool SetRealAttr(FourCC attribute, double value) override;
    bool GetLinkAttr(FourCC attribute, TWorldObject** value, bool* editable) override;
    bool SetLinkAttr(FourCC attribute, TWorldObject* value) override;
    bool GetTransformAttr(FourCC attribute, CoordinateFrame* value, bool* editable) override;

protected:
    // The object and every descendant announce "Move".
    void InvalidateWorldFrames();
    // The unit references a unit display asks of a coord or a body ("UMom",
    // "UPos", "URot", "UVel", "UVRt"): each the number 1 in its dimension.
    // False for any other attribute.
    static bool GetUnitReferenceAttr(FourCC attribute, TFormulaField* value, double* min, double* max,
                                     TDimensionCode* dimension);

private:
    void LinkToParent(T3DObject* parent);
    void RelinkTo(T3DObject* parent, bool keepWorld);
    void RescaleToParentSize(const SizeChangeNotice& notice);

    std::unique_ptr<ObservableList> children_;
    T3DObject* parent_ = nullptr;
    CoordinateFrame localFrame_;
    mutable bool worldValid_ = true;
    mutable CoordinateFrame worldFrame_;
    mutable bool inverseValid_ = true;
    mutable CoordinateFrame inverseWorldFrame_;
    ColorHistory* color_ = nullptr;  // an item of this object, deleted with it
    ObservableList users_;
    // Frames read from placement records, waiting for their parent reference.
    std::vector<CoordinateFrame> pendingFrames_;
};
