/*
 * Reads a block of serialized objects into the world so that one undoable action covers the new
 * objects, the replaced selection and the stagger's count. The clipboard and duplicating variants
 * differ in where the block comes from; both hand it to PasteStream, which takes it over. There
 * the states are captured twice: once before reading disturbs anything, and once when the new
 * objects can be registered.
 */
#include "document/TPasteAction.h"

#include <memory>

#include "core/TMemoryStream.h"
#include "core/TObjectStreamReader.h"
#include "core/TObjectStreamTextReader.h"
#include "document/TClipboardFormats.h"
#include "document/TPasteStagger.h"
#include "document/TSelectMgr.h"
#include "model/DocumentServices.h"
#include "model/TWorld.h"
#include "platform/WaitCursor.h"
#include "resources/CommandIds.h"

TPasteAction::TPasteAction(unsigned commandId, TWorld* world, bool undoable, FourCC format)
    : TEditAction(commandId, world, undoable), format_(format) {
    SetModifies(true, true);
}

void TPasteAction::PasteStream(MemoryHandle buffer) {
    TWorld* world = GetWorld();
    if (!buffer || !world) return;
    TMemoryStream stream(std::move(buffer));
    ui::WaitCursor wait;

    SelectionManagerServices* selection = FindSelectionManager(world);
    auto* stagger = dynamic_cast<TPasteStagger*>(world->FindObjectByTag(TPasteStagger::kStaggerTag));
    // The paste takes the selection over and the stagger counts it: Undo
    // gives both back.
    RecordStagger(false);
    if (selection) {
        const ObservableList& selected = selection->GetSelection();
        for (long i = 1; i <= selected.GetCount(); ++i) AddChange(selected[i], records::kSelected);
    }
    CaptureStates();
    // Clears the pending mark, so that EndPaste moves objects only if this stream brings a stamp.
    if (stagger) stagger->BeginPaste();

    std::unique_ptr<TObjectStreamReader, DestroyReader> reader;
    if (format_ == kObjectFormatTag)
        reader.reset(new TObjectStreamReader(&stream, world));
    else
        reader.reset(new TObjectStreamTextReader(&stream, world));
    reader->ReadAll();
    stream.Close();

    const ObservableList& loaded = reader->GetLoadedObjects();
    if (stagger) stagger->CollectPastedObjects(loaded);
    for (long i = 1; i <= loaded.GetCount(); ++i) AddWholeObject(loaded[i], true, false);
    // The old selection goes before loading is finished: run later, DeselectAll would also clear
    // pasted objects that had joined the list.
    if (selection) selection->DeselectAll();
    reader->FinishLoading();
    // The objects exist only now: the before state gets their delete
    // records, so that Undo takes them out again.
    CaptureStates();
    // A stamp with a new id takes a copy from count 0 to 1, one step aside, and a cut from -1 to
    // 0, in place.
    if (stagger) stagger->EndPaste();
}

void TPasteAction::RecordStagger(bool make) {
    TWorld* world = GetWorld();
    // When Do has recorded the stagger, the call from PasteStream ends here, so a stagger
    // registered as created is not registered again by its state record.
    if (staggerRecorded_ || !world) return;
    if (TWorldObject* stagger = world->FindObjectByTag(TPasteStagger::kStaggerTag)) {
        AddChange(stagger, TPasteStagger::kStateRecord);
    } else if (make) {
        AddWholeObject(world->GetObjectByTag(TPasteStagger::kStaggerTag), true, false);
    } else {
        return;
    }
    staggerRecorded_ = true;
}

TClipboardPasteAction::TClipboardPasteAction(unsigned commandId, TWorld* world, bool undoable, FourCC format,
                                             TClipboardFormats* clipboard)
    : TPasteAction(commandId, world, undoable, format), clipboard_(clipboard) {}

void TClipboardPasteAction::Apply() {
    if (!clipboard_) return;
    MemoryHandle buffer = clipboard_->PasteFromClipboard(GetFormat());
    if (buffer) PasteStream(std::move(buffer));
}

TStreamPasteAction::TStreamPasteAction(unsigned commandId, TWorld* world, bool undoable, FourCC format,
                                       TSelectMgr* selection)
    : TPasteAction(commandId, world, undoable, format), selection_(selection) {}

void TStreamPasteAction::Do() {
    RecordStagger(true);
    TPasteAction::Do();
}

void TStreamPasteAction::Apply() {
    if (!selection_) return;
    ui::WaitCursor wait;
    // Writing the stamp sets the stagger's count to 0; reading it back meets the same id and keeps
    // that count, so the duplicate lands one step aside.
    PasteStream(selection_->SerializeSelection(cmd::kCopy));
}
