#pragma once
// A list control of a window, independent of any toolkit: rows with a data
// word, texts per column, an image, an overlay and a cut (ghosted) state and
// a selected state; columns with titles and widths; a header that can be
// clickable or not; a view mode. The program changes it through these calls
// and a view (the Qt item model over it in the program, nothing in tests)
// mirrors every change; tests read the state back.
//
// The program may keep work on the rows pending (a sort, a selection to
// mirror) and have it done just before anybody reads them: the reading calls
// run the pending hook first. The view reads the rows without the hook
// (RawRows), so that it never changes them while it draws.
//
// User-interface thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/DialogModel.h"

namespace ui {

// The list's ways of showing its rows.
enum class ListViewMode { Report, SmallIcons, List };

// What shows a list control: told of every change. Insertions and removals
// come in pairs around the change, as item views need them.
class ListControlView {
public:
    virtual ~ListControlView() = default;
    virtual void BeginInsertRow(int row) = 0;
    virtual void EndInsertRow() = 0;
    virtual void BeginRemoveRow(int row) = 0;
    virtual void EndRemoveRow() = 0;
    // Rows first to last, next to each other, go at once; a view that only
    // knows single rows takes it as a reset.
    virtual void BeginRemoveRows(int /*first*/, int /*last*/) { BeginResetRows(); }
    virtual void EndRemoveRows() { EndResetRows(); }
    virtual void BeginResetRows() = 0;
    virtual void EndResetRows() = 0;
    // The rows were put in a new order: newIndex[old row] is where each went
    // (-1 for a row that went away with the reordering).
    virtual void BeginReorderRows() = 0;
    virtual void EndReorderRows(const std::vector<int>& newIndex) = 0;
    // Texts, image, overlay or cut state of a row.
    virtual void RowChanged(int row) = 0;
    // The selected state of these rows changed (all in one change).
    virtual void SelectionChanged(const std::vector<int>& rows) = 0;
    virtual void ColumnsChanged() = 0;
    virtual void ModeChanged() = 0;
};

class ListControl {
public:
    // The order of two rows' data words: true when the first goes first.
    using RowLess = std::function<bool(uintptr_t, uintptr_t)>;

    ListControl() = default;
    ListControl(const ListControl&) = delete;
    ListControl& operator=(const ListControl&) = delete;

    // The view mirroring the control; not owned, null for none.
    void SetView(ListControlView* view) { view_ = view; }
    ListControlView* GetView() const { return view_; }
    // Runs before any reading call while set (the program's pending work).
    void SetPendingHook(std::function<void()> hook) { pendingHook_ = std::move(hook); }

    // --- Columns
    // After the pending work (the program may retitle a column).
    const std::vector<ListColumn>& GetColumns() {
        RunPending();
        return columns_;
    }
    const std::vector<ListColumn>& RawColumns() const { return columns_; }
    void SetColumns(std::vector<ListColumn> columns);
    void SetColumnTitle(int column, const std::string& title);
    // 0 for a column that does not exist.
    int GetColumnWidth(int column) const;
    void SetColumnWidth(int column, int width);
    // A width the user dragged the column to: the view shows it already.
    void NoteColumnWidth(int column, int width);
    bool IsHeaderClickable() const { return headerClickable_; }
    void SetHeaderClickable(bool clickable) { headerClickable_ = clickable; }

    ListViewMode GetMode() const { return mode_; }
    void SetMode(ListViewMode mode);

    // --- Rows, after the pending work
    const std::vector<ListRow>& GetRows();
    int GetRowCount();
    // The row whose data word is `data`, or -1 (through an index, not a scan).
    int FindRow(uintptr_t data);
    std::vector<int> GetSelectedRows();
    // The rows as they stand, pending work left pending (for the view).
    const std::vector<ListRow>& RawRows() const { return rows_; }
    int RawFindRow(uintptr_t data) const;

    // --- Changes by the program (the view is told; nobody else)
    // Appends the row; answers its index.
    int AppendRow(ListRow row);
    void DeleteRow(int row);
    void DeleteAllRows();
    // Marks the row to go with the next RemoveForgottenRows, which takes
    // every marked row out in one pass: rows leaving one by one from the
    // middle of a long list would each move all the rows behind them. The
    // row's data word is let go at once (FindRow no longer finds it, a new
    // row may take it); the view is told when the rows go.
    void ForgetRow(int row);
    void RemoveForgottenRows();
    bool HasForgottenRows() const { return forgotten_ > 0; }
    void SetRowText(int row, int column, const std::string& text);
    // Texts, image, overlay and cut state at once; the view hears of it only
    // when something differs.
    void SetRowContents(int row, std::vector<std::string> texts, int image, int overlay, bool cut);
    // One change of the selected state of several rows: pairs of row and
    // new state; rows already in that state are left out.
    void SetRowsSelected(const std::vector<std::pair<int, bool>>& changes);
    // Orders the rows; rows that compare equal keep their order.
    void SortRows(const RowLess& less);

    // --- For tests and benchmarks: how often the rows were sorted, and how
    // many selection changes the view was told of.
    long GetSortCount() const { return sortCount_; }
    long GetSelectionChangeCount() const { return selectionChangeCount_; }

private:
    bool HasRow(int row) const { return row >= 0 && row < static_cast<int>(rows_.size()); }
    void RunPending();
    void RebuildIndex() const;

    std::vector<ListColumn> columns_;
    std::vector<ListRow> rows_;
    // Data word to row; rebuilt on the next look-up after rows moved.
    mutable std::unordered_map<uintptr_t, int> index_;
    mutable bool indexValid_ = true;
    // Rows marked by ForgetRow (their state carries kRowForgotten).
    long forgotten_ = 0;
    bool headerClickable_ = true;
    ListViewMode mode_ = ListViewMode::Report;
    ListControlView* view_ = nullptr;
    std::function<void()> pendingHook_;
    long sortCount_ = 0;
    long selectionChangeCount_ = 0;
};

}  // namespace ui
