#pragma once
// A property sheet: a window with one row of tabs, each tab a page built
// from a child dialog template. Pages are added and removed at the end of
// the row while the sheet is up; one of them is the active page, chosen by
// the user (a click on its tab) or by the program. The sheet may be closed
// by the user (its close box), which asks the sheet's own code first, and
// remembers where its window stands.
//
// The sheet keeps its state itself, so a test drives it headless through
// the User... calls; a view (the Qt one, platform/qt/QtPropertySheetView.h)
// mirrors it on screen and turns the user's actions into the same calls.
//
// A page's window exists while the page is in a sheet whose window exists:
// it is made when the page joins such a sheet or when the sheet's window is
// made, and it goes when the page leaves or the sheet's window goes.
//
// User-interface thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Dialog.h"

namespace ui {

class PropertySheet;

class PropertyPage : public Dialog {
public:
    // On a compiled child template; std::invalid_argument for an unknown id.
    explicit PropertyPage(uint32_t templateId);
    // Leaves its sheet first.
    ~PropertyPage() override;

    PropertySheet* GetSheet() const { return sheet_; }
    // The caption of its tab: the template's.
    const std::string& GetTabText() const { return GetTemplate().caption; }
    bool HasPageWindow() const { return pageWindow_; }

    // The page became the active one (its window exists). True lets it.
    virtual bool OnSetActive() { return true; }
    // The page stops being the active one.
    virtual void OnKillActive() {}
    // The sheet's window was activated or deactivated while this page was
    // the active one.
    virtual void OnSheetActivated(bool) {}
    // The page's window was made (after the template's controls were) or
    // is going.
    virtual void OnCreatePageWindow() {}
    virtual void OnDestroyPageWindow() {}

private:
    friend class PropertySheet;
    void MakePageWindow();
    void DropPageWindow();

    PropertySheet* sheet_ = nullptr;
    bool pageWindow_ = false;
};

// Shows one sheet; told of every change of it.
class PropertySheetView {
public:
    virtual ~PropertySheetView() = default;
    virtual void PageAdded(PropertyPage& page, int index) = 0;
    // Before the page's window goes.
    virtual void PageRemoved(PropertyPage& page, int index) = 0;
    virtual void ActivePageChanged(int index) = 0;
    virtual void TitleChanged(const std::string& title) = 0;
    // Shows the window (normal show) and makes it the active window.
    virtual void ShowAndActivate() = 0;
    // The window's left and top on the screen.
    virtual void GetPosition(int* left, int* top) const = 0;
    virtual void MoveTo(int left, int top) = 0;
};

// Makes the views of sheets whose windows are made.
class PropertySheetBackend {
public:
    virtual ~PropertySheetBackend() = default;
    virtual std::unique_ptr<PropertySheetView> CreateView(PropertySheet& sheet) = 0;
};

// The installed backend; null: sheets have no view (headless).
PropertySheetBackend* GetPropertySheetBackend();
PropertySheetBackend* SetPropertySheetBackend(PropertySheetBackend* backend);

class PropertySheet : public CommandTarget {
public:
    explicit PropertySheet(std::string title);
    // Takes every page out (their windows go); pages are not owned.
    ~PropertySheet() override;
    PropertySheet(const PropertySheet&) = delete;
    PropertySheet& operator=(const PropertySheet&) = delete;

    // --- Pages (not owned)
    // Appends the page at the end of the row; its window is made when the
    // sheet's exists. The first page of a sheet with a window becomes the
    // active one.
    void AddPage(PropertyPage* page);
    // Takes the page out; when it was the active one, the page that takes
    // its place in the row (or the last one) becomes active.
    void RemovePage(PropertyPage* page);
    int GetPageCount() const { return static_cast<int>(pages_.size()); }
    PropertyPage* GetPage(int index) const;
    // -1 for a page not in the sheet.
    int GetPageIndex(const PropertyPage* page) const;
    int GetActiveIndex() const { return active_; }
    PropertyPage* GetActivePage() const { return GetPage(active_); }
    // The program brings a page to the front. False for an index out of
    // range or when the page refuses.
    bool SetActivePage(int index);
    bool SetActivePage(PropertyPage* page) { return SetActivePage(GetPageIndex(page)); }

    // --- The window
    // Makes the window (modeless) with its pages' windows, shows it and
    // runs OnCreate. Nothing when it exists.
    void Create();
    // Pages' windows go, then the window; the sheet and its pages stay.
    virtual void DestroyWindow();
    bool HasWindow() const { return hasWindow_; }
    // Shows the window (normal show) and makes it the active window.
    void ShowAndActivate();
    const std::string& GetTitle() const { return title_; }
    void SetTitle(const std::string& title);
    // The window's left and top: the view's, or the last moved to.
    void GetPosition(int* left, int* top) const;
    void MoveTo(int left, int top);
    // Runs the sheet modally; without a way to show it, it answers Cancel
    // at once.
    virtual int DoModal();
    bool IsRunningModal() const { return modal_; }

    // --- What a user does (a test, or the view)
    // A click on a tab: the page becomes the active one.
    void UserSelectPage(int index);
    // The close box (or the window manager's close key).
    void UserClose();
    // The window was activated or deactivated.
    void UserActivateWindow(bool active);

    PropertySheetView* GetView() const { return view_.get(); }

protected:
    // After the window and its pages' windows were made.
    virtual void OnCreate() {}
    // The user asks to close: by default the window goes.
    virtual void OnClose() { DestroyWindow(); }

private:
    void Activate(int index);

    std::string title_;
    std::vector<PropertyPage*> pages_;
    int active_ = -1;
    bool hasWindow_ = false;
    bool modal_ = false;
    int left_ = 0, top_ = 0;
    std::unique_ptr<PropertySheetView> view_;
};

}  // namespace ui
