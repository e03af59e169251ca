#pragma once
// Behaviours every message loop must show, run against each backend.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/CVException.h"
#include "core/UserMessages.h"
#include "platform/Event.h"
#include "platform/Loop.h"

namespace loop_scenarios {

// A worker floods three ids while the user-interface thread keeps removing
// the third: the others arrive once and in order; of the third, what was
// delivered plus what was removed is exactly what was posted.
inline void FloodWhileRemoving(ui::Loop& loop) {
    const ui::MessageId ids[3] = {ui::Loop::RegisterMessage("test.flood.a"), ui::Loop::RegisterMessage("test.flood.b"),
                                  ui::Loop::RegisterMessage("test.flood.c")};
    constexpr int kTotal = 10000;
    std::vector<int> seen[3];
    std::size_t removed = 0;
    std::mt19937 random(12345);
    ui::MessageTarget target(
        [&](const ui::Message& m) {
            for (int k = 0; k < 3; ++k) {
                if (m.id == ids[k]) seen[k].push_back(static_cast<int>(m.wParam));
            }
            if (m.id == ids[0] && (seen[0].size() == 1 || random() % 8 == 0)) removed += loop.RemoveQueued(ids[2]);
        },
        &loop);
    ui::Event firstBurst;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < kTotal; ++i) {
            loop.Post(target.GetId(), ids[i % 3], static_cast<ui::WParam>(i));
            if (i == 299) firstBurst.Set();
        }
        done = true;
        // The loop may have handled the last message before this: nothing
        // else would make it look again.
        loop.Wake();
    });
    firstBurst.Wait();
    const std::size_t expected[3] = {3334, 3333, 3333};
    bool finished = loop.PumpUntil([&] {
        return done && seen[0].size() >= expected[0] && seen[1].size() >= expected[1] &&
               seen[2].size() + removed >= expected[2];
    });
    worker.join();
    loop.PumpUntilIdle();
    EXPECT_TRUE(finished);
    for (int k = 0; k < 2; ++k) {
        std::vector<int> all;
        for (int i = k; i < kTotal; i += 3) all.push_back(i);
        EXPECT_EQ(seen[k], all) << "id " << k;
    }
    EXPECT_EQ(seen[2].size() + removed, expected[2]);
    EXPECT_GT(removed, 0u);
    for (std::size_t i = 0; i < seen[2].size(); ++i) {
        ASSERT_EQ(seen[2][i] % 3, 2);
        if (i > 0) {
            ASSERT_LT(seen[2][i - 1], seen[2][i]) << "out of order or doubled";
        }
    }
    EXPECT_EQ(loop.RemoveQueued(ids[2]), 0u);
}

// The run thread's hand-over: post, wait on the event; an idle hook sets the
// event once the handler ran. Each handler runs before the next post.
inline void HandOverRounds(ui::Loop& loop, int rounds) {
    const ui::MessageId frame = ui::Loop::RegisterMessage("test.handover.frame");
    ui::Event event;
    std::atomic<int> handled{0};
    std::atomic<int> outOfStep{0};
    std::atomic<bool> abandon{false};
    bool releasePending = false;
    ui::MessageTarget target(
        [&](const ui::Message& m) {
            if (static_cast<int>(m.wParam) != handled.load() + 1) ++outOfStep;
            ++handled;
            releasePending = true;
        },
        &loop);
    int hook = loop.AddIdleHook([&](int) {
        if (releasePending) {
            releasePending = false;
            event.Set();
        }
        return false;
    });
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 1; i <= rounds && !abandon; ++i) {
            event.Reset();
            loop.Post(target.GetId(), frame, static_cast<ui::WParam>(i));
            event.Wait();
            if (handled.load() != i && !abandon) ++outOfStep;
        }
        done = true;
        loop.Wake();
    });
    bool finished = loop.PumpUntil([&] { return done.load(); });
    if (!finished) {
        abandon = true;
        event.Set();
    }
    worker.join();
    loop.RemoveIdleHook(hook);
    EXPECT_TRUE(finished);
    EXPECT_EQ(handled.load(), rounds);
    EXPECT_EQ(outOfStep.load(), 0);
}

// A modal loop delivers messages but runs no idle hook; the outer loop runs
// them again afterwards.
inline void ModalLoopRunsNoIdleHooks(ui::Loop& loop) {
    const ui::MessageId step = ui::Loop::RegisterMessage("test.modal.step");
    int idleCalls = 0;
    int hook = loop.AddIdleHook([&](int) {
        ++idleCalls;
        return false;
    });
    ui::Event handledOne;
    int delivered = 0;
    ui::MessageTarget target(
        [&](const ui::Message&) {
            ++delivered;
            handledOne.Set();
        },
        &loop);
    // Each message waits for the previous one to be handled, so the modal
    // loop finds its queue empty in between.
    std::thread worker([&] {
        for (int i = 0; i < 5; ++i) {
            handledOne.Reset();
            loop.Post(target.GetId(), step, 0);
            handledOne.Wait();
        }
    });
    EXPECT_TRUE(loop.RunModal([&] { return delivered == 5; }));
    worker.join();
    EXPECT_EQ(idleCalls, 0);
    loop.Post(target.GetId(), step, 0);
    EXPECT_TRUE(loop.PumpUntilIdle());
    EXPECT_GT(idleCalls, 0);
    loop.RemoveIdleHook(hook);
}

// Idle counts run 0, 1, 2 and start again at 0 after a message; a message an
// idle hook posts is handled before the next idle round.
inline void IdleCountsRestartAfterMessages(ui::Loop& loop) {
    const ui::MessageId id = ui::Loop::RegisterMessage("test.idle.message");
    std::vector<std::string> log;
    bool postFromIdle = false;
    ui::MessageTarget target([&](const ui::Message& m) { log.push_back("message " + std::to_string(m.wParam)); },
                             &loop);
    int hook = loop.AddIdleHook([&](int count) {
        log.push_back("idle " + std::to_string(count));
        if (postFromIdle && count == 1) {
            postFromIdle = false;
            loop.Post(target.GetId(), id, 7);
        }
        return count < 2;
    });
    loop.Post(target.GetId(), id, 1);
    ASSERT_TRUE(loop.PumpUntilIdle());
    EXPECT_EQ(log, (std::vector<std::string>{"message 1", "idle 0", "idle 1", "idle 2"}));

    log.clear();
    postFromIdle = true;
    loop.Post(target.GetId(), id, 2);
    ASSERT_TRUE(loop.PumpUntilIdle());
    EXPECT_EQ(log, (std::vector<std::string>{"message 2", "idle 0", "idle 1", "message 7", "idle 0", "idle 1",
                                             "idle 2"}));
    loop.RemoveIdleHook(hook);
}

// An exception from a handler or an idle hook is shown once; the next
// message is still delivered.
inline void ExceptionsAreReportedAndTheLoopGoesOn(ui::Loop& loop) {
    RecordingMessageSink sink;
    ScopedUserMessageSink scope(sink);
    const ui::MessageId id = ui::Loop::RegisterMessage("test.guard.message");
    std::vector<int> delivered;
    ui::MessageTarget target(
        [&](const ui::Message& m) {
            if (m.wParam == 1) throw CVException(1928);
            if (m.wParam == 2) throw std::runtime_error("disk on fire");
            delivered.push_back(static_cast<int>(m.wParam));
        },
        &loop);
    bool thrown = false;
    int hook = loop.AddIdleHook([&](int) -> bool {
        if (!thrown) {
            thrown = true;
            throw std::runtime_error("idle failed");
        }
        return false;
    });
    for (ui::WParam w : {1, 2, 3}) loop.Post(target.GetId(), id, w);
    EXPECT_TRUE(loop.PumpUntilIdle());
    loop.RemoveIdleHook(hook);
    EXPECT_EQ(delivered, std::vector<int>{3});
    ASSERT_EQ(sink.messages.size(), 3u);
    EXPECT_EQ(sink.messages[0].text, "Could not complete your request because the file contains errors.");
    EXPECT_NE(sink.messages[1].text.find("disk on fire"), std::string::npos);
    EXPECT_NE(sink.messages[2].text.find("idle failed"), std::string::npos);
}

// A target that goes away takes its queued messages and timers with it,
// also when it removes itself from its own handler; later posts are dropped.
// The count of posted messages waiting follows.
inline void TargetsTakeTheirMessagesAlong(ui::Loop& loop) {
    EXPECT_FALSE(loop.HasPostedMessages());
    const ui::MessageId id = ui::Loop::RegisterMessage("test.target.message");
    std::vector<int> toGone, toSelf, toOther;
    auto gone = std::make_unique<ui::MessageTarget>(
        [&](const ui::Message& m) { toGone.push_back(static_cast<int>(m.wParam)); }, &loop);
    std::unique_ptr<ui::MessageTarget> self;
    self = std::make_unique<ui::MessageTarget>(
        [&](const ui::Message& m) {
            toSelf.push_back(static_cast<int>(m.wParam));
            self.reset();
        },
        &loop);
    ui::MessageTarget other([&](const ui::Message& m) { toOther.push_back(static_cast<int>(m.wParam)); }, &loop);
    const ui::TargetId goneId = gone->GetId();
    const ui::TargetId selfId = self->GetId();
    loop.Post(goneId, id, 1);
    loop.Post(selfId, id, 2);
    loop.Post(other.GetId(), id, 3);
    loop.Post(goneId, id, 4);
    loop.Post(selfId, id, 5);
    EXPECT_TRUE(loop.HasPostedMessages());
    EXPECT_TRUE(loop.SetTimer(goneId, 1, 1));
    gone.reset();
    EXPECT_FALSE(loop.Post(goneId, id, 6));
    EXPECT_FALSE(loop.SetTimer(goneId, 1, 1));
    EXPECT_FALSE(loop.KillTimer(goneId, 1));
    EXPECT_TRUE(loop.PumpUntilIdle());
    EXPECT_FALSE(loop.HasPostedMessages());
    EXPECT_TRUE(toGone.empty());
    EXPECT_EQ(toSelf, std::vector<int>{2});
    EXPECT_EQ(toOther, std::vector<int>{3});
    EXPECT_EQ(self, nullptr);
    EXPECT_FALSE(loop.Post(selfId, id, 7));
    EXPECT_EQ(loop.RemoveQueued(id), 0u);
}

// A handler may pump: what waits is delivered inside it, in order; quitting
// makes PumpOne answer false from then on, and the outer Run returns at once.
inline void NestedPumpingAndQuit(ui::Loop& loop) {
    const ui::MessageId id = ui::Loop::RegisterMessage("test.nested.message");
    std::vector<std::string> log;
    ui::MessageTarget target(
        [&](const ui::Message& m) {
            log.push_back("begin " + std::to_string(m.wParam));
            if (m.wParam == 1) {
                while (loop.HasPending()) {
                    if (!loop.PumpOne()) break;
                }
            }
            if (m.wParam == 3) loop.Quit(3);
            log.push_back("end " + std::to_string(m.wParam));
        },
        &loop);
    for (ui::WParam w : {1, 2, 3}) loop.Post(target.GetId(), id, w);
    while (loop.HasPending()) {
        if (!loop.PumpOne()) break;
    }
    EXPECT_EQ(log, (std::vector<std::string>{"begin 1", "begin 2", "end 2", "begin 3", "end 3", "end 1"}));
    EXPECT_TRUE(loop.IsQuitRequested());
    EXPECT_FALSE(loop.PumpOne());
    EXPECT_EQ(loop.Run(), 3);
}

}  // namespace loop_scenarios
