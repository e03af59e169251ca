/*
 * Keeps the rows of an object list and a connection list in step with the objects of a world. An
 * arriving object gets a record with ready-made sort keys in rows_, keyed by its address, and that
 * same address is the data word of its row in both views. Notices from the objects rewrite single
 * rows at once but only mark sorting, selection and connections as pending. Flush then works the
 * marks off in a fixed order, because each step relies on the one before. The connection list is
 * built around one current object, which ApplySelection picks from the selected ones.
 */
#include "document/lists/ListRowModel.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

#include "core/CVException.h"
#include "core/ClassRegistry.h"
#include "core/CoreClasses.h"
#include "core/FlagScope.h"
#include "core/ReferenceFormula.h"
#include "core/Tags.h"
#include "document/AttributeChangeRecord.h"
#include "document/dialogs/PropertiesWindowServices.h"
#include "document/lists/ListRowView.h"
#include "document/meters/TMeter.h"
#include "model/ConstraintTypeTable.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TInput.h"
#include "model/TMassBody.h"
#include "model/DocumentServices.h"
#include "model/TWorld.h"
#include "platform/Loop.h"
#include "resources/CommandIds.h"

namespace list_row_model_cpp {

const FourCC kShownAttribute(1031u);

// The flush the model posts to itself.
constexpr ui::MessageId kFlushMessage = ui::kUserMessage + 102;

// Works byte by byte. The cast to unsigned char is needed because tolower is undefined for
// negative values, which a plain char above 127 may have.
std::string Lowered(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// An object that does not answer for the attribute counts as shown, so its row is neither cut nor
// given the hidden overlay.
bool IsShown(TWorldObject* object) {
    bool shown = true, editable = true;
    if (!object->GetBoolAttr(kShownAttribute, &shown, &editable)) return true;
    return shown;
}

// Needs only operator<, and unlike a subtraction it cannot overflow for identifiers far apart.
template <class T>
int ThreeWay(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace list_row_model_cpp

const FourCC ListRowModel::kTag("LsRM");

// Either view may be null. The hooks hold a bare pointer to the model, so they must be taken off
// again before the model goes; ForgetView does that.
ListRowModel::ListRowModel(ListRowView* objectList, ListRowView* connectionList)
    : TGroup(false, false), m_pConnectionView(connectionList), m_pListView(objectList) {
    for (ListRowView* view : {m_pListView, m_pConnectionView}) {
        if (!view) continue;
        view->SetModel(this);
        view->GetList().SetPendingHook([this] {
            // HasPendingWork is false while a flush runs, so a hook called from within Flush does
            // not start another one.
            if (HasPendingWork()) Flush();
        });
    }
}

// The order matters. The message target goes first, then the views, so that an OnChildRemoved call
// made while the children leave finds both view pointers null and touches no list.
ListRowModel::~ListRowModel() {
    flushTarget_.reset();
    ForgetView(m_pListView);
    ForgetView(m_pConnectionView);
    RemoveAllChildren();
}

void ListRowModel::ForgetView(ListRowView* view) {
    if (!view) return;
    // The view may have been given to another model meanwhile; only a link that still points here
    // is cleared.
    if (view->GetModel() == this) view->SetModel(nullptr);
    view->GetList().SetPendingHook(nullptr);
    if (view == m_pListView) m_pListView = nullptr;
    if (view == m_pConnectionView) m_pConnectionView = nullptr;
}

const ClassTagEntry& ListRowModel::GetClassEntry() const {
    // The comma expression registers the core classes before this tag is registered as a kind of
    // kGrup. Being a static, it runs once, at the first call.
    static const ClassTagEntry& entry = (RegisterCoreClasses(), ClassRegistry::Global().Register(kTag, tags::kGrup, true));
    return entry;
}

// The rows are made anew for every window: nothing is written.
void ListRowModel::WriteClassTag(ObjectStreamWriter* /*writer*/) {}

// --- Kinds and images

int ListRowModel::KindOf(const TWorldObject* object) {
    using namespace list_row_model_cpp;
    if (!object) return row_kinds::kNone;
    if (object->IsKindOfTag(tags::kMass)) return row_kinds::kBody;
    // Global constants are a kind of constraint by tag but must not be listed as one, so they fall
    // through to the later tests.
    if (object->IsKindOfTag(tags::kCnst) && !object->IsKindOfTag(tags::kGlobalConstant)) return row_kinds::kConstraint;
    if (object->IsKindOfTag(tags::kCoord)) return row_kinds::kCoord;
    if (object->IsKindOfTag(tags::kmetr)) return row_kinds::kMeter;
    if (object->IsKindOfTag(tags::kInpt)) return row_kinds::kInput;
    return row_kinds::kNone;
}

int ListRowModel::ConstraintImage(long typeCode) {
    // Joints (rigid, revolute, spherical, and on a slot) share one picture,
    // the elements between two points (rod, rope, separator, springs)
    // another; drives, forces and the rest the general one.
    if (ConstraintTypeTable::IsJointCode(typeCode)) return row_images::kJoint;
    if (ConstraintTypeTable::IsPointToPointCode(typeCode)) return row_images::kLinkElement;
    return row_images::kConstraint;
}

// The kind decides, not the object's class, so the same body can have two pictures: an anchored
// box gives kAnchoredBox (7) as kBody but kMarker (16) as kCollisionMarker.
int ListRowModel::ImageOf(TWorldObject* object, int kind) {
    using namespace list_row_model_cpp;
    switch (kind) {
        case row_kinds::kBody: {
            const auto* body = dynamic_cast<const TMassBody*>(object);
            const bool anchored = body && body->IsAnchored();
            // Starts from the picture for other shapes, which stays when none of the three shape
            // tags below fits.
            int image = anchored ? row_images::kAnchoredOtherShape : row_images::kOtherShape;
            if (object->IsKindOfTag(tags::kMBox)) image = anchored ? row_images::kAnchoredBox : row_images::kBox;
            else if (object->IsKindOfTag(tags::kCyli)) image = anchored ? row_images::kAnchoredCylinder : row_images::kCylinder;
            else if (object->IsKindOfTag(tags::kSphr)) image = anchored ? row_images::kAnchoredSphere : row_images::kSphere;
            return image;
        }
        case row_kinds::kConstraint: {
            const auto* constraint = dynamic_cast<const TConstraint*>(object);
            return ConstraintImage(constraint ? constraint->GetTypeCode() : 0);
        }
        case row_kinds::kMeter:
            return row_images::kMeter;
        case row_kinds::kCoord: {
            const auto* coord = dynamic_cast<const TCoord*>(object);
            return coord && coord->IsBaseCoord() ? row_images::kBaseCoord : row_images::kCoord;
        }
        case 4:
            return row_images::kKind4;
        case row_kinds::kInput:
            return row_images::kInput;
        case row_kinds::kCollisionMarker:
            return row_images::kMarker;
        case 7:
            return row_images::kSecondMarker;
        default:
            return -1;
    }
}

// --- Rows

std::string ListRowModel::NameKey(const std::string& name, bool custom, int32_t id) {
    using list_row_model_cpp::Lowered;
    // The key takes the identifier from id, not from the digits in the name. "Body[9]" with id 9
    // becomes "body[2147483657" and "Body[12]" with id 12 becomes "body[2147483660", so 9 sorts
    // before 12, which the plain texts would reverse. Id -1 gives "2147483647", just below id 0
    // with "2147483648".
    const auto bracket = name.find('[');
    // With the bracket in first place there is no text to group by, so the whole name is the key.
    if (custom || bracket == std::string::npos || bracket == 0) return Lowered(name);
    // Identifiers sort numerically as fixed-width digits; the offset keeps
    // negative ones below the rest.
    char digits[16];
    std::snprintf(digits, sizeof digits, "%010u", static_cast<uint32_t>(id) ^ 0x80000000u);
    return Lowered(name.substr(0, bracket)) + "[" + digits;
}

// Sorting reads only these stored keys, never the object. They must be refreshed whenever the
// name, identifier or kind name changes, or the order goes stale. The record's kind is left as it
// was decided on entry.
void ListRowModel::RefreshKeys(RowRecord& record) {
    TWorldObject* object = record.object;
    record.id = object->GetId();
    record.nameKey = NameKey(object->GetName(), object->HasCustomName(), record.id);
    std::string kindName;
    object->GetKindName(kindName);
    record.kindKey = list_row_model_cpp::Lowered(kindName);
}

// The pointer stays good while other rows come and go, since an unordered_map does not move its
// elements, but not past the erasure of this record.
const ListRowModel::RowRecord* ListRowModel::RecordOf(uintptr_t data) const {
    auto found = rows_.find(data);
    return found == rows_.end() ? nullptr : &found->second;
}

TWorldObject* ListRowModel::ObjectAt(uintptr_t data) const {
    const RowRecord* record = RecordOf(data);
    return record ? record->object : nullptr;
}

void ListRowModel::WriteRow(ListRowView* view, RowRecord& record) {
    ui::ListControl& list = view->GetList();
    const int row = list.RawFindRow(DataOf(record.object));
    // Most objects have no row in the connection list, so a missing row is normal and callers need
    // not check for it.
    if (row < 0) return;
    TWorldObject* object = record.object;
    std::string kindName;
    object->GetKindName(kindName);
    std::vector<std::string> texts{object->GetName(), kindName, std::to_string(object->GetId())};
    const ui::ListRow& current = list.RawRows()[static_cast<size_t>(row)];
    int image = current.image;
    bool cut = current.cut;
    // The row's present image is the only sign that it is a marker. A row that changes its role
    // must therefore get its new image before this is called, as AddConnection does.
    if (image != row_images::kMarker && image != row_images::kSecondMarker) {
        image = ImageOf(object, record.kind);
        cut = !list_row_model_cpp::IsShown(object);
    }
    list.SetRowContents(row, std::move(texts), image, cut ? row_images::kHiddenOverlay : 0, cut);
}

// Refreshes the keys and the texts but does not ask for a sort; a caller whose change can move the
// row calls MarkSort itself. An object without a record, null included, is passed over.
void ListRowModel::UpdateRow(TWorldObject* object) {
    auto found = rows_.find(DataOf(object));
    if (found == rows_.end()) return;
    RefreshKeys(found->second);
    for (ListRowView* view : {m_pListView, m_pConnectionView})
        if (view) WriteRow(view, found->second);
}

// Names that compare equal fall back to the identifier, so the order does not depend on where the
// rows stood before. By Type, the kind number comes first, then the kind name, then the name: a
// meter (2) goes before a coord (3) whatever their kind names are.
int ListRowModel::Compare(uintptr_t a, uintptr_t b, int column) const {
    using list_row_model_cpp::ThreeWay;
    if (a == b) return 0;
    const RowRecord* first = RecordOf(a);
    const RowRecord* second = RecordOf(b);
    // A row without a record sorts before the listed ones, and two such rows are equal, which
    // keeps the order consistent for a sort.
    if (!first || !second) return first ? 1 : (second ? -1 : 0);
    auto byName = [&] {
        if (int order = first->nameKey.compare(second->nameKey)) return order < 0 ? -1 : 1;
        return ThreeWay(first->id, second->id);
    };
    switch (column) {
        case 0:
            return byName();
        case 1:
            if (first->kind != second->kind) return ThreeWay(first->kind, second->kind);
            if (int order = first->kindKey.compare(second->kindKey)) return order < 0 ? -1 : 1;
            return byName();
        case 2:
            return ThreeWay(first->id, second->id);
        default:
            return 0;
    }
}

bool ListRowModel::Less(uintptr_t a, uintptr_t b, int column) const { return Compare(a, b, column) < 0; }

// --- Arrivals and departures

void ListRowModel::OnObjectAdded(TWorldObject* object) {
    TGroup::OnObjectAdded(object);
    // The model is itself an object of the world and must not become its own child.
    if (!object || object == this) return;
    const int kind = KindOf(object);
    // A second arrival of an object already listed changes nothing, so it never gets two rows.
    if (kind == row_kinds::kNone || rows_.count(DataOf(object))) return;
    RowRecord record;
    record.object = object;
    record.kind = kind;
    RefreshKeys(record);
    // The record is stored before AddChild and before the row is written, so a notice or lookup
    // that comes in between already finds the object.
    auto& stored = rows_.emplace(DataOf(object), std::move(record)).first->second;
    AddChild(object);
    // Only the object list gets a row here; rows of the connection list come from
    // RebuildConnections alone.
    if (m_pListView) {
        ui::ListRow row;
        row.data = DataOf(object);
        row.texts = {object->GetName()};
        row.image = ImageOf(object, kind);
        m_pListView->GetList().AppendRow(std::move(row));
        // The appended row has just its name and image; this adds the type, the identifier, the
        // overlay and the cut state.
        WriteRow(m_pListView, stored);
    }
    if (kind == row_kinds::kConstraint) UpdateAttachmentRows(object);
    // No change notice need follow for an object that arrives already selected, so its state is
    // queued here.
    if (object->IsSelected()) MarkSelection(object);
    MarkSort();
    // An object that comes back (Undo of its delete) may be one of the
    // current object's connections.
    if (m_pCurrent) MarkConnections();
}

// The model's children are the objects it lists; their coming and going is
// nobody else's business.
void ListRowModel::OnChildAdded(TWorldObject* /*child*/) {}

void ListRowModel::OnChildRemoved(TWorldObject* child) {
    const uintptr_t data = DataOf(child);
    // Must come before the erasure below, since the record tells whether the child is a
    // constraint.
    if (const RowRecord* record = RecordOf(data); record && record->kind == row_kinds::kConstraint)
        MarkAttachmentRows(child);
    rows_.erase(data);
    // Its place in selectionPending_ is passed over (not looked for there:
    // many objects leave at once).
    selectionQueued_.erase(data);
    if (m_pSelecting == child) m_pSelecting = nullptr;
    // The rows go together when the lists catch up.
    bool forgot = false;
    for (ListRowView* view : {m_pListView, m_pConnectionView})
        if (view) {
            view->ForgetItemByData(child);
            forgot = forgot || view->GetList().HasForgottenRows();
        }
    if (forgot) ScheduleFlush();
    // When the current object itself leaves, the rebuild finds no current object, clears the
    // header and deletes the remaining rows of the connection list.
    const bool wasCurrent = child == m_pCurrent;
    if (wasCurrent) m_pCurrent = nullptr;
    // What went with the object (a coord's constraints) goes from the list
    // of the current object too.
    if (wasCurrent || m_pCurrent) MarkConnections();
}

// Rows whose text or picture changed are rewritten right away; sorting, selection and connections
// are only marked, so a burst of notices costs one pass of each.
void ListRowModel::OnChildChanged(const FourCC& tag, const ChangeNotice& notice, TWorldObject* child) {
    using namespace list_row_model_cpp;
    if (tag == tags::kSelectionChanged) {
        MarkSelection(child);
    } else if (tag == tags::kAttachmentsChanged) {
        // A notice of another type does not name the objects concerned; then only the connection
        // list is rebuilt.
        if (const auto* change = dynamic_cast<const AttachmentChangeNotice*>(&notice)) {
            if (change->GetAdded()) UpdateRow(change->GetAdded());
            if (change->GetRemoved()) UpdateRow(change->GetRemoved());
        }
        MarkConnections();
    } else if (tag == tags::kAnch || tag == tags::kVisi) {
        UpdateRow(child);
    } else if (tag == tags::kParent || tag == tags::kCollisionsChanged) {
        // Collision exceptions of the current body are among its connections
        // too: any change of them is shown.
        MarkConnections();
    } else if (tag == tags::kEngineChange) {
        // A meter's columns or formulas changed, and with them the objects
        // it reads.
        if (m_pCurrent && KindOf(child) == row_kinds::kMeter) MarkConnections();
    } else if (tag == TConstraint::kGoalNotice || tag == TWorldObject::kIdNotice || tag == tags::kName) {
        UpdateRow(child);
        // A change of kind makes the first coord a base coord or a plain one.
        if (tag == TConstraint::kGoalNotice) UpdateAttachmentRows(child);
        // The row was updated first, so the sort that follows compares the new keys.
        MarkSort();
        // The connection list's header carries the current object's name.
        if (child == m_pCurrent && tag != TConstraint::kGoalNotice) MarkConnections();
    }
}

void ListRowModel::UpdateAttachmentRows(TWorldObject* constraint) {
    const auto* user = dynamic_cast<const TConstraint*>(constraint);
    if (!user) return;
    // Attachments are counted from 1. An attachment that is not listed is passed over by
    // UpdateRow.
    for (long i = 1; i <= user->GetAttachmentCount(); ++i) UpdateRow(user->GetAttachment(i));
}

void ListRowModel::MarkAttachmentRows(TWorldObject* constraint) {
    const auto* user = dynamic_cast<const TConstraint*>(constraint);
    if (!user || user->GetAttachmentCount() == 0) return;
    // Data words are kept instead of pointers to follow: a coord that leaves together with the
    // constraint is then simply not found by ObjectAt at the flush.
    for (long i = 1; i <= user->GetAttachmentCount(); ++i) rowsPending_.push_back(DataOf(user->GetAttachment(i)));
    // The kind names may change, and with them the order by Type.
    MarkSort();
}

// --- Pending work

void ListRowModel::MarkSort() {
    sortPending_ = true;
    ScheduleFlush();
}

void ListRowModel::MarkSelection(TWorldObject* object) {
    if (!object) return;
    // The map admits an object once, the vector keeps the order of arrival. The state itself is
    // read only at the flush, so an object selected and deselected in between is mirrored once,
    // with its final state.
    if (selectionQueued_.emplace(DataOf(object), true).second) selectionPending_.push_back(object);
    ScheduleFlush();
}

void ListRowModel::MarkConnections() {
    connectionsPending_ = true;
    ScheduleFlush();
}

bool ListRowModel::HasPendingWork() const {
    auto forgotten = [](const ListRowView* view) { return view && view->HasForgottenItems(); };
    // Connections held back by a pressed mouse button do not count. Otherwise each read of the
    // rows would start a flush that has to leave them pending.
    return !flushing_ && (sortPending_ || !rowsPending_.empty() || !selectionPending_.empty() ||
                          forgotten(m_pListView) || forgotten(m_pConnectionView) ||
                          (connectionsPending_ && !m_bMouseDown));
}

// At most one message is under way. Without a message loop the marks simply stay until a list's
// hook or a direct call runs Flush.
void ListRowModel::ScheduleFlush() {
    if (flushPosted_) return;
    ui::Loop* loop = ui::Loop::Current();
    if (!loop) return;
    if (!flushTarget_)
        flushTarget_ = std::make_unique<ui::MessageTarget>(
            [this](const ui::Message&) {
                // Cleared before the flush, so that work marked while it runs can post the next
                // message.
                flushPosted_ = false;
                Flush();
            },
            loop);
    // If the post does not succeed the flag stays false, and the next mark tries again.
    flushPosted_ = loop->Post(flushTarget_->GetId(), list_row_model_cpp::kFlushMessage);
}

void ListRowModel::RequestSort(ListRowView* /*view*/) { MarkSort(); }

// The order of steps matters. Forgotten rows go first, so the later steps do not meet rows of
// objects that have left. Rows are rewritten before the sort because that refreshes their keys.
// The selection comes before the connections because it may choose a new current object.
void ListRowModel::Flush() {
    if (flushing_) return;
    FlagScope flushing(flushing_);
    for (ListRowView* view : {m_pListView, m_pConnectionView})
        if (view) view->RemoveForgottenItems();
    // The list is emptied before the loop, so entries added meanwhile are kept for the next flush.
    for (uintptr_t data : std::exchange(rowsPending_, {}))
        if (TWorldObject* object = ObjectAt(data)) UpdateRow(object);
    if (std::exchange(sortPending_, false)) {
        for (ListRowView* view : {m_pListView, m_pConnectionView}) {
            if (!view) continue;
            const int column = view->GetSortColumn();
            view->SortRows([this, column](uintptr_t a, uintptr_t b) { return Less(a, b, column); });
        }
    }
    if (!selectionPending_.empty()) ApplySelection();
    // While the button is down the flag stays set; SetMouseDown posts the flush on release.
    if (connectionsPending_ && !m_bMouseDown) {
        connectionsPending_ = false;
        RebuildConnections();
    }
}

void ListRowModel::ApplySelection() {
    std::vector<TWorldObject*> queued = std::move(selectionPending_);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly.
    selectionPending_.clear();
    // Those that left since they were queued are no longer in
    // selectionQueued_; each of the others once.
    std::vector<TWorldObject*> objects;
    objects.reserve(queued.size());
    // An object that was queued, left, came back and was queued again stands in the vector twice
    // but in the map once; the first erase succeeds and the second finds nothing.
    for (TWorldObject* object : queued)
        if (selectionQueued_.erase(DataOf(object))) objects.push_back(object);
    selectionQueued_.clear();
    std::vector<std::pair<uintptr_t, bool>> states;
    states.reserve(objects.size());
    // All states are read before either list is touched, so both lists mirror the same selection.
    for (TWorldObject* object : objects) states.emplace_back(DataOf(object), object->IsSelected());
    for (ListRowView* view : {m_pListView, m_pConnectionView}) {
        if (!view) continue;
        std::vector<std::pair<int, bool>> changes;
        changes.reserve(states.size());
        for (const auto& [data, selected] : states) {
            const int row = view->GetList().RawFindRow(data);
            if (row >= 0) changes.emplace_back(row, selected);
        }
        view->SelectRows(changes);
    }
    // The connection list follows the first object selected while it stays
    // selected. Once it is not, the first listed object of the selection
    // takes its place (a click on one of several selected objects leaves
    // that one selected and unchanged); with nothing selected the list
    // stays as it is.
    if (m_pCurrent && m_pCurrent->IsSelected()) return;
    TWorldObject* next = nullptr;
    if (SelectionManagerServices* selection = FindSelectionManager(GetWorldOf(this))) {
        const ObservableList& selected = selection->GetSelection();
        for (long i = 1; i <= selected.GetCount() && !next; ++i)
            if (TWorldObject* object = selected[i]; object && object->IsSelected() && rows_.count(DataOf(object)))
                next = object;
    } else {
        // Without a selection manager only the objects of this batch can be considered, in the
        // order they were queued.
        for (TWorldObject* object : objects)
            if (object->IsSelected() && rows_.count(DataOf(object))) {
                next = object;
                break;
            }
    }
    if (next && next != m_pCurrent) {
        m_pCurrent = next;
        // No flush needs posting: Flush tests this flag right after this method returns.
        connectionsPending_ = true;
    }
}

// --- Selection, double click, rename

void ListRowModel::OnItemSelectionChanged(TWorldObject* object, bool selected) {
    // While an object's selection is being set, a further report for that same object is dropped,
    // so the list and the world do not answer each other in a circle.
    if (!object || object == m_pSelecting) return;
    m_pSelecting = object;
    try {
        if (object->IsPickable()) object->SetSelected(selected);
    } catch (...) {
        // The list keeps its state; the selection is the world's to refuse.
    }
    m_pSelecting = nullptr;
}

void ListRowModel::OnDoubleClick(TWorldObject* object) {
    // The lookup uses only the address and comes before the casts, which read the object; one that
    // has left is not touched.
    if (!object || !rows_.count(DataOf(object))) return;
    if (auto* meter = dynamic_cast<TMeter*>(object)) {
        meter->SetVisible(true);
        return;
    }
    // The properties open as from the menu; the first click of the double
    // click has selected the row's object by now.
    if (auto* input = dynamic_cast<TInput*>(object)) {
        if (!input->IsVisible()) return;
        RoutePropertiesCommand();
        input->SetVisible(true);
        return;
    }
    RoutePropertiesCommand();
}

void ListRowModel::Rename(int item, const std::string& text, ListRowView* view) {
    if (!view || text.empty()) return;
    const auto& rows = view->GetList().RawRows();
    if (item < 0 || item >= static_cast<int>(rows.size())) return;
    TWorldObject* object = ObjectAt(rows[static_cast<size_t>(item)].data);
    TWorld* world = GetWorldOf(this);
    // An unchanged name returns here, so it leaves no empty step in the undo history.
    if (!object || !world || object->GetName() == text) return;
    try {
        // A name is one of the object's properties: the undo entry reads as
        // the properties window's.
        auto rename =
            std::make_unique<StringAttributeChange>(cmd::kProperties, world, true, FourCC(kNameAttribute), text);
        rename->AddObject(object);
        CommitAction(std::move(rename));
    } catch (const CVException& e) {
        // Code 0: refused after the user was told (a name already taken).
        if (e.GetCode() != 0) e.ReportError();
    }
}

void ListRowModel::SetMouseDown(bool down) {
    m_bMouseDown = down;
    // Catches up on a rebuild that was held back while the button was down.
    if (!down && connectionsPending_) ScheduleFlush();
}

// --- Connection list

void ListRowModel::AddConnection(TWorldObject* object, int kind, std::vector<bool>& stale,
                                 std::vector<uintptr_t>& seen) {
    if (!object) return;
    const uintptr_t data = DataOf(object);
    auto found = rows_.find(data);
    if (found == rows_.end()) return;
    // The first role given to an object wins. The current object is added first, so a later
    // mention of it, as a marker for instance, leaves its row alone.
    if (std::find(seen.begin(), seen.end(), data) != seen.end()) return;
    seen.push_back(data);
    ui::ListControl& list = m_pConnectionView->GetList();
    int row = list.RawFindRow(data);
    const int image = ImageOf(object, kind);
    if (row < 0) {
        ui::ListRow fresh;
        fresh.data = data;
        fresh.texts = {object->GetName()};
        fresh.image = image;
        row = list.AppendRow(std::move(fresh));
        // stale must keep one flag per row, so it grows with each appended row.
        stale.push_back(false);
    } else {
        stale[static_cast<size_t>(row)] = false;
        // A row changes from marker to plain (or back) with its role.
        const ui::ListRow& current = list.RawRows()[static_cast<size_t>(row)];
        const bool marker = kind == row_kinds::kCollisionMarker;
        const bool wasMarker = current.image == row_images::kMarker || current.image == row_images::kSecondMarker;
        // WriteRow keeps the image of a marker, so the role has to be changed before it runs. A
        // marker row (16) whose box becomes the current object gets kBox (3) here, and WriteRow
        // then treats it as a plain row.
        if (marker != wasMarker) list.SetRowContents(row, current.texts, image, 0, false);
    }
    WriteRow(m_pConnectionView, found->second);
    if (object->IsSelected() != ((list.RawRows()[static_cast<size_t>(row)].state & ui::kRowSelected) != 0))
        m_pConnectionView->SelectRows({{row, object->IsSelected()}});
}

// Updates the list in place: every row starts as stale, each connection found clears its row's
// flag or appends a row, and what is still stale at the end is deleted. Rows that stay connected
// are thus never removed and added again.
void ListRowModel::RebuildConnections() {
    if (!m_pConnectionView) return;
    ui::ListControl& list = m_pConnectionView->GetList();
    m_pConnectionView->SetHeader(m_pCurrent ? m_pCurrent->GetName() : std::string(), m_pCurrent != nullptr);

    std::vector<bool> stale(list.RawRows().size(), true);
    std::vector<uintptr_t> seen;
    if (TWorldObject* current = m_pCurrent) {
        auto add = [&](TWorldObject* object, int kind) { AddConnection(object, kind, stale, seen); };
        auto ownKind = [&](TWorldObject* object) { return KindOf(object); };
        auto addUsers = [&](const TCoord* coord) {
            const ObservableList& users = coord->GetUsers();
            for (long i = 1; i <= users.GetCount(); ++i) add(users[i], ownKind(users[i]));
        };
        const int kind = KindOf(current);
        // The current object is listed among its own connections, always with its own kind.
        add(current, kind);
        if (kind == row_kinds::kBody) {
            auto* body = dynamic_cast<TMassBody*>(current);
            const ObservableList& children = body->GetChildren();
            for (long i = 1; i <= children.GetCount(); ++i) {
                auto* coord = dynamic_cast<TCoord*>(children[i]);
                if (!coord) continue;
                add(coord, row_kinds::kCoord);
                addUsers(coord);
            }
            bool collisionDefault = true;
            const ObservableList& exceptions = body->GetCollisionExceptions(&collisionDefault);
            // Exceptions mark bodies the current one collides with only when colliding is not the
            // default; otherwise they get no marker.
            if (!collisionDefault)
                for (long i = 1; i <= exceptions.GetCount(); ++i) add(exceptions[i], row_kinds::kCollisionMarker);
        } else if (kind == row_kinds::kConstraint) {
            auto* constraint = dynamic_cast<TConstraint*>(current);
            for (long i = 1; i <= constraint->GetAttachmentCount(); ++i)
                add(constraint->GetAttachment(i), row_kinds::kCoord);
            const ObservableList& attachments = constraint->GetAttachments();
            for (long i = 1; i <= attachments.GetCount(); ++i) add(attachments[i], ownKind(attachments[i]));
        } else if (kind == row_kinds::kCoord) {
            auto* coord = dynamic_cast<TCoord*>(current);
            // A parent that is not listed, such as the world, has no record and is passed over by
            // AddConnection.
            if (auto* parent = dynamic_cast<TWorldObject*>(coord->GetParent())) add(parent, ownKind(parent));
            addUsers(coord);
        } else if (kind == row_kinds::kMeter) {
            auto* meter = dynamic_cast<TMeter*>(current);
            TWorld* world = GetWorldOf(this);
            // Columns count from 0, unlike attachments and the observable lists, which count from
            // 1.
            for (long column = 0; meter && world && column < meter->GetColumnCount(); ++column) {
                const ReferenceFormula* formula = meter->GetColumnFormula(column);
                if (!formula) continue;
                for (ObservedLong* id : formula->GetReferenceList()) {
                    // An identifier that matches no object gives null, which KindOf and
                    // AddConnection both accept.
                    TWorldObject* referenced = world->FindObjectById(id->Get());
                    add(referenced, ownKind(referenced));
                }
            }
        }
        // Meters that read the current object.
        std::vector<TMeter*> meters;
        for (const auto& [data, record] : rows_)
            if (record.kind == row_kinds::kMeter) meters.push_back(dynamic_cast<TMeter*>(record.object));
        // The map has no defined order, so the meters are sorted by identifier to be added in the
        // same order each time. Null entries go last and are skipped below.
        std::sort(meters.begin(), meters.end(),
                  [](const TMeter* a, const TMeter* b) { return a && b ? a->GetId() < b->GetId() : a != nullptr; });
        for (TMeter* meter : meters) {
            if (!meter || meter == current) continue;
            for (long column = 0; column < meter->GetColumnCount(); ++column) {
                const ReferenceFormula* formula = meter->GetColumnFormula(column);
                if (formula && formula->ReferencesObject(current)) {
                    add(meter, row_kinds::kMeter);
                    // One column that reads the object is enough to list the meter.
                    break;
                }
            }
        }
    }
    // Runs from the end because deleting a row shifts those after it: with rows 1 and 3 stale,
    // deleting 3 first leaves the index of 1 valid.
    for (int row = static_cast<int>(stale.size()) - 1; row >= 0; --row)
        if (stale[static_cast<size_t>(row)]) m_pConnectionView->DeleteRow(row);
    const int column = m_pConnectionView->GetSortColumn();
    // Sorted here directly, as the sort step of the running flush is already past.
    m_pConnectionView->SortRows([this, column](uintptr_t a, uintptr_t b) { return Less(a, b, column); });
}
