#pragma once
// A view command carried out on a camera: Set Home, Go Home, the six
// standard views, View All, Previous and Next View, Look at Selection. It
// goes through the undo manager's commit path but cannot be undone; only
// Set Home marks the document modified, and none rewinds the run.

#include "document/TEditAction.h"

class TCameraBase;

class TCameraMoveAction : public TEditAction {
public:
    TCameraMoveAction(unsigned commandId, TCameraBase* camera);
    ~TCameraMoveAction() override;

    // The camera going away leaves nothing to move.
    void OnObjectDeleted(Observable* object, bool flag) override;
    // Moves the camera as the command says.
    void Apply() override;

    TCameraBase* GetCamera() const { return camera_; }

private:
    TCameraBase* camera_;
};
