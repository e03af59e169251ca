/*
 * Keeps a row of tab pages as a list of unowned pointers with one active index, and passes changes
 * on to a view when one exists. Adding, removing and selecting pages work with or without a
 * window; without one they mostly just record state, and Create later builds the page windows and
 * activates the recorded page. While the window exists, switching pages goes through Activate,
 * which tells the old page, the view and then the new page. The page callbacks run in the middle
 * of these steps, so the order in which the fields are set matters to them.
 */
#include "platform/PropertySheet.h"

#include <algorithm>

namespace ui {

namespace property_sheet_cpp {
PropertySheetBackend* g_sheetBackend = nullptr;
}  // namespace property_sheet_cpp

PropertySheetBackend* GetPropertySheetBackend() { return property_sheet_cpp::g_sheetBackend; }

// Handing back the previous backend lets a caller restore it later. The backend is consulted only
// in Create, so a sheet that already has a view keeps it.
PropertySheetBackend* SetPropertySheetBackend(PropertySheetBackend* backend) {
    PropertySheetBackend* previous = property_sheet_cpp::g_sheetBackend;
    property_sheet_cpp::g_sheetBackend = backend;
    return previous;
}

// --- PropertyPage

PropertyPage::PropertyPage(uint32_t templateId) : Dialog(templateId) {}

PropertyPage::~PropertyPage() {
    // The derived part of the page is already destroyed here, so the callbacks RemovePage makes
    // reach the base versions. A page that needs its own overrides to run must be taken out of the
    // sheet earlier.
    if (sheet_) sheet_->RemovePage(this);
}

void PropertyPage::MakePageWindow() {
    if (pageWindow_) return;
    // Set before the callbacks, so that HasPageWindow is true inside them and a nested call does
    // nothing.
    pageWindow_ = true;
    GetModel().Restart();
    InitDialog();
    OnCreatePageWindow();
}

void PropertyPage::DropPageWindow() {
    if (!pageWindow_) return;
    // Runs while the flag is still set and before the model is reset, so the page can still read
    // its controls.
    OnDestroyPageWindow();
    pageWindow_ = false;
    // The controls go with the window (code that took them over hears it);
    // the next window starts from the template again.
    if (!GetModel().GetView()) GetModel().Reset(DialogTemplate(GetTemplate()));
}

// --- PropertySheet

PropertySheet::PropertySheet(std::string title) : title_(std::move(title)) {}

PropertySheet::~PropertySheet() {
    while (!pages_.empty()) RemovePage(pages_.back());
    view_.reset();
}

PropertyPage* PropertySheet::GetPage(int index) const {
    if (index < 0 || index >= GetPageCount()) return nullptr;
    return pages_[static_cast<size_t>(index)];
}

int PropertySheet::GetPageIndex(const PropertyPage* page) const {
    auto found = std::find(pages_.begin(), pages_.end(), page);
    return found == pages_.end() ? -1 : static_cast<int>(found - pages_.begin());
}

void PropertySheet::AddPage(PropertyPage* page) {
    if (!page || GetPageIndex(page) >= 0) return;
    // A page belongs to one sheet at a time, so joining this one takes it out of the other with
    // all the callbacks of a removal.
    if (page->sheet_) page->sheet_->RemovePage(page);
    pages_.push_back(page);
    page->sheet_ = this;
    if (!hasWindow_) {
        // Only recorded: the page hears OnSetActive when Create activates it.
        if (active_ < 0) active_ = 0;
        return;
    }
    const int index = GetPageCount() - 1;
    if (view_) view_->PageAdded(*page, index);
    page->MakePageWindow();
    if (active_ < 0) Activate(index);
}

void PropertySheet::RemovePage(PropertyPage* page) {
    const int index = GetPageIndex(page);
    if (index < 0) return;
    const bool wasActive = index == active_;
    // The leaving page hears this while it is still in the list and still has its window; the
    // erase comes only after the view and the page have let go.
    if (wasActive && hasWindow_) page->OnKillActive();
    if (view_) view_->PageRemoved(*page, index);
    page->DropPageWindow();
    pages_.erase(pages_.begin() + index);
    page->sheet_ = nullptr;
    if (pages_.empty()) {
        active_ = -1;
        return;
    }
    if (wasActive) {
        // After the erase the old index may already name the next page. Clearing it keeps Activate
        // from sending OnKillActive to a page that was never active, and leaves no earlier page to
        // go back to.
        active_ = -1;
        // With three pages, removing active page 1 gives min(1, 1) = 1, the page that slid into
        // its place; removing active page 2 gives min(2, 1) = 1, the new last page.
        const int next = std::min(index, GetPageCount() - 1);
        if (hasWindow_) Activate(next);
        else active_ = next;
    } else if (index < active_) {
        // The same page stays active and only its index shifts, say from 2 to 1 when page 0 goes,
        // so it gets no callback.
        --active_;
        if (view_) view_->ActivePageChanged(active_);
    }
}

bool PropertySheet::SetActivePage(int index) {
    if (index < 0 || index >= GetPageCount()) return false;
    if (!hasWindow_) {
        active_ = index;
        return true;
    }
    if (index == active_) return true;
    Activate(index);
    // Activate returns nothing; a page that refused shows in active_ having gone back.
    return active_ == index;
}

void PropertySheet::Activate(int index) {
    if (PropertyPage* old = GetActivePage(); old && hasWindow_) old->OnKillActive();
    const int previous = active_;
    active_ = index;
    if (view_) view_->ActivePageChanged(index);
    PropertyPage* page = GetActivePage();
    // A refusal counts only when there is an earlier page to return to; with previous at -1 the
    // page stays active regardless. The upper check covers an OnSetActive that removed pages.
    if (page && hasWindow_ && !page->OnSetActive() && previous >= 0 && previous < GetPageCount()) {
        // The page refused: the one before stays in front.
        active_ = previous;
        if (view_) view_->ActivePageChanged(previous);
    }
}

void PropertySheet::Create() {
    if (hasWindow_) return;
    hasWindow_ = true;
    if (PropertySheetBackend* backend = GetPropertySheetBackend()) view_ = backend->CreateView(*this);
    if (view_) view_->TitleChanged(title_);
    for (int i = 0; i < GetPageCount(); ++i) {
        if (view_) view_->PageAdded(*pages_[static_cast<size_t>(i)], i);
        pages_[static_cast<size_t>(i)]->MakePageWindow();
    }
    if (!pages_.empty()) {
        const int index = active_ >= 0 && active_ < GetPageCount() ? active_ : 0;
        // The index was chosen before the window existed, so no page has been set active yet; -1
        // stops Activate from sending it OnKillActive first.
        active_ = -1;
        Activate(index);
    }
    OnCreate();
    // OnCreate may have destroyed the window again, hence the second look.
    if (view_ && hasWindow_) view_->ShowAndActivate();
}

void PropertySheet::DestroyWindow() {
    if (!hasWindow_) return;
    // Read while the view still exists, so that the position can be answered after it is gone.
    // active_ is left alone too, and the next Create opens on the same page.
    GetPosition(&left_, &top_);
    if (PropertyPage* page = GetActivePage()) page->OnKillActive();
    for (int i = GetPageCount() - 1; i >= 0; --i) {
        PropertyPage* page = pages_[static_cast<size_t>(i)];
        if (view_) view_->PageRemoved(*page, i);
        page->DropPageWindow();
    }
    hasWindow_ = false;
    view_.reset();
}

void PropertySheet::ShowAndActivate() {
    if (view_) view_->ShowAndActivate();
}

void PropertySheet::SetTitle(const std::string& title) {
    title_ = title;
    if (view_) view_->TitleChanged(title);
}

void PropertySheet::GetPosition(int* left, int* top) const {
    if (view_) {
        view_->GetPosition(left, top);
        return;
    }
    *left = left_;
    *top = top_;
}

void PropertySheet::MoveTo(int left, int top) {
    left_ = left;
    top_ = top;
    if (view_) view_->MoveTo(left, top);
}

int PropertySheet::DoModal() {
    modal_ = true;
    struct Ending {
        bool& modal;
        // Clears the flag on every way out of DoModal, exceptions included.
        ~Ending() { modal = false; }
    } ending{modal_};
    // No toolkit here runs a sheet modally: the program uses its sheet
    // modeless only.
    return kIdCancel;
}

void PropertySheet::UserSelectPage(int index) {
    if (index < 0 || index >= GetPageCount() || index == active_) return;
    Activate(index);
}

void PropertySheet::UserClose() {
    // OnClose is virtual, so a derived sheet may keep its window open.
    if (hasWindow_) OnClose();
}

void PropertySheet::UserActivateWindow(bool active) {
    if (!hasWindow_) return;
    if (PropertyPage* page = GetActivePage()) page->OnSheetActivated(active);
}

}  // namespace ui
