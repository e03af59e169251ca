/*
 * Lets the user decide which deleted CAD objects stay deleted at the next merge. The handler holds
 * no list itself: it asks the merge object for its links, shows them in a modal dialog and writes
 * the replies back into the links, where the merge reads them.
 */
#include "app/cad/CCadAssociativityHandler.h"

#include <vector>

#include "app/cad/CadLink.h"
#include "app/cad/TCadUpdate.h"
#include "document/TEditAction.h"
#include "document/dialogs/CCadLinkListDialog.h"
#include "model/TWorld.h"

CCadAssociativityHandler::CCadAssociativityHandler(TCadUpdate* merger, TWorldObject* world)
    : CCohandler(merger, Lifetime::OwnedByOwner, world), merger_(merger) {}

const ui::CommandTable& CCadAssociativityHandler::ClassCommandTable() {
    static const ui::CommandTable table(&CCohandler::ClassCommandTable(), {
        ui::Command(kCommand, &CCadAssociativityHandler::OnCadAssociativity),
        ui::Update(kCommand, &CCadAssociativityHandler::OnUpdateCadAssociativity),
    });
    return table;
}

void CCadAssociativityHandler::OnCadAssociativity() {
    TWorld* world = GetWorldOf(merger_);
    if (!world) return;
    std::vector<CadLink*> deleted;
    std::vector<CadLink*> all;
    // True selects links whose linked object is gone, whatever their deleted flag says, so a link
    // released here earlier is still listed.
    merger_->CollectLinks(deleted, true);
    merger_->CollectLinks(all, false);
    const std::vector<CadLinkListEntry*> deletedEntries(deleted.begin(), deleted.end());
    CCadLinkListDialog dialog(std::vector<CadLinkListEntry*>(all.begin(), all.end()), &deletedEntries,
                              merger_->GetCadSystemName(), CCadLinkListDialog::kFullTemplate);
    if (dialog.DoModal() != ui::kIdOk) return;

    (new TObjectListAction(world, true))->Commit();
    const std::vector<int32_t>& keepDeleted = dialog.GetKeepDeleted();
    // Replies belong to links by position, so the order of deletedEntries must stay that of
    // deleted.
    for (size_t i = 0; i < deleted.size() && i < keepDeleted.size(); ++i) deleted[i]->SetDeleted(keepDeleted[i] != 0);
}

void CCadAssociativityHandler::OnUpdateCadAssociativity(ui::CmdUI& state) { state.Enable(true); }
