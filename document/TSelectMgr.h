#pragma once
// The document's selection set ("Sele", never written to files): which
// objects of the world can be selected and which are. Selection itself is a
// flag of each object, announced as "LKsl"; the set follows those notices
// and keeps two announcing lists that views, list views, the properties
// window and automation watch. It is also the source of the Edit menu's
// actions (Cut, Copy, Paste, Delete, Select All, and the duplicating paste
// 1045), which its EditCommandHandler commits.
//
// The program has one clipboard object: the first selection set made
// creates it and the last one to go deletes it. Three program-wide switches
// (attributes 1000, 1001, 1002) are kept here for the code that uses them.

#include <cstdint>
#include <memory>

#include "core/MemoryBlock.h"
#include "core/ObservableList.h"
#include "core/TGroup.h"
#include "model/DocumentServices.h"

class EditCommandHandler;
class TClipboardFormats;

namespace edit_commands {
// The selection pasted back as a copy beside itself (no menu entry).
inline constexpr unsigned kDuplicate = 1045;
}  // namespace edit_commands

class TSelectMgr : public TGroup, public SelectionManagerServices {
public:
    // Makes the program's clipboard object when there is none.
    TSelectMgr();
    // The last selection set to go deletes the clipboard object.
    ~TSelectMgr() override;

    static std::unique_ptr<TaggedObject> CreateObject();
    const ClassTagEntry& GetClassEntry() const override;
    void WriteClassTag(ObjectStreamWriter* writer) override;

    // Binds to the world and makes the Edit command handler.
    void SetSubject(TWorldObject* world) override;
    // A pickable object joins the selectable list, and the selection when
    // its flag is set already.
    void OnObjectAdded(TWorldObject* object) override;
    // "LKsl" of a selectable object brings the selection in line with its flag.
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;

    // --- SelectionManagerServices
    ObservableList& GetSelection() override { return *selection_; }
    // Clears the flag of every selected object, last first.
    void DeselectAll() override;

    const ObservableList& GetSelectableObjects() const { return *selectable_; }
    // Sets the flag of every selectable object, first to last.
    void SelectAll();
    // Clears every other selected object (last first), then selects this one.
    void SelectOnly(TWorldObject* object);

    // The selection written as a tagged object stream with its header, each
    // object once (those it depends on with it), followed by the paste
    // stagger's stamp for the purpose (Copy or Cut; the stagger is made when
    // the document has none). The caller owns the block.
    MemoryHandle SerializeSelection(long purpose);

    // The program's clipboard object, or null while no selection set lives.
    static TClipboardFormats* GetClipboard();
    // The clipboard holds data in the program's object format.
    static bool CanPaste();
    static long GetLiveCount();

    // The program-wide switches 1000, 1001 and 1002.
    bool GetBoolAttr(FourCC attribute, bool* value, bool* editable) override;
    bool SetBoolAttr(FourCC attribute, bool value) override;

    // Delete, Copy, Cut: the action over the selection; Paste: the clipboard
    // paste; Select All: selects everything and answers an action that
    // leaves the undo history alone; 1045: the duplicating paste.
    std::unique_ptr<EditRecorder> CreateCommandAction(unsigned commandId) override;

    EditCommandHandler* GetHandler() const { return handler_.get(); }

private:
    // The place of a listed object in the selection list.
    long SelectionIndexOf(const TWorldObject* object) const;

    std::unique_ptr<ObservableList> selection_;
    std::unique_ptr<ObservableList> selectable_;
    std::unique_ptr<EditCommandHandler> handler_;
};
