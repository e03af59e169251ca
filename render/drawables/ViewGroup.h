#pragma once
// The drawable builder of one OpenGL view: a group in the view's world that
// hears of every object there (those present when it arrives, then each
// newcomer) and puts the object's drawables into the view's drawable list.
// The drawables belong to the view; they outlive the group.
//
// When the frame history shows another frame, the group repaints its view
// at once.

#include "core/TGroup.h"

class DrawableHost;

class ViewGroup : public TGroup {
public:
    // Becomes the view's group.
    explicit ViewGroup(DrawableHost* view);
    // Stops being the view's group.
    ~ViewGroup() override;

    const ClassTagEntry& GetClassEntry() const override;
    void OnObjectAdded(TWorldObject* object) override;
    void RestoreFrame(long frame) override;

    DrawableHost* GetView() const { return view_; }
    // The view is going away: the group makes nothing more for it.
    void DetachView() { view_ = nullptr; }

private:
    DrawableHost* view_;
};
