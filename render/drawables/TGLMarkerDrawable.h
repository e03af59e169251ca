#pragma once
// The six resize handles of a selected body while the "Select and Resize
// objects" tool is active: a ball on a short stem beyond the centre of each
// face of the body's bounding box. In a selection pass each handle carries
// the face number (model/BodyFaces.h) below the constant name 1, so a pick
// tells which face was hit. The balls are always filled.

#include "render/drawables/TQuadricDrawable.h"

class TBoundingBox;
class TMassBody;

// Where a handle of a box face sits, in the body's coordinates: its stem
// runs from R beyond the face centre to the ball's centre 5 R beyond it,
// outward from the face (max faces toward +, min faces toward -).
struct ResizeHandle {
    Vector3 stemStart;
    Vector3 ball;
};
ResizeHandle PlaceResizeHandle(const TBoundingBox& box, int face, double radius);

class TGLMarkerDrawable : public TQuadricDrawable {
public:
    TGLMarkerDrawable(const GLContextProvider* context, TMassBody* body);

    // Whether the resize tool is the views' tool mode; the views say so
    // whenever the mode changes. Off at first (the first mode is Select).
    static void SetResizeToolActive(bool active);
    static bool IsResizeToolActive();

    // Only with the resize tool, for a selected body, outside the kinematic
    // mode.
    void Draw(const RenderRequest& request) override;
    void SetQuadricStyle(GLUquadric* quadric, const RenderRequest& request) override;
    void DrawQuadric(GLUquadric* quadric, const RenderRequest& request) override;
};
