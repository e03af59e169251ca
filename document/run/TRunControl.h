#pragma once
// The run control of one document ("RunX"): stops, resets or loops a running
// simulation when a formula becomes greater than 0, such as "frame()>=10".
// The engine evaluates the formula for every frame, as it does a meter's
// columns; the run control keeps each frame's outcome as its one state value
// and, whenever the frame history shows a frame whose outcome is true,
// performs its action on the history.
//
// Switching the action on or off, or changing the condition, announces
// "engX", which erases the history: the outcomes always belong to the
// present condition.
//
// Records: 200229 action and condition; 200230 the outcomes (document files
// only).

#include <cstdint>
#include <memory>
#include <vector>

#include "core/TFormulaField.h"
#include "core/TGroup.h"

class CPauseControlHandler;
class KHistory;

class TRunControl : public TGroup {
public:
    // The run control's class tag.
    static constexpr FourCC kRunControlTag{"RunX"};

    enum Action : long { kNoAction = 0, kStop = 1, kReset = 2, kLoop = 3 };

    static constexpr long kSettingsRecord = 200229;
    static constexpr long kOutcomesRecord = 200230;
    // Attributes, by the Pause Control dialog's control ids.
    static constexpr uint32_t kConditionAttr = 1418;
    static constexpr uint32_t kEnabledAttr = 1419;
    static constexpr uint32_t kNoActionAttr = 1420;
    static constexpr uint32_t kStopAttr = 1421;
    static constexpr uint32_t kResetAttr = 1422;
    static constexpr uint32_t kLoopAttr = 1423;
    static constexpr const char* kDefaultCondition = "frame()>=10";

    TRunControl();
    ~TRunControl() override;

    static std::unique_ptr<TaggedObject> CreateObject();
    const ClassTagEntry& GetClassEntry() const override;

    long GetAction() const { return action_; }
    // Announces "engX" when the action switches between none and some.
    void SetAction(long action);
    const TFormulaField& GetCondition() const { return condition_; }
    // A different condition is stored and announces "engX".
    void SetCondition(const TFormulaField& condition);
    // Per frame from frame 0: 1 where the condition was greater than 0.
    const std::vector<int32_t>& GetOutcomes() const { return outcomes_; }
    KHistory* GetHistory() const { return history_; }
    bool IsPerforming() const { return performing_; }
    CPauseControlHandler* GetPauseControlHandler() const { return handler_.get(); }

    // --- Attributes
    bool GetBoolAttr(FourCC attribute, bool* value, bool* editable) override;
    bool SetBoolAttr(FourCC attribute, bool value) override;
    bool GetFormulaAttr(FourCC attribute, TFormulaField* value, double* min, double* max, TDimensionCode* dimension,
                        bool* editable) override;
    bool SetFormulaAttr(FourCC attribute, const TFormulaField* value) override;
    // The condition as text too, for the dialog's edit field.
    bool GetStringAttr(FourCC attribute, std::string* value, bool* editable) override;
    bool SetStringAttr(FourCC attribute, const std::string& value) override;

    // --- World object
    void OnObjectDeleted(Observable* object, bool flag) override;
    // "dFRM" of the history: performs the action when the frame's outcome
    // is true.
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;
    void EraseHistoryAfter(long frame) override;
    long GetStateValueCount() override;
    long StoreFrameState(long frame, const double* values) override;
    long LoadFrameState(long frame, double* values) override;
    // The condition when an action is set, else "time".
    long RequestStateVariables(StateRequestList* list) override;
    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;
    // "metr" for the engine's description, so that the engine treats it as
    // a meter; "RunX" otherwise.
    void WriteClassTag(ObjectStreamWriter* writer) override;
    void WriteRecords(ObjectStreamWriter* writer) override;
    // Also makes the Pause Control command of the new world's document.
    void SetSubject(TWorldObject* world) override;
    // Follows the document's frame history.
    void OnObjectAdded(TWorldObject* object) override;

private:
    void AnnounceEngineChange();
    void Perform(long frame);

    long action_ = kNoAction;
    TFormulaField condition_{kDefaultCondition};
    std::vector<int32_t> outcomes_;
    KHistory* history_ = nullptr;
    bool performing_ = false;
    std::unique_ptr<CPauseControlHandler> handler_;
};
