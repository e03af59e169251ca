/*
 * Turns a formula's value at each frame into a stop, a reset or a loop of the history.
 * RequestStateVariables names the formula to the engine, StoreFrameState reduces the number that
 * comes back to 1 or 0 in outcomes_, and Notify passes the frame on show to Perform, which looks
 * up that entry. Without an action this path rests, but the state value still takes its place, so
 * the layout of a frame's values stays the same. history_ is followed but not owned.
 */
#include "document/run/TRunControl.h"

#include "core/CVException.h"
#include "core/CoreClasses.h"
#include "core/StringTable.h"
#include "core/Tags.h"
#include "document/run/CPauseControlHandler.h"
#include "document/run/KHistory.h"
#include "model/RunServices.h"

namespace {

constexpr long kEngineDescriptionWriter = 3;
constexpr long kDocumentWriter = 0;

bool IsActive(long action) { return action != TRunControl::kNoAction; }

// Clears the flag on every way out of the action.
class PerformingScope {
public:
    explicit PerformingScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~PerformingScope() { flag_ = false; }
    // A copy's destructor would clear the flag while the first scope is still at work.
    PerformingScope(const PerformingScope&) = delete;
    PerformingScope& operator=(const PerformingScope&) = delete;

private:
    bool& flag_;
};

}  // namespace

TRunControl::TRunControl() : TGroup(true, true) {}

TRunControl::~TRunControl() {
    // The history must drop this observer before it is gone; history_ is null when none was added
    // or it was deleted first.
    if (history_) history_->RemoveObserver(this, true);
}

std::unique_ptr<TaggedObject> TRunControl::CreateObject() { return std::make_unique<TRunControl>(); }

const ClassTagEntry& TRunControl::GetClassEntry() const {
    static const ClassTagEntry& entry = (RegisterCoreClasses(), ClassEntryFor(kRunControlTag));
    return entry;
}

void TRunControl::AnnounceEngineChange() { AnnounceChange(nullptr, tags::kEngineChange); }

void TRunControl::SetAction(long action) {
    // Compared before action_ is overwritten. Going from kStop to kLoop is no switch: the engine
    // is asked for the same formula, so the outcomes held stay valid. From kNoAction to kStop it
    // is one, because the requested variable changes from time to the condition.
    const bool switched = IsActive(action) != IsActive(action_);
    action_ = action;
    if (switched) AnnounceEngineChange();
}

void TRunControl::SetCondition(const TFormulaField& condition) {
    if (condition == condition_) return;
    condition_ = condition;
    AnnounceEngineChange();
}

// --- Attributes

bool TRunControl::GetBoolAttr(FourCC attribute, bool* value, bool* editable) {
    switch (attribute.GetValue()) {
        case kEnabledAttr:
            *value = IsActive(action_);
            // Returns ahead of the editable test below, so the switch stays usable while no action
            // is set.
            return true;
        case kNoActionAttr:
            *value = !IsActive(action_);
            break;
        case kStopAttr:
            *value = action_ == kStop;
            break;
        case kResetAttr:
            *value = action_ == kReset;
            break;
        case kLoopAttr:
            *value = action_ == kLoop;
            break;
        default:
            return TGroup::GetBoolAttr(attribute, value, editable);
    }
    // The choice of action matters only while an action is wanted.
    if (!IsActive(action_)) *editable = false;
    return true;
}

bool TRunControl::SetBoolAttr(FourCC attribute, bool value) {
    switch (attribute.GetValue()) {
        case kEnabledAttr:
            // Switching on selects kLoop whatever was set before, so true turns a present kStop
            // into kLoop.
            SetAction(value ? kLoop : kNoAction);
            return true;
        case kNoActionAttr:
            SetAction(kNoAction);
            return true;
        case kStopAttr:
            SetAction(kStop);
            return true;
        case kResetAttr:
            SetAction(kReset);
            return true;
        case kLoopAttr:
            SetAction(kLoop);
            return true;
        default:
            return TGroup::SetBoolAttr(attribute, value);
    }
}

bool TRunControl::GetFormulaAttr(FourCC attribute, TFormulaField* value, double* min, double* max,
                                 TDimensionCode* dimension, bool* editable) {
    if (attribute.GetValue() != kConditionAttr) return TGroup::GetFormulaAttr(attribute, value, min, max, dimension, editable);
    *value = condition_;
    *dimension = TDimensionCode();
    if (!IsActive(action_)) *editable = false;
    return true;
}

bool TRunControl::SetFormulaAttr(FourCC attribute, const TFormulaField* value) {
    if (attribute.GetValue() != kConditionAttr) return TGroup::SetFormulaAttr(attribute, value);
    ThrowIfNull(value);
    SetCondition(*value);
    return true;
}

bool TRunControl::GetStringAttr(FourCC attribute, std::string* value, bool* editable) {
    if (attribute.GetValue() != kConditionAttr) return TGroup::GetStringAttr(attribute, value, editable);
    condition_.GetDisplayText(*value);
    if (!IsActive(action_)) *editable = false;
    return true;
}

bool TRunControl::SetStringAttr(FourCC attribute, const std::string& value) {
    if (attribute.GetValue() != kConditionAttr) return TGroup::SetStringAttr(attribute, value);
    TFormulaField condition;
    condition.SetFormula(value);
    SetCondition(condition);
    return true;
}

// --- Following the history

void TRunControl::OnObjectAdded(TWorldObject* object) {
    if (auto* history = dynamic_cast<KHistory*>(object); history && object->GetClassTag() == RunHistoryServices::kHistoryTag) {
        // The same history added twice is not observed twice, and an old one is left before a new
        // one is followed.
        if (history != history_) {
            if (history_) history_->RemoveObserver(this, true);
            history_ = history;
            history_->AddObserver(this, true);
        }
    }
    TGroup::OnObjectAdded(object);
}

void TRunControl::OnObjectDeleted(Observable* object, bool flag) {
    // Without this the destructor or the next OnObjectAdded would call RemoveObserver on a deleted
    // history.
    if (history_ && object == static_cast<Observable*>(history_)) history_ = nullptr;
    TGroup::OnObjectDeleted(object, flag);
}

void TRunControl::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    if (tag == tags::kFrameShown && history_ && notice.GetSubject() == static_cast<Observable*>(history_) &&
        IsActive(action_) && !performing_)
        Perform(history_->GetCurrentFrame());
    TGroup::Notify(tag, notice, sender);
}

void TRunControl::Perform(long frame) {
    if (frame < 0 || frame >= static_cast<long>(outcomes_.size()) || outcomes_[static_cast<size_t>(frame)] != 1)
        return;
    // The frames the action itself shows must not perform it again.
    PerformingScope performing(performing_);
    KHistory* history = history_;
    switch (action_) {
        case kStop:
            history->StopRun();
            break;
        case kReset:
            history->Reset();
            break;
        case kLoop:
            // The frame number was taken before this reset, so the test below still sees the frame
            // that met the condition: at frame 3 the history is reset and run again, at frame 2
            // only reset. history_ is read afresh because OnObjectDeleted may have cleared it
            // during the reset.
            history->Reset();
            // Only a run past frame 2 loops: a condition true from the
            // first frames on would restart the run for ever.
            if (frame > 2 && history_) history_->Run();
            break;
        default:
            break;
    }
}

// --- Frame states

void TRunControl::EraseHistoryAfter(long frame) {
    TGroup::EraseHistoryAfter(frame);
    // Frame 4 keeps the five entries 0 to 4; a negative frame keeps none.
    const size_t keep = frame < 0 ? 0 : static_cast<size_t>(frame) + 1;
    if (outcomes_.size() > keep) outcomes_.resize(keep);
}

// One value of its own, placed before those of TGroup. StoreFrameState, LoadFrameState and
// RequestStateVariables must keep this count and order, or later values would be read from the
// wrong place.
long TRunControl::GetStateValueCount() { return TGroup::GetStateValueCount() + 1; }

long TRunControl::StoreFrameState(long frame, const double* values) {
    // Without an action the value is that of time and is dropped, though it still counts in the
    // result.
    if (IsActive(action_) && frame >= 0) {
        const size_t index = static_cast<size_t>(frame);
        // Skipped frames are filled with 0: storing frame 5 into two entries gives six, with 2 to
        // 4 false.
        if (outcomes_.size() <= index) outcomes_.resize(index + 1, 0);
        // Exactly 0 is false, and so is a NaN, since the comparison fails.
        outcomes_[index] = values[0] > 0.0 ? 1 : 0;
    }
    return TGroup::StoreFrameState(frame, values + 1) + 1;
}

long TRunControl::LoadFrameState(long frame, double* values) {
    double value = 0.0;
    // The truth is kept, not the number: a stored 7.5 comes back as 1.0, which StoreFrameState
    // would again take as true. A frame without an entry gives 0.0.
    if (IsActive(action_) && frame >= 0 && frame < static_cast<long>(outcomes_.size()))
        value = outcomes_[static_cast<size_t>(frame)] ? 1.0 : 0.0;
    values[0] = value;
    return TGroup::LoadFrameState(frame, values + 1) + 1;
}

long TRunControl::RequestStateVariables(StateRequestList* list) {
    std::string text = "time";
    if (IsActive(action_)) condition_.GetDisplayText(text);
    list->AddStateVariable(text);
    return TGroup::RequestStateVariables(list) + 1;
}

// --- Records

bool TRunControl::ReadRecord(long kind, ObjectStreamReader* reader) {
    switch (kind) {
        case kSettingsRecord: {
            const long action = reader->ReadLong();
            // Read in full before anything is set, so a formula that throws leaves action and
            // condition alone.
            TFormulaField condition;
            reader->ReadFormula(condition);
            SetAction(action);
            condition_ = condition;
            return true;
        }
        case kOutcomesRecord: {
            const long count = reader->ReadLong();
            if (count < 0) ThrowCVException(strings::kFileContainsErrors);
            // Grown while read, never reserved from the count: a damaged
            // count runs into the end of the record instead of taking
            // memory.
            std::vector<int32_t> outcomes;
            try {
                for (long i = 0; i < count; ++i) outcomes.push_back(reader->ReadBool() ? 1 : 0);
            } catch (...) {
                // Whatever stopped the reading is reported as a damaged file; outcomes_ is
                // replaced only after the last entry, so it is unchanged here.
                ThrowCVException(strings::kFileContainsErrors);
            }
            outcomes_ = std::move(outcomes);
            return true;
        }
        default:
            return TGroup::ReadRecord(kind, reader);
    }
}

bool TRunControl::WriteRecord(long kind, ObjectStreamWriter* writer) {
    switch (kind) {
        case kSettingsRecord:
            writer->WriteLong(action_);
            writer->WriteFormula(condition_);
            return true;
        case kOutcomesRecord:
            writer->WriteLong(static_cast<long>(outcomes_.size()));
            for (int32_t outcome : outcomes_) writer->WriteBool(outcome != 0);
            return true;
        default:
            return TGroup::WriteRecord(kind, writer);
    }
}

void TRunControl::WriteClassTag(ObjectStreamWriter* writer) {
    writer->WriteTag(writer->GetPurpose() == kEngineDescriptionWriter ? tags::kmetr : kRunControlTag);
}

void TRunControl::WriteRecords(ObjectStreamWriter* writer) {
    // Settings go first: reading them can switch the action and announce the engine change, which
    // erases the history, so outcomes read earlier could be lost.
    writer->WriteRecord(this, kSettingsRecord, 0);
    if (writer->GetPurpose() == kDocumentWriter) writer->WriteRecord(this, kOutcomesRecord, 0);
    TGroup::WriteRecords(writer);
}

void TRunControl::SetSubject(TWorldObject* world) {
    TGroup::SetSubject(world);
    // The old handler goes before the new one is made, and a null world leaves none.
    handler_.reset();
    if (world) handler_ = std::make_unique<CPauseControlHandler>(this, world);
}
