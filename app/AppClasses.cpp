#include "app/AppClasses.h"

#include "interaction/InteractionClasses.h"
#include "render/RenderClasses.h"

void RegisterAppClasses() {
    RegisterRenderClasses();
    RegisterInteractionClasses();
}
