#pragma once
// The triad at the edit plane that every 3D view shows: a fifth of the
// world size long, placed by the edit plane object, hidden while a run
// goes. It follows the world's space manager ("Grid": the world size may
// have changed) and frame history ("sTRT" hides it, "sTOP" shows it).

#include "render/drawables/TAxesDrawable.h"

class SpaceManagerServices;
class TWorld;

class TPlaneAxesDrawable : public TAxesDrawable {
public:
    // The length when the world has no space manager to ask.
    static constexpr double kDefaultWorldSize = 11.0;

    TPlaneAxesDrawable(DrawableHost* view, TWorld* world);
    ~TPlaneAxesDrawable() override;

    void OnObjectDeleted(Observable* object, bool flag) override;
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;
    // Only while shown.
    void Draw(const RenderRequest& request) override;

    bool IsShownNow() const { return shown_; }

private:
    double LengthFromWorldSize() const;

    bool shown_ = true;
    TWorldObject* spaceManager_ = nullptr;
    SpaceManagerServices* space_ = nullptr;
    TWorldObject* history_ = nullptr;
};
