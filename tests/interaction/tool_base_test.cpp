// The tool base as a view drives it: a click told from a drag, a gesture as
// one undo step named by its command, the repeat timer, the retained
// feedback lines, and a failing tool putting the world back.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/CVException.h"
#include "document/CUndoRedoHandler.h"
#include "document/TActionMgr.h"
#include "interaction/TSelectionTool.h"
#include "model/TBoxBody.h"
#include "platform/CommandTarget.h"
#include "render/views/ViewTools.h"
#include "support/tool_harness.h"

namespace tool_base_test_cpp {
namespace {

using namespace tool_test;

struct Step {
    int phase;
    ScreenPoint start, a, b;
    bool moved;
    int clicks;
};

// What the tools of one test did.
struct ToolLog {
    std::vector<Step> steps;
    int begins = 0;
    int does = 0;
    int applies = 0;
    std::vector<std::pair<bool, bool>> ends;
    // What the view asked ShouldRelease: button down, clicks.
    std::vector<std::pair<bool, int>> releaseAsks;
    int destroyed = 0;
};

// How the next tool behaves.
struct ProbeSetup {
    // Moved by the drag: x follows the pointer at 0.01 units a pixel.
    TBoxBody* body = nullptr;
    uint32_t repeatInterval = 0;
    // The Track call (counted from 0) that throws, and its code.
    int throwAtStep = -1;
    int32_t throwCode = 0;
    bool failApply = false;
    // Draws a line from the press to the pointer as its feedback.
    bool lineFeedback = false;
};

// A tool of command 32772 that records what reaches it and, when set up
// so, moves a body as one undoable, modifying step.
class ProbeTool : public TSelectionTool {
public:
    ProbeTool(C3DOpenGLView* view, ToolLog& log, const ProbeSetup& setup)
        : TSelectionTool(32772, view, true, true), log_(log), setup_(setup) {
        SetModifies(true, false);
        SetRepeatInterval(setup.repeatInterval);
    }
    ~ProbeTool() override { ++log_.destroyed; }

    void BeginEdit() override {
        ++log_.begins;
        TSelectionTool::BeginEdit();
    }
    void Do() override {
        ++log_.does;
        if (setup_.body) AddChange(setup_.body, 50006);
    }
    void Apply() override {
        ++log_.applies;
        if (setup_.failApply) ThrowCVException(1837);
    }
    void Track(int phase, ScreenPoint start, ScreenPoint a, ScreenPoint b, bool moved, int clicks) override {
        log_.steps.push_back(Step{phase, start, a, b, moved, clicks});
        if (setup_.body && phase == 1 && moved) {
            CoordinateFrame frame = setup_.body->GetLocalFrame();
            frame.SetOriginComponent(0, 0.01 * (b.x - start.x));
            setup_.body->SetLocalFrame(frame);
        }
        if (static_cast<int>(log_.steps.size()) - 1 == setup_.throwAtStep) ThrowCVException(setup_.throwCode);
    }
    void EndTracking(bool abort, bool revert) override {
        log_.ends.emplace_back(abort, revert);
        TSelectionTool::EndTracking(abort, revert);
    }
    bool ShouldRelease(bool buttonDown, int clicks) override {
        log_.releaseAsks.emplace_back(buttonDown, clicks);
        return TSelectionTool::ShouldRelease(buttonDown, clicks);
    }
    void DrawFeedback(ScreenPoint start, ScreenPoint point, bool show, bool moved) override {
        // Drawing and erasing are the same XOR stroke.
        if (setup_.lineFeedback) DrawFeedbackLine(start, point);
        TSelectionTool::DrawFeedback(start, point, show, moved);
    }

private:
    ToolLog& log_;
    ProbeSetup setup_;
};

class ToolBaseTest : public ToolFixture {
protected:
    ToolBaseTest() {
        SetToolMaker(ToolClass::TBoxTool, [this](const ToolRequest& request) -> std::unique_ptr<ViewTool> {
            auto tool = std::make_unique<ProbeTool>(request.view, log, setup);
            made = tool.get();
            return tool;
        });
        C3DOpenGLView::SetToolMode(32772, true);
    }

    // The tool now tracking, when it is the probe.
    ProbeTool* Tracking() { return dynamic_cast<ProbeTool*>(view->GetTrackingTool()); }

    std::vector<bool> MovedFlags() const {
        std::vector<bool> flags;
        for (const Step& s : log.steps)
            if (s.phase == 1) flags.push_back(s.moved);
        return flags;
    }

    ToolLog log;
    ProbeSetup setup;
    ProbeTool* made = nullptr;
};

bool Same(ScreenPoint p, int x, int y) { return p.x == x && p.y == y; }

TEST_F(ToolBaseTest, MovesWithinFivePixelsStayAtThePressAndTheCommitPerformsOnce) {
    const std::vector<std::pair<int, int>> gestures[] = {
        {},
        {{3, 0}, {5, 5}, {-5, 2}, {0, -5}},
    };
    for (const auto& moves : gestures) {
        SCOPED_TRACE(moves.size());
        log = ToolLog{};
        Press(100, 100);
        Tick(300);
        for (const auto& [dx, dy] : moves) Move(100 + dx, 100 + dy);
        Release(100, 100);

        EXPECT_EQ(log.begins, 0);
        // The press, the moves, the release (a move), the end.
        ASSERT_EQ(log.steps.size(), moves.size() + 3);
        for (const Step& s : log.steps) {
            EXPECT_TRUE(Same(s.start, 100, 100));
            if (s.phase == 1) {
                EXPECT_FALSE(s.moved);
                EXPECT_TRUE(Same(s.b, 100, 100)) << s.b.x << "," << s.b.y;
            }
        }
        EXPECT_EQ(log.steps.back().phase, 2);
        // The commit ran Do and Apply once each.
        EXPECT_EQ(log.does, 1);
        EXPECT_EQ(log.applies, 1);
        EXPECT_EQ(log.ends, (std::vector<std::pair<bool, bool>>{{false, false}}));
    }
}

TEST_F(ToolBaseTest, TheDragStartsAfterTheDelayAtTheSamePointAndStaysStarted) {
    // The press at tick 0 must not read as "no press time"; one just before
    // the 32-bit tick count wraps must still wait its delay.
    for (uint64_t pressedAt : {uint64_t{0}, uint64_t{0xFFFFFFFF} - 50}) {
        SCOPED_TRACE(pressedAt);
        log = ToolLog{};
        clock.SetMilliseconds(pressedAt);
        Press(100, 100);
        Tick(180);
        Move(106, 100);  // far enough, too soon: held at the press
        EXPECT_EQ(log.begins, 0);
        EXPECT_TRUE(Same(log.steps.back().b, 100, 100));
        Tick(1);
        Move(106, 100);  // the same place a moment later is a drag
        EXPECT_EQ(log.begins, 1);
        EXPECT_EQ(log.does, 1);
        EXPECT_TRUE(Same(log.steps.back().b, 106, 100));
        EXPECT_TRUE(Same(log.steps.back().a, 100, 100));
        Move(100, 100);  // back at the press: still a drag
        Move(100, 100);  // the same point again: no move this step
        Move(101, 100);
        EXPECT_EQ(MovedFlags(), (std::vector<bool>{false, true, true, false, true}));
        EXPECT_EQ(Tracking()->GetThresholdOrigin().x, TToolBase::kPassedOrigin);
        Release(101, 100);
        EXPECT_EQ(log.begins, 1);
        EXPECT_EQ(log.does, 1);
        EXPECT_EQ(log.applies, 1);
    }
}

TEST_F(ToolBaseTest, TheViewAsksForReleaseWithTheClickKindOfEachMessage) {
    Press(100, 100);
    Move(101, 100);
    DoubleClick(101, 100);
    Release(101, 100);
    EXPECT_EQ(log.releaseAsks, (std::vector<std::pair<bool, int>>{{true, 1}, {true, 0}, {true, 2}, {false, 0}}));
    // The second press of the double click reached the tool as a move with
    // its click kind.
    ASSERT_GE(log.steps.size(), 3u);
    EXPECT_EQ(log.steps[2].phase, 1);
    EXPECT_EQ(log.steps[2].clicks, 2);
}

TEST_F(ToolBaseTest, TheRepeatTimerTicksOnlyDuringTheGestureAndFollowsItsInterval) {
    setup.repeatInterval = 50;
    Press(100, 100);
    Tick(50);
    Tick(50);
    Move(140, 100);  // too soon for a drag: held at the press
    Tick(50);
    Tick(50);
    ASSERT_EQ(log.steps.size(), 6u);
    for (int i : {1, 2, 4, 5}) {
        SCOPED_TRACE(i);
        const Step& tick = log.steps[static_cast<size_t>(i)];
        EXPECT_EQ(tick.phase, 1);
        EXPECT_FALSE(tick.moved);
        EXPECT_EQ(tick.clicks, 0);
        // (start, current, current): the point the tool last saw, twice.
        EXPECT_TRUE(Same(tick.a, 100, 100));
        EXPECT_TRUE(Same(tick.b, 100, 100));
    }

    // A new interval starts the timer again from now.
    made->SetRepeatInterval(120);
    Tick(100);
    EXPECT_EQ(log.steps.size(), 6u);
    Tick(20);
    EXPECT_EQ(log.steps.size(), 7u);

    Release(140, 100);
    const size_t atEnd = log.steps.size();
    for (int i = 0; i < 4; ++i) Tick(120);
    EXPECT_EQ(log.steps.size(), atEnd);
}

TEST_F(ToolBaseTest, AThrowingTickAbortsTheGesture) {
    setup.repeatInterval = 50;
    setup.throwAtStep = 2;  // the second tick
    setup.throwCode = 1837;
    Press(100, 100);
    Tick(50);
    Tick(50);
    EXPECT_EQ(view->GetTrackingTool(), nullptr);
    EXPECT_FALSE(host.captured);
    EXPECT_EQ(log.ends, (std::vector<std::pair<bool, bool>>{{true, true}}));
    EXPECT_EQ(log.destroyed, 1);
    EXPECT_EQ(MessageTexts().size(), 1u);
    Tick(200);
    EXPECT_EQ(log.steps.size(), 3u);
}

TEST_F(ToolBaseTest, AFailingGesturePutsTheWorldBackAndShowsTheCursor) {
    const struct {
        const char* what;
        int throwAtStep;  // 0 press, 1 and 2 moves, 3 the end
        int32_t code;
        std::vector<std::string> messages;
    } rows[] = {
        {"abandoned at the end", 3, 0, {}},
        {"refused mid-drag", 2, 1837,
         {"Could not complete your request because you have clicked outside of the edit plane."}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        log = ToolLog{};
        messages.messages.clear();
        setup.body = AddBox(0, 0, 0, 1);
        setup.throwAtStep = row.throwAtStep;
        setup.throwCode = row.code;
        const Blocks before = WorldBlocks();

        Press(100, 100);
        Tick(200);
        Move(150, 100);
        EXPECT_EQ(host.shownCursor, RecordedSystemCursor(SystemCursor::Blank));
        EXPECT_FALSE(SameWorld(before));  // the body moved
        Move(160, 100);
        Release(160, 100);

        EXPECT_TRUE(SameWorld(before));
        EXPECT_EQ(host.shownCursor, nullptr);
        EXPECT_FALSE(host.captured);
        EXPECT_EQ(log.ends, (std::vector<std::pair<bool, bool>>{{true, true}}));
        EXPECT_EQ(log.destroyed, 1);
        EXPECT_EQ(log.applies, 0);
        EXPECT_EQ(MessageTexts(), row.messages);
        EXPECT_TRUE(!Actions() || !Actions()->CanUndo());
    }
}

TEST_F(ToolBaseTest, AFailingCommitIsReportedOnceAndUndone) {
    setup.body = AddBox(0, 0, 0, 1);
    setup.failApply = true;
    const Blocks before = WorldBlocks();
    Drag(100, 100, 150, 100);
    EXPECT_TRUE(SameWorld(before));
    EXPECT_EQ(MessageTexts().size(), 1u);
    EXPECT_EQ(log.ends, (std::vector<std::pair<bool, bool>>{{false, false}}));
    EXPECT_EQ(log.destroyed, 1);
    EXPECT_TRUE(!Actions() || !Actions()->CanUndo());
}

TEST_F(ToolBaseTest, AGestureIsOneUndoStepNamedByItsCommand) {
    setup.body = AddBox(0, 0, 0, 1);
    const Blocks before = WorldBlocks();
    Press(100, 100);
    Tick(200);
    Move(150, 100);
    Move(180, 100);
    Release(180, 100);
    const Blocks after = WorldBlocks();
    EXPECT_FALSE(SameWorld(before));
    EXPECT_DOUBLE_EQ(setup.body->GetLocalFrame().GetOrigin()[0], 0.8);
    EXPECT_TRUE(document->IsModified());

    ASSERT_NE(Actions(), nullptr);
    EXPECT_EQ(Actions()->GetCount(), 1);
    ui::CmdUI undo(CUndoRedoHandler::kUndoCommand);
    ASSERT_TRUE(ui::UpdateCommandState(*document, undo));
    EXPECT_TRUE(undo.IsEnabled());
    EXPECT_EQ(undo.text, "Undo Box\tCtrl+Z");

    ASSERT_TRUE(ui::RouteCommand(*document, CUndoRedoHandler::kUndoCommand));
    EXPECT_TRUE(SameWorld(before));
    ASSERT_TRUE(ui::RouteCommand(*document, CUndoRedoHandler::kRedoCommand));
    EXPECT_TRUE(SameWorld(after));
}

TEST_F(ToolBaseTest, LosingTheCaptureMidDragEndsAndCommitsTheToolOnce) {
    setup.body = AddBox(0, 0, 0, 1);
    Press(100, 100);
    Tick(200);
    Move(150, 100);
    LoseCapture();
    EXPECT_EQ(view->GetTrackingTool(), nullptr);
    EXPECT_EQ(log.ends, (std::vector<std::pair<bool, bool>>{{false, false}}));
    ASSERT_NE(Actions(), nullptr);
    EXPECT_EQ(Actions()->GetCount(), 1);
    // The button coming up later, and another loss, find no tool.
    Release(150, 100);
    LoseCapture();
    view->OnCaptureChanged();
    EXPECT_EQ(log.ends.size(), 1u);
    EXPECT_EQ(Actions()->GetCount(), 1);
    EXPECT_EQ(log.steps.back().phase, 2);
    EXPECT_EQ(host.shownCursor, nullptr);
}

TEST_F(ToolBaseTest, FeedbackLinesFollowThePointerAndGoWithTheGesture) {
    setup.lineFeedback = true;
    Press(100, 100);
    Tick(200);
    Move(150, 120);
    ProbeTool* tool = Tracking();
    ASSERT_NE(tool, nullptr);
    const auto& lines = tool->GetFeedbackLines().Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].from, (CanvasPoint{100, 100}));
    EXPECT_EQ(lines[0].to, (CanvasPoint{150, 120}));
    host.invalidations.clear();
    Move(160, 130);
    // Only the newest line: the old one was drawn again, which erased it.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].to, (CanvasPoint{160, 130}));
    EXPECT_FALSE(host.invalidations.empty());
    Release(160, 130);
    // Kept by the undo manager: the end erased what the tool drew.
    ASSERT_EQ(Actions()->GetCount(), 1);
    EXPECT_TRUE(made->GetFeedbackLines().IsEmpty());
}

}  // namespace
}  // namespace tool_base_test_cpp
