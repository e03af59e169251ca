// The input manager: the table of input ids and values handed to every run,
// how it follows inputs coming, going, changing value and identifier, and how
// it hands tables to the run history without pulling one from under a run.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/TInput.h"
#include "model/TInputMgr.h"
#include "model/TWorld.h"
#include "support/input_test_objects.h"
#include "support/model_test_objects.h"

namespace input_mgr_test_cpp {
namespace {

using namespace model_test;
using input_test::FakeHistory;

namespace {

class InputMgrTest : public ::testing::Test {
protected:
    void SetUp() override { input_test::RegisterInputTestClasses(); }

    TInput* AddInput(int32_t id, double value) {
        auto* input = new TInput();
        input->SetId(id);
        input->SetValue(value);
        world.AddChild(input);
        return input;
    }
    FakeHistory* AddHistory() {
        auto* h = new FakeHistory();
        world.AddChild(h);
        return h;
    }
    TInputMgr* Manager() { return dynamic_cast<TInputMgr*>(world.GetObjectByTag(FourCC("InMg"))); }
    std::vector<InputTableEntry> Table() { return input_test::Entries(Manager()->GetInputTable(), Manager()->GetTableSize()); }

    TWorld world;
};

TEST_F(InputMgrTest, WithoutInputsThereIsNoTable) {
    FakeHistory* history = AddHistory();
    TInputMgr* manager = Manager();
    EXPECT_EQ(manager->GetInputTable(), nullptr);
    EXPECT_EQ(manager->GetTableSize(), 0);
    EXPECT_EQ(manager->GetHistory(), history);
    EXPECT_EQ(history->parameters, nullptr);
    EXPECT_EQ(history->Count("params"), 1);
}

TEST_F(InputMgrTest, TwoInputsGiveThreeSixteenByteEntriesEndedByIdZero) {
    FakeHistory* history = AddHistory();
    AddInput(140, 2.5);
    history->events.clear();
    AddInput(141, -1.25);

    TInputMgr* manager = Manager();
    ASSERT_EQ(manager->GetTableSize(), 3);
    // The block as the engine reads it: id at 0, value at 8, 16 bytes apart.
    const auto* bytes = reinterpret_cast<const unsigned char*>(manager->GetInputTable());
    const int32_t ids[3] = {140, 141, 0};
    const double values[3] = {2.5, -1.25, 0.0};
    for (int i = 0; i < 3; ++i) {
        int32_t id;
        double value;
        std::memcpy(&id, bytes + 16 * i, 4);
        std::memcpy(&value, bytes + 16 * i + 8, 8);
        EXPECT_EQ(id, ids[i]);
        if (i < 2) {
            EXPECT_EQ(value, values[i]);
        }
    }
    // The run is stopped before it gets the new block, then erased.
    EXPECT_EQ(history->events, (std::vector<std::string>{"stop", "params", "erase"}));
    EXPECT_EQ(history->parameters, manager->GetInputTable());
}

TEST_F(InputMgrTest, AValueChangeDuringARunUpdatesOnlyItsEntryInPlace) {
    FakeHistory* history = AddHistory();
    TInput* first = AddInput(140, 2.5);
    AddInput(141, 7.0);
    const void* block = history->parameters;
    history->currentFrame = 12;
    history->events.clear();

    first->SetValue(4.0);
    EXPECT_EQ(history->parameters, block);
    EXPECT_EQ(history->CurrentEntries(),
              (std::vector<InputTableEntry>{{140, 0, 4.0}, {141, 0, 7.0}, {0, 0, 0.0}}));
    EXPECT_TRUE(history->events.empty());
}

TEST_F(InputMgrTest, AnInputWithoutEntryChangesNoOtherEntry) {
    AddInput(140, 2.5);
    AddInput(141, 7.0);
    const std::vector<InputTableEntry> before = Table();

    Owned<TInput> stray(new TInput());
    stray->SetId(150);
    stray->SetValue(99.0);
    // Twice: a first call that entered it somewhere would show in the second.
    Manager()->OnInputChanged(stray.get());
    Manager()->OnInputChanged(stray.get());
    EXPECT_EQ(Table(), before);
    EXPECT_EQ(Manager()->GetInputCount(), 2);
}

TEST_F(InputMgrTest, ANewIdentifierRebuildsTheTable) {
    FakeHistory* history = AddHistory();
    TInput* input = AddInput(140, 2.5);
    history->events.clear();
    input->SetId(145);
    EXPECT_EQ(Table(), (std::vector<InputTableEntry>{{145, 0, 2.5}, {0, 0, 0.0}}));
    EXPECT_EQ(history->events, (std::vector<std::string>{"stop", "params", "erase"}));
}

TEST_F(InputMgrTest, ARemovedInputLeavesTheTableUntilTheNextRebuild) {
    TInput* first = AddInput(140, 2.5);
    TInput* second = AddInput(141, 7.0);
    first->Destroy();
    EXPECT_EQ(Manager()->GetInputCount(), 1);
    EXPECT_EQ(Manager()->GetTableSize(), 3);
    second->SetValue(8.0);
    EXPECT_EQ(Table(), (std::vector<InputTableEntry>{{140, 0, 2.5}, {141, 0, 8.0}, {0, 0, 0.0}}));

    AddInput(142, 1.0);
    EXPECT_EQ(Table(), (std::vector<InputTableEntry>{{141, 0, 8.0}, {142, 0, 1.0}, {0, 0, 0.0}}));
}

TEST_F(InputMgrTest, AddingTheSameInputTwiceKeepsOneEntry) {
    TInput* input = AddInput(140, 2.5);
    Manager()->AddInput(input);
    EXPECT_EQ(Manager()->GetInputCount(), 1);
    EXPECT_EQ(Table(), (std::vector<InputTableEntry>{{140, 0, 2.5}, {0, 0, 0.0}}));
}

TEST_F(InputMgrTest, AHistoryArrivingLaterGetsTheTableAndAReplacedOneLetsGo) {
    AddInput(140, 2.5);
    FakeHistory* first = AddHistory();
    EXPECT_EQ(first->parameters, Manager()->GetInputTable());
    EXPECT_EQ(first->CurrentEntries(), (std::vector<InputTableEntry>{{140, 0, 2.5}, {0, 0, 0.0}}));

    // A second history object (one world has one; the manager follows the
    // newest) takes over, and the first is stopped and given nothing.
    first->events.clear();
    FakeHistory* second = AddHistory();
    EXPECT_EQ(first->events, (std::vector<std::string>{"stop", "params"}));
    EXPECT_EQ(first->parameters, nullptr);
    EXPECT_EQ(second->parameters, Manager()->GetInputTable());
    EXPECT_EQ(Manager()->GetHistory(), second);

    // A deleted history is forgotten.
    second->Destroy();
    EXPECT_EQ(Manager()->GetHistory(), nullptr);
    AddInput(141, 1.0);
    EXPECT_EQ(Manager()->GetTableSize(), 3);
}

TEST_F(InputMgrTest, AManagerThatGoesStopsTheRunBeforeItsTableGoes) {
    FakeHistory* history = AddHistory();
    AddInput(140, 2.5);
    history->events.clear();
    Manager()->Destroy();
    // The stand-in reads the block it holds when stopped: after the table was
    // freed that read would touch freed memory.
    EXPECT_EQ(history->events, (std::vector<std::string>{"stop", "params"}));
    EXPECT_EQ(history->parameters, nullptr);
}

TEST_F(InputMgrTest, JoiningADocumentBuildsTheInsertInputCommand) {
    input_test::CountingHandlerFactory factory;
    SetInsertInputHandlerFactory(&factory);
    TInputMgr* manager = Manager();
    SetInsertInputHandlerFactory(nullptr);
    ASSERT_EQ(factory.owners.size(), 1u);
    EXPECT_EQ(factory.owners[0], manager);
    EXPECT_EQ(factory.worlds[0], &world);
    EXPECT_NE(manager->GetCommandHandler(), nullptr);
}

}  // namespace

}  // namespace
}  // namespace input_mgr_test_cpp
