#pragma once
// A small ball at a body's centre of mass while the body's centre-of-mass
// flag is set: 0.4 of the symbol size across at most, never larger than the
// body's smallest side. It is picked as part of its body. "sCOM" from the
// body (the flag changed, or the centre moved while shown) asks for a
// redraw.

#include "render/drawables/TQuadricDrawable.h"

class TMassBody;

// The ball's radius: 0.4 S, lowered to the smallest side of the box.
double ComMarkerRadius(double symbolSize, const double boxSize[3]);

class TComMarkerDrawable : public TQuadricDrawable {
public:
    TComMarkerDrawable(const GLContextProvider* context, TMassBody* body);

    void OnObjectDeleted(Observable* object, bool flag) override;
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;
    void Draw(const RenderRequest& request) override;
    // Keeps the style the quadric was made with.
    void SetQuadricStyle(GLUquadric* quadric, const RenderRequest& request) override;
    void DrawQuadric(GLUquadric* quadric, const RenderRequest& request) override;

private:
    TMassBody* body_;
};
