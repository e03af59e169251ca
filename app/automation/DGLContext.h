#pragma once
// A GL context a script makes with the document's GLContextAdd(width,
// height): an off-screen surface of that size (1 to 4096 pixels each way,
// else dispatch error 1009) and a GL context object in the document's world
// that draws the world's drawables into it. The wrapper owns both: when its
// last holder lets go, the context object is destroyed, then the surface.
// When the document (and with it the context object) goes first, Render
// raises 1008.
//
// The surfaces come from a factory the application installs (the toolkit's
// off-screen GL); without one, or without a display to make one on, the
// object has no context: NeedsRender is false and Render raises 1008.

#include <cstdint>
#include <memory>

#include "app/automation/DObject.h"

class C3DDoc;
class GLContextProvider;
class TGLContext;

class DGLContext : public DObject {
public:
    static constexpr int32_t kMaxExtent = 4096;
    // Makes a surface of the size; null when none can be made.
    using SurfaceFactory = std::unique_ptr<GLContextProvider> (*)(int width, int height);

    DGLContext(std::unique_ptr<GLContextProvider> surface, TGLContext* context);

    static const MemberTable& ClassMembers();
    const MemberTable& GetMemberTable() const override { return ClassMembers(); }

    // The document's GLContextAdd.
    static DispatchPtr Make(C3DDoc* document, int32_t width, int32_t height);
    // Installs the factory (null: none) and answers the previous one.
    static SurfaceFactory SetSurfaceFactory(SurfaceFactory factory);

    // --- Members
    bool GetNeedsRender() const;
    // Shading mode 0, 1 or 2.
    void Render(int16_t mode);

    TGLContext* GetContext() const { return context_; }
    GLContextProvider* GetSurface() const { return surface_.get(); }

    // --- DObject
    void ObjectDeleted() override;

protected:
    ~DGLContext() override;
    // An owning wrapper answers for itself once its context is gone.
    void BeforeInvoke() override {}

private:
    std::unique_ptr<GLContextProvider> surface_;
    TGLContext* context_;
};
