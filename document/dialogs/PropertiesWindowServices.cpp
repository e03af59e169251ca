#include "document/dialogs/PropertiesWindowServices.h"

#include "model/TWorld.h"

PropertiesWindowServices* FindPropertiesWindow(TWorld* world) {
    if (!world) return nullptr;
    return dynamic_cast<PropertiesWindowServices*>(world->FindObjectByTag(FourCC("Flot"), false));
}
