#include "document/TImportAction.h"

#include <utility>

#include "core/TMemoryStream.h"
#include "document/EditActionPartners.h"
#include "model/InteractionServices.h"
#include "model/TWorld.h"
#include "platform/WaitCursor.h"

TFileLoader::TFileLoader(TWorldObject* target, bool merge, std::string path)
    : TObjectLoader(target, merge), path_(std::move(path)) {}

void TFileLoader::Load(EditRecorder* action) {
    // Read whole and parsed from memory, as a document is opened.
    TMemoryStream stream(ReadWholeFile(path_));
    LoadStream(&stream, action);
}

TImportAction::TImportAction(unsigned commandId, TWorld* world, bool undoable, const std::string& path, bool merge)
    : TEditAction(commandId, world, undoable), loader_(world, merge, path) {
    SetModifies(true, true);
}

void TImportAction::Apply() {
    TWorld* world = GetWorld();
    if (!world) return;
    {
        ui::WaitCursor wait;
        loader_.Load(this);
    }
    // The loader entered the new objects after the before state was taken:
    // it gets their delete records now, so that Undo takes them out.
    CaptureStates();
    if (SpaceManagerServices* space = FindSpaceManager(world)) space->PublishWorldExtentSize();
    if (CameraManagerServices* cameras = FindCameraManager(world)) {
        cameras->ResetFirstCameraView();
        cameras->RehomeFirstCamera();
    }
}
