#pragma once
// The assembler ("Ass_"): the per-document manager behind Join and Split. It
// keeps every constraint of the document in the order it arrived (a
// constraint that is destroyed or leaves the world leaves the list), tells
// its observers "join" when the list changes and "goal" when a listed
// constraint is selected or deselected or is joined or split, and hands out
// the actions of its commands: Join (cmd::kJoin) assembles the selected split
// constraints, Split (cmd::kSplit) splits the selected joined ones.
//
// It writes nothing but its class tag and the group's records.

#include <memory>

#include "core/TGroup.h"
#include "resources/CommandIds.h"

class CJoinSplitHandler;
class ObservableList;
class TConstraint;

class TAssembler : public TGroup {
public:
    static constexpr FourCC kTag{"Ass_"};
    static constexpr unsigned kJoinCommand = cmd::kJoin;
    static constexpr unsigned kSplitCommand = cmd::kSplit;
    static constexpr unsigned kJoinOrCreateCommand = cmd::kJoinOrCreateConstraint;
    // Announced when the constraint list changes, and when Split is done.
    static constexpr FourCC kJoinNotice{"join"};
    // A listed constraint's change of selection or goal is announced again
    // as TConstraint::kGoalNotice.

    TAssembler();
    // The command handler ends first, then the list.
    ~TAssembler() override;

    const ClassTagEntry& GetClassEntry() const override;
    void WriteClassTag(ObjectStreamWriter* writer) override;

    const ObservableList& GetConstraints() const { return *constraints_; }
    // Whether some selected joinable constraint is split (can join) and
    // whether some is joined (can split); both false for no selection.
    void GetJoinSplitStates(bool* canJoin, bool* canSplit) const;

    CJoinSplitHandler* GetCommandHandler() const { return handler_.get(); }

    // --- Group
    // Makes the Join and Split commands of the world's document.
    void SetSubject(TWorldObject* world) override;
    // A constraint entering the document is appended to the list.
    void OnObjectAdded(TWorldObject* object) override;
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;
    // cmd::kJoin: an assemble action that asks how to join; cmd::kSplit: the split.
    std::unique_ptr<EditRecorder> CreateCommandAction(unsigned commandId) override;

    // "join" to the observers.
    void AnnounceJoinChange() { NotifyChange(kJoinNotice); }

private:
    std::unique_ptr<ObservableList> constraints_;
    std::unique_ptr<CJoinSplitHandler> handler_;
};
