#pragma once
// The item model of Qt's views over a list control: rows, columns, texts,
// icons and the data word are read from the control as it stands; every
// change of the control reaches the views as the matching model signal. An
// edited name goes to a callback and changes nothing by itself: the row
// shows the object's name when the object has it.

#include <QAbstractItemModel>

#include <functional>
#include <string>
#include <vector>

#include "platform/ListControl.h"

class ListControlItemModel : public QAbstractItemModel, public ui::ListControlView {
    Q_OBJECT
public:
    // The row's data word.
    static constexpr int kDataRole = Qt::UserRole + 1;

    explicit ListControlItemModel(ui::ListControl& list, QObject* parent = nullptr);
    ~ListControlItemModel() override;

    ui::ListControl& GetList() const { return *list_; }

    // Called when the user ends editing a name; and when the program changed
    // the selected state of rows, the columns or the view mode.
    std::function<void(int row, const std::string& text)> onRename;
    std::function<void(const std::vector<int>& rows)> onSelectionChanged;
    std::function<void()> onColumnsChanged;
    std::function<void()> onModeChanged;

    // --- QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // --- ui::ListControlView
    void BeginInsertRow(int row) override;
    void EndInsertRow() override;
    void BeginRemoveRow(int row) override;
    void EndRemoveRow() override;
    void BeginRemoveRows(int first, int last) override;
    void EndRemoveRows() override;
    void BeginResetRows() override;
    void EndResetRows() override;
    void BeginReorderRows() override;
    void EndReorderRows(const std::vector<int>& newIndex) override;
    void RowChanged(int row) override;
    void SelectionChanged(const std::vector<int>& rows) override;
    void ColumnsChanged() override;
    void ModeChanged() override;

private:
    ui::ListControl* list_;
    int columnCount_ = 1;
};
