#pragma once
// What the drawables that belong to one view (the group that makes them, its
// axes, its grid) need of that view. The view implements it, so drawables
// know views only through this.

#include "core/ColorRGB.h"
#include "render/gl/GLContextGuard.h"

class TGLDrawable;
class TWorld;
class ViewGroup;

class DrawableHost : public GLContextProvider {
public:
    // The world the view shows, or null.
    virtual TWorld* GetWorld() const = 0;
    virtual ColorRGB GetBackgroundColor() const = 0;
    // Takes ownership.
    virtual void AddDrawable(TGLDrawable* drawable) = 0;
    // The group that builds the view's drawables; it registers itself.
    virtual ViewGroup* GetViewGroup() const = 0;
    virtual void SetViewGroup(ViewGroup* group) = 0;
    // Paints at once.
    virtual void UpdateWindow() = 0;
};
