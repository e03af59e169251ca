#pragma once
// The base of the tools whose gesture makes one new object in a 3D view: the
// bodies drawn on the drawing plane, and the coord, force and torque tools.
// The object is made, numbered and added to the world when the tool is first
// performed, and becomes the only selection; the whole gesture is one undo
// step that takes it away again. While the pointer hovers, the view shows
// the sketching cursor.

#include <memory>
#include <string>

#include "interaction/TSelectionTool.h"

class TDragSketchToolBase : public TSelectionTool {
public:
    // The cursor resource the view shows while such a tool hovers.
    static constexpr int kSketchCursor = 9024;

    // Undoable, the cursor stays visible while dragging; the gesture
    // modifies the document and sends the run back to its first frame.
    TDragSketchToolBase(unsigned commandId, C3DOpenGLView* view);
    ~TDragSketchToolBase() override;

    // The base, then the new object: made by CreateObject, numbered, added
    // to the world, handed to OnObjectCreated and recorded as made by this
    // action.
    void Do() override;
    // The sketching cursor.
    void OnHover(int x, int y, const PickHitList& hits, std::string& statusText) override;

    // Whether the new object becomes the selection: yes here.
    virtual bool SelectsCreatedObject();
    // The new object, not in a world yet.
    virtual std::unique_ptr<TWorldObject> CreateObject() = 0;
    // Clears the selection, then selects the object when
    // SelectsCreatedObject says so.
    virtual void OnObjectCreated(TWorldObject* object);
};
