#pragma once
// Paste actions: a tagged object stream read into the world as one undoable
// step. The pasted objects arrive selected in place of the old selection,
// and the document's paste stagger moves them aside when the stream carries
// a copy or cut stamp.

#include "core/FourCC.h"
#include "core/MemoryBlock.h"
#include "document/TEditAction.h"

class TClipboardFormats;
class TSelectMgr;

class TPasteAction : public TEditAction {
public:
    // `format`: "CV3D" for the stream's binary form, any other tag for the
    // text form. The run is rewound.
    TPasteAction(unsigned commandId, TWorld* world, bool undoable, FourCC format);

    // Reads the stream (which the action takes over) into the world and
    // records every object it made as created. A stream that is no valid
    // object stream throws the reader's error and adds nothing.
    virtual void PasteStream(MemoryHandle buffer);

    FourCC GetFormat() const { return format_; }

protected:
    // Records the state of the document's paste stagger for Undo (made when
    // missing and `make` is set, and then recorded as created). Once only.
    void RecordStagger(bool make);

private:
    FourCC format_;
    bool staggerRecorded_ = false;
};

// Paste: the clipboard's data in the action's format.
class TClipboardPasteAction : public TPasteAction {
public:
    TClipboardPasteAction(unsigned commandId, TWorld* world, bool undoable, FourCC format,
                          TClipboardFormats* clipboard);

    // Pastes the clipboard's data; nothing when it holds none in the format.
    void Apply() override;

private:
    TClipboardFormats* clipboard_;
};

// The duplicating paste: the current selection written as for Copy, without
// the clipboard, and pasted back beside itself.
class TStreamPasteAction : public TPasteAction {
public:
    TStreamPasteAction(unsigned commandId, TWorld* world, bool undoable, FourCC format, TSelectMgr* selection);

    // The copy stamps the paste stagger: its state is recorded first.
    void Do() override;
    void Apply() override;

private:
    TSelectMgr* selection_;
};
