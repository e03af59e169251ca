#pragma once
// The one manager of a document's inputs ("InMg"). It keeps the table of
// input ids and current values that every engine run receives as its
// run-parameter block, so that moving an input's slider during a run changes
// what the engine reads without rebuilding the engine world.
//
// The table holds (number of inputs + 1) entries of 16 bytes, in the host's
// byte order: the input's id (32-bit), 4 unused bytes, the value (double);
// the last entry has id 0. There is no table while there are no inputs.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/CommandSource.h"
#include "core/TGroup.h"

class RunHistoryServices;
class TInput;

struct InputTableEntry {
    int32_t id;
    int32_t unused;
    double value;
    friend bool operator==(const InputTableEntry&, const InputTableEntry&) = default;
};
static_assert(sizeof(InputTableEntry) == 16);

class TInputMgr : public TGroup {
public:
    static constexpr FourCC kInputManagerTag{"InMg"};

    TInputMgr();
    // Lets go of the history (which then gets no table) before the table goes.
    ~TInputMgr() override;

    // The registry factory for "InMg".
    static std::unique_ptr<TaggedObject> CreateObject();

    const ClassTagEntry& GetClassEntry() const override;
    void WriteClassTag(ObjectStreamWriter* writer) override;

    // Adds the input as a child and enters it into the table, which is built
    // anew.
    void AddInput(TInput* input);
    // Forgets the input; the table keeps its entry until the next rebuild.
    void RemoveInput(TInput* input);
    // The input's value changed: its entry is updated in place. An input that
    // has no entry yet is left alone.
    void OnInputChanged(TInput* input);

    // The table, or null when there are no inputs.
    const InputTableEntry* GetInputTable() const { return table_.get(); }
    // The number of entries, the closing one included; 0 without a table.
    long GetTableSize() const { return tableSize_; }
    // The number of inputs known.
    long GetInputCount() const { return static_cast<long>(inputs_.size()); }
    // The history the table is given to, or null.
    RunHistoryServices* GetHistory() const { return history_; }

    CommandSource* GetCommandHandler() const { return handler_.get(); }

    // --- Group
    void OnObjectAdded(TWorldObject* object) override;
    void OnChildRemoved(TWorldObject* child) override;
    void OnChildChanged(const FourCC& tag, const ChangeNotice& notice, TWorldObject* child) override;
    void OnObjectDeleted(Observable* object, bool flag) override;
    void SetSubject(TWorldObject* world) override;

private:
    // Builds the table from the known inputs; the history, when there is
    // one, is stopped before it gets the new table and then erased.
    void RebuildTable();
    void ObserveHistory(TWorldObject* history);
    long IndexOf(const TInput* input) const;

    // Each known input with its entry index, in the order they came.
    std::vector<std::pair<TInput*, long>> inputs_;
    std::unique_ptr<InputTableEntry[]> table_;
    long tableSize_ = 0;
    TWorldObject* historyObject_ = nullptr;
    RunHistoryServices* history_ = nullptr;
    std::unique_ptr<CommandSource> handler_;
};
