/*
 * Passes what the user does in a list (column clicks, name edits, selections, mouse buttons,
 * double clicks) to the linked model and applies the program's own changes to the list control. A
 * row is tied to its object by address: the row's data is the object's pointer as an integer.
 * Selecting, sorting and deleting from the program run with m_bSyncing set, so that OnItemChanged
 * does not report them back as user choices. A double click waits in the message loop, held by an
 * observer that lets go of the object if it is deleted first.
 */
#include "document/lists/ListRowView.h"

#include <algorithm>

#include "core/FlagScope.h"
#include "core/StringTable.h"
#include "core/TWorldObject.h"
#include "document/lists/ListRowModel.h"
#include "platform/Loop.h"
#include "resources/CommandIds.h"

namespace list_row_view_cpp {
// Posted to the view itself after a double click.
constexpr ui::MessageId kDoubleClickMessage = ui::kUserMessage + 101;
}  // namespace list_row_view_cpp

// The object of a double click while it waits in the queue: it forgets the
// object when the object goes.
class ListRowView::PostedObject : public Observable {
public:
    // A null object is accepted: nothing is observed, and Get returns null.
    explicit PostedObject(TWorldObject* object) : object_(object) {
        if (object_) object_->AddObserver(this, false);
    }
    // An object deleted earlier has already been nulled by OnObjectDeleted, so a dead one is not
    // touched here.
    ~PostedObject() override {
        if (object_) object_->RemoveObserver(this, false);
    }
    void OnObjectDeleted(Observable* object, bool /*flag*/) override {
        if (object == static_cast<Observable*>(object_)) object_ = nullptr;
    }
    TWorldObject* Get() const { return object_; }

private:
    TWorldObject* object_;
};

ListRowView::ListRowView(bool headerClickable) { list_.SetHeaderClickable(headerClickable); }

ListRowView::~ListRowView() {
    // The pending double click and its message target go first, so nothing can be delivered while
    // the model is being taken down.
    posted_.reset();
    messages_.reset();
    // Works on a local copy: the model may clear m_pModel through SetModel while it lets go of the
    // view, and Destroy must still reach it.
    if (ListRowModel* model = m_pModel) {
        model->ForgetView(this);
        model->Destroy();
    }
}

// The column is stored before the request, so a model that asks GetSortColumn while sorting gets
// the new one. Without a model it is still remembered.
void ListRowView::SortByColumn(int column) {
    m_nSortColumn = column;
    if (m_pModel) m_pModel->RequestSort(this);
}

void ListRowView::Resort() { SortByColumn(m_nSortColumn); }

// The address serves only as a number to compare with the rows' data; the object itself is not
// read.
int ListRowView::FindItemByData(const TWorldObject* object) {
    if (!object) return -1;
    return list_.FindRow(reinterpret_cast<uintptr_t>(object));
}

void ListRowView::SelectItem(const TWorldObject* object, bool selected) {
    const int row = FindItemByData(object);
    if (row < 0) return;
    // Holds m_bSyncing to the end of the function, so a notification raised by the change stops in
    // OnItemChanged.
    FlagScope syncing(m_bSyncing);
    list_.SetRowsSelected({{row, selected}});
}

void ListRowView::DeleteItemByData(const TWorldObject* object) {
    if (!object) return;
    const int row = list_.RawFindRow(reinterpret_cast<uintptr_t>(object));
    if (row < 0) return;
    FlagScope syncing(m_bSyncing);
    list_.DeleteRow(row);
}

// Needs no sync guard: the row only gets marked here, and RemoveForgottenItems takes the guard
// when the marked rows really leave.
void ListRowView::ForgetItemByData(const TWorldObject* object) {
    if (!object) return;
    const int row = list_.RawFindRow(reinterpret_cast<uintptr_t>(object));
    if (row >= 0) list_.ForgetRow(row);
}

void ListRowView::RemoveForgottenItems() {
    if (!list_.HasForgottenRows()) return;
    FlagScope syncing(m_bSyncing);
    list_.RemoveForgottenRows();
}

void ListRowView::SelectRows(const std::vector<std::pair<int, bool>>& changes) {
    FlagScope syncing(m_bSyncing);
    list_.SetRowsSelected(changes);
}

void ListRowView::SortRows(const ui::ListControl::RowLess& less) {
    FlagScope syncing(m_bSyncing);
    list_.SortRows(less);
}

void ListRowView::DeleteRow(int row) {
    FlagScope syncing(m_bSyncing);
    list_.DeleteRow(row);
}

void ListRowView::SetHeader(const std::string& name, bool hasObject) {
    // Two lines: the plain title, then a pattern whose %1 takes the name. With the fallback text,
    // "Ball" gives "Connections to Ball". A text without a second line keeps the plain title even
    // when there is an object.
    const std::string texts = LoadStringResource(kConnectionStrings).value_or("Connections\nConnections to %1");
    const auto newline = texts.find('\n');
    std::string title = texts.substr(0, newline);
    if (hasObject && newline != std::string::npos)
        title = SubstitutePlaceholders(std::string_view(texts).substr(newline + 1), {name});
    list_.SetColumnTitle(0, title);
}

namespace list_row_view_cpp {
// Splits a string resource at its line breaks. "a\nb" gives "a" (0 to 1) and "b" (2 to 3), then
// start is 4 and the loop ends. An empty or missing text still gives one empty line.
std::vector<std::string> StringLines(uint32_t id) {
    std::vector<std::string> lines;
    const std::string text = LoadStringResource(id).value_or(std::string());
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}
}  // namespace list_row_view_cpp

std::vector<ui::ListColumn> ListRowView::ObjectListColumns() {
    const std::vector<std::string> titles = list_row_view_cpp::StringLines(kObjectColumnStrings);
    const int widths[3] = {110, 70, 40};
    std::vector<ui::ListColumn> columns;
    // A title missing from the resource leaves an untitled column, so the three columns and their
    // widths stay in place.
    for (size_t i = 0; i < 3; ++i) columns.push_back({i < titles.size() ? titles[i] : std::string(), widths[i]});
    return columns;
}

std::vector<ui::ListColumn> ListRowView::ConnectionListColumns() {
    // at(0) cannot throw, because StringLines returns at least one line.
    return {{list_row_view_cpp::StringLines(kConnectionStrings).at(0), 163}};
}

void ListRowView::OnColumnClick(int column) {
    if (list_.IsHeaderClickable()) SortByColumn(column);
}

void ListRowView::OnEndLabelEdit(int item, const std::string& text) {
    if (m_pModel) m_pModel->Rename(item, text, this);
}

void ListRowView::OnItemChanged(int item, bool selected) {
    if (!m_bSyncing) OnItemSelectionChanged(item, selected);
}

void ListRowView::OnItemSelectionChanged(int item, bool selected) {
    // The index is checked before the raw rows are read, so -1 (empty space) or a row past the end
    // is ignored.
    if (!m_pModel || item < 0 || item >= static_cast<int>(list_.RawRows().size())) return;
    m_pModel->OnItemSelectionChanged(m_pModel->ObjectAt(list_.RawRows()[static_cast<size_t>(item)].data), selected);
}

void ListRowView::OnButtonDown() {
    if (m_pModel) m_pModel->SetMouseDown(true);
}

void ListRowView::OnButtonUp() {
    if (m_pModel) m_pModel->SetMouseDown(false);
}

void ListRowView::OnDoubleClick(int item) {
    if (!m_pModel || item < 0 || item >= static_cast<int>(list_.RawRows().size())) return;
    TWorldObject* object = m_pModel->ObjectAt(list_.RawRows()[static_cast<size_t>(item)].data);
    if (!object) return;
    // A second double click before delivery replaces the first. Two messages are then queued; the
    // first one delivers the newer object and the second finds posted_ empty.
    posted_ = std::make_unique<PostedObject>(object);
    ui::Loop* loop = ui::Loop::Current();
    // Without a message loop on this thread nothing could be posted, so the click is handled at
    // once.
    if (!loop) {
        DeliverDoubleClick();
        return;
    }
    // Made at the first double click and kept for later ones, tied to the loop that was current
    // then.
    if (!messages_) messages_ = std::make_unique<ui::MessageTarget>([this](const ui::Message&) { DeliverDoubleClick(); }, loop);
    loop->Post(messages_->GetId(), list_row_view_cpp::kDoubleClickMessage);
}

void ListRowView::DeliverDoubleClick() {
    // Emptied before the model is called, so a double click arriving during the call can store its
    // own object without disturbing this one.
    std::unique_ptr<PostedObject> posted = std::move(posted_);
    if (!posted || !posted->Get() || !m_pModel) return;
    m_pModel->OnDoubleClick(posted->Get());
}

// --- View modes

const ui::CommandTable& ListRowView::ClassCommandTable() {
    // Built once, at first use. The base class's table is linked in for commands not listed here.
    static const ui::CommandTable table(&ui::CommandTarget::ClassCommandTable(),
                                        {
                                            ui::Command(cmd::kListDetails, &ListRowView::OnDetails),
                                            ui::Update(cmd::kListDetails, &ListRowView::OnUpdateDetails),
                                            ui::Command(cmd::kListSmallIcons, &ListRowView::OnSmallIcons),
                                            ui::Update(cmd::kListSmallIcons, &ListRowView::OnUpdateSmallIcons),
                                            ui::Command(cmd::kListPlain, &ListRowView::OnListMode),
                                            ui::Update(cmd::kListPlain, &ListRowView::OnUpdateListMode),
                                            ui::Command(cmd::kObjectDetails, &ListRowView::OnObjectDetails),
                                            ui::Update(cmd::kObjectDetails,
                                                       &ListRowView::OnUpdateObjectDetails),
                                        });
    return table;
}

void ListRowView::OnDetails() { list_.SetMode(ui::ListViewMode::Report); }
void ListRowView::OnSmallIcons() { list_.SetMode(ui::ListViewMode::SmallIcons); }
void ListRowView::OnListMode() { list_.SetMode(ui::ListViewMode::List); }

// Switches between Report and List; from SmallIcons it goes to Report.
void ListRowView::OnObjectDetails() {
    list_.SetMode(list_.GetMode() == ui::ListViewMode::Report ? ui::ListViewMode::List : ui::ListViewMode::Report);
}

void ListRowView::OnUpdateDetails(ui::CmdUI& state) { state.SetRadio(list_.GetMode() == ui::ListViewMode::Report); }
void ListRowView::OnUpdateSmallIcons(ui::CmdUI& state) {
    state.SetRadio(list_.GetMode() == ui::ListViewMode::SmallIcons);
}
void ListRowView::OnUpdateListMode(ui::CmdUI& state) { state.SetRadio(list_.GetMode() == ui::ListViewMode::List); }
void ListRowView::OnUpdateObjectDetails(ui::CmdUI& state) {
    state.SetCheck(list_.GetMode() == ui::ListViewMode::Report ? 1 : 0);
}
