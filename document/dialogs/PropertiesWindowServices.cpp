/*
 * Reaches a document's properties window by tag lookup, and its command through the main window.
 */
#include "document/dialogs/PropertiesWindowServices.h"

#include "document/MainWindow.h"
#include "model/TWorld.h"
#include "platform/CommandTarget.h"
#include "resources/CommandIds.h"

PropertiesWindowServices* FindPropertiesWindow(TWorld* world) {
    if (!world) return nullptr;
    return dynamic_cast<PropertiesWindowServices*>(world->FindObjectByTag(PropertiesWindowServices::kPropertiesWindowTag, false));
}

bool RoutePropertiesCommand() {
    auto* owner = dynamic_cast<ui::CommandTarget*>(&GetMainWindow());
    // False without a command target, otherwise whatever the routing returns.
    return owner && ui::RouteCommand(*owner, cmd::kProperties);
}
