/*
 * Checks how a command id finds its handler, both through tables that link to a base class's table
 * and through chains of targets. RunTarget and DerivedTarget supply the tables, and their command
 * handlers write to a log, so a test can tell which target and which entry answered. RouteCommand
 * runs command entries. UpdateCommandState fills a CmdUI from an update entry and, where there is
 * none, sets the enabled state by whether a command entry exists.
 */
#include "platform/CommandTarget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace command_target_test_cpp {
namespace {

namespace {

// A target whose table maps the run commands and records what it was asked.
class RunTarget : public ui::CommandTarget {
public:
    explicit RunTarget(std::string name) : name_(std::move(name)) {}
    static const ui::CommandTable& ClassCommandTable() {
        // Built once, on the first call, and shared by all instances. The pointer to the base
        // table lets a lookup go on to ids that are not listed here.
        static const ui::CommandTable table(&ui::CommandTarget::ClassCommandTable(),
                                            {
                                                ui::Command(32809, &RunTarget::OnToggleRun),
                                                ui::Update(32809, &RunTarget::OnUpdateToggleRun),
                                                ui::CommandRange(32816, 32829, &RunTarget::OnMeasure),
                                                ui::CommandRange(32966, 32969, &RunTarget::OnMeasure),
                                                ui::UpdateRange(32831, 32835, &RunTarget::OnUpdateSkip),
                                                ui::Command(32800, &RunTarget::OnReset),
                                            });
        return table;
    }
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }

    std::vector<std::string> log;
    bool running = false;

protected:
    void OnToggleRun() { log.push_back(name_ + " toggle"); }
    void OnUpdateToggleRun(ui::CmdUI& state) { state.SetText(running ? "Stop" : "Run"); }
    void OnMeasure(uint32_t id) { log.push_back(name_ + " measure " + std::to_string(id)); }
    // One handler serves the five ids 32831 to 32835 and tells them apart by state.id.
    void OnUpdateSkip(ui::CmdUI& state) { state.SetCheck(state.id == 32833 ? 1 : 0); }
    // DerivedTarget does not override this but maps 32800 to a handler of its own, so "base reset"
    // in its log would mean the search had passed over the derived table.
    virtual void OnReset() { log.push_back(name_ + " base reset"); }

    std::string name_;
};

// Its own entry for 32800 comes before the base's; everything else is inherited.
class DerivedTarget : public RunTarget {
public:
    DerivedTarget() : RunTarget("derived") {}
    static const ui::CommandTable& ClassCommandTable() {
        static const ui::CommandTable table(&RunTarget::ClassCommandTable(),
                                            {
                                                ui::Command(32800, &DerivedTarget::OnDerivedReset),
                                                ui::Update(32800, &DerivedTarget::OnUpdateReset),
                                            });
        return table;
    }
    // Without this override routing would start at RunTarget's table, and the two entries for
    // 32800 above would not be found.
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }

private:
    void OnDerivedReset() { log.push_back("derived reset"); }
    void OnUpdateReset(ui::CmdUI& state) { state.Enable(false); }
};

TEST(CommandRouting, FirstTargetOfAChainThatMapsTheCommandAnswers) {
    RunTarget first("first"), second("second");
    ui::CommandChain chain({&first, &second});
    EXPECT_TRUE(ui::RouteCommand(chain, 32809));
    EXPECT_EQ(first.log, std::vector<std::string>{"first toggle"});
    // The second target maps 32809 too, so its empty log shows that routing stops at the first
    // answer.
    EXPECT_TRUE(second.log.empty());

    // So does its update entry.
    first.running = true;
    ui::CmdUI state(32809);
    EXPECT_TRUE(ui::UpdateCommandState(chain, state));
    EXPECT_EQ(state.text, "Stop");
}

TEST(CommandRouting, RangeEntriesReceiveTheIdTheyWereCalledWith) {
    RunTarget target("t");
    // The cases sit on the edges: 32816 and 32829 are both inside the first range, 32815 and 32830
    // just outside it, and 32970 is one past the second range.
    const struct {
        uint32_t id;
        bool handled;
    } cases[] = {{32815, false}, {32816, true}, {32822, true}, {32829, true},
                 {32830, false}, {32966, true}, {32969, true}, {32970, false}};
    for (const auto& c : cases) {
        // One target serves all the cases, so a line left from the last round would spoil the
        // comparison.
        target.log.clear();
        EXPECT_EQ(ui::RouteCommand(target, c.id), c.handled) << c.id;
        if (c.handled) {
            EXPECT_EQ(target.log, std::vector<std::string>{"t measure " + std::to_string(c.id)});
        } else {
            EXPECT_TRUE(target.log.empty()) << c.id;
        }
    }
    // An update range: checking skip 4 (32833) marks only that item.
    for (uint32_t id = 32831; id <= 32835; ++id) {
        ui::CmdUI state(id);
        ui::UpdateCommandState(target, state);
        EXPECT_EQ(state.check, id == 32833 ? 1 : 0) << id;
    }
}

TEST(CommandRouting, DerivedEntryWinsOverTheBasesAndInheritsTheRest) {
    DerivedTarget target;
    EXPECT_TRUE(ui::RouteCommand(target, 32800));
    EXPECT_TRUE(ui::RouteCommand(target, 32809));
    // The second line starts with "derived" because the inherited handler prints name_, which the
    // DerivedTarget constructor passed down.
    EXPECT_EQ(target.log, (std::vector<std::string>{"derived reset", "derived toggle"}));
    ui::CmdUI reset(32800);
    EXPECT_TRUE(ui::UpdateCommandState(target, reset));
    EXPECT_EQ(reset.enabled, false);
}

TEST(CommandRouting, UpdatesWithoutAnUpdateEntryFollowTheCommandEntries) {
    RunTarget target("t");
    ui::CommandChain chain({&target});

    ui::CmdUI reset(32800);  // a command entry, no update entry
    // False means that no update entry ran, yet the call has still set the enabled state.
    EXPECT_FALSE(ui::UpdateCommandState(chain, reset));
    EXPECT_EQ(reset.enabled, true);

    ui::CmdUI unmapped(32846);  // nothing maps it
    EXPECT_FALSE(ui::UpdateCommandState(chain, unmapped));
    EXPECT_EQ(unmapped.enabled, false);
    EXPECT_FALSE(ui::RouteCommand(chain, 32846));
    EXPECT_TRUE(target.log.empty());

    // Asking whether a handler exists calls none.
    EXPECT_TRUE(chain.OnCmdMsg(32809, ui::kCommandCode, nullptr, true));
    EXPECT_TRUE(target.log.empty());

    // A status pane keeps its state when nobody answers.
    ui::CmdUI pane(10000);
    pane.SetText("Engine=000000");
    // With false as the third argument the enabled state stays unset, where the same call without
    // it stored false for 32846.
    EXPECT_FALSE(ui::UpdateCommandState(chain, pane, false));
    EXPECT_FALSE(pane.enabled.has_value());
    EXPECT_EQ(pane.text, "Engine=000000");
}

TEST(CommandRouting, TheFirstUpdateEntryDecides) {
    DerivedTarget disabling;  // its update of 32800 disables
    RunTarget plain("plain");  // has a command entry for 32800
    ui::CommandChain chain({&disabling, &plain});
    ui::CmdUI state(32800);
    EXPECT_TRUE(ui::UpdateCommandState(chain, state));
    // On its own, plain would have this item enabled through its command entry, so false shows
    // that the search ended at the first target.
    EXPECT_EQ(state.enabled, false);
}

}  // namespace

}  // namespace
}  // namespace command_target_test_cpp
