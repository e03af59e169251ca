#include "app/automation/DGLContext.h"

#include <utility>

#include "app/automation/AutomationErrors.h"
#include "core/StringTable.h"
#include "document/C3DDoc.h"
#include "model/TWorld.h"
#include "render/drawables/TGLContext.h"
#include "render/gl/GLContextGuard.h"

namespace dglcontext_cpp {

DGLContext::SurfaceFactory& TheSurfaceFactory() {
    static DGLContext::SurfaceFactory factory = nullptr;
    return factory;
}

}  // namespace dglcontext_cpp

DGLContext::DGLContext(std::unique_ptr<GLContextProvider> surface, TGLContext* context)
    : DObject(context, Binding::Owning), surface_(std::move(surface)), context_(context) {}

DGLContext::~DGLContext() {
    // The context object draws with the surface's context as it goes: it
    // goes first.
    if (TGLContext* context = std::exchange(context_, nullptr)) context->Destroy();
    surface_.reset();
}

const MemberTable& DGLContext::ClassMembers() {
    static const MemberTable table("DGLContext", &DObject::ClassMembers(), {
        DispatchMember::Property("NeedsRender", &DGLContext::GetNeedsRender),
        DispatchMember::Method("Render", &DGLContext::Render),
    });
    return table;
}

DGLContext::SurfaceFactory DGLContext::SetSurfaceFactory(SurfaceFactory factory) {
    return std::exchange(dglcontext_cpp::TheSurfaceFactory(), factory);
}

DispatchPtr DGLContext::Make(C3DDoc* document, int32_t width, int32_t height) {
    // The two numbers are a size, never handles of a window: a number taken
    // for a pointer would crash the program.
    if (width < 1 || width > kMaxExtent) ThrowAutomationError(AutomationError::InvalidParameter, 1L);
    if (height < 1 || height > kMaxExtent) ThrowAutomationError(AutomationError::InvalidParameter, 2L);
    std::unique_ptr<GLContextProvider> surface;
    if (SurfaceFactory factory = dglcontext_cpp::TheSurfaceFactory()) surface = factory(width, height);
    TGLContext* context = nullptr;
    if (surface && document) {
        context = new TGLContext(surface->GetDC(), surface->GetGLRC());
        document->GetWorld().AddChild(context);
    }
    return MakeDispatch<DGLContext>(std::move(surface), context);
}

bool DGLContext::GetNeedsRender() const { return context_ && context_->NeedsRender(); }

void DGLContext::Render(int16_t mode) {
    // Without a surface no GL context could be made at all (no display, no
    // OpenGL): a script's call of SetGLContext would not have helped.
    if (!context_ && !surface_)
        ThrowDispatchException(static_cast<int32_t>(AutomationError::NoGLContext),
                               LoadStringResource(automation_strings::kNoOpenGL).value_or(std::string()));
    if (!context_) ThrowAutomationError(AutomationError::NoGLContext);
    if (mode < 0 || mode > 2) ThrowAutomationError(AutomationError::InvalidParameter, 1L);
    context_->Render(static_cast<int>(mode));
}

void DGLContext::ObjectDeleted() {
    context_ = nullptr;
    DObject::ObjectDeleted();
}
