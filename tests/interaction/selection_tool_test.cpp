// The selection tool: the tool of commands without a tool of their own
// (which changes nothing), the return to "Select objects" after a gesture,
// its picks with and without the hits' own points, the coordinate pane, the
// plane object and the hidden cursor put back at the end.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/CVException.h"
#include "document/StatusPaneProvider.h"
#include "document/TActionMgr.h"
#include "interaction/TSelectionTool.h"
#include "model/TBoxBody.h"
#include "model/TCoord.h"
#include "model/TPlaneObject.h"
#include "model/TWorld.h"
#include "platform/CommandTarget.h"
#include "render/camera/TCameraBase.h"
#include "render/views/ViewPixelFormat.h"
#include "render/views/ViewTools.h"
#include "support/tool_harness.h"

namespace selection_tool_test_cpp {
namespace {

using namespace tool_test;

constexpr double kHalfTurn = 3.141592653589793;

CoordinateFrame FrameAt(double x, double y, double z, const Orientation& rotation = Orientation()) {
    const double origin[3] = {x, y, z};
    return CoordinateFrame(rotation, origin);
}

::testing::AssertionResult Near(const Vector3& actual, const Vector3& expected) {
    if ((actual - expected).Length() < 1e-9) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") instead of ("
                                         << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

class SelectionToolTest : public ToolFixture {
protected:
    // A plain selection tool of "Select objects" on the view, as the maker
    // makes it.
    std::unique_ptr<TSelectionTool> MakeTool() {
        return std::make_unique<TSelectionTool>(32903, view.get(), false, true);
    }
};

TEST_F(SelectionToolTest, ACommandWithoutAToolOfItsOwnChangesNothing) {
    TBoxBody* box = AddBox(0, 0, 0, 1);
    view->hits.push_back(ScriptedHit::At(box, 150, 100, 250, 200, Vector3(0, 0, -4.5), 0, 2));
    // An earlier edit that can be undone, with the document saved since.
    auto* earlier = new TEditAction(32799, &World(), true);
    earlier->AddChange(box, 50006);
    earlier->Commit();
    document->SetModifiedFlag(false);
    const Blocks before = WorldBlocks();

    // An id no tool has, and a command whose tool has no maker (taken away
    // here; each fixture registers the makers again): both get the
    // selection tool.
    SetToolMaker(ToolClass::TDragTool, nullptr);
    for (unsigned mode : {12345u, 32964u}) {
        SCOPED_TRACE(mode);
        C3DOpenGLView::SetToolMode(mode, true);
        Press(200, 150);
        auto* tool = dynamic_cast<TSelectionTool*>(view->GetTrackingTool());
        ASSERT_NE(tool, nullptr);
        EXPECT_EQ(tool->GetCommandId(), mode);
        EXPECT_FALSE(tool->IsUndoable());
        Release(200, 150);
        Drag(200, 150, 260, 90);
        Drag(10, 10, 100, 100);

        EXPECT_TRUE(SameWorld(before));
        EXPECT_FALSE(document->IsModified());
        ASSERT_NE(Actions(), nullptr);
        EXPECT_EQ(Actions()->GetCount(), 1);
        EXPECT_TRUE(Actions()->CanUndo());
        EXPECT_EQ(host.shownCursor, nullptr);
        EXPECT_TRUE(MessageTexts().empty());
    }
}

TEST_F(SelectionToolTest, AChosenToolLastsOneGestureUnlessChosenTwice) {
    const struct {
        std::vector<unsigned> chosen;
        unsigned after;
    } rows[] = {
        {{32899}, 32903},
        {{32899, 32899}, 32899},
        {{32903}, 32903},
        {{32905}, 32905},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.chosen[0] << " chosen " << row.chosen.size() << " times");
        C3DOpenGLView::SetToolMode(32903, false);
        for (unsigned id : row.chosen) ASSERT_TRUE(ui::RouteCommand(*view, id));
        Drag(100, 100, 150, 120);
        EXPECT_EQ(C3DOpenGLView::GetToolMode(), row.after);
        Click(100, 100);
        EXPECT_EQ(C3DOpenGLView::GetToolMode(), row.after);
    }
}

TEST_F(SelectionToolTest, PickNearestTakesTheFirstUnflaggedBodyHitOnItsSurface) {
    UseTopOrthographic();
    TCoord* coord = AddCoord(1.2, 0.2, 0.5);
    TBoxBody* handled = AddBox(-1, 0, 0, 1);
    // Upside down: its -z face (face 4) looks up at the camera.
    TBoxBody* box = AddBox(1, 0, 0, 1);
    box->SetLocalFrame(FrameAt(1, 0, 0, Orientation(kHalfTurn, 0, 0)));
    // The top face at world (1.2, 0.2, 0.5) is pixel (290, 135); the hits
    // there in front-to-back order. The face hit's own points lie either
    // side of that point, 4.5 units in front of the camera.
    view->hits = {
        ScriptedHit::At(coord, 280, 125, 300, 145, Vector3(1.2, 0.2, -4.5)),
        ScriptedHit::At(handled, 280, 125, 300, 145, Vector3(1.2, 0.2, -4.4), 1, 3),
        ScriptedHit::At(box, 280, 125, 300, 145, Vector3(), 0, 4),
    };
    view->hits[2].nearPoint = Vector3(1.1, 0.2, -4.5);
    view->hits[2].farPoint = Vector3(1.3, 0.2, -4.5);
    std::unique_ptr<TSelectionTool> tool = MakeTool();

    for (int workaround : {0, 1}) {
        SCOPED_TRACE(workaround);
        SetWorkaroundFlags(workaround);
        CoordinateFrame frame;
        EXPECT_EQ(tool->PickNearest(ScreenPoint{290, 135}, frame), box);
        // Faces are named only in a refined pick.
        EXPECT_EQ(view->pickFlags.back(), 1);
        // In the box's coordinates the point lies on its -z face, the
        // frame's z axis along the face's normal.
        EXPECT_TRUE(Near(frame.GetOrigin(), Vector3(0.2, -0.2, -0.5)));
        Vector3 z(0, 0, 1);
        frame.GetOrientation().RotateVector(z);
        EXPECT_NEAR(std::fabs(z.z), 1.0, 1e-9);
    }
    SetWorkaroundFlags(0);

    // Over the coord alone, or over nothing: no body.
    view->hits.resize(1);
    CoordinateFrame untouched = FrameAt(7, 7, 7);
    CoordinateFrame frame = untouched;
    EXPECT_EQ(tool->PickNearest(ScreenPoint{290, 135}, frame), nullptr);
    EXPECT_EQ(tool->PickNearest(ScreenPoint{20, 20}, frame), nullptr);
    EXPECT_TRUE(Near(frame.GetOrigin(), untouched.GetOrigin()));
}

TEST_F(SelectionToolTest, PickPointGivesTheHitsMidpointOrTheObjectsOwnPointInWorldCoordinates) {
    UseTopOrthographic();
    TCoord* coord = AddCoord(0.4, -0.2, 0.1);
    TBoxBody* box = AddBox(0, 0, 0, 1);
    view->hits = {ScriptedHit::At(box, 0, 0, 400, 300, Vector3(0, 0, -4.5), 0, 2),
                  ScriptedHit::At(coord, 0, 0, 400, 300, Vector3())};
    // Not where the coord is: which point is used shows.
    view->hits[1].nearPoint = Vector3(0.5, 0.1, -4.7);
    view->hits[1].farPoint = Vector3(0.7, 0.1, -4.9);
    std::unique_ptr<TSelectionTool> tool = MakeTool();

    const struct {
        int workaround;
        Vector3 expected;
    } rows[] = {
        {0, Vector3(0.6, 0.1, 0.2)},   // the midpoint, seen from (0, 0, 5)
        {1, Vector3(0.4, -0.2, 0.1)},  // no points: the coord's own origin
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.workaround);
        SetWorkaroundFlags(row.workaround);
        Vector3 point;
        EXPECT_EQ(tool->PickPoint(ScreenPoint{200, 150}, FourCC("Poit"), point), coord);
        EXPECT_TRUE(Near(point, row.expected));
        EXPECT_EQ(tool->PickPoint(ScreenPoint{200, 150}, FourCC("Cnst"), point), nullptr);
    }
    SetWorkaroundFlags(0);
}

// Reports (1, 2, 3) in the units of the world of its object.
class FixedPane : public ObjectStatusPane {
public:
    void ComputeValues(bool valid[3], double values[3], TDimensionCode dims[3]) override {
        for (int i = 0; i < 3; ++i) {
            valid[i] = true;
            values[i] = i + 1.0;
            dims[i] = DimensionCode(i);
        }
    }
};

// Moves the plane object on the drag and reports through its own pane.
class PaneTool : public TSelectionTool {
public:
    PaneTool(C3DOpenGLView* view, FixedPane& pane) : TSelectionTool(32772, view, false, false), pane_(pane) {}
    StatusPaneProvider* GetStatusProvider() override { return &pane_; }
    void Track(int phase, ScreenPoint, ScreenPoint, ScreenPoint, bool moved, int) override {
        if (phase == 1 && moved && GetPlaneObject()) GetPlaneObject()->ApplyFrame(Vector3(1, 2, 3), false);
    }

private:
    FixedPane& pane_;
};

TEST_F(SelectionToolTest, TheCoordinatePaneFollowsTheDragAndThePlaneGoesBack) {
    FixedPane pane;
    pane.SetObject(camera);
    PaneTool* made = nullptr;
    SetToolMaker(ToolClass::TBoxTool, [&](const ToolRequest& request) -> std::unique_ptr<ViewTool> {
        auto tool = std::make_unique<PaneTool>(request.view, pane);
        made = tool.get();
        return tool;
    });
    ASSERT_NE(view->GetPlaneObject(), nullptr);
    const CoordinateFrame planeBefore = view->GetPlaneObject()->GetWorldFrame();

    for (bool inFrame : {true, false}) {
        SCOPED_TRACE(inFrame);
        view->SetParentFrame(inFrame ? &frame : nullptr);
        mainWindow.paneTexts.clear();
        C3DOpenGLView::SetToolMode(32772, true);
        Press(100, 100);
        Tick(200);
        Move(150, 100);
        ASSERT_NE(made, nullptr);
        EXPECT_FALSE(Near(view->GetPlaneObject()->GetWorldFrame().GetOrigin(), planeBefore.GetOrigin()));
        EXPECT_TRUE(Near(made->GetPlaneStartFrame().GetOrigin(), planeBefore.GetOrigin()));
        Release(150, 100);
        EXPECT_TRUE(Near(view->GetPlaneObject()->GetWorldFrame().GetOrigin(), planeBefore.GetOrigin()));

        const std::vector<std::string> texts = mainWindow.TextsOf(StatusPaneProvider::kPaneId);
        if (inFrame) {
            ASSERT_GE(texts.size(), 2u);
            EXPECT_EQ(texts[texts.size() - 2], "X=1\tY=2\tZ=3\t");
            EXPECT_EQ(texts.back(), "");
        } else {
            EXPECT_TRUE(texts.empty());
        }
    }
}

TEST_F(SelectionToolTest, TheToolReadsTheModifiersOfTheInputFromItsWindow) {
    std::unique_ptr<TSelectionTool> tool = MakeTool();
    for (bool shift : {false, true})
        for (bool ctrl : {false, true}) {
            host.shift = shift;
            host.ctrl = ctrl;
            EXPECT_EQ(tool->IsShiftDown(), shift);
            EXPECT_EQ(tool->IsCtrlDown(), ctrl);
        }
}

TEST_F(SelectionToolTest, WithoutASpaceManagerNoToolIsMadeAndAPressSaysSo) {
    TWorldObject* space = World().FindObjectByTag(FourCC("SMgr"));
    ASSERT_NE(space, nullptr);
    space->Destroy();
    EXPECT_THROW(MakeTool(), CVException);
    // Hovering asks for the tool without complaint; the press reports once.
    Move(100, 100);
    EXPECT_TRUE(MessageTexts().empty());
    Press(100, 100);
    Release(100, 100);
    EXPECT_EQ(MessageTexts().size(), 1u);
    EXPECT_EQ(view->GetTrackingTool(), nullptr);
    EXPECT_FALSE(host.captured);
}

TEST_F(SelectionToolTest, AToolTheViewHoldsOutlivesItsWorld) {
    ASSERT_NE(view->GetTool(), nullptr);
    Press(100, 100);
    ASSERT_NE(view->GetTrackingTool(), nullptr);
    Move(101, 100);
    ASSERT_NE(view->GetTool(), nullptr);
    // The document (and its world) goes first; the view lets its tools go
    // afterwards, each exactly once.
    document.reset();
    view.reset();
}

}  // namespace
}  // namespace selection_tool_test_cpp
