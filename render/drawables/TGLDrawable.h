#pragma once
// The rendering half of a world object: issues the GL calls for one thing in
// a 3D view. A drawable lives in a view's (or an off-screen context's)
// drawable list, which owns it, and is drawn in list order for every pass.
//
// Each drawable has a selection name unique in the process, loaded with
// PushPickName during selection passes so picks can be mapped back to it.
// A drawable observes its world object: colour, visibility and selection
// changes of the object are passed on as "GLGL" (a redraw request) to the
// drawable's own observers, and when the object goes away the drawable
// deletes itself (the lists holding drawables cope with that).
//
// Selection passes must be drawn in immediate mode: GL_SELECT over a display
// list that mixes primitive types (as GLU quadrics compile to) crashes
// Mesa's software renderer. Display lists serve the render pass only.

#include <cstdint>

#include "core/ColorRGB.h"
#include "core/Observable.h"
#include "core/Vector3.h"
#include "render/gl/RenderRequest.h"

class DrawableList;
class GLContextProvider;
class TGLDrawable;
class TWorldObject;

// A drawable's "GLGL", naming the drawable as well as its Observable part.
class TRedrawNotice : public ChangeNotice {
public:
    explicit TRedrawNotice(TGLDrawable* drawable);
    TGLDrawable* GetDrawable() const { return drawable_; }

private:
    TGLDrawable* drawable_;
};

class TGLDrawable : public virtual Observable {
public:
    // A redraw request.
    static constexpr FourCC kRedrawNotice{"GLGL"};

    // Takes the next selection name and, for a non-null object, observes it
    // (with notices).
    TGLDrawable(const GLContextProvider* context, TWorldObject* object);
    // Stops observing the object if it is still there.
    ~TGLDrawable() override;

    // The own object going away clears the pointer and deletes the drawable.
    void OnObjectDeleted(Observable* object, bool flag) override;
    // "LKcl", "Visi" and "LKsl" from the own object become "GLGL".
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;

    virtual void Draw(const RenderRequest& request) = 0;
    virtual void RotateObject(double angle);
    // Transparent drawables are drawn in the view's blended pass.
    virtual bool IsOpaque(const RenderRequest& request);
    // A drawable that answers UsesPickBox draws a stand-in box in the coarse
    // selection pass instead of being deferred to the refine pass.
    virtual void DrawPickBox(const RenderRequest& request);
    virtual bool UsesPickBox(const Vector3& eyePosition);
    // Sets colour and material for what follows; transparent drawables take
    // the program-wide material alpha.
    virtual void ApplyMaterial(const RenderRequest& request, ColorRGB color);

    TWorldObject* GetObject() const { return object_; }
    uint32_t GetPickName() const { return pickName_; }
    const GLContextProvider* GetContext() const { return context_; }
    // glPushName with this drawable's selection name.
    void PushPickName() const;
    // Asks the observers (views, context objects) to redraw.
    void AnnounceChange();

    // The alpha of transparent materials: 1.0, except 0.5 while a view draws
    // its blended pass.
    static float GetMaterialAlpha();
    static void SetMaterialAlpha(float alpha);
    // The name the next drawable will take. Names are never reused.
    static uint32_t PeekNextPickName();

private:
    // Kept by the list that holds the drawable (the first, should there be
    // more): that list knows the drawable's redraw requests for its own
    // without looking the drawable up.
    friend class DrawableList;
    const DrawableList* list_ = nullptr;
    long listPlaces_ = 0;

    TWorldObject* object_ = nullptr;
    uint32_t pickName_;
    const GLContextProvider* context_;
};
