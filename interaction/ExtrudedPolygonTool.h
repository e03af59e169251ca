#pragma once
// "Draws an Extruded Polygon": the outline is clicked corner by corner on
// the drawing plane (the last corner follows the pointer), closed by a click
// on its first corner, a double click or a key, and then extruded along the
// plane's normal. An outline that cannot be closed (fewer than three
// corners) ends the gesture without a trace.

#include "interaction/TBodySketchTool.h"
#include "resources/CommandIds.h"

class TPolygonBody;

class ExtrudedPolygonTool : public TBodySketchTool {
public:
    static constexpr unsigned kCommand = cmd::kDrawExtrudedPolygon;

    explicit ExtrudedPolygonTool(C3DOpenGLView* view);

    std::unique_ptr<TWorldObject> CreateObject() override;
    // Outline stage: a move drags the last corner, a press fixes it, a
    // double click or a press on the first corner closes the outline and
    // starts the extrusion. Extrusion stage: the height sizes the depth.
    void UpdateBody(const CoordinateFrame& frame, const Vector3& first, const Vector3& previous,
                    const Vector3& current, bool moved, int clicks) override;
    bool StageDone(bool buttonDown, int clicks) override;
    // In the outline stage a key closes the outline and starts the
    // extrusion (handled); when it cannot close, the gesture finishes and
    // the key is left to the view.
    bool OnKeyDown(int keyCode) override;
    // After the base: an open outline ends the gesture silently (CVException
    // 0); a closed one becomes the finished solid, announced with "Siz3".
    void OnButtonUp(ScreenPoint start, ScreenPoint point) override;

    TPolygonBody* GetPolygon() const;

private:
    // Closes the outline by taking away the corner that follows the pointer.
    // When it cannot close, that corner comes back at the last fixed one.
    bool CloseOutline(const CoordinateFrame& frame, const Vector3& first);
};
