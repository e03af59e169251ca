/*
 * Forwards a camera's state to one OpenGL view: its world frame at construction and on each move,
 * its depth angle, zoom and projection on a lens notice. The camera is looked up through the
 * drawable's object each time, so once it is gone nothing more is pushed.
 */
#include "render/camera/TLens.h"

#include "core/Tags.h"
#include "render/camera/TCameraBase.h"
#include "render/views/COpenGLView.h"

namespace {
}  // namespace

TLens::TLens(COpenGLView* view, TCameraBase* camera) : TGLDrawable(view, camera), view_(view) { UpdateCamera(); }

// Null both when there is no object and when it is not a camera.
TCameraBase* TLens::GetCamera() const { return dynamic_cast<TCameraBase*>(GetObject()); }

void TLens::UpdateCamera() {
    if (TCameraBase* camera = GetCamera()) view_->SetCamera(CoordinateFrame(camera->GetWorldFrame()));
}

void TLens::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    TCameraBase* camera = GetCamera();
    if (camera && sender == static_cast<Observable*>(camera)) {
        if (tag == tags::kMove) {
            UpdateCamera();
        } else if (tag == TCameraBase::kLensNotice) {
            view_->SetDepthAngle(camera->GetDepthAngle());
            view_->SetIsoZoom(camera->GetIsoZoom());
            view_->SetPerspective(camera->IsPerspective());
        }
    }
    TGLDrawable::Notify(tag, notice, sender);
}

void TLens::Draw(const RenderRequest& /*request*/) {}
