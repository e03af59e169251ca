/*
 * Shows one list control, list_, through one item model in a tree view and a list view that share
 * a selection model, with a stacked layout deciding which of the two is seen. Changes made by the
 * program travel from list_ through the model's callbacks to the views. What the user does comes
 * back through header signals, the selection model and one event filter, which pass it to the row
 * handlers such as OnItemChanged and OnColumnClick. Column widths are fitted by a deferred pass
 * that gathers row ranges first, and a rename waits on a timer armed by press and release. Flags
 * keep the program's own changes from being taken for the user's.
 */
#include "app/C3DListView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QCoreApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QStackedLayout>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <exception>

#include "app/AcceleratorTable.h"
#include "app/ListControlItemModel.h"
#include "core/CVException.h"
#include "core/UserMessages.h"
#include "document/C3DDoc.h"
#include "document/dialogs/CContextMenu.h"
#include "document/dialogs/PropertiesWindowServices.h"
#include "document/lists/ListRowModel.h"
#include "model/TWorld.h"
#include "render/views/C3DOpenGLView.h"

namespace c3d_list_view_cpp {

// No exception may leave a toolkit event handler: it is reported instead.
template <class Fn>
void ReportedCall(Fn&& fn) {
    try {
        fn();
    } catch (const CVException& e) {
        // A CVException with code 0 ends the call silently; other codes are reported.
        if (e.GetCode() != 0) e.ReportError();
    } catch (const std::exception& e) {
        ShowUserMessage(e.what());
    }
}

}  // namespace c3d_list_view_cpp

C3DListView::C3DListView(bool headerClickable, QWidget* parent) : QWidget(parent), ListRowView(headerClickable) {
    model_ = new ListControlItemModel(list_, this);
    selection_ = new QItemSelectionModel(model_, this);

    report_ = new QTreeView(this);
    report_->setObjectName("reportView");
    report_->setRootIsDecorated(false);
    report_->setItemsExpandable(false);
    report_->setUniformRowHeights(true);
    report_->setAllColumnsShowFocus(true);
    report_->setModel(model_);
    // Must follow setModel, which gives the view a new selection model of its own; the shared one
    // replaces it here, and likewise for the list view below.
    report_->setSelectionModel(selection_);
    report_->header()->setSectionsClickable(headerClickable);
    report_->header()->setSortIndicatorShown(false);
    // The last column takes what the pane has left, so it widens with it.
    report_->header()->setStretchLastSection(true);

    icons_ = new QListView(this);
    icons_->setObjectName("iconView");
    icons_->setModel(model_);
    icons_->setSelectionModel(selection_);
    icons_->setWrapping(true);
    icons_->setResizeMode(QListView::Adjust);

    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(report_), static_cast<QAbstractItemView*>(icons_)}) {
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        // F2 renames the current row; a slow second click is ours
        // (ArmRename).
        view->setEditTriggers(QAbstractItemView::EditKeyPressed);
        view->setIconSize(QSize(16, 16));
        // Without tracking, moves would arrive only while a button is held, and pointing at a row
        // could not outline its object.
        view->setMouseTracking(true);
        view->setFocusPolicy(Qt::StrongFocus);
        // Two filters for each view: focus and key events go to the view itself, mouse and context
        // menu events to its viewport. eventFilter tells them apart by the watched object.
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
    }

    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->addWidget(report_);
    stack_->addWidget(icons_);
    setFocusProxy(report_);

    renameTimer_ = new QTimer(this);
    renameTimer_->setSingleShot(true);
    connect(renameTimer_, &QTimer::timeout, this, &C3DListView::StartRename);

    model_->onRename = [this](int row, const std::string& text) {
        c3d_list_view_cpp::ReportedCall([&] { OnEndLabelEdit(row, text); });
    };
    model_->onSelectionChanged = [this](const std::vector<int>& rows) { MirrorSelection(rows); };
    // The stored widths go in first; the fit then widens those columns whose text needs more.
    model_->onColumnsChanged = [this] {
        ApplyColumnWidths();
        FitColumns();
    };
    model_->onModeChanged = [this] { ApplyMode(); };
    connect(selection_, &QItemSelectionModel::selectionChanged, this, &C3DListView::OnSelectionChanged);
    connect(report_->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { c3d_list_view_cpp::ReportedCall([&] { OnColumnClick(column); }); });
    connect(report_->header(), &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        // Fitted widths follow the texts and the stretched last column the
        // pane: only the user's drags are kept.
        if (sizingColumns_ || column == model_->columnCount() - 1) return;
        list_.NoteColumnWidth(column, width);
        NoteChosenWidth(column);
    });
    // Rows arrive one at a time while a document opens: the columns are
    // fitted once the burst is over. Later arrivals move the rows below
    // them, so a pending range runs to the end.
    connect(model_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int) { ScheduleFit(first, -1); });
    // After a reset no earlier row range means anything, so the whole list is measured again.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { ScheduleFit(0, -1); });
    connect(model_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) { ScheduleFit(from.row(), to.row()); });
    // Brings the stack, the flow and the focus proxy into line with the mode list_ already has;
    // later changes come through onModeChanged.
    ApplyMode();
}

C3DListView::~C3DListView() {
    // The model goes before the list control it shows.
    list_.SetView(nullptr);
}

// Small icons and list mode share the one list view, so a change between these two keeps the same
// item view and a change to or from report mode does not.
QAbstractItemView* C3DListView::GetItemView() const {
    return list_.GetMode() == ui::ListViewMode::Report ? static_cast<QAbstractItemView*>(report_)
                                                       : static_cast<QAbstractItemView*>(icons_);
}

void C3DListView::ApplyMode() {
    // Read before the stack switches: the page that is hidden loses the focus, and afterwards
    // nothing would tell that the list had it.
    const bool hadFocus = report_->hasFocus() || icons_->hasFocus();
    switch (list_.GetMode()) {
        case ui::ListViewMode::Report:
            stack_->setCurrentWidget(report_);
            break;
        case ui::ListViewMode::SmallIcons:
            icons_->setViewMode(QListView::ListMode);
            // The flow is what sets the two modes apart: small icons fill a line from left to
            // right, list mode fills a column from top to bottom.
            icons_->setFlow(QListView::LeftToRight);
            stack_->setCurrentWidget(icons_);
            break;
        case ui::ListViewMode::List:
            icons_->setViewMode(QListView::ListMode);
            icons_->setFlow(QListView::TopToBottom);
            stack_->setCurrentWidget(icons_);
            break;
    }
    setFocusProxy(GetItemView());
    if (hadFocus) GetItemView()->setFocus(Qt::OtherFocusReason);
}

// The vector grows only as far as the highest column marked, and a column past its end counts as
// not chosen. Marking column 2 first gives false, false, true. A mark is never taken back.
void C3DListView::NoteChosenWidth(int column) {
    if (column < 0) return;
    if (chosenWidth_.size() <= static_cast<size_t>(column)) chosenWidth_.resize(static_cast<size_t>(column) + 1, false);
    chosenWidth_[static_cast<size_t>(column)] = true;
}

void C3DListView::ApplyColumnWidths() {
    const bool wasSizing = sizingColumns_;
    // resizeSection emits sectionResized at once; with the flag set its handler returns early, so
    // these widths are not recorded as the user's choice.
    sizingColumns_ = true;
    const auto& columns = list_.RawColumns();
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        const int width = columns[static_cast<size_t>(i)].width;
        if (report_->header()->sectionSize(i) != width) report_->header()->resizeSection(i, width);
    }
    // Put back to its earlier value, not to false, so that a call made during another sizing does
    // not end that one's protection.
    sizingColumns_ = wasSizing;
}

void C3DListView::ScheduleFit(int first, int last) {
    if (fitFirst_ < 0) {
        fitFirst_ = first;
        fitLast_ = last;
    } else {
        fitLast_ = (last < 0 || fitLast_ < 0) ? -1 : std::max(fitLast_, last);
        fitFirst_ = std::min(fitFirst_, first);
    }
    if (fitScheduled_) return;
    fitScheduled_ = true;
    // A zero timer fires once the events already waiting are handled, so a burst of requests costs
    // one fit. With this object as its context, the call is dropped if the list is destroyed
    // first.
    QTimer::singleShot(0, this, [this] {
        fitScheduled_ = false;
        const int first = fitFirst_, last = fitLast_;
        // Cleared before the fit runs, so a request made during it starts a range and a timer of
        // its own.
        fitFirst_ = fitLast_ = -1;
        if (first >= 0) FitColumns(first, last);
    });
}

void C3DListView::FitColumns(int first, int last) {
    QHeaderView* header = report_->header();
    const auto& rows = list_.RawRows();
    const int count = static_cast<int>(rows.size());
    // Rows may have gone since the range was asked for, so the end is held to the present count.
    // In an empty list it becomes -1, the row loop does not run and only the titles count.
    if (last < 0 || last >= count) last = count - 1;
    const QFontMetrics metrics(report_->font());
    const bool wasSizing = sizingColumns_;
    sizingColumns_ = true;
    for (int column = 0; column < model_->columnCount(); ++column) {
        if (static_cast<size_t>(column) < chosenWidth_.size() && chosenWidth_[static_cast<size_t>(column)]) continue;
        int needed = header->sectionSizeHint(column);
        // The row of the widest text stands for the others: measuring each
        // row's cell in full would cost a long list dearly.
        int widest = -1, widestAdvance = -1;
        for (int row = std::max(0, first); row <= last; ++row) {
            const auto& texts = rows[static_cast<size_t>(row)].texts;
            // A row may hold fewer texts than there are columns; it then has no say in this one.
            if (static_cast<size_t>(column) >= texts.size()) continue;
            const int advance = metrics.horizontalAdvance(QString::fromStdString(texts[static_cast<size_t>(column)]));
            if (advance > widestAdvance) {
                widestAdvance = advance;
                widest = row;
            }
        }
        // The text's advance only picks the row; the width comes from the view's size hint for the
        // whole cell. With a title needing 50 and a widest cell needing 130, a column of 110 grows
        // to 130 and one of 140 stays as it is.
        if (widest >= 0) needed = std::max(needed, report_->sizeHintForIndex(model_->index(widest, column)).width());
        if (header->sectionSize(column) < needed) header->resizeSection(column, needed);
    }
    sizingColumns_ = wasSizing;
}

void C3DListView::MirrorSelection(const std::vector<int>& rows) {
    // Neighbouring rows of one state make one range: a selection of many
    // single rows costs the selection model time of its square.
    std::vector<int> sorted(rows);
    // Runs are found by comparing neighbours, so the rows must be in order. Given 7, 3, 1, 2 with
    // only 7 unselected, the loop makes the range 1..3 to select and 7..7 to deselect.
    std::sort(sorted.begin(), sorted.end());
    const auto& all = list_.RawRows();
    auto stateOf = [&](int row) { return (all[static_cast<size_t>(row)].state & ui::kRowSelected) != 0; };
    QItemSelection selected, deselected;
    const int lastColumn = model_->columnCount() - 1;
    for (size_t i = 0; i < sorted.size();) {
        const int first = sorted[i];
        // A row number outside the present rows is skipped, as stateOf would index past the
        // vector.
        if (first < 0 || first >= static_cast<int>(all.size())) {
            ++i;
            continue;
        }
        const bool on = stateOf(first);
        int last = first;
        ++i;
        // The bounds test stands before stateOf for the same reason: the condition is evaluated
        // from left to right.
        while (i < sorted.size() && sorted[i] == last + 1 && sorted[i] < static_cast<int>(all.size()) &&
               stateOf(sorted[i]) == on)
            last = sorted[i++];
        (on ? selected : deselected).append(QItemSelectionRange(model_->index(first, 0), model_->index(last, lastColumn)));
    }
    // One change each way; m_bSyncing is set by the caller.
    if (!deselected.isEmpty()) selection_->select(deselected, QItemSelectionModel::Deselect);
    if (!selected.isEmpty()) selection_->select(selected, QItemSelectionModel::Select);
}

void C3DListView::OnSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    // Set while the list control's own state is being copied into the selection model; reporting
    // that back would treat the program's change as the user's.
    if (m_bSyncing) return;
    // A selected row appears here once for each of its columns. Taking column 0 alone reports it
    // once: a row of three columns gives three indexes but one OnItemChanged.
    c3d_list_view_cpp::ReportedCall([&] {
        // Rows losing the selection first, as a list control reports them.
        for (const QModelIndex& index : deselected.indexes())
            if (index.column() == 0) OnItemChanged(index.row(), false);
        for (const QModelIndex& index : selected.indexes())
            if (index.column() == 0) OnItemChanged(index.row(), true);
    });
}

// The number kept under kDataRole is what the row model turns back into an object. A point on no
// row, or a list without a row model, gives null.
TWorldObject* C3DListView::ObjectAt(QAbstractItemView* view, const QPoint& at) const {
    const QModelIndex index = view->indexAt(at);
    if (!index.isValid() || !m_pModel) return nullptr;
    return m_pModel->ObjectAt(static_cast<uintptr_t>(index.data(ListControlItemModel::kDataRole).toULongLong()));
}

void C3DListView::SetOverlay(TWorldObject* object) {
    // Moves arrive many times over the same row; only a change of object reaches the 3D view.
    if (object == hovered_) return;
    hovered_ = object;
    // The frame may be null or of a kind without a 3D view; the outline is then skipped.
    auto* frame = dynamic_cast<ViewWindowFrame*>(frame_);
    if (C3DOpenGLView* view = frame ? frame->GetView3D() : nullptr) view->SetOverlayObject(object);
}

void C3DListView::OpenContextMenu(const QPoint& globalPos) {
    C3DDoc* document = GetDocument();
    if (!document) return;
    CContextMenu menu(&document->GetWorld(), 0);
    menu.Track({globalPos.x(), globalPos.y()}, dynamic_cast<ui::CommandTarget*>(window()));
}

void C3DListView::ArmRename(QAbstractItemView* view, const QMouseEvent& press) {
    // A new press, wherever it lands, ends the wait begun by an earlier click.
    renameTimer_->stop();
    const QModelIndex index = view->indexAt(press.position().toPoint());
    renameArmed_ = false;
    if (!index.isValid() || press.modifiers() != Qt::NoModifier || !selection_->isSelected(index)) return;
    const QModelIndexList rows = selection_->selectedRows();
    // With row 2 alone selected, a press on row 2 arms the rename. A press on row 5 has already
    // returned above as not selected, and with rows 2 and 5 both selected the count of 2 leaves it
    // unarmed.
    renameArmed_ = rows.size() == 1 && rows.front().row() == index.row();
    // The first column is the one edited, whichever cell was pressed. The index is persistent, so
    // it follows its row when others are inserted above during the wait.
    renameIndex_ = index.siblingAtColumn(0);
    renameView_ = view;
}

void C3DListView::OnClickReleased(QAbstractItemView* view, const QMouseEvent& release) {
    // Press and release must meet on the same row of the same view; a press dragged to another row
    // starts no timer.
    const QModelIndex index = view->indexAt(release.position().toPoint());
    // Longer than a double click: the second click of one cancels it.
    if (renameArmed_ && view == renameView_ && index.isValid() && index.row() == renameIndex_.row())
        renameTimer_->start(QApplication::doubleClickInterval());
    renameArmed_ = false;
}

// Covers both stages: the flag holds between press and release, the timer from the release until
// the edit.
void C3DListView::CancelRename() {
    renameArmed_ = false;
    renameTimer_->stop();
}

void C3DListView::StartRename() {
    // Only while the row is still the one selected row of the view showing.
    if (!renameView_ || renameView_ != GetItemView() || !renameIndex_.isValid()) return;
    // The selection may have changed during the wait, by a key or by the program, so the condition
    // checked at the press is checked again.
    const QModelIndexList rows = selection_->selectedRows();
    if (rows.size() != 1 || rows.front().row() != renameIndex_.row()) return;
    // An explicit edit call opens the editor whatever the edit triggers are, which here name the
    // edit key alone.
    renameView_->edit(renameIndex_);
}

void C3DListView::OnActivated() {
    C3DDoc* document = GetDocument();
    if (PropertiesWindowServices* properties = document ? FindPropertiesWindow(&document->GetWorld()) : nullptr)
        properties->UpdatePages();
}

bool C3DListView::eventFilter(QObject* watched, QEvent* event) {
    using c3d_list_view_cpp::ReportedCall;
    auto* view = qobject_cast<QAbstractItemView*>(watched);
    if (view == report_ || view == icons_) {
        if (event->type() == QEvent::ShortcutOverride) {
            // The 3D window's one-key shortcuts are the 3D view's alone: a
            // window-wide shortcut on the same key must not act while a list
            // has the focus, unless the frame's own table holds it too.
            auto* key = static_cast<QKeyEvent*>(event);
            const int modifiers = static_cast<int>(key->modifiers());
            // Keys found in both tables are left to the frame's shortcut.
            if (Get3DAccelerators().Find(key->key(), modifiers) && !GetFrameAccelerators().Find(key->key(), modifiers)) {
                // Accepting a ShortcutOverride makes Qt deliver the key to the list as an ordinary
                // key press instead of firing the shortcut.
                event->accept();
                return true;
            }
        } else if (event->type() == QEvent::FocusIn) {
            // The child frame makes this list its active view on this signal, so that is done
            // before the properties pages are refreshed.
            emit focusEntered();
            ReportedCall([&] { OnActivated(); });
        }
        return QWidget::eventFilter(watched, event);
    }
    QAbstractItemView* owner = watched == report_->viewport() ? static_cast<QAbstractItemView*>(report_)
                               : watched == icons_->viewport() ? static_cast<QAbstractItemView*>(icons_)
                                                               : nullptr;
    if (!owner) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) break;
            // Runs before the view sees the press, while the selection is still the one from
            // before the click.
            ArmRename(owner, *mouse);
            ReportedCall([&] { OnButtonDown(); });
            break;
        }
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                // The view handles the release first (it may select), then
                // the connection list may rebuild.
                owner->viewport()->removeEventFilter(this);
                // The filter is off meanwhile, or this call would bring the same release back here
                // without end.
                QCoreApplication::sendEvent(owner->viewport(), event);
                owner->viewport()->installEventFilter(this);
                OnClickReleased(owner, *static_cast<QMouseEvent*>(event));
                ReportedCall([&] { OnButtonUp(); });
                // The view has had the release already; passing it on would deliver it twice.
                return true;
            }
            break;
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) break;
            const QModelIndex index = owner->indexAt(mouse->position().toPoint());
            // No editing on a double click, not even the rename its first
            // click began on a row selected alone: it opens the object.
            CancelRename();
            // A double click on empty space is passed on as row -1. The release that follows finds
            // renameArmed_ false and so starts no timer.
            ReportedCall([&] { OnDoubleClick(index.isValid() ? index.row() : -1); });
            return true;
        }
        case QEvent::MouseMove:
            // Over empty space ObjectAt gives null, which takes the outline away.
            ReportedCall([&] { SetOverlay(ObjectAt(owner, static_cast<QMouseEvent*>(event)->position().toPoint())); });
            break;
        case QEvent::Leave:
            // No move arrives once the pointer has left, so the last outline must be cleared here.
            ReportedCall([&] { SetOverlay(nullptr); });
            break;
        case QEvent::ContextMenu: {
            auto* menu = static_cast<QContextMenuEvent*>(event);
            const QPoint at = menu->globalPos();
            ReportedCall([&] { OpenContextMenu(at); });
            return true;
        }
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

// --- The object list

CMain3DListView::CMain3DListView(QWidget* parent) : C3DListView(true, parent) {
    list_.SetColumns(ListRowView::ObjectListColumns());
}

int CMain3DListView::GetColumnWidth(int column) const { return list_.GetColumnWidth(column); }

void CMain3DListView::SetColumnWidth(int column, int width) {
    // A document keeps every width; one still at its first value was never
    // chosen, and the column goes on fitting its texts.
    const std::vector<ui::ListColumn> first = ListRowView::ObjectListColumns();
    // If a column's first width is 110, a stored 110 leaves it free to be fitted while a stored
    // 150 fixes it. A column past the first set has no first value to compare with and counts as
    // chosen.
    if (column < 0 || column >= static_cast<int>(first.size()) || first[static_cast<size_t>(column)].width != width)
        NoteChosenWidth(column);
    // The mark is made before the width is set, so that any fit the change sets off already finds
    // it.
    list_.SetColumnWidth(column, width);
}

// --- The connection list

CConnectionListView::CConnectionListView(QWidget* parent) : C3DListView(false, parent) {
    list_.SetColumns(ListRowView::ConnectionListColumns());
}
