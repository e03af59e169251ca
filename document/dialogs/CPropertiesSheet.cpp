/*
 * Keeps a row of property pages in step with a count per page and moves values between the
 * controls of the page in front and the edited objects. Count changes only mark the row as stale;
 * RefreshAllControls then runs SyncPages, which makes or deletes pages, before it refills the
 * controls. Each page turns clicks, selections and focus changes into ExchangeControl calls on its
 * sheet. Typed text waits in the page's pendingId_ until a posted message or an explicit commit
 * takes it. The shared switching flag tells page changes made by the sheet from those made by the
 * user.
 */
#include "document/dialogs/CPropertiesSheet.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/StringTable.h"
#include "core/TWorldObject.h"
#include "document/dialogs/TListenerBase.h"
#include "platform/DialogModel.h"

namespace properties_sheet_cpp {

// Hands out the slot by reference, so GetOrCreate can fill it and DeleteSheet can empty it. The
// slot owns the sheet through a plain pointer.
CPropertiesSheet*& TheSheet() {
    static CPropertiesSheet* sheet = nullptr;
    return sheet;
}

// Part `index` of a string whose parts are separated by line breaks.
std::string StringPart(uint32_t id, size_t index) {
    const std::string whole = LoadStringResource(id).value_or(std::string());
    // Skips one line break per part. For index 1 of "a\nbc" the break is found at 1, begin becomes
    // 2, and with no further break the rest, "bc", is the result. A missing string or an index
    // past the last part gives an empty string.
    size_t begin = 0;
    for (size_t i = 0; i < index; ++i) {
        const size_t next = whole.find('\n', begin);
        if (next == std::string::npos) return std::string();
        begin = next + 1;
    }
    const size_t end = whole.find('\n', begin);
    return whole.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

std::string DescriptionOf(Observable* object) {
    std::string text;
    // A null object, or one that is no TWorldObject, leaves the text empty, so its place in the
    // title is filled with nothing.
    if (auto* world = dynamic_cast<TWorldObject*>(object)) world->GetDescription(text);
    return text;
}

// The force laws of the spring-damper pages: list position i stands for the
// exponent 3 - i of the stretch (or speed). The page templates carry no list
// entries, so the pages fill them when their controls are first set up.
const std::vector<std::string>* LawListOf(uint32_t dialogId, int controlId) {
    // The order of entries carries the meaning: position 0 is the exponent 3, position 3 the
    // constant force (3 - 3 = 0) and position 5 the exponent -2. Inserting or reordering an entry
    // shifts the exponents. The lists are static, so the returned pointers stay valid.
    static const std::vector<std::string> kSpring{"- k x^3", "- k x^2", "- k x", "- k", "- k / x", "- k / x^2"};
    static const std::vector<std::string> kDamper{"- c v^3", "- c v^2", "- c v", "- c", "- c / v", "- c / v^2"};
    static const std::vector<std::string> kRotDamper{"- c x^3", "- c x^2", "- c x", "- c", "- c / x", "- c / x^2"};
    if (dialogId == 165 && controlId == 1117) return &kSpring;
    if (dialogId == 165 && controlId == 1118) return &kDamper;
    if (dialogId == 166 && controlId == 1329) return &kSpring;
    if (dialogId == 166 && controlId == 1333) return &kRotDamper;
    return nullptr;
}

}  // namespace properties_sheet_cpp

// --- CPropertiesPage

CPropertiesPage::CPropertiesPage(CPropertiesSheet& sheet, uint32_t dialogId)
    : ui::PropertyPage(dialogId), owner_(sheet), dialogId_(dialogId) {}

CPropertiesPage::~CPropertiesPage() {
    // Out of the sheet while this object is still whole.
    if (GetSheet()) GetSheet()->RemovePage(this);
}

bool CPropertiesPage::OnSetActive() {
    ui::DialogModel& model = GetModel();
    // First-time setup runs once per page window: OnDestroyPageWindow clears bound_, so controls
    // of a new window are set up again. A law list is filled only while empty, and before the
    // handlers see the control. The first handler that accepts the control ends the search.
    if (!bound_) {
        bound_ = true;
        for (size_t i = 0; i < model.GetControls().size(); ++i) {
            ui::Control* control = model.GetControls()[i].get();
            if (const auto* laws = properties_sheet_cpp::LawListOf(dialogId_, control->GetId());
                laws && control->GetItems().empty())
                control->SetItems(*laws);
            TIndexedArrayIterator<TListenerBase*> handlers(&owner_.GetControlHandlers());
            while (handlers.Next())
                if ((*handlers.Current())->InitControl(control)) break;
        }
    }
    // Only a page the user brings up is preferred. While SyncPages or SelectPreferredPage changes
    // pages the switching flag is set, and the order of preference stays as it was.
    if (!owner_.IsSwitching()) owner_.PreferPage(dialogId_);
    for (size_t i = 0; i < model.GetControls().size(); ++i) owner_.ExchangeControl(model.GetControls()[i].get(), false);
    return ui::PropertyPage::OnSetActive();
}

void CPropertiesPage::OnSheetActivated(bool active) {
    if (active) {
        owner_.MarkOutOfDate();
        return;
    }
    // Leaving the window commits what was typed into its focused field.
    ui::Control* field = owner_.GetFocusedField();
    // The binder's focused field may lie on another page or be in the middle of an exchange;
    // neither is committed from here. The next test also requires that the dialog still has its
    // focus on that field.
    if (owner_.IsBusy() || !field || &field->GetDialog() != &GetModel()) return;
    if (GetModel().GetFocus() != field->GetId()) return;
    // Goes through the same slot as a lost focus but without a posted message. A message still
    // queued from before then finds the slot empty and does nothing.
    pendingId_ = field->GetId();
    CommitPending();
}

void CPropertiesPage::OnDestroyPageWindow() {
    bound_ = false;
    // A commit still waiting is dropped with the window, not carried out.
    pendingId_ = 0;
    // The binder forgets the page's controls before they go.
    ui::DialogModel& model = GetModel();
    if (ui::Control* focused = owner_.GetFocusedField(); focused && &focused->GetDialog() == &model)
        owner_.SetFocusedField(nullptr);
    for (size_t i = 0; i < model.GetControls().size(); ++i) owner_.ForgetField(model.GetControls()[i].get());
}

bool CPropertiesPage::OnCmdMsg(uint32_t id, int code, ui::CmdUI* state, bool probe) {
    bool handled = ui::PropertyPage::OnCmdMsg(id, code, state, probe);
    // The base class has had its turn by now. Probes and state updates only ask about a command,
    // so they must not change any object.
    if (probe || code == ui::kUpdateCode) return handled;
    ui::Control* control = GetModel().Find(static_cast<int>(id));
    if (!control) return handled;
    switch (code) {
        case ui::notify::kClicked:
            // A click reported while the sheet changes its pages is not taken as the user's and
            // must not reach the objects.
            if (owner_.IsSwitching()) return handled;
            switch (control->GetKind()) {
                case ui::ControlKind::PushButton:
                case ui::ControlKind::CheckBox:
                case ui::ControlKind::RadioButton:
                    owner_.OnButtonClicked(control);
                    return true;
                default:
                    return handled;
            }
        case ui::notify::kFocusGained:
            if (control->GetKind() == ui::ControlKind::Edit) owner_.SetFocusedField(control);
            return true;
        case ui::notify::kFocusLost:
            if (owner_.GetFocusedField() == control) owner_.SetFocusedField(nullptr);
            // A focus lost during an exchange, for instance to a message box it shows, schedules
            // no further commit.
            if (owner_.IsBusy()) return true;
            pendingId_ = control->GetId();
            // The message target is made at the first lost focus and needs a running loop. Without
            // one the field stays in pendingId_ until CommitPending is called directly, as
            // CommitTypedText does.
            if (!messages_ && ui::Loop::Current()) {
                messages_ = std::make_unique<ui::MessageTarget>([this](const ui::Message& message) {
                    if (message.id == kDeferredCommitMessage) OnDeferredCommit(static_cast<int>(message.wParam));
                });
            }
            if (messages_) {
                // Posted rather than committed on the spot, so the focus change is finished before
                // the objects and controls are touched.
                messages_->GetLoop().Post(messages_->GetId(), kDeferredCommitMessage,
                                          static_cast<ui::WParam>(control->GetId()));
            }
            return true;
        case ui::notify::kSelectionChanged:
            owner_.ExchangeControl(control, true);
            return true;
        case ui::notify::kItemChanged: {
            const ui::ListItemChange& change = control->GetItemChange();
            // Acts only on the row that becomes selected. When the selection moves from row 2 to
            // row 5, the change that clears row 2 is ignored and the one that sets row 5 saves, so
            // one move gives one exchange.
            if ((change.newState & ui::kRowSelected) && !(change.oldState & ui::kRowSelected) &&
                !owner_.IsSwitching())
                owner_.ExchangeControl(control, true);
            return true;
        }
        default:
            return handled;
    }
}

// The field id in the message is not used: whatever pendingId_ holds is committed. Of two queued
// messages the first commits and the second finds 0.
void CPropertiesPage::OnDeferredCommit(int) {
    // Committed meanwhile (the objects changed, the window was left).
    if (pendingId_ == 0) return;
    CommitPending();
}

void CPropertiesPage::CommitPending() {
    const int id = pendingId_;
    // Emptied before the exchange, so a nested call during it cannot commit the same field twice.
    // If the exchange throws, the typing mark stays set, because it is cleared only after success.
    pendingId_ = 0;
    if (id == 0 || !HasPageWindow()) return;
    ui::Control* control = GetModel().Find(id);
    if (!control || !control->IsModified()) return;
    owner_.ExchangeControl(control, true);
    control->SetModified(false);
}

// --- CPropertiesSheet

CPropertiesSheet::CPropertiesSheet()
    : ui::PropertySheet(LoadStringResource(kCaption).value_or("Properties")), DialogValueBinder(kCommand) {}

// The base version of DestroyWindow is called, so no position is recorded. Pages are taken out
// while the sheet's members still exist. The slot is cleared only when it holds this very sheet;
// DeleteSheet has already emptied it.
CPropertiesSheet::~CPropertiesSheet() {
    if (!IsRunningModal()) ui::PropertySheet::DestroyWindow();
    for (auto& [id, entry] : pages_) DeletePage(entry);
    if (properties_sheet_cpp::TheSheet() == this) properties_sheet_cpp::TheSheet() = nullptr;
}

CPropertiesSheet* CPropertiesSheet::Get() { return properties_sheet_cpp::TheSheet(); }

CPropertiesSheet& CPropertiesSheet::GetOrCreate() {
    CPropertiesSheet*& sheet = properties_sheet_cpp::TheSheet();
    if (!sheet) sheet = new CPropertiesSheet;
    return *sheet;
}

void CPropertiesSheet::DeleteSheet() {
    CPropertiesSheet*& sheet = properties_sheet_cpp::TheSheet();
    // Taken out of the slot first: nothing reaches a sheet that is going.
    std::unique_ptr<CPropertiesSheet> going(sheet);
    // The sheet is deleted when the function returns, after this line, so Get gives null during
    // its destruction. With no sheet the function does nothing.
    sheet = nullptr;
}

void CPropertiesSheet::RegisterPage(uint32_t dialogId) {
    if (std::find(order_.begin(), order_.end(), dialogId) == order_.end()) order_.push_back(dialogId);
}

void CPropertiesSheet::AdjustPageCount(uint32_t dialogId, int delta) {
    auto found = pages_.find(dialogId);
    if (found == pages_.end()) {
        found = pages_.emplace(dialogId, PageEntry{}).first;
        RegisterPage(dialogId);
    }
    // The count is not held at 0; SyncPages treats anything below 1 as no page. Since pages change
    // only there, a count that falls to 0 and returns to 1 before the next synchronisation keeps
    // the same page object.
    found->second.count += delta;
    pagesValid_ = false;
}

void CPropertiesSheet::PreferPage(uint32_t dialogId) {
    // Removing the id before appending it keeps each id once, the latest last: preferring 149 in
    // 149, 165, 166 gives 165, 166, 149.
    preference_.erase(std::remove(preference_.begin(), preference_.end(), dialogId), preference_.end());
    preference_.push_back(dialogId);
}

int CPropertiesSheet::SelectPreferredPage() {
    if (ui::PropertySheet::GetPageCount() == 0) return -1;
    SwitchingScope switching(*this);
    // Walks from the latest preference back and passes over ids whose page does not exist or is
    // not in the window's row.
    for (auto it = preference_.rbegin(); it != preference_.rend(); ++it) {
        CPropertiesPage* page = FindPage(*it);
        if (!page) continue;
        const int index = GetPageIndex(page);
        if (index < 0) continue;
        if (index != GetActiveIndex()) {
            SetActivePage(index);
        } else if (page->HasPageWindow()) {
            // The page is already in front, so no activation takes place to refill it; its
            // controls are read from the objects here.
            ui::DialogModel& model = page->GetModel();
            for (size_t i = 0; i < model.GetControls().size(); ++i) ExchangeControl(model.GetControls()[i].get(), false);
        }
        return index;
    }
    return 0;
}

void CPropertiesSheet::DeletePage(PageEntry& entry) {
    if (!entry.page) return;
    // The sheet lets go of the page before the object is destroyed. The entry stays in the map
    // with its count, so the page can be made again later.
    RemovePage(entry.page.get());
    entry.page.reset();
}

void CPropertiesSheet::SyncPages() {
    if (pagesValid_) return;
    SwitchingScope switching(*this);
    // Follows order_ and not the map, which is sorted by id, so pages made in one pass are added
    // in the order of registration. A page that is already right for its count is left alone.
    for (uint32_t id : order_) {
        auto found = pages_.find(id);
        if (found == pages_.end()) continue;
        PageEntry& entry = found->second;
        if (entry.count <= 0 && entry.page) {
            DeletePage(entry);
        } else if (entry.count > 0 && !entry.page) {
            entry.page = std::make_unique<CPropertiesPage>(*this, id);
            AddPage(entry.page.get());
        }
    }
    SelectPreferredPage();
    // Set last, so an exception on the way leaves the pages marked stale and the next refresh
    // tries again.
    pagesValid_ = true;
}

void CPropertiesSheet::UpdateTitle() {
    ObservableList& objects = GetObjectList();
    const long count = objects.GetCount();
    std::string title;
    if (count == 0) {
        title = properties_sheet_cpp::StringPart(kTitles, 0);
    } else if (count == 1) {
        // The object list counts from 1. One or two objects are named by their descriptions; from
        // three on only the number is filled in, so three objects use part 3 with "3".
        title = SubstitutePlaceholders(properties_sheet_cpp::StringPart(kTitles, 1),
                                       {properties_sheet_cpp::DescriptionOf(objects[1])});
    } else if (count == 2) {
        title = SubstitutePlaceholders(properties_sheet_cpp::StringPart(kTitles, 2),
                                       {properties_sheet_cpp::DescriptionOf(objects[1]),
                                        properties_sheet_cpp::DescriptionOf(objects[2])});
    } else {
        char number[24];
        std::snprintf(number, sizeof number, "%ld", count);
        title = SubstitutePlaceholders(properties_sheet_cpp::StringPart(kTitles, 3), {number});
    }
    if (title != GetTitle()) SetTitle(title);
}

int CPropertiesSheet::GetPageCount(uint32_t dialogId) const {
    auto found = pages_.find(dialogId);
    return found == pages_.end() ? 0 : found->second.count;
}

CPropertiesPage* CPropertiesSheet::FindPage(uint32_t dialogId) const {
    auto found = pages_.find(dialogId);
    return found == pages_.end() ? nullptr : found->second.page.get();
}

std::vector<uint32_t> CPropertiesSheet::GetTabIds() const {
    std::vector<uint32_t> ids;
    for (int i = 0; i < ui::PropertySheet::GetPageCount(); ++i)
        if (auto* page = dynamic_cast<CPropertiesPage*>(GetPage(i))) ids.push_back(page->GetDialogId());
    return ids;
}

uint32_t CPropertiesSheet::GetActiveId() const {
    auto* page = dynamic_cast<CPropertiesPage*>(GetActivePage());
    return page ? page->GetDialogId() : 0;
}

ui::DialogModel* CPropertiesSheet::GetDialogWindow() {
    ui::PropertyPage* page = GetActivePage();
    return page && page->HasPageWindow() ? &page->GetModel() : nullptr;
}

bool CPropertiesSheet::RefreshAllControls() {
    if (!HasWindow()) return false;
    if (!IsModal()) UpdateTitle();
    SyncPages();
    // The page in front is asked for only after SyncPages, which may have deleted the one that was
    // there.
    if (ui::PropertyPage* page = GetActivePage(); page && page->HasPageWindow()) {
        ui::DialogModel& model = page->GetModel();
        for (size_t i = 0; i < model.GetControls().size(); ++i) ExchangeControl(model.GetControls()[i].get(), false);
    }
    return true;
}

void CPropertiesSheet::ClearObjects() {
    // No page is deleted here; only counts fall to 0. Pages that the next selection needs again
    // therefore survive until SyncPages compares them.
    DialogValueBinder::ClearObjects();
    for (auto& [id, entry] : pages_) entry.count = 0;
    pagesValid_ = false;
}

void CPropertiesSheet::ForgetDocument() {
    // Waiting commits and the focused field go before the objects are cleared, so no typed text
    // can be written to objects of the closing document.
    for (auto& [id, entry] : pages_)
        if (entry.page) entry.page->DropPending();
    SetFocusedField(nullptr);
    ClearObjects();
    // An open window keeps its page and size rather than shrinking to an
    // empty frame; nothing on the page has anything to act on.
    AdjustPageCount(kAppearancePage, +1);
    if (HasWindow()) RefreshAllControls();
}

void CPropertiesSheet::DestroyWindow() {
    if (!HasWindow()) return;
    int left = 0, top = 0;
    // The position has to be read while the window exists. A call without a window returns earlier
    // and keeps the last saved place.
    GetPosition(&left, &top);
    savedLeft_ = left;
    savedTop_ = top;
    ui::PropertySheet::DestroyWindow();
}

int CPropertiesSheet::DoModal() {
    SetModal(true);
    // The destructor ends the modal state on every way out, exceptions included.
    struct Unset {
        CPropertiesSheet& sheet;
        ~Unset() { sheet.SetModal(false); }
    } unset{*this};
    return ui::PropertySheet::DoModal();
}

void CPropertiesSheet::OnCreate() {
    SwitchingScope switching(*this);
    // Both coordinates must be at least 1, so the initial -1 means no move, as does a saved left
    // or top of 0 or less.
    if (savedLeft_ >= 1 && savedTop_ >= 1) MoveTo(savedLeft_, savedTop_);
    SelectPreferredPage();
}

void CPropertiesSheet::OnClose() {
    ui::Control* field = GetFocusedField();
    if (field && field->IsModified()) ExchangeControl(field, true);
    DestroyWindow();
}

void CPropertiesSheet::CommitTypedText() {
    if (IsBusy()) return;
    // The field already left goes first; the binder's own commit follows. During an exchange
    // neither runs.
    if (auto* page = dynamic_cast<CPropertiesPage*>(GetActivePage())) page->CommitPending();
    DialogValueBinder::CommitTypedText();
}
