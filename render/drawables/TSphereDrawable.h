#pragma once
// A sphere drawn with GLU: finer in shaded mode (24 slices, 12 stacks) than
// in wire frame and selection passes (16 by 8).

#include "render/drawables/TQuadricDrawable.h"

class TSphereBody;

class TSphereDrawable : public TQuadricDrawable {
public:
    TSphereDrawable(const GLContextProvider* context, TSphereBody* body);

    // Only in wire frame and shaded mode.
    void Draw(const RenderRequest& request) override;
    // "Siz3" and "BRep" from the body ask for a redraw.
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;
    bool IsOpaque(const RenderRequest& request) override;
    void DrawPickBox(const RenderRequest& request) override;
    bool UsesPickBox(const Vector3& worldPoint) override;
    void DrawQuadric(GLUquadric* quadric, const RenderRequest& request) override;

    TSphereBody* GetSphere() const;
};
