#pragma once
// The lists beside a 3D view: the object list (CMain3DListView) and the
// connection list (CConnectionListView). Each shows its list control through
// one item model in a tree view (report view) or a list view (list and
// small icons), which share one selection model; the row model of the
// window fills both lists.
//
// A list is a view of the window's document: it takes the commands routed
// to it while it has the focus (its view modes), and the 3D window's
// one-key shortcuts do not act while it does. Pointing at a row outlines
// the object in the window's 3D view; the right button opens the object
// menu of the selection; activating the list refreshes the properties
// window's pages.

#include <QPersistentModelIndex>
#include <QWidget>

#include <vector>

#include "document/DocumentWindows.h"
#include "document/lists/ListRowView.h"
#include "render/camera/ViewWindowFrame.h"

class ListControlItemModel;
class QAbstractItemView;
class QItemSelection;
class QItemSelectionModel;
class QListView;
class QMouseEvent;
class QStackedLayout;
class QTimer;
class QTreeView;
class TWorldObject;

class C3DListView : public QWidget, public ListRowView, public DocumentView {
    Q_OBJECT
public:
    C3DListView(bool headerClickable, QWidget* parent = nullptr);
    ~C3DListView() override;

    DocumentFrame* GetParentFrame() const override { return frame_; }
    void SetParentFrame(DocumentFrame* frame) { frame_ = frame; }
    bool IsVisible() const override { return isVisible(); }

    QTreeView* GetReportView() const { return report_; }
    QListView* GetIconView() const { return icons_; }
    // The view showing the rows now (the report view or the list view).
    QAbstractItemView* GetItemView() const;
    ListControlItemModel* GetItemModel() const { return model_; }
    QItemSelectionModel* GetSelectionModel() const { return selection_; }

    // The object of the row at a point of the item view's viewport, or null.
    TWorldObject* ObjectAt(QAbstractItemView* view, const QPoint& at) const;

signals:
    void focusEntered();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplyMode();
    void ApplyColumnWidths();
    // Widens, never narrows, each column that is narrower than its title or
    // a text of the rows first..last (all rows for -1); a column whose width
    // the user or the document chose keeps it.
    void FitColumns(int first = 0, int last = -1);
    // FitColumns once the events waiting now are handled, over the rows
    // asked for until then.
    void ScheduleFit(int first, int last);

protected:
    // The width of the column was chosen (a drag of its edge, or the
    // document's): fitting leaves it alone.
    void NoteChosenWidth(int column);

private:
    void OnSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void MirrorSelection(const std::vector<int>& rows);
    void SetOverlay(TWorldObject* object);
    void OpenContextMenu(const QPoint& globalPos);
    void OnActivated();
    // A click renames its row only when that row alone was selected before
    // it (a slow second click on it), once the time of a double click has
    // passed without one; on a row of a larger selection it selects that
    // row alone, as a file manager does. ArmRename sees the press before
    // the view, OnClickReleased the release after it.
    void ArmRename(QAbstractItemView* view, const QMouseEvent& press);
    void OnClickReleased(QAbstractItemView* view, const QMouseEvent& release);
    void CancelRename();
    void StartRename();

    DocumentFrame* frame_ = nullptr;
    ListControlItemModel* model_ = nullptr;
    QItemSelectionModel* selection_ = nullptr;
    QTreeView* report_ = nullptr;
    QListView* icons_ = nullptr;
    QStackedLayout* stack_ = nullptr;
    TWorldObject* hovered_ = nullptr;
    QTimer* renameTimer_ = nullptr;
    QPersistentModelIndex renameIndex_;
    QAbstractItemView* renameView_ = nullptr;
    bool renameArmed_ = false;
    // Set while the program itself sizes the columns.
    bool sizingColumns_ = false;
    bool fitScheduled_ = false;
    int fitFirst_ = -1, fitLast_ = -1;
    std::vector<bool> chosenWidth_;
};

// The object list: "Name" 110, "Type" 70, "ID" 40; its sort column and
// widths are what a window item keeps.
class CMain3DListView : public C3DListView, public ListViewColumns {
    Q_OBJECT
public:
    explicit CMain3DListView(QWidget* parent = nullptr);

    // --- ListViewColumns
    int GetSortColumn() const override { return ListRowView::GetSortColumn(); }
    void SortByColumn(int column) override { ListRowView::SortByColumn(column); }
    int GetColumnWidth(int column) const override;
    void SetColumnWidth(int column, int width) override;
};

// The connection list: "Connections" 163, a header that takes no clicks and
// reads "Connections to" the current object.
class CConnectionListView : public C3DListView {
    Q_OBJECT
public:
    explicit CConnectionListView(QWidget* parent = nullptr);
};
