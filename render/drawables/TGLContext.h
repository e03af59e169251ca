#pragma once
// A GL context object: the drawable builder behind an automation client's
// own window. It lives in the document's world, builds drawables for the
// world's objects into a list of its own (it owns them) and draws that list
// into the client's GL context on request. It remembers whether anything
// changed since it last drew, so a client can ask whether a render is due.
//
// Render sets up nothing: no clearing, projection, lighting or buffer swap;
// the client owns its window's GL state.

#include "core/TGroup.h"
#include "render/drawables/DrawableList.h"
#include "render/gl/GLContextGuard.h"
#include "render/gl/RenderRequest.h"

class TGLContext : public TGroup, private DrawableListOwner {
public:
    // The client's surface and context, which the context guard makes
    // current around every use.
    TGLContext(gl::SurfaceHandle surface, gl::ContextHandle context);
    // Destroys the drawables, last first, with the client's context current.
    ~TGLContext() override;

    const ClassTagEntry& GetClassEntry() const override;
    void OnObjectAdded(TWorldObject* object) override;
    // A new frame is shown: a render is due.
    void RestoreFrame(long frame) override;
    // "GLGL": a render is due.
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;

    // Draws every drawable in list order with the request, in the client's
    // context (the previous context comes back afterwards). Nothing is
    // drawn when that context cannot be made current. Afterwards no render
    // is due until something changes.
    void Render(const RenderRequest& request);
    // The automation call's form: the shading mode alone (0, 1 or 2).
    void Render(int shadingMode) { Render(RenderRequest{shadingMode, 0, 0, 0}); }

    // Whether anything changed since the last render.
    bool NeedsRender() const { return changed_; }
    const GLContextProvider& GetGLContext() const { return glContext_; }
    DrawableList& GetDrawables() { return drawables_; }

private:
    void OnDrawableChanged(TGLDrawable* drawable) override;
    void OnDrawableRemoving(TGLDrawable* drawable) override;
    void Add(TGLDrawable* drawable);

    bool changed_ = false;
    GLContextHolder glContext_;
    DrawableList drawables_;
};
