/*
 * Gives Qt's views a flat table over a list control. Reads go straight to the control's rows and
 * columns at the time of the call; the only state copied here is the column count. Changes come
 * the other way: the control calls the Begin and End methods, which become Qt's own begin and end
 * calls, so each pair has to enclose the actual change of the rows. Edits and selection leave
 * through the callbacks, which may be unset.
 */
#include "app/ListControlItemModel.h"

#include <QIcon>

#include <algorithm>

#include "app/ListImages.h"

ListControlItemModel::ListControlItemModel(ui::ListControl& list, QObject* parent)
    : QAbstractItemModel(parent), list_(&list) {
    // At least one column, so that a control without columns still has cells for its rows: 0
    // columns count as 1, 3 as 3.
    columnCount_ = std::max<int>(1, static_cast<int>(list_->RawColumns().size()));
    list_->SetView(this);
}

ListControlItemModel::~ListControlItemModel() {
    // Another view may have taken the place meanwhile and stays. The control has to outlive this
    // model, which still reads it here.
    if (list_->GetView() == this) list_->SetView(nullptr);
}

QModelIndex ListControlItemModel::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || column < 0 || column >= columnCount_ ||
        row >= static_cast<int>(list_->RawRows().size()))
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex ListControlItemModel::parent(const QModelIndex& /*child*/) const { return QModelIndex(); }

int ListControlItemModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(list_->RawRows().size());
}

int ListControlItemModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnCount_; }

QVariant ListControlItemModel::data(const QModelIndex& index, int role) const {
    const auto& rows = list_->RawRows();
    if (!index.isValid() || index.row() >= static_cast<int>(rows.size())) return QVariant();
    const ui::ListRow& row = rows[static_cast<size_t>(index.row())];
    const size_t column = static_cast<size_t>(index.column());
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
        case Qt::ToolTipRole:
            // A row may have fewer texts than there are columns: with two texts, column 2 shows
            // empty.
            return column < row.texts.size() ? QString::fromStdString(row.texts[column]) : QString();
        case Qt::DecorationRole:
            if (column == 0) return ListRowIcon(row.image, row.overlay, row.cut);
            return QVariant();
        case kDataRole:
            return QVariant::fromValue<qulonglong>(row.data);
        default:
            return QVariant();
    }
}

bool ListControlItemModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != 0 || role != Qt::EditRole) return false;
    if (onRename) onRename(index.row(), value.toString().toStdString());
    // The row follows the object's name, not the edit.
    return false;
}

QVariant ListControlItemModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QVariant();
    const auto& columns = list_->RawColumns();
    // Checked against the real columns: with none, columnCount_ is still 1 and section 0 gets no
    // title.
    if (section < 0 || section >= static_cast<int>(columns.size())) return QVariant();
    return QString::fromStdString(columns[static_cast<size_t>(section)].title);
}

Qt::ItemFlags ListControlItemModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == 0) flags |= Qt::ItemIsEditable;
    return flags;
}

void ListControlItemModel::BeginInsertRow(int row) { beginInsertRows(QModelIndex(), row, row); }
void ListControlItemModel::EndInsertRow() { endInsertRows(); }
void ListControlItemModel::BeginRemoveRow(int row) { beginRemoveRows(QModelIndex(), row, row); }
void ListControlItemModel::EndRemoveRow() { endRemoveRows(); }
void ListControlItemModel::BeginRemoveRows(int first, int last) { beginRemoveRows(QModelIndex(), first, last); }
void ListControlItemModel::EndRemoveRows() { endRemoveRows(); }
void ListControlItemModel::BeginResetRows() { beginResetModel(); }
void ListControlItemModel::EndResetRows() { endResetModel(); }

// Qt needs this before any row moves; EndReorderRows then completes the layout change.
void ListControlItemModel::BeginReorderRows() { emit layoutAboutToBeChanged(); }

// newIndex maps old row to new row: with {2, 0, 1} an index on row 0 moves to row 2. A negative
// entry or a row past the end makes the index invalid. Qt pairs both lists by position, so a
// dropped index still takes a place in `after`.
void ListControlItemModel::EndReorderRows(const std::vector<int>& newIndex) {
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) {
        const int row = index.row();
        if (row >= 0 && row < static_cast<int>(newIndex.size()) && newIndex[static_cast<size_t>(row)] >= 0)
            after.push_back(createIndex(newIndex[static_cast<size_t>(row)], index.column()));
        else
            after.push_back(QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

void ListControlItemModel::RowChanged(int row) {
    emit dataChanged(createIndex(row, 0), createIndex(row, columnCount_ - 1));
}

void ListControlItemModel::SelectionChanged(const std::vector<int>& rows) {
    if (onSelectionChanged) onSelectionChanged(rows);
}

void ListControlItemModel::ColumnsChanged() {
    const int count = std::max<int>(1, static_cast<int>(list_->RawColumns().size()));
    if (count != columnCount_) {
        // The old count has to hold until the reset begins, so the new one is stored inside it.
        // Going from 3 to 4 columns resets the views; 3 to 3 only renews the titles.
        beginResetModel();
        columnCount_ = count;
        endResetModel();
    } else {
        emit headerDataChanged(Qt::Horizontal, 0, columnCount_ - 1);
    }
    if (onColumnsChanged) onColumnsChanged();
}

void ListControlItemModel::ModeChanged() {
    if (onModeChanged) onModeChanged();
}
