#pragma once
// The edit plane as one view sees it: a 3D object that places the view's grid
// on the document's edit plane. The grid (its attachment) hangs on the edit
// plane and this object hangs on the grid, so the grid follows the plane
// wherever the plane is attached. One exists per view; it is never written
// and has no class of its own in the registry.

#include <string>

#include "model/T3DObject.h"

class TPlaneObject : public T3DObject {
public:
    // Observes the grid and hangs on it keeping its local frame.
    explicit TPlaneObject(T3DObject* attachment);
    ~TPlaneObject() override;

    T3DObject* GetAttachment() const { return attachment_; }
    // The manager's plane this object follows, or null.
    T3DObject* GetEditPlane() const { return editPlane_; }

    using T3DObject::GetFrameRelativeTo;
    using T3DObject::SetFrameRelativeTo;
    // The grid hangs on the reference (keeping its local frame) at the frame;
    // with `hangOnGrid` this object then hangs on the grid at its origin.
    void SetFrameRelativeTo(const CoordinateFrame& frame, T3DObject* reference, bool hangOnGrid);
    // Back onto the edit plane, and the grid rebuilt.
    void ResetToEditPlane();
    // The grid leaves the plane keeping its place in the world, and so does
    // this object when it does not hang on the grid.
    void Detach();
    // Moves the grid's origin to the point. Without `keepOnPlane` the grid is
    // detached first and keeps its orientation in the world; with it the grid
    // stays on the plane and this object hangs on the grid at its origin.
    void ApplyFrame(const Vector3& origin, bool keepOnPlane);
    // This object's frame relative to the edit plane (or to the object when
    // there is no edit plane), without its own offset from the grid.
    void GetFrameRelativeTo(CoordinateFrame& out, const T3DObject* object) const;

    // --- World object
    // Follows the world's edit plane (the "plan" manager, made when missing).
    void SetSubject(TWorldObject* world) override;
    void OnObjectDeleted(Observable* object, bool flag) override;
    // "plane[id]".
    void GetBaseName(std::string& out) const override;
    void WriteClassTag(ObjectStreamWriter* writer) override;

private:
    void FollowEditPlane(T3DObject* plane);
    void UpdateGrid();

    T3DObject* attachment_ = nullptr;  // observed
    T3DObject* editPlane_ = nullptr;   // observed
};
