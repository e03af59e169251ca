#pragma once
// The floating properties window: one modeless property sheet for the whole
// program that shows and edits the objects selected in the active document.
// It is a dialog value binder as well: its pages' controls are bound to the
// attributes of the edited objects by their ids, and every field commits
// when it is left, as one undo step of command cmd::kProperties.
//
// Which pages it carries follows a count per page (dialog id): each selected
// object adds one to every page its kind needs, and a page exists while its
// count is above 0. Pages stand in the order they were first registered or
// counted; the page the user last brought to the front is preferred, so the
// same kind of page stays in front when the selection changes.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/dialogs/DialogValueBinder.h"
#include "platform/Loop.h"
#include "platform/PropertySheet.h"
#include "resources/CommandIds.h"

class CPropertiesSheet;

// One page of the sheet, on the page template of its dialog id.
class CPropertiesPage : public ui::PropertyPage {
public:
    // Posted to the page after a field lost the focus; wParam the field.
    static constexpr ui::MessageId kDeferredCommitMessage = ui::kUserMessage + 100;

    CPropertiesPage(CPropertiesSheet& sheet, uint32_t dialogId);
    ~CPropertiesPage() override;

    uint32_t GetDialogId() const { return dialogId_; }
    // The field whose commit waits (0: none).
    int GetPendingId() const { return pendingId_; }
    // Whether its controls were offered to the sheet's control handlers
    // since its window was made.
    bool IsBound() const { return bound_; }

    bool OnSetActive() override;
    void OnSheetActivated(bool active) override;
    void OnDestroyPageWindow() override;
    bool OnCmdMsg(uint32_t id, int code, ui::CmdUI* state, bool probe = false) override;

    // Commits the waiting field now: when it was typed into, its value
    // goes to the objects and the typing mark is cleared.
    void CommitPending();
    // Forgets the waiting field without committing it.
    void DropPending() { pendingId_ = 0; }

private:
    void OnDeferredCommit(int id);

    CPropertiesSheet& owner_;
    uint32_t dialogId_;
    int pendingId_ = 0;
    bool bound_ = false;
    std::unique_ptr<ui::MessageTarget> messages_;
};

class CPropertiesSheet : public ui::PropertySheet, public DialogValueBinder {
public:
    static constexpr uint32_t kCommand = cmd::kProperties;
    static constexpr uint32_t kCaption = 1812;  // "Properties"
    static constexpr uint32_t kTitles = 1818;   // the four forms of the title
    // The page every document shows, with or without a selection.
    static constexpr uint32_t kAppearancePage = 149;

    CPropertiesSheet();
    // The window goes (unless modal), then every page.
    ~CPropertiesSheet() override;

    // --- The program's one sheet: made by the first properties item,
    // deleted when the program ends.
    static CPropertiesSheet* Get();
    static CPropertiesSheet& GetOrCreate();
    static void DeleteSheet();

    // --- Pages
    // Appends the id to the page order unless it is there.
    void RegisterPage(uint32_t dialogId);
    // Adds delta to the page's count; an unknown id joins the page order
    // with a count of 0 first. The pages then need a synchronisation.
    void AdjustPageCount(uint32_t dialogId, int delta);
    // Makes the id the most recently preferred.
    void PreferPage(uint32_t dialogId);
    // Brings the most preferred page the sheet has to the front; its index,
    // -1 without pages, 0 when no preferred page is there.
    int SelectPreferredPage();
    // Pages made for counts above 0 and deleted for counts of 0, then the
    // preferred page brought to the front.
    void SyncPages();
    // The title from the number of edited objects and their descriptions.
    void UpdateTitle();
    bool ArePagesValid() const { return pagesValid_; }
    bool IsSwitching() const { return switching_; }

    using ui::PropertySheet::GetPageCount;
    int GetPageCount(uint32_t dialogId) const;
    CPropertiesPage* FindPage(uint32_t dialogId) const;
    const std::vector<uint32_t>& GetPageOrder() const { return order_; }
    const std::vector<uint32_t>& GetPreference() const { return preference_; }
    // The dialog ids of the pages in the window's row, in tab order.
    std::vector<uint32_t> GetTabIds() const;
    // The dialog id of the page in front; 0 for none.
    uint32_t GetActiveId() const;

    // Where the window stood when it was last destroyed; -1 before.
    int GetSavedLeft() const { return savedLeft_; }
    int GetSavedTop() const { return savedTop_; }

    // --- Binder
    ui::DialogModel* GetDialogWindow() override;
    ui::DialogModel* GetMessageOwner() override { return GetDialogWindow(); }
    // A modeless sheet has no OK.
    void Confirm() override {}
    // The title, the pages, then every control of the page in front; false
    // without a window.
    bool RefreshAllControls() override;
    // Also sets every page's count to 0.
    void ClearObjects() override;
    // The document of the edited objects goes: they are let go without
    // committing what was typed for them, and the sheet shows what it shows
    // with nothing selected: the Appearance page with every control off.
    void ForgetDocument();

    // --- Window
    // Records where the window stood, then destroys it.
    void DestroyWindow() override;
    // The binder is modal for the run.
    int DoModal() override;

    // Switching is set while the sheet itself changes or makes pages: a page
    // it brings to the front is not the user's choice.
    class SwitchingScope {
    public:
        explicit SwitchingScope(CPropertiesSheet& sheet) : sheet_(sheet), was_(sheet.switching_) {
            sheet.switching_ = true;
        }
        ~SwitchingScope() { sheet_.switching_ = was_; }
        SwitchingScope(const SwitchingScope&) = delete;
        SwitchingScope& operator=(const SwitchingScope&) = delete;

    private:
        CPropertiesSheet& sheet_;
        bool was_;
    };

protected:
    // At the saved place when there is one; then the preferred page.
    void OnCreate() override;
    // The focused field, when typed into, is committed first.
    void OnClose() override;
    // The field whose commit waits on the page in front goes first.
    void CommitTypedText() override;

private:
    struct PageEntry {
        std::unique_ptr<CPropertiesPage> page;
        int count = 0;
    };
    void DeletePage(PageEntry& entry);

    std::map<uint32_t, PageEntry> pages_;
    std::vector<uint32_t> order_;
    std::vector<uint32_t> preference_;
    int savedLeft_ = -1;
    int savedTop_ = -1;
    bool pagesValid_ = false;
    bool switching_ = false;
};
