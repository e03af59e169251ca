// Mouse, keys and capture reaching a view's tool through its window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QStatusTipEvent>
#include <QTest>

#include "core/CVException.h"
#include "core/CoreClasses.h"
#include "core/TWorldObject.h"
#include "core/UserMessages.h"
#include "support/test_gl_view.h"

namespace view_input_test_cpp {
namespace {

namespace {

// What happened to the tools of one test.
struct ToolLog {
    // Phase 0 starts a gesture, 1 follows the pointer and 2 ends it. In the tests' left drags the
    // state is 1 at the press and 0 from the release on.
    std::vector<std::tuple<int, int, int, int>> mouse;  // phase, x, y, button state
    // Cancelled and aborted, in the order EndTracking gets them: both false after a normal
    // release, both true after the tool has thrown.
    std::vector<std::pair<bool, bool>> ends;
    std::vector<int> keys;
    // Shift and Ctrl as the window reported them at each mouse call.
    std::vector<std::pair<bool, bool>> modifiers;
    int commits = 0;
    // Counted apart from commits, because Commit deletes the tool and raises both, while a tool
    // dropped without a commit raises only this one.
    int destroyed = 0;
};

// Writes all it sees into the test's log rather than into itself, since the tool is already
// deleted when most checks run. The log and the host must outlive it.
class FakeTool : public ViewTool {
public:
    FakeTool(ToolLog& log, const ViewHost& host) : log_(log), host_(host) {}
    ~FakeTool() override { ++log_.destroyed; }
    void HandleMouse(int phase, ScreenPoint p, int state) override {
        log_.mouse.emplace_back(phase, p.x, p.y, state);
        log_.modifiers.emplace_back(host_.IsShiftDown(), host_.IsCtrlDown());
        // Throws after logging, so the failing call still shows up in the log. The phase 0 and
        // phase 2 calls never throw.
        if (throwOnMove && phase == 1 && state == 0) throw CVException(1928);
    }
    // Done once the button that started it is up.
    bool IsTrackingFinished(bool buttonDown, int /*clicks*/) override { return !buttonDown; }
    void EndTracking(bool cancelled, bool aborted) override { log_.ends.emplace_back(cancelled, aborted); }
    // Logs each key but claims only Escape, so a test can see that a key reached the tool even
    // when the tool did not use it.
    bool HandleKey(int key) override {
        log_.keys.push_back(key);
        return key == keys::kEscape;
    }
    void GetStatusText(int, int, const PickHitList&, std::string&) override {}
    bool AcceptsHoverFeedback() override { return true; }
    void DrawFeedback() override {}
    void Commit() override {
        ++log_.commits;
        // The tool deletes itself here, so whoever calls Commit must have given up its unique_ptr
        // first and must not touch the tool afterwards.
        delete this;
    }
    bool throwOnMove = false;

private:
    ToolLog& log_;
    const ViewHost& host_;
};

// Catches the status tips the view sends up to its frame.
class StatusCatcher : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::StatusTip) tips.push_back(static_cast<QStatusTipEvent*>(event)->tip());
        // The base filter returns false, so the tip is only overheard and still reaches the
        // watched widget.
        return QObject::eventFilter(watched, event);
    }
    std::vector<QString> tips;
};

class ViewInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterCoreClasses();
        shown = std::make_unique<ShownView>(200, 150);
        view().toolFactory = [this](int button) -> std::unique_ptr<ViewTool> {
            auto tool = std::make_unique<FakeTool>(log, widget());
            // The flag is copied when the tool is made, so a test has to set throwOnMove before it
            // presses the button.
            tool->throwOnMove = throwOnMove;
            startedWith.push_back(button);
            return tool;
        };
        widget().activateWindow();
    }
    TestGLView& view() { return shown->View(); }
    GLViewWidget& widget() { return shown->Widget(); }

    std::unique_ptr<ShownView> shown;
    ToolLog log;
    std::vector<int> startedWith;
    bool throwOnMove = false;
};

// Follows a whole gesture: the press makes the tool and takes the capture, the release ends
// tracking, commits once and gives the capture back.
TEST_F(ViewInputTest, ALeftDragRunsTheToolAndItsEndCommitsItOnce) {
    QTest::mousePress(&widget(), Qt::LeftButton, {}, QPoint(20, 30));
    ASSERT_NE(view().GetTrackingTool(), nullptr);
    EXPECT_TRUE(widget().HasCapture());
    QTest::mouseMove(&widget(), QPoint(25, 35));
    QTest::mouseRelease(&widget(), Qt::LeftButton, {}, QPoint(25, 35));

    EXPECT_EQ(startedWith, std::vector<int>{0});
    // Only a lower bound, since the checks below look at the first call and the last two; further
    // moves in between do no harm.
    ASSERT_GE(log.mouse.size(), 4u);
    EXPECT_EQ(log.mouse.front(), std::make_tuple(0, 20, 30, 1));
    // The release itself arrives as a last phase 1 call at the release point with state 0,
    // followed by the phase 2 call, which carries zeros instead of a position.
    EXPECT_EQ(log.mouse[log.mouse.size() - 2], std::make_tuple(1, 25, 35, 0));
    EXPECT_EQ(log.mouse.back(), std::make_tuple(2, 0, 0, 0));
    EXPECT_EQ(log.ends, (std::vector<std::pair<bool, bool>>{{false, false}}));
    EXPECT_EQ(log.commits, 1);
    EXPECT_EQ(view().GetTrackingTool(), nullptr);
    EXPECT_FALSE(widget().HasCapture());
}

TEST_F(ViewInputTest, ALostCaptureCommitsTheToolOnce) {
    for (QEvent::Type loss : {QEvent::UngrabMouse, QEvent::WindowDeactivate}) {
        // Assigning clears the log in place, so the factory's reference to it stays good and the
        // counts of the second round start from zero.
        log = ToolLog();
        QTest::mousePress(&widget(), Qt::LeftButton, {}, QPoint(20, 30));
        ASSERT_NE(view().GetTrackingTool(), nullptr);
        QEvent event(loss);
        // sendEvent delivers before it returns, so the event can live on the stack and the result
        // can be checked at once.
        QApplication::sendEvent(&widget(), &event);
        EXPECT_EQ(log.commits, 1) << loss;
        EXPECT_FALSE(widget().HasCapture());
        // The button coming up later finds no tool.
        QTest::mouseRelease(&widget(), Qt::LeftButton, {}, QPoint(20, 30));
        EXPECT_EQ(log.commits, 1) << loss;
        // Exactly one destruction shows that the tool's own delete in Commit was the only one.
        EXPECT_EQ(log.destroyed, 1) << loss;
    }
}

TEST_F(ViewInputTest, ARightDragNeverReachesALeftButtonTool) {
    QTest::mousePress(&widget(), Qt::LeftButton, {}, QPoint(20, 30));
    // The count is taken from the log instead of being written as a number, so the test does not
    // depend on how many calls a press makes.
    const size_t afterStart = log.mouse.size();
    QTest::mousePress(&widget(), Qt::RightButton, {}, QPoint(40, 40));
    QTest::mouseRelease(&widget(), Qt::RightButton, {}, QPoint(40, 40));
    EXPECT_EQ(log.mouse.size(), afterStart);
    // The right button did not ask the factory for a tool of its own either.
    EXPECT_EQ(startedWith, std::vector<int>{0});
    EXPECT_NE(view().GetTrackingTool(), nullptr);
    EXPECT_EQ(log.commits, 0);
    QTest::mouseRelease(&widget(), Qt::LeftButton, {}, QPoint(20, 30));
    EXPECT_EQ(log.commits, 1);
}

TEST_F(ViewInputTest, AThrowingToolIsEndedDestroyedAndReported) {
    // Declared before the sink that refers to it, so it is destroyed after the sink.
    RecordingMessageSink messages;
    ScopedUserMessageSink sink(messages);
    throwOnMove = true;
    const QCursor cross(Qt::CrossCursor);
    // A cursor other than the arrow is set first; otherwise the return to the arrow after the
    // failure would prove nothing.
    view().SetViewCursor(&cross, true);
    ASSERT_EQ(widget().cursor().shape(), Qt::CrossCursor);
    QTest::mousePress(&widget(), Qt::LeftButton, {}, QPoint(20, 30));
    ASSERT_NE(view().GetTrackingTool(), nullptr);
    QTest::mouseMove(&widget(), QPoint(30, 30));

    EXPECT_EQ(log.ends, (std::vector<std::pair<bool, bool>>{{true, true}}));
    EXPECT_EQ(log.destroyed, 1);
    // Destroyed once but never committed: the tool did not delete itself, its holder did.
    EXPECT_EQ(log.commits, 0);
    EXPECT_EQ(view().GetTrackingTool(), nullptr);
    EXPECT_FALSE(widget().HasCapture());
    EXPECT_EQ(view().GetViewCursor(), nullptr);
    EXPECT_EQ(widget().cursor().shape(), Qt::ArrowCursor);
    ASSERT_EQ(messages.messages.size(), 1u);
    // The text belongs to code 1928, the one the tool throws.
    EXPECT_NE(messages.messages[0].text.find("the file contains errors"), std::string::npos);
}

TEST_F(ViewInputTest, TheToolSeesTheModifiersOfTheMouseEventItHandles) {
    QTest::mousePress(&widget(), Qt::LeftButton, Qt::ShiftModifier, QPoint(20, 30));
    QTest::mouseRelease(&widget(), Qt::LeftButton, Qt::ControlModifier, QPoint(20, 30));
    // A second gesture without modifiers shows that the Ctrl of the first release does not stick.
    QTest::mousePress(&widget(), Qt::LeftButton, {}, QPoint(20, 30));
    QTest::mouseRelease(&widget(), Qt::LeftButton, {}, QPoint(20, 30));
    // Press, release and end of each gesture: the end has the release's.
    const std::vector<std::pair<bool, bool>> expected = {{true, false},  {false, true}, {false, true},
                                                         {false, false}, {false, false}, {false, false}};
    EXPECT_EQ(log.modifiers, expected);
}

TEST_F(ViewInputTest, SystemCursorsShowAsTheToolkitsShapes) {
    const struct {
        SystemCursor kind;
        Qt::CursorShape shape;
    } rows[] = {{SystemCursor::SizeAll, Qt::SizeAllCursor},
                {SystemCursor::SizeNorthSouth, Qt::SizeVerCursor},
                {SystemCursor::Blank, Qt::BlankCursor}};
    for (const auto& row : rows) {
        view().SetSystemCursor(row.kind, true);
        EXPECT_EQ(widget().cursor().shape(), row.shape);
    }
    // The last row left the cursor blank, so the arrow can only come from the reset.
    view().ResetCursor();
    EXPECT_EQ(widget().cursor().shape(), Qt::ArrowCursor);
}

TEST_F(ViewInputTest, KeysGoToTheToolFirst) {
    // The press comes first because a tracking tool exists only during a gesture.
    QTest::mousePress(&widget(), Qt::LeftButton, {}, QPoint(20, 30));
    QTest::keyClick(&widget(), Qt::Key_Escape);
    QTest::keyClick(&widget(), Qt::Key_A);
    // The plain A key arrives as the capital letter's code, and it is logged although HandleKey
    // returned false for it.
    EXPECT_EQ(log.keys, (std::vector<int>{keys::kEscape, 'A'}));
    // Ends the gesture so that the tool goes while its log still exists; at teardown the log is
    // destroyed before the view.
    QTest::mouseRelease(&widget(), Qt::LeftButton, {}, QPoint(20, 30));
}

TEST_F(ViewInputTest, HoverTextReachesTheFrameAsAStatusTip) {
    auto* a = new TWorldObject;
    auto* b = new TWorldObject;
    a->SetName("Arm");
    b->SetName("Base");
    view().scriptedPicks = [&](int, int, int, int, PickHitList& hits) {
        hits.Clear();
        // The first object is hit twice, to show that the text names it only once.
        for (TWorldObject* o : {a, b, a}) {
            PickHit hit;
            hit.object = o;
            hit.filled = true;
            hits.Append(hit);
        }
    };
    StatusCatcher catcher;
    std::string text;
    {
        // The view goes into a frame for the check and back out afterwards,
        // so the frame never deletes it.
        QWidget frame;
        frame.installEventFilter(&catcher);
        widget().setParent(&frame);
        widget().show();
        frame.resize(200, 150);
        frame.show();
        (void)QTest::qWaitForWindowExposed(&frame);
        // Without a button held the test moves the real pointer, whose
        // motion arrives later.
        QTest::mouseMove(&widget(), QPoint(50, 50));
        (void)QTest::qWaitFor([&] { return !catcher.tips.empty(); }, 5000);
        if (!catcher.tips.empty()) text = catcher.tips.back().toStdString();
        widget().setParent(nullptr);
    }
    std::string da, db;
    a->GetDescription(da);
    b->GetDescription(db);
    // Descriptions are joined in the order of the hits with repeats dropped, so a, b, a gives a
    // and then b.
    EXPECT_EQ(text, da + ", " + db);
    EXPECT_EQ(view().GetOverlayObject(), a);

    // The lambda refers to this function's locals, so it is taken out before the objects go.
    view().scriptedPicks = nullptr;
    a->Destroy();
    b->Destroy();
    // Destroying the object under the mouse must also clear the view's pointer to it, or the next
    // frame would outline a deleted object.
    EXPECT_EQ(view().GetOverlayObject(), nullptr);
}

}  // namespace

}  // namespace
}  // namespace view_input_test_cpp
