#pragma once
// A small coordinate triad: three axis lines from an origin, an open
// arrowhead at each tip and the letters X, Y and Z beyond the tips, unlit,
// in the colour opposite to the view's background. The geometry depends on
// the axis length alone and is kept as a display list. Axes are never
// picked.
//
// The triad sits in world coordinates, or in the world frame of a 3D object
// that it follows (moves redraw it; the object going away leaves the triad
// at the world origin).

#include "render/drawables/DisplayList.h"
#include "render/drawables/TGLDrawable.h"

class DrawableHost;
class T3DObject;

class TAxesDrawable : public TGLDrawable {
public:
    TAxesDrawable(DrawableHost* view, TWorldObject* object);
    ~TAxesDrawable() override;

    void OnObjectDeleted(Observable* object, bool flag) override;
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;
    void Draw(const RenderRequest& request) override;

    // The axes and arrowheads for length L, as one block of lines.
    virtual void DrawAxes(double length);
    // The three letters, `size` their half-height, as one block of lines.
    virtual void DrawLabels(double length, double size);

    double GetAxisLength() const { return axisLength_; }
    // A new length recompiles the triad at the next draw.
    void SetAxisLength(double length);
    T3DObject* GetFrameObject() const { return frameObject_; }
    // Follows the object (null: world coordinates).
    void SetFrameObject(T3DObject* object);
    DrawableHost* GetView() const { return view_; }
    const DisplayList& GetList() const { return list_; }

private:
    DisplayList list_;
    double axisLength_ = 0.0;
    T3DObject* frameObject_ = nullptr;
    DrawableHost* view_;
};
