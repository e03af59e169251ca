/*
 * Keeps a list of pickable objects and a list of selected ones in step with the flag each object
 * carries. The selecting methods set flags and leave the selection list to Notify, so code here
 * must expect that list to change during a SetSelected call. The rest writes the selection as a
 * stream for copying and duplicating, and answers edit commands with actions. The clipboard
 * object, live count and switches are shared by all instances without a lock.
 */
#include "document/TSelectMgr.h"

#include "core/CVException.h"
#include "core/CoreClasses.h"
#include "core/TMemoryStream.h"
#include "core/TObjectStreamWriter.h"
#include "core/Tags.h"
#include "document/EditCommandHandler.h"
#include "document/TClipboardFormats.h"
#include "document/TEditAction.h"
#include "document/TPasteAction.h"
#include "document/TPasteStagger.h"
#include "document/WaitCursorAction.h"
#include "model/TWorld.h"
#include "resources/CommandIds.h"

namespace {

// Program-wide: the clipboard object lives as long as some selection set.
std::unique_ptr<TClipboardFormats> g_clipboard;
long g_liveCount = 0;
bool g_switches[3] = {false, false, true};  // attributes 1000, 1001, 1002

// Maps 1000 to 1002 onto places 0 to 2, so 1001 gives g_switches[1]; 999 or 1003 gives null, and
// the callers pass the attribute on to TGroup.
bool* SwitchFor(FourCC attribute) {
    const uint32_t value = attribute.GetValue();
    return value >= 1000 && value <= 1002 ? &g_switches[value - 1000] : nullptr;
}
}  // namespace

TSelectMgr::TSelectMgr()
    : TGroup(true, false),
      selection_(std::make_unique<ObservableList>(true)),
      selectable_(std::make_unique<ObservableList>(true)) {
    selectable_->AddObserver(this, true);
    if (!g_clipboard) {
        auto clipboard = std::make_unique<TClipboardFormats>();
        // A format that cannot be registered now is registered again when
        // something is copied, where the failure can be reported.
        try {
            clipboard->RegisterFormat(kObjectFormatTag);
        } catch (const CVException&) {
        }
        g_clipboard = std::move(clipboard);
    }
    ++g_liveCount;
}

TSelectMgr::~TSelectMgr() {
    // The handler was given a pointer to this object and goes first. Observing ends before the
    // lists are freed, because Notify reads both.
    handler_.reset();
    selectable_->RemoveObserver(this, true);
    selection_.reset();
    selectable_.reset();
    if (--g_liveCount == 0) g_clipboard.reset();
}

std::unique_ptr<TaggedObject> TSelectMgr::CreateObject() { return std::make_unique<TSelectMgr>(); }

const ClassTagEntry& TSelectMgr::GetClassEntry() const {
    static const ClassTagEntry& entry = (RegisterCoreClasses(), ClassEntryFor(tags::kSelectionManager));
    return entry;
}

void TSelectMgr::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(tags::kSelectionManager); }

void TSelectMgr::SetSubject(TWorldObject* world) {
    TGroup::SetSubject(world);
    handler_.reset();
    if (world) handler_ = std::make_unique<EditCommandHandler>(this);
}

void TSelectMgr::OnObjectAdded(TWorldObject* object) {
    TGroup::OnObjectAdded(object);
    if (!object || !object->IsPickable() || selectable_->FindObservable(object)) return;
    selectable_->Add(object);
    // Notify ignores objects that are not in the selectable list, so a flag set before the object
    // was listed has to be picked up here.
    if (object->IsSelected() && !selection_->FindObservable(object)) selection_->Add(object);
}

void TSelectMgr::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    TGroup::Notify(tag, notice, sender);
    if (tag != tags::kSelectionChanged || !selectable_) return;
    // Every object of a Select All or a band passes here: the lists are
    // asked by their index, never walked from the front.
    TWorldObject* object = selectable_->FindElement(notice.GetSubject());
    if (!object) return;
    // Only a mismatch between flag and list changes anything, so a repeated notice neither adds a
    // second entry nor removes one twice.
    const bool listed = selection_->FindElement(object) != nullptr;
    if (!object->IsSelected() && listed) {
        if (const long index = SelectionIndexOf(object)) selection_->RemoveAt(index);
    } else if (object->IsSelected() && !listed) {
        selection_->Add(object);
    }
}

long TSelectMgr::SelectionIndexOf(const TWorldObject* object) const {
    return object ? selection_->FindObservable(object) : 0;
}

void TSelectMgr::DeselectAll() {
    // Clearing a flag normally removes the entry through Notify: with three entries the last goes,
    // and the count read next is 2.
    while (long count = selection_->GetCount()) {
        TWorldObject* object = (*selection_)[count];
        if (object) object->SetSelected(false);
        // An entry whose flag was clear already would stay: it goes here.
        if (selection_->GetCount() == count && (*selection_)[count] == object) selection_->RemoveAt(count);
    }
}

void TSelectMgr::SelectAll() {
    TIndexedArrayIterator<TWorldObject*> it(selectable_.get());
    while (it.Next())
        if (TWorldObject* object = *it.Current()) object->SetSelected(true);
}

void TSelectMgr::SelectOnly(TWorldObject* object) {
    for (long i = selection_->GetCount(); i >= 1; --i) {
        // Clearing one flag may take several entries away, so places now past the end are skipped.
        // With A, B and C listed and B wanted, C and A are cleared while B keeps its flag
        // throughout.
        if (i > selection_->GetCount()) continue;
        TWorldObject* other = (*selection_)[i];
        if (other && other != object) other->SetSelected(false);
    }
    if (object) object->SetSelected(true);
}

MemoryHandle TSelectMgr::SerializeSelection(long purpose) {
    TWorld* world = GetWorldOf(this);
    ThrowIfNull(world);
    MemoryHandle block = NewMemoryHandle(0);
    ThrowIfNull(block);
    TMemoryStream stream(*block);
    TObjectStreamWriter writer(&stream, kPurposeClipboard);

    // Writing may make objects leave the selection: a list of its own keeps
    // the walk safe.
    ObservableList objects(false);
    for (long i = 1; i <= selection_->GetCount(); ++i) objects.Add((*selection_)[i]);

    writer.WriteHeader();
    for (long i = 1; i <= objects.GetCount(); ++i) {
        TWorldObject* object = objects[i];
        if (!object) continue;
        // Objects are asked with kCopy even for a cut; the caller's purpose reaches the stagger
        // alone. An answer of false leads to the ordinary write.
        if (!writer.WriteObjectFor(object, cmd::kCopy)) writer.WriteObject(object);
    }
    // The stamp changes the stagger as well as the stream: it gets a new id, with count 0 for Copy
    // and -1 for Cut. An empty selection still yields a header, this stamp and the end mark.
    writer.WriteObjectFor(world->GetObjectByTag(TPasteStagger::kStaggerTag), purpose);
    writer.WriteEndOfObjects();
    return block;
}

TClipboardFormats* TSelectMgr::GetClipboard() { return g_clipboard.get(); }

bool TSelectMgr::CanPaste() { return g_clipboard && g_clipboard->IsAvailable(kObjectFormatTag); }

long TSelectMgr::GetLiveCount() { return g_liveCount; }

bool TSelectMgr::GetBoolAttr(FourCC attribute, bool* value, bool* editable) {
    if (bool* setting = SwitchFor(attribute)) {
        // Either pointer may be null when the caller wants only the other answer.
        if (value) *value = *setting;
        if (editable) *editable = true;
        return true;
    }
    return TGroup::GetBoolAttr(attribute, value, editable);
}

bool TSelectMgr::SetBoolAttr(FourCC attribute, bool value) {
    if (bool* setting = SwitchFor(attribute)) {
        *setting = value;
        return true;
    }
    return TGroup::SetBoolAttr(attribute, value);
}

std::unique_ptr<EditRecorder> TSelectMgr::CreateCommandAction(unsigned commandId) {
    TWorld* world = GetWorldOf(this);
    switch (commandId) {
        case cmd::kDelete:
        case cmd::kCopy:
        case cmd::kCut:
            return std::make_unique<WaitCursorAction>(commandId, world, this);
        case cmd::kPaste:
            return std::make_unique<TClipboardPasteAction>(commandId, world, true, kObjectFormatTag,
                                                           GetClipboard());
        case cmd::kSelectAll:
            // Selecting happens right here, while the action is being made; the other commands
            // leave their work to the returned action.
            SelectAll();
            return std::make_unique<TObjectListAction>(world, false);
        case edit_commands::kDuplicate:
            return std::make_unique<TStreamPasteAction>(commandId, world, true, kObjectFormatTag, this);
        default:
            return nullptr;
    }
}
