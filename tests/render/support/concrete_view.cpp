/*
 * Sets up and clears the state that views share across tests: the current engine, the view class's
 * shared state and the tool makers. The engine becomes current before the document is created, and
 * on the way out the view goes before the document it is bound to, with the engine withdrawn last.
 */
#include "support/concrete_view.h"

#include "core/EngineApi.h"
#include "model/TWorld.h"
#include "render/RenderClasses.h"
#include "render/views/ViewTools.h"
#include "scripted_engine.h"

namespace view_test {

ConcreteViewFixture::ConcreteViewFixture() {
    RegisterRenderClasses();
    scripted::SetScript(scripted::Script{});
    EngineApi::SetCurrent(&scripted::ScriptedEngineApi());
    C3DOpenGLView::ResetSharedState();
    ClearToolMakers();
    document = std::make_unique<C3DDoc>();
    camera = AddCamera(0, 0, 5);
    view = MakeView(host, camera);
}

ConcreteViewFixture::~ConcreteViewFixture() {
    view.reset();
    document.reset();
    ClearToolMakers();
    C3DOpenGLView::ResetSharedState();
    EngineApi::SetCurrent(nullptr);
}

TCameraBase* ConcreteViewFixture::AddCamera(double x, double y, double z) {
    auto* added = new TCameraBase();
    added->SetId(World().NewObjectId());
    World().AddChild(added);
    added->SetLocalFrame(camera_test::FrameAt(x, y, z));
    return added;
}

std::unique_ptr<C3DOpenGLView> ConcreteViewFixture::MakeView(RecordingViewHost& viewHost, TCameraBase* viewCamera) {
    auto made = std::make_unique<C3DOpenGLView>();
    // The host needs this pointer to report a lost capture back to the view.
    viewHost.view = made.get();
    viewHost.width = kWidth;
    viewHost.height = kHeight;
    made->SetHost(&viewHost);
    made->OnSize(kWidth, kHeight);
    document->AddView(made.get());
    made->AttachWorld(&World());
    // A null camera leaves the view bound to the world only.
    if (viewCamera) made->AttachCamera(viewCamera);
    return made;
}

}  // namespace view_test
