#pragma once
// The axes of a selected body or coord, drawn in its own frame while it is
// selected. A body's axes are a fifth of the distances of its bounding box's
// corners from its origin, worked out again after its shape or size changed;
// a coord's are half the world's symbol size, with letters twice as large,
// worked out again when the symbol size changes ("Grid").

#include "render/drawables/TAxesDrawable.h"

class TCoord;

class TBodyAxesDrawable : public TAxesDrawable {
public:
    TBodyAxesDrawable(DrawableHost* view, T3DObject* object);

    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;
    // Only while the object is selected and shows selection axes.
    void Draw(const RenderRequest& request) override;
    virtual void ComputeAxisLength();

    bool IsSized() const { return sized_; }

protected:
    // The next draw works the length out again.
    void Unsize() { sized_ = false; }

private:
    bool sized_ = false;
};

class TCoordAxesDrawable : public TBodyAxesDrawable {
public:
    TCoordAxesDrawable(DrawableHost* view, TCoord* coord);
    ~TCoordAxesDrawable() override;

    void OnObjectDeleted(Observable* object, bool flag) override;
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;
    void DrawLabels(double length, double size) override;
    void ComputeAxisLength() override;

private:
    TWorldObject* spaceMgr_ = nullptr;
};
