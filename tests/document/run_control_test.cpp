// The run control on its own: its attributes as the Pause Control dialog
// uses them, the notices that erase the history, the per-frame outcomes, its
// records byte for byte (a damaged outcome count included) and what it asks
// of the engine.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CVException.h"
#include "core/StringTable.h"
#include "core/TObjectStreamWriter.h"
#include "core/TWorldObject.h"
#include "document/run/TRunControl.h"
#include "support/run_control_fixture.h"
#include "support/stream_bytes.h"

namespace run_control_test_cpp {
namespace {

namespace {

using run_control_test::RunControlTest;
using stream_bytes::Builder;
using stream_bytes::Bytes;

// Records the tags of the notices an object announces.
class TagRecorder : public Observable {
public:
    // The destructor takes the registration back with the same arguments, so a recorder has to be
    // destroyed before its subject. Here it is a local of the test body, while the run control
    // belongs to the fixture.
    explicit TagRecorder(Observable* subject) : subject_(subject) { subject_->AddObserver(this, true); }
    ~TagRecorder() override { subject_->RemoveObserver(this, true); }
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable*) override {
        if (notice.GetSubject() == subject_) tags.push_back(tag.ToString());
    }
    std::vector<std::string> tags;

private:
    Observable* subject_;
};

using TRunControlTest = RunControlTest;

TEST_F(TRunControlTest, TheDialogsAttributesFollowTheAction) {
    struct Row {
        // The action to set, the answers expected from attributes 1419 to 1423 in that order, and
        // whether anything but the check box may be edited.
        long action;
        bool on, none, stop, reset, loop, choicesEditable;
    };
    for (const Row r : {Row{0, false, true, false, false, false, false}, Row{1, true, false, true, false, false, true},
                        Row{2, true, false, false, true, false, true}, Row{3, true, false, false, false, true, true}}) {
        SCOPED_TRACE(r.action);
        runControl->SetAction(r.action);
        const std::pair<uint32_t, bool> answers[] = {
            {1419, r.on}, {1420, r.none}, {1421, r.stop}, {1422, r.reset}, {1423, r.loop}};
        for (const auto& [id, expected] : answers) {
            // Starting from the opposite of the expected answer catches a getter that returns true
            // without writing the value: for action 0 and 1419 the answer is false, so value
            // starts as true.
            bool value = !expected, editable = true;
            ASSERT_TRUE(runControl->GetBoolAttr(FourCC(id), &value, &editable)) << id;
            EXPECT_EQ(value, expected) << id;
            // The check box is always there to tick.
            EXPECT_EQ(editable, id == 1419 || r.choicesEditable) << id;
        }
        TFormulaField condition;
        double min = 0, max = 0;
        TDimensionCode dimension;
        bool editable = true;
        // The condition keeps its text whatever the action is, but can be edited only with an
        // action chosen. The range and the dimension are not checked.
        ASSERT_TRUE(runControl->GetFormulaAttr(FourCC(1418u), &condition, &min, &max, &dimension, &editable));
        EXPECT_EQ(condition.GetText(), "frame()>=10");
        EXPECT_EQ(editable, r.choicesEditable);
    }

    struct Set {
        uint32_t id;
        bool value;
        long action;
    };
    runControl->SetAction(0);
    // The steps share one object, so their order matters: 1419 takes action 0 to 3, 1420 goes back
    // to 0, and 1422 then gives 2 without 1419 being ticked first.
    for (const Set s : {Set{1419, true, 3}, Set{1421, true, 1}, Set{1422, true, 2}, Set{1423, true, 3},
                        Set{1420, true, 0}, Set{1422, true, 2}, Set{1419, false, 0}}) {
        ASSERT_TRUE(runControl->SetBoolAttr(FourCC(s.id), s.value));
        EXPECT_EQ(runControl->GetAction(), s.action) << s.id << " " << s.value;
    }
}

TEST_F(TRunControlTest, SwitchingTheActionOnOrOffOrANewConditionErasesTheHistory) {
    TagRecorder notices(runControl);
    MakeFrames(6, 6);
    runControl->SetAction(1);
    EXPECT_EQ(history->GetLastFrame(), -1);

    // From one action to another, or the same condition again: the frames
    // stay.
    MakeFrames(6, 6);
    runControl->SetAction(2);
    runControl->SetAction(3);
    runControl->SetAction(1);
    // This is the text the condition already has, so setting it succeeds and changes nothing.
    ASSERT_TRUE(runControl->SetStringAttr(FourCC(1418u), "frame()>=10"));
    EXPECT_EQ(history->GetLastFrame(), 6);

    ASSERT_TRUE(runControl->SetStringAttr(FourCC(1418u), "frame()>=4"));
    EXPECT_EQ(runControl->GetCondition().GetText(), "frame()>=4");
    EXPECT_TRUE(runControl->GetCondition().IsFormula());
    EXPECT_EQ(history->GetLastFrame(), -1);

    MakeFrames(6, 6);
    const TFormulaField condition("time>0.1");
    ASSERT_TRUE(runControl->SetFormulaAttr(FourCC(1418u), &condition));
    EXPECT_EQ(history->GetLastFrame(), -1);

    MakeFrames(6, 6);
    runControl->SetAction(0);
    EXPECT_EQ(history->GetLastFrame(), -1);
    std::vector<std::string> engineChanges;
    for (const std::string& tag : notices.tags)
        if (tag == "engX") engineChanges.push_back(tag);
    // One for each erasure: action 0 to 1, the condition set as text, the condition set as a
    // field, and action 1 to 0. The changes between actions and the repeated condition add none.
    EXPECT_EQ(engineChanges.size(), 4u);
}

TEST_F(TRunControlTest, OutcomesAreKeptPerFrameOnlyWithAnActionAndShrinkWithTheHistory) {
    double value = 0;
    // Without an action the value is taken and nothing kept.
    EXPECT_EQ(runControl->StoreFrameState(0, (value = 1.0, &value)), 1);
    EXPECT_TRUE(runControl->GetOutcomes().empty());
    // The load writes 0 over the 1.0 left in value, so a frame without an outcome does not leave
    // the caller's number standing.
    EXPECT_EQ(runControl->LoadFrameState(0, &value), 1);
    EXPECT_EQ(value, 0.0);

    runControl->SetAction(1);
    // An outcome is 1 for a value above zero and 0 otherwise, giving 0, 0, 1, 1 here. 1e-300 would
    // become 0 if it were narrowed to float or truncated before the comparison.
    const double values[] = {0.0, -2.0, 0.5, 1e-300};
    for (long frame = 0; frame < 4; ++frame) runControl->StoreFrameState(frame, &values[frame]);
    // A frame beyond the end grows the array with zeros.
    value = 3.0;
    // Four outcomes are held, so frame 6 makes seven: frames 4 and 5 are filled with 0 and frame 6
    // gets 1.
    runControl->StoreFrameState(6, &value);
    EXPECT_EQ(runControl->GetOutcomes(), (std::vector<int32_t>{0, 0, 1, 1, 0, 0, 1}));
    // The outcome comes back, not the stored number: 0.5 went in for frame 2 and 1.0 is read.
    // Frame 9 lies past the seven entries and reads as 0.
    runControl->LoadFrameState(2, &value);
    EXPECT_EQ(value, 1.0);
    runControl->LoadFrameState(9, &value);
    EXPECT_EQ(value, 0.0);

    // The named frame itself stays, so 2 leaves frames 0 to 2 and -1 leaves nothing.
    runControl->EraseHistoryAfter(2);
    EXPECT_EQ(runControl->GetOutcomes(), (std::vector<int32_t>{0, 0, 1}));
    runControl->EraseHistoryAfter(-1);
    EXPECT_TRUE(runControl->GetOutcomes().empty());
}

TEST_F(TRunControlTest, RecordsAreWrittenAsLaidOutAndTheOutcomesOnlyIntoDocuments) {
    runControl->SetAction(2);
    for (long frame = 0; frame < 3; ++frame) {
        const double value = frame == 1 ? 1.0 : 0.0;
        runControl->StoreFrameState(frame, &value);
    }
    const auto records = stream_bytes::DocumentRecords(runControl);
    const std::vector<int32_t> kinds = stream_bytes::Kinds(records);
    ASSERT_GE(kinds.size(), 2u);
    EXPECT_EQ(kinds[0], 200229);
    EXPECT_EQ(kinds[1], 200230);
    EXPECT_EQ(stream_bytes::BodyOf(records, 200229), Builder().Long(2).Formula("frame()>=10").Get());
    // The count comes first, then one Bool per frame; only frame 1 had a value above zero.
    EXPECT_EQ(stream_bytes::BodyOf(records, 200230), Builder().Long(3).Bool(false).Bool(true).Bool(false).Get());

    // An edit's snapshot carries the settings, not the outcomes.
    TObjectStreamWriter writer(nullptr, kPurposeChangeSet);
    writer.WriteObject(runControl);
    const auto snapshot = stream_bytes::BlockRecords(stream_bytes::WrittenBytes(writer));
    EXPECT_EQ(stream_bytes::Kinds(snapshot)[0], 200229);
    for (const auto& record : snapshot) EXPECT_NE(record.kind, 200230);
}

TEST_F(TRunControlTest, ReadingAFileOfActionZeroKeepsItsOutcomesAndAnnouncesNothing) {
    TagRecorder notices(runControl);
    // Outcomes are read as they stand, although action 0 keeps none while frames are stored. The
    // condition changes here too, from frame()>=10 to time>1, without a notice as long as the
    // action stays 0.
    stream_bytes::ReadBlockInto(&doc->GetWorld(), 10024, "RunX",
                                {{200229, Builder().Long(0).Formula("time>1").Get()},
                                 {200230, Builder().Long(4).Bool(true).Bool(false).Bool(true).Bool(true).Get()}});
    EXPECT_EQ(runControl->GetAction(), 0);
    EXPECT_EQ(runControl->GetCondition().GetText(), "time>1");
    EXPECT_EQ(runControl->GetOutcomes(), (std::vector<int32_t>{1, 0, 1, 1}));
    EXPECT_TRUE(notices.tags.empty());

    // Switching an action on by reading does announce it.
    stream_bytes::ReadBlockInto(&doc->GetWorld(), 10024, "RunX", {{200229, Builder().Long(1).Formula("x").Get()}});
    EXPECT_EQ(runControl->GetAction(), 1);
    // The list was empty until now, so this is exactly one notice for the change from 0 to 1.
    EXPECT_EQ(notices.tags, (std::vector<std::string>{"engX"}));
}

TEST_F(TRunControlTest, ADamagedOutcomeCountIsAFileErrorAndTakesNoMemoryFromTheCount) {
    // The record holds three outcomes. 4 and 9 claim more than that, -1 is no count, and
    // 2147483647 entries of four bytes would take about 8 GB if the array were sized before the
    // count is checked.
    for (const int32_t count : {4, 9, -1, 2147483647}) {
        SCOPED_TRACE(count);
        try {
            stream_bytes::ReadBlockInto(&doc->GetWorld(), 10024, "RunX",
                                        {{200230, Builder().Long(count).Bool(true).Bool(false).Bool(true).Get()}});
            ADD_FAILURE() << "read without complaint";
        } catch (const CVException& e) {
            // Another kind of exception, such as a failed allocation, is not caught here and fails
            // the test.
            EXPECT_EQ(e.GetCode(), int32_t(strings::kFileContainsErrors));
        }
    }
}

TEST_F(TRunControlTest, TheEngineSeesAMeterAskingForTheConditionOrForTime) {
    // Writes the block anew at each call, because the action changes between calls.
    const auto engineBlock = [&] {
        TObjectStreamWriter writer(nullptr, kPurposeEngine);
        writer.WriteObjectFor(runControl, kEngineDescriptionPurpose);
        return stream_bytes::WrittenBytes(writer);
    };
    Bytes bytes = engineBlock();
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 8), "metr");
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "    ");
    auto records = stream_bytes::BlockRecords(bytes);
    EXPECT_EQ(stream_bytes::Kinds(records), (std::vector<int32_t>{1600}));
    // With action 0 the meter is still described but asks for time; the condition is sent once an
    // action is chosen.
    EXPECT_EQ(stream_bytes::BodyOf(records, 1600), Builder().Long(1).Formula("time").Get());

    runControl->SetAction(3);
    records = stream_bytes::BlockRecords(engineBlock());
    EXPECT_EQ(stream_bytes::BodyOf(records, 1600), Builder().Long(1).Formula("frame()>=10").Get());

    // Documents know it by its own tag.
    TObjectStreamWriter writer(nullptr, kPurposeDocument);
    writer.WriteObject(runControl);
    bytes = stream_bytes::WrittenBytes(writer);
    EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 8), "RunX");
}

}  // namespace

}  // namespace
}  // namespace run_control_test_cpp
