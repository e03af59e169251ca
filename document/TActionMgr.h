#pragma once
// The undo manager of one document ("Amgr"): the committed edit actions,
// oldest first, with the index of the one Undo would undo, and the count of
// modifying actions in effect. Made by the first commit that looks for it,
// never written to files. Attached to a world it makes the Undo and Redo
// command handler.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/TGroup.h"

class CUndoRedoHandler;
class TEditAction;
class TWorld;

class TActionMgr : public TGroup {
public:
    // The manager's class tag.
    static constexpr FourCC kActionMgrTag{"Amgr"};
    // Undo never reaches back further than this many actions.
    static constexpr long kMaxActions = 22;

    TActionMgr();
    // Deletes every action, oldest first.
    ~TActionMgr() override;

    static std::unique_ptr<TaggedObject> CreateObject();
    const ClassTagEntry& GetClassEntry() const override;
    void WriteClassTag(ObjectStreamWriter* writer) override;

    // Binds to the world, makes the command handler and starts the count at
    // 1 when the world's document is modified already, else 0.
    void SetSubject(TWorldObject* world) override;

    // Takes a committed action over: drops what could be redone, keeps at
    // most kMaxActions, counts a modifying action, and keeps an undoable one
    // as the newest; any other action is deleted. An action held already is
    // not entered again.
    void Add(TEditAction* action);
    void Undo();
    void Redo();
    bool CanUndo() const { return current_ >= 0; }
    bool CanRedo() const { return GetCount() - 1 > current_; }
    // The command of the action Undo (Redo) would take back (do again); 0
    // for none.
    unsigned GetUndoCommandId() const;
    unsigned GetRedoCommandId() const;

    int32_t GetModificationCount() const { return modificationCount_; }
    // A count above 0 marks the document modified; nothing clears the mark.
    void SetModificationCount(int32_t count);

    long GetCount() const { return static_cast<long>(actions_.size()); }
    long GetCurrentIndex() const { return current_; }
    bool Holds(const TEditAction* action) const;
    CUndoRedoHandler* GetHandler() const { return handler_.get(); }

    // An action that goes away by itself leaves the list.
    void OnObjectDeleted(Observable* object, bool flag) override;

private:
    void DeleteAt(long index);
    // The document changed (or changed back): its modified flag is set.
    void MarkDocumentModified();

    std::vector<TEditAction*> actions_;
    long current_ = -1;
    int32_t modificationCount_ = 0;
    std::unique_ptr<CUndoRedoHandler> handler_;
};

// The world's undo manager; with `create` one is made when there is none.
// Null without a world or when no undo manager can be made.
TActionMgr* FindActionMgr(TWorld* world, bool create);
