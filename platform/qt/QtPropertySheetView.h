#pragma once
// Property sheets on screen: a tool window of the main window holding one
// QTabWidget whose tabs stay in one row (scroll buttons when they do not
// fit), each tab the widget a QtDialogView builds from the page's template.
// The close box asks the sheet (which decides whether and how the window
// goes); a click on a tab and the window's activation go to the sheet as
// the user's.

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>

#include "platform/PropertySheet.h"

class QTabWidget;

namespace ui {

class QtDialogView;

class QtPropertySheetView : public QObject, public PropertySheetView {
    Q_OBJECT
public:
    QtPropertySheetView(PropertySheet& sheet, QWidget* parent);
    ~QtPropertySheetView() override;

    QWidget* GetWindow() const { return window_; }
    QTabWidget* GetTabs() const { return tabs_; }
    // The view of a page in the sheet, or null.
    QtDialogView* ViewOf(const PropertyPage& page) const;

    void PageAdded(PropertyPage& page, int index) override;
    void PageRemoved(PropertyPage& page, int index) override;
    void ActivePageChanged(int index) override;
    void TitleChanged(const std::string& title) override;
    void ShowAndActivate() override;
    void GetPosition(int* left, int* top) const override;
    void MoveTo(int left, int top) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FitToPages();
    // A window never placed yet opens over its owner's work area.
    void PlaceInOwner();

    PropertySheet& sheet_;
    QPointer<QWidget> window_;
    QTabWidget* tabs_ = nullptr;
    std::map<const PropertyPage*, std::unique_ptr<QtDialogView>> pages_;
    bool applying_ = false;
};

// Makes Qt views for sheets, as tool windows of the parent.
class QtPropertySheetBackend : public PropertySheetBackend {
public:
    explicit QtPropertySheetBackend(QWidget* parent = nullptr) : parent_(parent) {}
    std::unique_ptr<PropertySheetView> CreateView(PropertySheet& sheet) override;

private:
    QPointer<QWidget> parent_;
};

}  // namespace ui
