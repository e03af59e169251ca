// Inputs: value and range, the slider mapping, the value per frame, records,
// the engine's state request, and what a value change does to the run
// history.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/AttributeHandler.h"
#include "core/MemoryBlock.h"
#include "core/TObjectStreamWriter.h"
#include "model/TInput.h"
#include "model/TInputMgr.h"
#include "model/TWorld.h"
#include "support/input_test_objects.h"
#include "support/model_test_objects.h"

namespace input_test_cpp {
namespace {

using namespace model_test;
using input_test::FakeHistory;
using input_test::FakeSlider;
using input_test::FakeSliderFactory;

namespace {

// Checks an input's value, range, slider, recorded frames, notices and stream records. A value
// changes in two ways that must stay apart: SetValue announces the change and erases the run when
// the history is at frame 0, while RestoreFrame shows a recorded value and leaves the run alone.
// Recorded values are indexed by frame, and the slider is locked or freed depending on where the
// shown frame lies among them. Tests that need a slider, a history or a manager add the input to
// the fixture's world, and the others use a free-standing input.
class RequestRecorder : public StateRequestList {
public:
    void AddStateVariable(const std::string& text) override { requests.push_back(text); }
    std::vector<std::string> requests;
};

class InputTest : public ::testing::Test {
protected:
    void SetUp() override { input_test::RegisterInputTestClasses(); }

    // An input with its own slider, in a world with a history.
    TInput* AddInput(int32_t id) {
        // The slider is made while the input is constructed, so the global factory is set only
        // around the constructor. Clearing it afterwards means inputs created directly in the
        // tests have no slider.
        SetInputSliderFactory(&sliders);
        auto* input = new TInput();
        SetInputSliderFactory(nullptr);
        input->SetId(id);
        world.AddChild(input);
        return input;
    }
    FakeHistory* AddHistory() {
        auto* h = new FakeHistory();
        world.AddChild(h);
        return h;
    }
    // Valid only for inputs made by AddInput, whose sliders come from the fake factory; an input
    // built without a factory has a null slider.
    static FakeSlider* SliderOf(TInput* input) { return static_cast<FakeSlider*>(input->GetSlider()); }

    // Declared before the world so that it is destroyed after it, and the inputs in the world go
    // while their factory still exists.
    FakeSliderFactory sliders;
    TWorld world;
};

TEST_F(InputTest, NewInputHasValueZeroRangeToHundredAndHundredSteps) {
    Owned<TInput> input(new TInput());
    EXPECT_EQ(input->GetValue(), 0.0);
    EXPECT_EQ(input->GetMinimum(), 0.0);
    EXPECT_EQ(input->GetMaximum(), 100.0);
    EXPECT_EQ(input->GetSteps(), 100);
    EXPECT_TRUE(input->GetRecordedValues().empty());
    EXPECT_EQ(input->GetSlider(), nullptr);  // no shell, no window
    EXPECT_FALSE(input->IsVisible());
    // Moving a slider keeps the computed run.
    EXPECT_TRUE(NoRewindAttributeSet::Keeps(FourCC(1381u), *input));

    input->SetId(7);
    std::string text;
    input->GetBaseName(text);
    EXPECT_EQ(text, "input[7]");
    input->GetKindName(text);
    EXPECT_EQ(text, "Input");
    EXPECT_TRUE(input->IsModelObject());
}

TEST_F(InputTest, JoiningADocumentRegistersWithItsInputManager) {
    TInput* input = AddInput(7);
    // The test adds no manager itself; the one found here came into the world with the input.
    auto* manager = dynamic_cast<TInputMgr*>(world.FindObjectByTag(FourCC("InMg")));
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(input->GetManager(), manager);
    EXPECT_TRUE(manager->HasChild(input));
    EXPECT_EQ(manager->GetInputCount(), 1);

    // A manager that goes is forgotten.
    manager->Destroy();
    EXPECT_EQ(input->GetManager(), nullptr);
    input->SetValue(3.0);  // must not reach the old manager
    EXPECT_EQ(input->GetValue(), 3.0);
}

TEST_F(InputTest, ChangingTheValueAnnouncesItAndErasesTheRunOnlyAtFrameZero) {
    FakeHistory* history = AddHistory();
    TInput* input = AddInput(7);
    NoticeRecorder notices;
    input->AddObserver(&notices, true);

    struct Case {
        long frame;
        bool erased;
    };
    // Only frame 0 erases: a change at a later frame or at -1 leaves the run as it is.
    const Case cases[] = {{0, true}, {3, false}, {-1, false}};
    // Raised after each case so that every SetValue is a real change; an equal value would be
    // ignored and no notice counted.
    double value = 1.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        history->currentFrame = c.frame;
        history->events.clear();
        input->SetValue(value);
        EXPECT_EQ(history->Count("erase"), c.erased ? 1 : 0);
        value += 1.0;
    }
    EXPECT_EQ(notices.Count(FourCC("iNpT")), 3);

    // The same value again: nothing at all.
    history->currentFrame = 0;
    history->events.clear();
    // The loop raised the variable once more after its last call, so one less is the value the
    // input already has. Frame 0 is the place where a real change would erase, which makes the
    // empty event list meaningful.
    input->SetValue(value - 1.0);
    EXPECT_EQ(notices.Count(FourCC("iNpT")), 3);
    EXPECT_TRUE(history->events.empty());
    // The recorder is a local while the input lives on in the fixture's world, so it must be
    // detached before the test returns.
    input->RemoveObserver(&notices, true);
}

TEST_F(InputTest, RangeAndStepsAnnounceEveryTimeAndTheRangeNeverTurnsOver) {
    Owned<TInput> input(new TInput());
    NoticeRecorder notices;
    input->AddObserver(&notices, true);
    input->SetMinimum(0.0);
    input->SetMaximum(100.0);
    EXPECT_EQ(notices.Count(FourCC("iNmm")), 2);  // announced although unchanged
    input->SetSteps(10);
    EXPECT_EQ(notices.Count(FourCC("iNst")), 1);
    EXPECT_EQ(input->GetSteps(), 10);

    // Each end pushes the other along when it would cross it: a minimum of 150 lifts the maximum
    // from 100 to 150, and a maximum of -5 then pulls the minimum down to -5. The maximum of 5
    // crosses nothing and leaves the minimum alone.
    input->SetMinimum(150.0);
    EXPECT_EQ(input->GetMinimum(), 150.0);
    EXPECT_EQ(input->GetMaximum(), 150.0);
    input->SetMaximum(-5.0);
    EXPECT_EQ(input->GetMinimum(), -5.0);
    EXPECT_EQ(input->GetMaximum(), -5.0);
    input->SetMaximum(5.0);
    EXPECT_EQ(input->GetMinimum(), -5.0);
    EXPECT_EQ(input->GetMaximum(), 5.0);
    input->RemoveObserver(&notices, true);
}

// A range moved past the value (the Input page's Minimum and Maximum,
// attributes 1402 and 1383) takes the value along to its nearer end, so
// that no range change leaves the value outside the range the slider and
// the page show; a range that still holds the value leaves it alone.
TEST_F(InputTest, ARangeMovedPastTheValueTakesTheValueAlong) {
    Owned<TInput> input(new TInput());
    // Set before the recorder is attached, so this change is not in the count of notices at the
    // end.
    ASSERT_TRUE(input->SetRealAttr(FourCC(1381u), 10.0));
    NoticeRecorder notices;
    input->AddObserver(&notices, true);
    // The steps act on one input in sequence. A minimum of 50 lifts the value from 10 to 50, a
    // maximum of 20 pulls minimum and value down to 20, and a maximum of -7 pulls both down again.
    // Those are the three value moves counted below; the other steps leave the value inside the
    // range.
    const struct {
        unsigned tag;
        double set, value, min, max;
    } steps[] = {
        {1402, 5.0, 10.0, 5.0, 100.0},  {1402, 50.0, 50.0, 50.0, 100.0}, {1383, 80.0, 50.0, 50.0, 80.0},
        {1383, 20.0, 20.0, 20.0, 20.0}, {1402, -3.0, 20.0, -3.0, 20.0},  {1383, -7.0, -7.0, -7.0, -7.0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::to_string(step.tag) + " " + std::to_string(step.set));
        ASSERT_TRUE(input->SetRealAttr(FourCC(step.tag), step.set));
        EXPECT_EQ(input->GetValue(), step.value);
        EXPECT_EQ(input->GetMinimum(), step.min);
        EXPECT_EQ(input->GetMaximum(), step.max);
    }
    // Each move of the value was announced as a value change.
    EXPECT_EQ(notices.Count(FourCC("iNpT")), 3);
    input->RemoveObserver(&notices, true);
}

TEST_F(InputTest, SliderMappingTruncatesTowardZeroAndNeverDividesByZero) {
    Owned<TInput> input(new TInput());
    input->SetMinimum(-10.0);
    input->SetMaximum(10.0);
    input->SetSteps(4);
    struct Case {
        double value;
        long position;
    };
    // 4 x (value + 10) / 20 truncated: 2.2 and 2.6 both show position 2;
    // values beyond the range sit at the nearer end.
    const Case cases[] = {{-10, 0}, {-5, 1}, {0, 2}, {10, 4}, {-20, 0}, {30, 4}, {1.0, 2}, {3.0, 2}, {4.99, 2}};
    // The value 4.99 gives 4 x 14.99 / 20 = 2.998 and still shows position 2, where rounding would
    // give 3.
    for (const Case& c : cases) EXPECT_EQ(input->GetSliderPosition(c.value), c.position) << c.value;
    EXPECT_EQ(input->GetSliderValue(0), -10.0);
    // One step is 20 / 4 = 5 wide, so position 1 is -10 + 5. Positions outside 0 to 4 are held at
    // the ends, as 9 and -1 show below.
    EXPECT_EQ(input->GetSliderValue(1), -5.0);
    EXPECT_EQ(input->GetSliderValue(4), 10.0);
    EXPECT_EQ(input->GetSliderValue(9), 10.0);
    EXPECT_EQ(input->GetSliderValue(-1), -10.0);

    // 0 to 100 in 100 steps: 12.9 shows position 12, and 37 is position 37.
    input->SetMinimum(0.0);
    input->SetMaximum(100.0);
    input->SetSteps(100);
    EXPECT_EQ(input->GetSliderPosition(12.9), 12);
    EXPECT_EQ(input->GetSliderPosition(99.999), 99);
    EXPECT_EQ(input->GetSliderValue(37), 37.0);
    // NaN compares false with both ends of the range, and converting it to an integer is undefined
    // in C++, so it needs an answer of its own.
    EXPECT_EQ(input->GetSliderPosition(NAN), 0);

    // An empty range, no steps or fewer than none: position 0, and a
    // position leaves the value as it is (typed outside the range).
    input->SetMaximum(0.0);
    // SetValue does not hold the value to the range: 3.5 is kept although the range is now 0 to 0.
    input->SetValue(3.5);
    EXPECT_EQ(input->GetSliderPosition(-10.0), 0);
    EXPECT_EQ(input->GetSliderPosition(50.0), 0);
    EXPECT_EQ(input->GetSliderValue(3), 3.5);
    // The range is usable again, so the step count alone is what leads to position 0 and the
    // unchanged value below.
    input->SetMaximum(10.0);
    for (long steps : {0L, -5L}) {
        input->SetSteps(steps);
        EXPECT_EQ(input->GetSliderPosition(5.0), 0) << steps;
        EXPECT_EQ(input->GetSliderValue(2), 3.5) << steps;
    }
}

TEST_F(InputTest, AttributesGiveTheValueWithItsLimits) {
    Owned<TInput> input(new TInput());
    input->SetMinimum(-1.0);
    input->SetMaximum(4.0);
    ASSERT_TRUE(input->SetRealAttr(FourCC(1381u), 2.5));
    struct Case {
        unsigned tag;
        double value, min, max;
    };
    const double inf = INFINITY;
    // The value is limited by the range, while each end of the range is limited only by the other
    // end: the maximum 4 may not go below -1 but has no upper limit.
    const Case cases[] = {{1381, 2.5, -1.0, 4.0}, {1383, 4.0, -1.0, inf}, {1402, -1.0, -inf, 4.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        // The limits start as infinities, so an open side passes whether the call writes it or
        // leaves it alone.
        double value = 0, min = -inf, max = inf;
        TDimensionCode dimension;
        bool editable = true;
        ASSERT_TRUE(input->GetRealAttr(FourCC(c.tag), &value, &min, &max, &dimension, &editable));
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(min, c.min);
        EXPECT_EQ(max, c.max);
        EXPECT_TRUE(editable);
    }
    ASSERT_TRUE(input->SetRealAttr(FourCC(1383u), 8.0));
    // The maximum went up first, so neither change crosses the other end.
    ASSERT_TRUE(input->SetRealAttr(FourCC(1402u), 2.0));
    EXPECT_EQ(input->GetMaximum(), 8.0);
    EXPECT_EQ(input->GetMinimum(), 2.0);
}

TEST_F(InputTest, ValuesArePutAwayPerFrameInFrontOfTheRootsAndAskedOfTheEngine) {
    Owned<TInput> input(new TInput());
    input->SetId(7);
    EXPECT_EQ(input->GetStateValueCount(), 1);
    RequestRecorder list;
    EXPECT_EQ(input->RequestStateVariables(&list), 1);
    EXPECT_EQ(list.requests, std::vector<std::string>{"input[7]"});

    const double v2 = 2.5, v0 = 1.5;
    // Storing frame 2 first creates frames 0 and 1 as zeros. Frame 0 is then overwritten in place,
    // and frame 2 keeps its 2.5.
    EXPECT_EQ(input->StoreFrameState(2, &v2), 1);
    EXPECT_EQ(input->GetRecordedValues(), (std::vector<double>{0.0, 0.0, 2.5}));
    EXPECT_EQ(input->StoreFrameState(0, &v0), 1);

    double out = -1.0;
    EXPECT_EQ(input->LoadFrameState(0, &out), 1);
    EXPECT_EQ(out, 1.5);
    EXPECT_EQ(input->LoadFrameState(2, &out), 1);
    EXPECT_EQ(out, 2.5);
    // Frame 3 is the first past the three stored ones. The output is reset to -1 each time, so a
    // zero proves that it was written.
    for (long frame : {3L, 100L, -1L}) {
        out = -1.0;
        input->LoadFrameState(frame, &out);
        EXPECT_EQ(out, 0.0) << frame;
    }
}

TEST_F(InputTest, ErasingAfterAFrameKeepsThatManyPlusOneAndFreesTheSlider) {
    TInput* input = AddInput(7);
    for (long f = 0; f < 8; ++f) {
        const double v = static_cast<double>(f);
        input->StoreFrameState(f, &v);
    }
    // Locked by hand, so that the erase has something to free.
    SliderOf(input)->enabled = false;
    NoticeRecorder notices;
    input->AddObserver(&notices, true);
    // The argument is the last frame kept: 3 leaves the four values of frames 0 to 3, and -1
    // further down leaves none.
    input->EraseHistoryAfter(3);
    EXPECT_EQ(input->GetRecordedValues(), (std::vector<double>{0, 1, 2, 3}));
    EXPECT_TRUE(SliderOf(input)->enabled);
    EXPECT_EQ(notices.Count(FourCC("hIst")), 1);
    input->EraseHistoryAfter(-1);
    EXPECT_TRUE(input->GetRecordedValues().empty());
    input->RemoveObserver(&notices, true);
}

TEST_F(InputTest, RestoringAFrameSetsItsValueAndLocksTheSliderInsideTheRun) {
    FakeHistory* history = AddHistory();
    TInput* input = AddInput(7);
    history->events.clear();
    for (long f = 0; f < 5; ++f) {
        // Adding 10 keeps the recorded values distinct from frame numbers and from the initial
        // value 0.
        const double v = 10.0 + static_cast<double>(f);
        input->StoreFrameState(f, &v);
    }
    struct Case {
        long frame;
        double value;
        bool enabled;
    };
    // Five frames are stored, so 4 is the last one. The slider is free at the last frame and at
    // frame 0, and locked in between, where the shown value belongs to a computed run.
    const Case cases[] = {{2, 12.0, false}, {4, 14.0, true}, {0, 10.0, true}, {1, 11.0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        history->currentFrame = c.frame;
        input->RestoreFrame(c.frame);
        EXPECT_EQ(input->GetValue(), c.value);
        EXPECT_EQ(SliderOf(input)->enabled, c.enabled);
    }
    // Showing frame 0 again puts its value back without erasing the run.
    EXPECT_EQ(history->Count("erase"), 0);
    // A frame that was not recorded leaves the value.
    input->RestoreFrame(9);
    // The value is still the 11 of frame 1, the last case above. The slider, locked there, is free
    // again.
    EXPECT_EQ(input->GetValue(), 11.0);
    EXPECT_TRUE(SliderOf(input)->enabled);
}

TEST_F(InputTest, AValueSetWhileTheEngineComputedAFrameOutlivesThatFramesArrival) {
    // The engine computes frame 1 with 1.0; meanwhile the user sets 1.5.
    FakeHistory* history = AddHistory();
    TInput* input = AddInput(7);
    input->SetValue(1.0);
    const double used = 1.0;
    input->StoreFrameState(0, &used);
    history->currentFrame = 0;
    input->RestoreFrame(0);
    // This edit comes after frame 0 was shown and before frame 1 arrives, so it must win over the
    // 1.0 the engine used.
    input->SetValue(1.5);
    input->StoreFrameState(1, &used);
    history->currentFrame = 1;
    // The first showing of frame 1 keeps the user's 1.5, although 1.0 is recorded for it.
    input->RestoreFrame(1);
    EXPECT_EQ(input->GetValue(), 1.5);
    EXPECT_TRUE(SliderOf(input)->enabled);
    // Replayed, the frame shows what it was computed with.
    input->RestoreFrame(0);
    EXPECT_EQ(input->GetValue(), 1.0);
    // The same call as before now gives 1.0: the edit outlives only the frame's arrival, and
    // restoring frame 0 has since replaced it.
    input->RestoreFrame(1);
    EXPECT_EQ(input->GetValue(), 1.0);
}

TEST_F(InputTest, SliderWindowShowsAndHides) {
    TInput* input = AddInput(7);
    EXPECT_EQ(sliders.made, 1);
    ASSERT_NE(input->GetSlider(), nullptr);
    EXPECT_FALSE(input->IsVisible());
    input->SetVisible(true);
    EXPECT_TRUE(input->IsVisible());
    input->SetVisible(false);
    EXPECT_FALSE(input->IsVisible());
}

TEST_F(InputTest, RecordsAreWrittenInOrderAndReadBack) {
    Owned<TInput> input(new TInput());
    input->SetId(140);
    input->SetValue(2.5);
    input->SetMinimum(-1.0);
    input->SetMaximum(3.0);
    input->SetSteps(20);
    for (long f = 0; f < 2; ++f) {
        const double v = 0.5 + static_cast<double>(f);
        input->StoreFrameState(f, &v);
    }

    TObjectStreamWriter writer(nullptr, kPurposeDocument);
    writer.WriteHeader();
    ASSERT_TRUE(writer.WriteObject(input.get()));
    writer.WriteEndOfObjects();
    const Bytes written = BytesOf(*writer.GetBuffer());
    // The input's own records come first, then the three root records. Record 200306 starts with
    // the number of frames, 2, followed by one value for each.
    const Bytes expected = StreamHeader() + BlockStart(140, FourCC("Inpt")) + Record(200217, Real64(2.5)) +
                           Record(200302, Real64(-1.0) + Real64(3.0)) + Record(200305, Int32(20)) +
                           Record(200306, Int32(2) + Real64(0.5) + Real64(1.5)) + Record(10001, Int32(0)) +
                           Record(10005, Int32(0)) + Record(200300, Int32(0)) + kEnd + kEnd;
    EXPECT_EQ(written, expected);

    TWorld other;
    ReadInto(other, written);
    auto* loaded = dynamic_cast<TInput*>(other.FindObjectById(140));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetValue(), 2.5);
    EXPECT_EQ(loaded->GetMinimum(), -1.0);
    EXPECT_EQ(loaded->GetMaximum(), 3.0);
    EXPECT_EQ(loaded->GetSteps(), 20);
    EXPECT_EQ(loaded->GetRecordedValues(), (std::vector<double>{0.5, 1.5}));
}

TEST_F(InputTest, ReadingNoRecordedValuesOrAnUpsideDownRange) {
    // An upside-down range is put in order on reading, so 5 and -5 become -5 to 5. This differs
    // from the setters, where one end pushes the other along and the range would shrink to a
    // point.
    TWorld other;
    ReadInto(other, StreamHeader() + BlockStart(140, FourCC("Inpt")) + Record(200306, Int32(0)) +
                        Record(200302, Real64(5.0) + Real64(-5.0)) + kEnd + kEnd);
    auto* loaded = dynamic_cast<TInput*>(other.FindObjectById(140));
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->GetRecordedValues().empty());
    EXPECT_EQ(loaded->GetMinimum(), -5.0);
    EXPECT_EQ(loaded->GetMaximum(), 5.0);
}

TEST_F(InputTest, EngineDescriptionAsksForTheInputsOwnValue) {
    Owned<TInput> input(new TInput());
    input->SetId(140);
    TObjectStreamWriter writer(nullptr, kPurposeEngine);
    writer.WriteHeader();
    // With the engine purpose only the request goes out: the value, the range, the steps and the
    // root records are all absent from the expected bytes.
    ASSERT_TRUE(writer.WriteObjectFor(input.get(), 1031));
    writer.WriteEndOfObjects();
    const Bytes expected = StreamHeader() + BlockStart(140, FourCC("Inpt")) +
                           Record(1600, Int32(1) + Int32(0) + Hex("000a \"input[140]\"")) + kEnd + kEnd;
    // The request text is preceded by its length in two bytes: input[140] has ten characters,
    // hence 000a.
    EXPECT_EQ(BytesOf(*writer.GetBuffer()), expected);
}

}  // namespace

}  // namespace
}  // namespace input_test_cpp
