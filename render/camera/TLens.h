#pragma once
// Binds one OpenGL view to one camera: a drawable in the view's list that
// draws nothing and pushes the camera's placement and lens into the view
// whenever the camera announces a change of either.

#include "render/drawables/TGLDrawable.h"

class COpenGLView;
class TCameraBase;

class TLens : public TGLDrawable {
public:
    // Observes the camera and gives the view its placement at once.
    TLens(COpenGLView* view, TCameraBase* camera);

    // The view's model-view matrix follows the camera's world frame.
    void UpdateCamera();

    // "Move" and "Lens" of the camera reach the view; notices of other
    // objects are only passed on.
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;
    void Draw(const RenderRequest& request) override;

    COpenGLView* GetView() const { return view_; }
    // Null once the camera has gone.
    TCameraBase* GetCamera() const;

private:
    COpenGLView* view_;
};
