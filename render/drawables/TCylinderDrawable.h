#pragma once
// A cylinder drawn with GLU: the side wall, and the two caps in shaded mode
// and selection passes. A cylinder of height 0 shows its circle in wire
// frame. Nothing is cached: GLU draws it anew each time.

#include "render/drawables/TQuadricDrawable.h"

class TCylinderBody;

class TCylinderDrawable : public TQuadricDrawable {
public:
    TCylinderDrawable(const GLContextProvider* context, TCylinderBody* body);

    // Only in wire frame and shaded mode.
    void Draw(const RenderRequest& request) override;
    // "Siz3" and "BRep" from the body ask for a redraw.
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;
    bool IsOpaque(const RenderRequest& request) override;
    void DrawPickBox(const RenderRequest& request) override;
    bool UsesPickBox(const Vector3& worldPoint) override;
    // Turns the body about its own axis.
    void RotateObject(double angle) override;
    void DrawQuadric(GLUquadric* quadric, const RenderRequest& request) override;

    TCylinderBody* GetCylinder() const;

private:
    QuadricHandle bottomCap_;
    QuadricHandle topCap_;
};
