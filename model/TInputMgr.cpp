#include "model/TInputMgr.h"

#include <atomic>

#include "core/CoreClasses.h"
#include "core/TWorldObject.h"
#include "model/RunServices.h"
#include "model/TInput.h"

TInputMgr::TInputMgr() : TGroup(true, true) {}

TInputMgr::~TInputMgr() {
    // The history may be running on our table: it stops and lets go of it
    // before the table is freed with the manager.
    ObserveHistory(nullptr);
    inputs_.clear();
}

std::unique_ptr<TaggedObject> TInputMgr::CreateObject() { return std::make_unique<TInputMgr>(); }

const ClassTagEntry& TInputMgr::GetClassEntry() const {
    static const ClassTagEntry& entry = (RegisterCoreClasses(), ClassEntryFor(kInputManagerTag));
    return entry;
}

void TInputMgr::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(kInputManagerTag); }

long TInputMgr::IndexOf(const TInput* input) const {
    for (size_t i = 0; i < inputs_.size(); ++i)
        if (inputs_[i].first == input) return static_cast<long>(i);
    return -1;
}

void TInputMgr::AddInput(TInput* input) {
    if (!input) return;
    AddChild(input);
    const long at = IndexOf(input);
    if (at >= 0)
        inputs_[static_cast<size_t>(at)].second = 0;
    else
        inputs_.emplace_back(input, 0);
    RebuildTable();
}

void TInputMgr::RemoveInput(TInput* input) {
    const long at = IndexOf(input);
    if (at < 0) return;
    inputs_.erase(inputs_.begin() + at);
    if (inputs_.empty()) inputs_.shrink_to_fit();
}

void TInputMgr::OnInputChanged(TInput* input) {
    const long at = IndexOf(input);
    // An input without an entry has nothing to update: writing through its
    // index would change another input's value.
    if (at < 0 || !table_) return;
    const long entry = inputs_[static_cast<size_t>(at)].second;
    if (entry < 0 || entry >= tableSize_ - 1) return;
    // A run may read the table on the run thread meanwhile; the value is
    // stored as one indivisible write.
    std::atomic_ref<double>(table_[static_cast<size_t>(entry)].value).store(input->GetValue(),
                                                                            std::memory_order_relaxed);
}

void TInputMgr::RebuildTable() {
    // Stop the run before its block is replaced: the engine may be reading
    // the old one on the run thread.
    if (history_) history_->StopRun();

    std::unique_ptr<InputTableEntry[]> table;
    long size = 0;
    if (!inputs_.empty()) {
        size = static_cast<long>(inputs_.size()) + 1;
        table = std::make_unique<InputTableEntry[]>(static_cast<size_t>(size));
        long index = 0;
        for (auto& [input, entry] : inputs_) {
            entry = index;
            table[static_cast<size_t>(index)] = InputTableEntry{input->GetId(), 0, input->GetValue()};
            ++index;
        }
        table[static_cast<size_t>(index)] = InputTableEntry{0, 0, 0.0};
    }

    if (history_) history_->SetRunParameters(table.get());
    table_.swap(table);
    tableSize_ = size;
    table.reset();
    // The recorded frames were computed with other inputs.
    if (history_) history_->EraseHistory();
}

void TInputMgr::ObserveHistory(TWorldObject* history) {
    if (history == historyObject_) return;
    if (history_) {
        history_->StopRun();
        history_->SetRunParameters(nullptr);
    }
    if (historyObject_) historyObject_->RemoveObserver(this, false);
    historyObject_ = history;
    history_ = dynamic_cast<RunHistoryServices*>(history);
    if (historyObject_) historyObject_->AddObserver(this, false);
    if (history_) history_->SetRunParameters(table_.get());
}

void TInputMgr::OnObjectAdded(TWorldObject* object) {
    if (object && object->IsKindOfTag(RunHistoryServices::kHistoryTag)) ObserveHistory(object);
    TGroup::OnObjectAdded(object);
}

void TInputMgr::OnChildRemoved(TWorldObject* child) {
    RemoveInput(dynamic_cast<TInput*>(child));
    TGroup::OnChildRemoved(child);
}

void TInputMgr::OnChildChanged(const FourCC& tag, const ChangeNotice& notice, TWorldObject* child) {
    // The table names inputs by their ids.
    if (tag == TWorldObject::kIdNotice) RebuildTable();
    TGroup::OnChildChanged(tag, notice, child);
}

void TInputMgr::OnObjectDeleted(Observable* object, bool flag) {
    if (historyObject_ && object == static_cast<Observable*>(historyObject_)) {
        historyObject_ = nullptr;
        history_ = nullptr;
    }
    TGroup::OnObjectDeleted(object, flag);
}

void TInputMgr::SetSubject(TWorldObject* world) {
    TGroup::SetSubject(world);
    handler_.reset();
    if (world)
        if (FeatureHandlerFactory* factory = GetInsertInputHandlerFactory())
            handler_ = factory->CreateHandler(*this, world);
}
