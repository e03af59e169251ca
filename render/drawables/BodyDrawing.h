#pragma once
// What every body shape drawable does alike: whether the body is opaque,
// the named solid box that stands in for it in coarse selection passes, and
// the edges that mark it as selected.

#include "render/gl/RenderRequest.h"

class CoordinateFrame;
class TGLDrawable;
class TMassBody;
class Vector3;

namespace body_drawing {

// How far the selection box's edges reach past the body, as a share of its
// extent.
inline constexpr double kSelectionMargin = 0.025;

// Translates to the frame's origin, then turns about x, y and z by its angles.
void ApplyFrame(const CoordinateFrame& frame);
// True without a body, or when the body is not transparent.
bool IsOpaque(const TMassBody* body);
// True without a body; false for a hidden body or when the world point
// lies in the body's bounding box (its bounds included).
bool UsesPickBox(TMassBody* body, const Vector3& worldPoint);
// The body's bounding box as a solid named with the drawable's selection
// name, placed by the body's world frame. Nothing for a hidden body or one
// that cannot be picked.
void DrawPickBox(TGLDrawable& drawable, TMassBody* body);
// The edges of the body's bounding box, each end pushed out by `widen`
// times the box's extent on that axis, unlit, 2 pixels wide; lighting and
// the line width are restored.
void DrawSelectionBox(TMassBody* body, double widen);

}  // namespace body_drawing

// Line width for one block, put back when the block ends.
class LineWidthScope {
public:
    explicit LineWidthScope(float width);
    ~LineWidthScope();
    LineWidthScope(const LineWidthScope&) = delete;
    LineWidthScope& operator=(const LineWidthScope&) = delete;

private:
    float previous_;
};
