/*
 * Lists the linked objects in one list and the deleted ones in a second, checkable one, then turns
 * the check marks into one keep-deleted flag per deleted link. List lines, links and flags share
 * one index, so their order must stay the same between load and save. The links are only read
 * here; the caller takes the result from GetKeepDeleted.
 */
#include "document/dialogs/CCadLinkListDialog.h"

#include <utility>

#include "core/StringHelpers.h"

CCadLinkListDialog::CCadLinkListDialog(std::vector<CadLinkListEntry*> allLinks,
                                       const std::vector<CadLinkListEntry*>* deletedLinks, std::string cadSystemName,
                                       uint32_t templateId)
    : ui::Dialog(templateId),
      allLinks_(std::move(allLinks)),
      hasDeletedList_(deletedLinks != nullptr),
      cadSystemName_(std::move(cadSystemName)) {
    // Null and an empty list differ: only null makes the exchange ignore the check list
    // altogether.
    if (deletedLinks) deletedLinks_ = *deletedLinks;
    keepDeleted_.reserve(deletedLinks_.size());
    for (const CadLinkListEntry* link : deletedLinks_) keepDeleted_.push_back(link && link->IsDeleted() ? 1 : 0);
}

void CCadLinkListDialog::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    // Each heading's own text is its format.
    for (int id : {kDeletedHeading, kAssociatedHeading})
        if (ui::Control* heading = GetModel().Find(id))
            heading->SetText(FormatText1(heading->GetText(), cadSystemName_));
}

void CCadLinkListDialog::DoDataExchange(ui::DataExchange& dx) {
    ui::Dialog::DoDataExchange(dx);
    ui::Control* deleted = hasDeletedList_ ? GetModel().Find(kDeletedList) : nullptr;
    if (dx.IsSaving()) {
        if (!deleted) return;
        // A check mark is the opposite of the flag: a link that is deleted loads as flag 1 with
        // its line unchecked, and checking the line saves 0.
        for (size_t i = 0; i < keepDeleted_.size(); ++i)
            keepDeleted_[i] = deleted->GetItemCheck(static_cast<int>(i)) ? 0 : 1;
        return;
    }
    // A list that has items is left alone, so a repeated load does not overwrite the user's check
    // marks.
    if (deleted && deleted->GetItems().empty()) {
        std::vector<std::string> names;
        names.reserve(deletedLinks_.size());
        for (const CadLinkListEntry* link : deletedLinks_) names.push_back(link ? link->GetDisplayName() : std::string());
        deleted->SetItems(std::move(names));
        for (size_t i = 0; i < deletedLinks_.size(); ++i)
            deleted->SetItemCheck(static_cast<int>(i), deletedLinks_[i] && !deletedLinks_[i]->IsDeleted());
    }
    if (ui::Control* all = GetModel().Find(kAssociatedList); all && all->GetItems().empty()) {
        std::vector<std::string> names;
        names.reserve(allLinks_.size());
        for (const CadLinkListEntry* link : allLinks_) names.push_back(link ? link->GetDisplayName() : std::string());
        all->SetItems(std::move(names));
    }
}
