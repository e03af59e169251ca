#pragma once
// The edit grid of a 3D view: the plane in which the user sketches and
// drags. It lies in one of the three coordinate planes of its parent, or
// follows the view's camera: in the automatic mode it takes the coordinate
// plane that faces the camera best (the z plane favoured), in the
// camera-aligned mode the camera's orientation. Documents never store it.

#include <memory>
#include <string>
#include <vector>

#include "model/RenderServices.h"
#include "model/T3DObject.h"
#include "platform/CommandTarget.h"

class TCameraBase;
class TEditAction;

namespace grid_commands {
inline constexpr unsigned kXGrid = 9030;
inline constexpr unsigned kYGrid = 9031;
inline constexpr unsigned kZGrid = 9032;
inline constexpr unsigned kAutomatic = 9033;
}  // namespace grid_commands

class TGrid : public T3DObject, public GridPlaneControl {
public:
    enum PlaneMode : long { kXPlane = 0, kYPlane = 1, kZPlane = 2, kAutomatic = 3, kCameraAligned = 4 };

    static const ColorRGB kGridColor;

    // Automatic, following no camera, not persistent.
    TGrid();
    ~TGrid() override;

    const ClassTagEntry& GetClassEntry() const override;
    void WriteClassTag(ObjectStreamWriter* writer) override;
    // "grid" and the reference text: grid[12].
    void GetBaseName(std::string& out) const override;

    // Follows the camera (null: none) and updates the frame.
    void SetCamera(TCameraBase* camera);
    TCameraBase* GetCamera() const { return camera_; }

    // --- GridPlaneControl
    void SetPlaneMode(long mode) override;
    // The frame for the plane mode; the automatic modes keep the frame
    // they have while no camera is followed.
    void Update() override;

    long GetPlaneMode() const { return mode_; }
    bool IsFixedPlane() const { return mode_ != kAutomatic && mode_ != kCameraAligned; }
    bool IsCameraAligned() const { return mode_ == kCameraAligned; }

    // The states of the four grid commands: all enabled, the current plane
    // (or the automatic command, in the two following modes) checked.
    void MarkActions(std::vector<ui::CmdUI>& states) const;
    // The grid commands set their plane mode at once; every command then
    // yields an empty action for the caller to commit (null when none can
    // be made).
    std::unique_ptr<TEditAction> GetActionFor(unsigned commandId);
    // X, Y and Z (either case) choose the plane; other keys only yield the
    // empty action.
    std::unique_ptr<TEditAction> GetActionForKey(int key);

    // --- World object
    void OnObjectDeleted(Observable* object, bool flag) override;
    // A move of the followed camera updates the automatic modes.
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;

private:
    TCameraBase* camera_ = nullptr;
    long mode_ = kAutomatic;
};
