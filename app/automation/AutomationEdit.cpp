/*
 * Records script edits on a world's document, either by committing an object-list action or by
 * just setting the modified flag.
 */
#include "app/automation/AutomationEdit.h"

#include <memory>

#include "document/C3DDoc.h"
#include "document/TEditAction.h"
#include "model/TWorld.h"

void CommitAutomationEdit(TWorld* world) {
    if (!world) return;
    CommitAction(std::make_unique<TObjectListAction>(world, true));
}

void MarkDocumentModified(TWorld* world) {
    if (C3DDoc* document = world ? world->GetDocument() : nullptr) document->SetModifiedFlag(true);
}
