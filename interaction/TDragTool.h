#pragma once
// "Select and move object without breaking constraints": the parallel drag,
// except that a body held by its joints to something that stays (the ground,
// or an anchored body) is moved by the geometric solver. Each step pulls the
// grab point (the picked point of the body) onto the pointer's pick ray and
// solves the joints; every body the solver moves gets its solved frame. A
// step the solver cannot satisfy leaves everything where the last good step
// put it; with Ctrl held, the step must reach the ray exactly.
//
// A drag whose bodies nothing holds moves them all alike, as the parallel
// drag does, and builds no model.
//
// The model is built once the drag has begun and the run has gone back to
// frame 0, from the bodies the drag records (every body joined to the
// selection), so one undo step puts back every body the solver moved. It is
// cleared whenever the gesture ends, however it ends.

#include <cstdint>
#include <memory>

#include "interaction/TDragToolBase.h"
#include "resources/CommandIds.h"

class DCMGeometryNode;
class TDimensionMgr;

class TDragTool : public TDragToolBase {
public:
    static constexpr unsigned kCommandId = cmd::kMoveConstrained;

    explicit TDragTool(C3DOpenGLView* view);
    ~TDragTool() override;

    void OnObjectDeleted(Observable* object, bool flag) override;

    // The drag command's press, then whether the drag needs the solver.
    void OnButtonDown(ScreenPoint start, int clicks) override;
    // The drag command's start, then the model from the rewound world.
    void BeginEdit() override;
    // One solved step towards the pointer (or the parallel drag's step).
    void MoveTo(ScreenPoint start, ScreenPoint previous, ScreenPoint point) override;
    void OnButtonUp(ScreenPoint start, ScreenPoint point) override;
    // The model goes first: an undo that the base's abort runs may destroy
    // objects the model holds.
    void EndTracking(bool abort, bool revert) override;

    DCMGeometryNode* GetGrabNode() const { return grabNode_.get(); }
    TDimensionMgr* GetDimensionMgr() const { return dimensionMgr_; }
    bool IsConstrained() const { return constrained_ != 0; }
    // The eye-space depth of the picked point at the press.
    double GetGrabDepth() const { return grabDepth_; }

private:
    // Clears the world's model when it goes, unless let go of first; the
    // tool holds one from the building of the model to the gesture's end.
    class ModelGuard {
    public:
        ModelGuard() = default;
        ~ModelGuard() { Clear(); }
        ModelGuard(const ModelGuard&) = delete;
        ModelGuard& operator=(const ModelGuard&) = delete;

        void Hold(TDimensionMgr* manager) { manager_ = manager; }
        // The manager went away on its own.
        void Forget() { manager_ = nullptr; }
        void Clear();

    private:
        TDimensionMgr* manager_ = nullptr;
    };

    // A recorded body other than the target stays where it is, or a
    // recorded coord hangs on nothing: the drag must keep joints.
    bool NeedsSolver() const;
    void BuildModel();
    void ReleaseModel();

    // Declared first so that it is destroyed last: the grab node goes
    // before the model it belongs to is cleared.
    ModelGuard guard_;
    std::unique_ptr<DCMGeometryNode> grabNode_;
    TDimensionMgr* dimensionMgr_ = nullptr;
    int32_t constrained_ = 0;
    double grabDepth_ = 0.0;
};
