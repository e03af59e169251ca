#pragma once
// The flat black cross at the origin of a view's edit plane, its arms one
// grid spacing long each way. Hidden while a run goes ("sTRT" to "sTOP" of
// the frame history); redrawn when the grid spacing changes ("Grid" of the
// space manager). Never picked.

#include "render/drawables/TObjectDrawable.h"

class SpaceManagerServices;

class TPlaneCrossDrawable : public TObjectDrawable {
public:
    TPlaneCrossDrawable(const GLContextProvider* context, T3DObject* planeObject);
    ~TPlaneCrossDrawable() override;

    void OnObjectDeleted(Observable* object, bool flag) override;
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;
    void DrawGeometry(const RenderRequest& request) override;

    bool IsShownNow() const { return shown_; }

private:
    bool shown_ = true;
    TWorldObject* history_ = nullptr;
    TWorldObject* spaceMgr_ = nullptr;
    SpaceManagerServices* space_ = nullptr;
};
