/*
 * Makes one new object from a gesture and puts it under undo. Do runs the base step, takes an
 * object from CreateObject, numbers it, adds it to the world, hands it to OnObjectCreated and then
 * records it. A null world or object throws before anything is added.
 */
#include "interaction/TDragSketchToolBase.h"

#include "core/CVException.h"
#include "model/DocumentServices.h"
#include "model/TWorld.h"
#include "render/views/C3DOpenGLView.h"

TDragSketchToolBase::TDragSketchToolBase(unsigned commandId, C3DOpenGLView* view)
    : TSelectionTool(commandId, view, true, false) {
    SetModifies(true, true);
}

TDragSketchToolBase::~TDragSketchToolBase() = default;

void TDragSketchToolBase::Do() {
    TSelectionTool::Do();
    TWorld* world = GetWorld();
    ThrowIfNull(world);
    std::unique_ptr<TWorldObject> made = CreateObject();
    ThrowIfNull(made.get());
    made->SetId(world->NewObjectId());
    // From here the world owns the object; one it refuses goes at once.
    TWorldObject* object = made.release();
    try {
        world->AddChild(object);
    } catch (...) {
        // The unique_ptr has already let go, so the object must be destroyed by hand; rethrowing
        // skips the selection and the undo record.
        object->Destroy();
        throw;
    }
    OnObjectCreated(object);
    AddWholeObject(object, true, false);
}

void TDragSketchToolBase::OnHover(int /*x*/, int /*y*/, const PickHitList& /*hits*/, std::string& /*statusText*/) {
    if (C3DOpenGLView* view = GetView()) view->SetCursorResource(kSketchCursor, true);
}

bool TDragSketchToolBase::SelectsCreatedObject() { return true; }

void TDragSketchToolBase::OnObjectCreated(TWorldObject* object) {
    if (SelectionManagerServices* selection = GetSelectionManager(GetWorld())) selection->DeselectAll();
    if (object && SelectsCreatedObject()) object->SetSelected(true);
}
