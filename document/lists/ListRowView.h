#pragma once
// What a list beside a 3D view is without its window: the list control it
// shows, its sort column, the guard against its own selection changes, the
// commands of its view modes, and the answers to what the user does in it
// (clicks a column, edits a name, selects rows, double-clicks). The
// application's list views add the window; tests drive this directly.
//
// User-interface thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/CommandTarget.h"
#include "platform/ListControl.h"

class ListRowModel;
class TWorldObject;

namespace ui {
class MessageTarget;
}  // namespace ui

class ListRowView : public ui::CommandTarget {
public:
    // Report view with a clickable header unless told otherwise.
    explicit ListRowView(bool headerClickable = true);
    // A view going while linked takes its model with it.
    ~ListRowView() override;
    ListRowView(const ListRowView&) = delete;
    ListRowView& operator=(const ListRowView&) = delete;

    ui::ListControl& GetList() { return list_; }
    ListRowModel* GetModel() const { return m_pModel; }
    // Set by the model (null when it goes).
    void SetModel(ListRowModel* model) { m_pModel = model; }

    // --- Sorting
    int GetSortColumn() const { return m_nSortColumn; }
    void SortByColumn(int column);
    void Resort();

    // --- Rows by object
    // The row whose data is the object; -1 for none or a null object.
    int FindItemByData(const TWorldObject* object);
    // Changes the row's selected state (or deletes it) as the program, not
    // the user: the view's own notifications are ignored meanwhile.
    void SelectItem(const TWorldObject* object, bool selected);
    void DeleteItemByData(const TWorldObject* object);
    // The same, the row going with the next RemoveForgottenItems (many
    // rows leaving at once go in one pass).
    void ForgetItemByData(const TWorldObject* object);
    void RemoveForgottenItems();
    bool HasForgottenItems() const { return list_.HasForgottenRows(); }
    bool IsSyncing() const { return m_bSyncing; }
    // The same for several rows at once, and for the whole order.
    void SelectRows(const std::vector<std::pair<int, bool>>& changes);
    void SortRows(const ui::ListControl::RowLess& less);
    void DeleteRow(int row);
    // Column 0's title: "Connections to" the object's name, or "Connections"
    // without an object.
    void SetHeader(const std::string& name, bool hasObject);
    // The column titles of the object list (1810) and of the connection
    // list (1912, with the header of a current object on its second line).
    static constexpr uint32_t kObjectColumnStrings = 1810;
    static constexpr uint32_t kConnectionStrings = 1912;
    // The columns each list starts with: "Name" 110, "Type" 70, "ID" 40;
    // "Connections" 163.
    static std::vector<ui::ListColumn> ObjectListColumns();
    static std::vector<ui::ListColumn> ConnectionListColumns();

    // --- What the user does
    // A click on a column's header sorts by it (not where the header takes
    // no clicks).
    void OnColumnClick(int column);
    // The end of editing a row's name.
    void OnEndLabelEdit(int item, const std::string& text);
    // A row's selected state changed in the window; ignored while the
    // program changes the selection itself.
    void OnItemChanged(int item, bool selected);
    virtual void OnItemSelectionChanged(int item, bool selected);
    // A mouse button pressed and released in the list.
    void OnButtonDown();
    void OnButtonUp();
    // A double click on a row (-1: empty space). Its object is handled once
    // control is back in the message loop: in the window the release, and a
    // re-sort, may come first. An object that goes meanwhile is dropped.
    void OnDoubleClick(int item);

    // --- Commands
    static const ui::CommandTable& ClassCommandTable();
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }

protected:
    void OnDetails();
    void OnSmallIcons();
    void OnListMode();
    void OnObjectDetails();
    void OnUpdateDetails(ui::CmdUI& state);
    void OnUpdateSmallIcons(ui::CmdUI& state);
    void OnUpdateListMode(ui::CmdUI& state);
    void OnUpdateObjectDetails(ui::CmdUI& state);

    ui::ListControl list_;
    ListRowModel* m_pModel = nullptr;
    int m_nSortColumn = 1;
    bool m_bSyncing = false;

private:
    class PostedObject;
    void DeliverDoubleClick();

    std::unique_ptr<PostedObject> posted_;
    std::unique_ptr<ui::MessageTarget> messages_;
};
