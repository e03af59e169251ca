// A list control's rows marked to go (ForgetRow) and taken out together
// (RemoveForgottenRows): what the rows and the data index say meanwhile and
// afterwards, and what the view is told.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ListControl.h"

namespace list_control_test_cpp {
namespace {

// Writes what it is told into a log, and checks that every removal it is
// told of names rows the list still holds at that moment.
class LoggedView : public ui::ListControlView {
public:
    explicit LoggedView(ui::ListControl& list) : list_(list) {}
    void BeginInsertRow(int row) override { log.push_back("insert " + std::to_string(row)); }
    void EndInsertRow() override {}
    void BeginRemoveRow(int row) override { log.push_back("remove " + std::to_string(row)); }
    void EndRemoveRow() override {}
    void BeginRemoveRows(int first, int last) override {
        EXPECT_LT(last, static_cast<int>(list_.RawRows().size()));
        rowsBefore_ = list_.RawRows().size();
        log.push_back("remove " + std::to_string(first) + ".." + std::to_string(last));
    }
    void EndRemoveRows() override {
        EXPECT_LT(list_.RawRows().size(), rowsBefore_);
    }
    void BeginResetRows() override { log.push_back("reset"); }
    void EndResetRows() override {}
    void BeginReorderRows() override { log.push_back("reorder"); }
    void EndReorderRows(const std::vector<int>& newIndex) override { reordered = newIndex; }
    void RowChanged(int) override {}
    void SelectionChanged(const std::vector<int>&) override {}
    void ColumnsChanged() override {}
    void ModeChanged() override {}

    std::vector<std::string> log;
    std::vector<int> reordered;

private:
    ui::ListControl& list_;
    size_t rowsBefore_ = 0;
};

ui::ListRow Row(uintptr_t data) {
    ui::ListRow row;
    row.data = data;
    row.texts = {"row " + std::to_string(data)};
    return row;
}

std::vector<uintptr_t> DataOf(const ui::ListControl& list) {
    std::vector<uintptr_t> out;
    for (const ui::ListRow& row : list.RawRows()) out.push_back(row.data);
    return out;
}

TEST(ListControl, ForgottenRowsGoTogetherOneRunAtATimeLastFirst) {
    ui::ListControl list;
    LoggedView view(list);
    for (uintptr_t d = 1; d <= 8; ++d) list.AppendRow(Row(d));
    list.SetView(&view);
    view.log.clear();

    for (int row : {1, 2, 6}) list.ForgetRow(row);
    list.ForgetRow(2);  // once is enough
    // Until they go, the rows stand where they were, but their data words
    // are let go: not found, and free for a new row.
    EXPECT_TRUE(list.HasForgottenRows());
    EXPECT_EQ(list.RawRows().size(), 8u);
    EXPECT_TRUE(view.log.empty());
    EXPECT_EQ(list.RawFindRow(2), -1);
    EXPECT_EQ(list.RawFindRow(7), -1);
    EXPECT_EQ(list.RawFindRow(8), 7);
    list.AppendRow(Row(2));
    EXPECT_EQ(list.RawFindRow(2), 8);

    view.log.clear();
    list.RemoveForgottenRows();
    EXPECT_EQ(view.log, (std::vector<std::string>{"remove 6..6", "remove 1..2"}));
    EXPECT_EQ(DataOf(list), (std::vector<uintptr_t>{1, 4, 5, 6, 8, 2}));
    EXPECT_FALSE(list.HasForgottenRows());
    for (uintptr_t d : {1, 4, 5, 6, 8, 2}) EXPECT_EQ(list.RawRows()[static_cast<size_t>(list.RawFindRow(d))].data, d);

    // A forgotten row deleted at once is not taken out twice.
    list.ForgetRow(0);
    list.DeleteRow(0);
    view.log.clear();
    list.RemoveForgottenRows();
    EXPECT_TRUE(view.log.empty());
    EXPECT_EQ(DataOf(list), (std::vector<uintptr_t>{4, 5, 6, 8, 2}));
    list.SetView(nullptr);
}

// Rows scattered over the list go in one pass, told as a new order in which
// they have no place; the rows that stay keep their states.
TEST(ListControl, ManyScatteredForgottenRowsGoInOnePass) {
    ui::ListControl list;
    LoggedView view(list);
    for (uintptr_t d = 1; d <= 100; ++d) list.AppendRow(Row(d));
    list.SetRowsSelected({{3, true}, {4, true}});
    list.SetView(&view);
    view.log.clear();
    std::vector<uintptr_t> kept;
    for (int row = 0; row < 100; ++row) {
        if (row % 3 == 0)
            list.ForgetRow(row);
        else
            kept.push_back(static_cast<uintptr_t>(row + 1));
    }
    list.RemoveForgottenRows();
    EXPECT_EQ(view.log, (std::vector<std::string>{"reorder"}));
    ASSERT_EQ(view.reordered.size(), 100u);
    for (int row = 0; row < 100; ++row) {
        const uintptr_t data = static_cast<uintptr_t>(row + 1);
        const int expected = row % 3 == 0 ? -1 : static_cast<int>(std::find(kept.begin(), kept.end(), data) - kept.begin());
        EXPECT_EQ(view.reordered[static_cast<size_t>(row)], expected) << "row " << row;
    }
    EXPECT_EQ(DataOf(list), kept);
    EXPECT_EQ(list.GetSelectedRows(), (std::vector<int>{2}));  // row 4 (data 5); row 3 went
    EXPECT_EQ(list.RawFindRow(5), 2);
    list.SetView(nullptr);
}

}  // namespace
}  // namespace list_control_test_cpp
