/*
 * Holds the rows and columns of a list and keeps an attached view in step; without a view it works
 * the same, silently. Structural row changes are bracketed by a Begin and an End call to the view,
 * with the rows changed between the two, and calls that change nothing mostly return before the
 * view hears of them. A map from row data to position speeds up lookups: it is built when first
 * needed, kept up by cheap changes and marked invalid by those that shift rows.
 */
#include "platform/ListControl.h"

#include <algorithm>
#include <numeric>

namespace ui {

void ListControl::SetColumns(std::vector<ListColumn> columns) {
    columns_ = std::move(columns);
    if (view_) view_->ColumnsChanged();
}

void ListControl::SetColumnTitle(int column, const std::string& title) {
    if (column < 0 || column >= static_cast<int>(columns_.size())) return;
    if (columns_[static_cast<size_t>(column)].title == title) return;
    columns_[static_cast<size_t>(column)].title = title;
    if (view_) view_->ColumnsChanged();
}

int ListControl::GetColumnWidth(int column) const {
    if (column < 0 || column >= static_cast<int>(columns_.size())) return 0;
    return columns_[static_cast<size_t>(column)].width;
}

void ListControl::SetColumnWidth(int column, int width) {
    if (column < 0 || column >= static_cast<int>(columns_.size())) return;
    columns_[static_cast<size_t>(column)].width = std::max(width, 0);
    if (view_) view_->ColumnsChanged();
}

// Unlike SetColumnWidth, does not tell the view, so a view can record its own resize here without
// getting a change notice back.
void ListControl::NoteColumnWidth(int column, int width) {
    if (column < 0 || column >= static_cast<int>(columns_.size())) return;
    columns_[static_cast<size_t>(column)].width = std::max(width, 0);
}

void ListControl::SetMode(ListViewMode mode) {
    if (mode == mode_) return;
    mode_ = mode;
    if (view_) view_->ModeChanged();
}

// Called by the reading methods before they look at the rows, so that the hook's changes are in
// what they return. RawFindRow does not call it.
void ListControl::RunPending() {
    if (pendingHook_) pendingHook_();
}

const std::vector<ListRow>& ListControl::GetRows() {
    RunPending();
    return rows_;
}

int ListControl::GetRowCount() {
    RunPending();
    return static_cast<int>(rows_.size());
}

int ListControl::FindRow(uintptr_t data) {
    RunPending();
    return RawFindRow(data);
}

std::vector<int> ListControl::GetSelectedRows() {
    RunPending();
    std::vector<int> selected;
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].state & kRowSelected) selected.push_back(static_cast<int>(i));
    return selected;
}

void ListControl::RebuildIndex() const {
    index_.clear();
    index_.reserve(rows_.size());
    // emplace keeps the first entry, so among rows with equal data the topmost is found.
    for (size_t i = 0; i < rows_.size(); ++i) index_.emplace(rows_[i].data, static_cast<int>(i));
    indexValid_ = true;
}

int ListControl::RawFindRow(uintptr_t data) const {
    if (!indexValid_) RebuildIndex();
    auto found = index_.find(data);
    return found == index_.end() ? -1 : found->second;
}

int ListControl::AppendRow(ListRow row) {
    const int at = static_cast<int>(rows_.size());
    if (view_) view_->BeginInsertRow(at);
    // Read before the move into rows_, since the index entry needs it afterwards.
    const uintptr_t data = row.data;
    rows_.push_back(std::move(row));
    if (indexValid_) index_.emplace(data, at);
    if (view_) view_->EndInsertRow();
    return at;
}

void ListControl::DeleteRow(int row) {
    if (!HasRow(row)) return;
    if (view_) view_->BeginRemoveRow(row);
    const uintptr_t data = rows_[static_cast<size_t>(row)].data;
    if (rows_[static_cast<size_t>(row)].state & kRowForgotten) --forgotten_;
    rows_.erase(rows_.begin() + row);
    // The last row goes without moving the others.
    if (row == static_cast<int>(rows_.size()) && indexValid_)
        index_.erase(data);
    else
        indexValid_ = false;
    if (view_) view_->EndRemoveRow();
}

// Marks a row as gone but leaves it in place, so that the other rows keep their positions until
// RemoveForgottenRows takes it out. The view is not told here.
void ListControl::ForgetRow(int row) {
    if (!HasRow(row)) return;
    ListRow& target = rows_[static_cast<size_t>(row)];
    if (target.state & kRowForgotten) return;
    // Must come before the data is cleared, since the data is the key.
    if (indexValid_) index_.erase(target.data);
    target.data = 0;
    target.state |= kRowForgotten;
    ++forgotten_;
}

void ListControl::RemoveForgottenRows() {
    if (forgotten_ == 0) return;
    forgotten_ = 0;
    auto gone = [](const ListRow& row) { return (row.state & kRowForgotten) != 0; };
    // The runs of neighbouring rows that go, last first.
    std::vector<std::pair<int, int>> runs;
    // With rows 1, 2 and 5 of 7 forgotten, the runs are (5, 5) and then (1, 2). Erasing from the
    // back keeps the positions of the runs still to come valid.
    for (int i = static_cast<int>(rows_.size()) - 1; i >= 0;) {
        if (!gone(rows_[static_cast<size_t>(i)])) {
            --i;
            continue;
        }
        const int last = i;
        while (i >= 0 && gone(rows_[static_cast<size_t>(i)])) --i;
        runs.emplace_back(i + 1, last);
    }
    indexValid_ = false;
    // A few runs go one by one, each told as it goes; many scattered rows
    // go in one pass, told as one new order without them.
    constexpr size_t kRunsOneByOne = 16;
    if (view_ && runs.size() <= kRunsOneByOne) {
        for (const auto& [first, last] : runs) {
            view_->BeginRemoveRows(first, last);
            rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
            view_->EndRemoveRows();
        }
        return;
    }
    if (view_) view_->BeginReorderRows();
    // Maps old positions to new ones, -1 for a row that goes: the same example gives 0, -1, -1, 1,
    // 2, -1, 3.
    std::vector<int> newIndex(rows_.size(), -1);
    size_t kept = 0;
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (gone(rows_[i])) continue;
        newIndex[i] = static_cast<int>(kept);
        // The test avoids moving a row onto itself, which could lose its texts.
        if (kept != i) rows_[kept] = std::move(rows_[i]);
        ++kept;
    }
    rows_.resize(kept);
    if (view_) view_->EndReorderRows(newIndex);
}

void ListControl::DeleteAllRows() {
    if (view_) view_->BeginResetRows();
    rows_.clear();
    index_.clear();
    indexValid_ = true;
    forgotten_ = 0;
    if (view_) view_->EndResetRows();
}

void ListControl::SetRowText(int row, int column, const std::string& text) {
    if (!HasRow(row) || column < 0) return;
    auto& texts = rows_[static_cast<size_t>(row)].texts;
    // Grows the row up to this column; columns skipped on the way get empty texts.
    if (texts.size() <= static_cast<size_t>(column)) texts.resize(static_cast<size_t>(column) + 1);
    if (texts[static_cast<size_t>(column)] == text) return;
    texts[static_cast<size_t>(column)] = text;
    if (view_) view_->RowChanged(row);
}

void ListControl::SetRowContents(int row, std::vector<std::string> texts, int image, int overlay, bool cut) {
    if (!HasRow(row)) return;
    ListRow& target = rows_[static_cast<size_t>(row)];
    // Compares the whole contents first, so a refresh with the same values costs no repaint, and a
    // real change is told once.
    if (target.texts == texts && target.image == image && target.overlay == overlay && target.cut == cut) return;
    target.texts = std::move(texts);
    target.image = image;
    target.overlay = overlay;
    target.cut = cut;
    if (view_) view_->RowChanged(row);
}

void ListControl::SetRowsSelected(const std::vector<std::pair<int, bool>>& changes) {
    std::vector<int> changed;
    for (const auto& [row, selected] : changes) {
        if (!HasRow(row)) continue;
        uint32_t& state = rows_[static_cast<size_t>(row)].state;
        // Only rows whose state really flips are reported, and the whole batch makes one notice
        // and one step of the counter.
        if (((state & kRowSelected) != 0) == selected) continue;
        state = selected ? (state | kRowSelected) : (state & ~kRowSelected);
        changed.push_back(row);
    }
    if (changed.empty()) return;
    ++selectionChangeCount_;
    if (view_) view_->SelectionChanged(changed);
}

void ListControl::SortRows(const RowLess& less) {
    ++sortCount_;
    if (rows_.size() < 2) return;
    std::vector<int> order(rows_.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorts positions, not rows, because the comparison reads the data still in rows_. Being
    // stable, it keeps rows that compare equal in their present order.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return less(rows_[static_cast<size_t>(a)].data, rows_[static_cast<size_t>(b)].data); });
    bool moved = false;
    for (size_t i = 0; i < order.size() && !moved; ++i) moved = order[i] != static_cast<int>(i);
    // Already in order: the view is not disturbed and the index stays valid.
    if (!moved) return;
    if (view_) view_->BeginReorderRows();
    std::vector<ListRow> sorted;
    sorted.reserve(rows_.size());
    std::vector<int> newIndex(rows_.size());
    for (size_t i = 0; i < order.size(); ++i) {
        sorted.push_back(std::move(rows_[static_cast<size_t>(order[i])]));
        // Turns the order round, from "which old row stands here" to "where did the old row go":
        // an order of 2, 0, 1 gives 1, 2, 0.
        newIndex[static_cast<size_t>(order[i])] = static_cast<int>(i);
    }
    rows_ = std::move(sorted);
    indexValid_ = false;
    if (view_) view_->EndReorderRows(newIndex);
}

}  // namespace ui
