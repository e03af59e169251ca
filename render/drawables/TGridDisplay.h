#pragma once
// The construction grid of a 3D view, placed by the grid's plane object:
// lines over the positive quadrant of the plane up to the world size W,
// spaced by a major step that keeps their number small, with minor ticks
// along the two axes (GridSteps). The lines are one display list, built
// again when the space manager's grid or snap settings change.
//
// Hidden while a run goes. When snapping to the grid is off (or the world
// has no space manager) the grid fades towards the view's background. A
// selection pass gets a filled square of side 4W around the origin, so a
// pick anywhere near the plane hits it.

#include "render/drawables/DisplayList.h"
#include "render/drawables/TObjectDrawable.h"

class DrawableHost;
class SpaceManagerServices;

class TGridDisplay : public TObjectDrawable {
public:
    // Watches the world's "SMgr" and "Hist" when there are.
    TGridDisplay(DrawableHost* view, T3DObject* planeObject);
    ~TGridDisplay() override;

    void OnObjectDeleted(Observable* object, bool flag) override;
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;
    void DrawGeometry(const RenderRequest& request) override;
    void ApplyMaterial(const RenderRequest& request, ColorRGB color) override;

    bool IsShownNow() const { return shown_; }
    const DisplayList& GetList() const { return list_; }

private:
    void DrawLines() const;
    double WorldSize() const;

    T3DObject* planeObject_;
    TWorldObject* spaceManager_ = nullptr;
    SpaceManagerServices* space_ = nullptr;
    TWorldObject* history_ = nullptr;
    bool shown_ = true;
    DisplayList list_;
    DrawableHost* view_;
};
