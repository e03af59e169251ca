#pragma once
// A drawable placed by a 3D object's world frame, in the object's colour.
// The common drawing: a hidden object draws nothing, only pickable objects
// take part in selection passes, the colour goes through ApplyMaterial, the
// world frame is applied and the selection name loaded around the shape,
// which subclasses draw in the object's own coordinates (DrawGeometry).

#include "render/drawables/TGLDrawable.h"

class T3DObject;

class TObjectDrawable : public TGLDrawable {
public:
    TObjectDrawable(const GLContextProvider* context, T3DObject* body);

    // Forgets the body before the base deletes the drawable.
    void OnObjectDeleted(Observable* object, bool flag) override;
    // A move of the body asks for a redraw.
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;
    void Draw(const RenderRequest& request) override;

    // The shape, in the body's coordinates.
    virtual void DrawGeometry(const RenderRequest& request) = 0;

    T3DObject* GetBody() const { return body_; }

protected:
    // Multiplies the body's world frame onto the current matrix.
    void ApplyBodyFrame() const;
    // Whether the body takes part in this pass: shown, and pickable when
    // the pass selects.
    bool TakesPart(const RenderRequest& request) const;

private:
    T3DObject* body_;
};

// Draws the twelve edges of an axis-aligned box as lines.
void DrawBoxEdges(const double lo[3], const double hi[3]);
