#include "app/automation/AutomationEdit.h"

#include <memory>

#include "document/TEditAction.h"
#include "model/TWorld.h"

void CommitAutomationEdit(TWorld* world) {
    if (!world) return;
    CommitAction(std::make_unique<TObjectListAction>(world, true));
}
