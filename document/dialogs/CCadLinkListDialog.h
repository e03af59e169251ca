#pragma once
// The CAD Associativity dialog: lists the objects of the document that are
// linked to a CAD model, by their display names, with the CAD system's name
// in the heading. The full template adds a check list of the linked objects
// deleted in the program, where the user picks those that are to come back
// at the next merge; the short one (shown once, after the first merge of a
// document) only lists the links and has only OK.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Dialog.h"

// What the lists show and change of one CAD link.
class CadLinkListEntry {
public:
    virtual ~CadLinkListEntry() = default;
    // The linked object's description, or the one it had when it was
    // deleted.
    virtual std::string GetDisplayName() const = 0;
    // Set while the linked object is deleted in the program and is to stay
    // so at the next merge.
    virtual bool IsDeleted() const = 0;
    virtual void SetDeleted(bool deleted) = 0;
};

class CCadLinkListDialog : public ui::Dialog {
public:
    // The full template, of the Tools menu's command.
    static constexpr uint32_t kFullTemplate = 236;
    // The short template, shown after the first merge.
    static constexpr uint32_t kShortTemplate = 1324;
    // Controls.
    static constexpr int kAssociatedList = 1404;
    static constexpr int kDeletedList = 1403;
    static constexpr int kAssociatedHeading = 1385;
    static constexpr int kDeletedHeading = 1384;

    // The entries are not owned and must outlive the dialog. Without a
    // deleted list (null) the dialog only lists all links.
    CCadLinkListDialog(std::vector<CadLinkListEntry*> allLinks, const std::vector<CadLinkListEntry*>* deletedLinks,
                       std::string cadSystemName, uint32_t templateId);

    // One value per deleted link, in their order: 1 stays deleted, 0 comes
    // back at the next merge. Starts from the links' deleted flags; OK takes
    // it from the check list (an unchecked line stays deleted).
    const std::vector<int32_t>& GetKeepDeleted() const { return keepDeleted_; }

protected:
    // The headings take the CAD system's name for "%1".
    void OnInitDialog() override;
    // Loading fills lists that are still empty: the deleted links' display
    // names, each line checked when its link is to come back, and all links'
    // display names in list order. Saving reads the check list back.
    void DoDataExchange(ui::DataExchange& dx) override;

private:
    std::vector<CadLinkListEntry*> allLinks_;
    std::vector<CadLinkListEntry*> deletedLinks_;
    bool hasDeletedList_;
    std::vector<int32_t> keepDeleted_;
    std::string cadSystemName_;
};
