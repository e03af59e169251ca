/*
 * Turns a view command id into an action and carries it out on one camera. CreateViewAction picks
 * the action: a dialog edit for the camera dialog, a TCameraMoveAction for the view commands, and
 * an empty action for other ids. The move action observes its camera from construction on, so a
 * deletion clears the pointer and a later Apply does nothing.
 */
#include "render/camera/TCameraMoveAction.h"

#include "document/TDialogEditAction.h"
#include "model/TWorld.h"
#include "render/camera/TCameraBase.h"
#include "resources/CommandIds.h"

TCameraMoveAction::TCameraMoveAction(unsigned commandId, TCameraBase* camera)
    : TEditAction(commandId, GetWorldOf(camera), false), camera_(camera) {
    // A new home is saved with the document; every other view change is not.
    SetModifies(commandId == camera_commands::kSetHome, false);
    if (camera_) camera_->AddObserver(this, false);
}

TCameraMoveAction::~TCameraMoveAction() {
    // The pointer is cleared before the observer is removed, so a notice arriving during the
    // removal finds no camera to act on. After a deletion it is already null and there is nothing
    // to detach from.
    if (TCameraBase* camera = camera_) {
        camera_ = nullptr;
        camera->RemoveObserver(this, false);
    }
}

void TCameraMoveAction::OnObjectDeleted(Observable* object, bool flag) {
    // The base class hears of each deletion, whether or not it was this camera.
    if (camera_ && object == static_cast<Observable*>(camera_)) camera_ = nullptr;
    TEditAction::OnObjectDeleted(object, flag);
}

void TCameraMoveAction::Apply() {
    TCameraBase* camera = camera_;
    if (!camera) return;
    switch (GetCommandId()) {
        case camera_commands::kSetHome:
            camera->SetHomeToCurrent();
            break;
        case camera_commands::kGoHome:
            camera->ApplyHome();
            break;
        case camera_commands::kFrontView:
        case camera_commands::kTopView:
        case camera_commands::kBackView:
        case camera_commands::kBottomView:
        case camera_commands::kLeftView:
        case camera_commands::kRightView:
        case camera_commands::kViewAll:
            // The command id itself selects the view, so seven commands share one branch.
            camera->ShowStandardView(GetCommandId());
            camera->UpdateView();
            break;
        case camera_commands::kNextView:
            camera->NextView();
            break;
        case camera_commands::kPreviousView:
            camera->PreviousView();
            break;
        case cmd::kLookAtSelection:
            camera->LookAtSelection();
            break;
        default:
            break;
    }
}

std::unique_ptr<TEditAction> TCameraBase::CreateViewAction(unsigned commandId) {
    switch (commandId) {
        case camera_commands::kCameraDialog:
            // The camera's own dialog: an undoable edit of the camera.
            return std::make_unique<TDialogEditAction>(commandId, commandId, this, true, true);
        case camera_commands::kSetHome:
        case camera_commands::kGoHome:
        case camera_commands::kFrontView:
        case camera_commands::kTopView:
        case camera_commands::kBackView:
        case camera_commands::kBottomView:
        case camera_commands::kLeftView:
        case camera_commands::kRightView:
        case camera_commands::kNextView:
        case camera_commands::kPreviousView:
        case camera_commands::kViewAll:
        case cmd::kLookAtSelection:
            return std::make_unique<TCameraMoveAction>(commandId, this);
        default:
            // An id not handled here still yields an action rather than null, so the caller need
            // not test for one.
            return std::make_unique<TObjectListAction>(GetWorldOf(this), false);
    }
}
