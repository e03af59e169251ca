#pragma once
// An input ("Inpt"): a named number the user changes with a slider while the
// simulation runs. Formulas refer to it as "input[<id>]", and the engine reads
// its current value from the input manager's table. The value is recorded per
// frame, so that replaying a recorded run shows the input as it was.
//
// Its value is one state value of the frame history, which it asks the engine
// for as "input[<id>]": the engine answers with the value it used, so a
// replayed frame restores exactly that.

#include <memory>
#include <string>
#include <vector>

#include "core/TWorldObject.h"

class InputSliderWindow;
class TInputMgr;

class TInput : public TWorldObject {
public:
    // Record kinds.
    static constexpr long kValueRecord = 200217;
    static constexpr long kRangeRecord = 200302;
    static constexpr long kStepsRecord = 200305;
    static constexpr long kRecordedRecord = 200306;

    // Value 0, range 0 to 100, 100 slider steps; the slider window is made
    // when the shell offers one.
    TInput();
    ~TInput() override;

    // The registry factory for "Inpt".
    static std::unique_ptr<TaggedObject> CreateObject();

    double GetValue() const { return value_; }
    double GetMinimum() const { return minimum_; }
    double GetMaximum() const { return maximum_; }
    long GetSteps() const { return steps_; }

    // When the value differs: stores it, announces "iNpT", tells the input
    // manager, and erases the run history when it stands at frame 0.
    void SetValue(double value);
    // Store and announce "iNmm". The range never turns over: a minimum above
    // the maximum takes the maximum along, and the other way round; and a
    // range moved past the value takes the value along (SetValue) to its
    // nearer end.
    void SetMinimum(double minimum);
    void SetMaximum(double maximum);
    // Stores and announces "iNst".
    void SetSteps(long steps);

    // The slider position (0 to the number of steps) that shows a value:
    // steps x (value - minimum) / (maximum - minimum), truncated toward zero
    // and kept within the trackbar; and the value of a position: minimum +
    // position x ((maximum - minimum) / steps). An empty range or fewer than
    // one step map every value to position 0 and every position to the
    // current value.
    long GetSliderPosition(double value) const;
    double GetSliderValue(long position) const;

    // Shows or hides the slider window when there is one.
    void SetVisible(bool visible);
    bool IsVisible() const;
    InputSliderWindow* GetSlider() const { return slider_.get(); }

    TInputMgr* GetManager() const { return manager_; }
    // The values recorded per frame.
    const std::vector<double>& GetRecordedValues() const { return recorded_; }

    // --- World object
    void SetSubject(TWorldObject* world) override;
    void OnObjectDeleted(Observable* object, bool flag) override;
    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;
    void WriteRecords(ObjectStreamWriter* writer) override;
    void WriteClassTag(ObjectStreamWriter* writer) override;
    const ClassTagEntry& GetClassEntry() const override;
    // "input[id]".
    void GetBaseName(std::string& out) const override;
    void GetKindName(std::string& out) const override;
    bool IsModelObject() const override { return true; }

    // --- Frame history: the input's value comes before the root's values.
    long GetStateValueCount() override;
    long StoreFrameState(long frame, const double* values) override;
    long LoadFrameState(long frame, double* values) override;
    long RequestStateVariables(StateRequestList* list) override;
    void RestoreFrame(long frame) override;
    void EraseHistoryAfter(long frame) override;

    // --- Attributes
    bool GetRealAttr(FourCC attribute, double* value, double* min, double* max, TDimensionCode* dimension,
                     bool* editable) override;
    bool SetRealAttr(FourCC attribute, double value) override;

private:
    void EnableSlider(bool enable);
    void TakeValueIntoRange();
    void StopObservingManager();

    double value_ = 0.0;
    double minimum_ = 0.0;
    double maximum_ = 100.0;
    long steps_ = 100;
    TInputMgr* manager_ = nullptr;
    std::unique_ptr<InputSliderWindow> slider_;
    std::vector<double> recorded_;
    // The newest recorded frame, until a frame is shown; -1 for none.
    long newestUnshownFrame_ = -1;
    bool restoring_ = false;
};
