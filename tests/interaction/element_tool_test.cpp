// The element tools in a view: a force or a torque clicked onto a box (on a
// new coord, or on a coord the box already has), a press off every body that
// leaves everything as it was, an abort that takes the load and its coord
// away, a coord clicked onto a body or onto the drawing plane, a coord tool
// that cannot see the plane, and the cursor and highlight while hovering.
//
// The view looks straight down at the grid, orthographic, 100 pixels per
// unit: client pixel (x, y) lies over the plane point ((x - 200) / 100,
// (150 - y) / 100). The grid spacing is 0.1 with snapping on. The boxes
// have side 1; a box's top face is its shape face 3, its +x face face 1.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/CoordinateFrame.h"
#include "core/TFormulaField.h"
#include "document/CUndoRedoHandler.h"
#include "document/TActionMgr.h"
#include "document/run/KHistory.h"
#include "interaction/TCoordTool.h"
#include "interaction/TDragSketchToolBase.h"
#include "interaction/TForceTool.h"
#include "interaction/TSpaceMgr.h"
#include "model/DocumentServices.h"
#include "model/ForceElement.h"
#include "model/TBoxBody.h"
#include "model/TCoord.h"
#include "model/TEditPlaneMgr.h"
#include "model/TForce.h"
#include "model/TWorld.h"
#include "platform/CommandTarget.h"
#include "render/camera/TCameraBase.h"
#include "render/camera/TGrid.h"
#include "support/tool_harness.h"

namespace element_tool_test_cpp {
namespace {

using namespace tool_test;

constexpr double kQuarterTurn = 1.5707963267948966;
constexpr int32_t kTopFace = 3;
constexpr int32_t kPlusXFace = 1;

CoordinateFrame FrameAt(double x, double y, double z, const Orientation& rotation = Orientation()) {
    const double origin[3] = {x, y, z};
    return CoordinateFrame(rotation, origin);
}

::testing::AssertionResult Near(const Vector3& actual, const Vector3& expected) {
    if ((actual - expected).Length() < 1e-9) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") instead of ("
                                         << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

// An axis of the frame's orientation, in the axes the frame is given in.
Vector3 Axis(const CoordinateFrame& frame, int axis) {
    Vector3 v;
    v[axis] = 1.0;
    frame.GetOrientation().RotateVector(v);
    return v;
}

// What the load says through its attributes: the follows-body flag (1194)
// and its three components under the given attribute ids.
struct LoadAttributes {
    bool followsBody = false;
    Vector3 components;
};

LoadAttributes ReadLoad(TConstraint* load, const uint32_t ids[3]) {
    LoadAttributes out;
    bool editable = true;
    EXPECT_TRUE(load->GetBoolAttr(FourCC(1194u), &out.followsBody, &editable));
    for (int i = 0; i < 3; ++i) {
        TFormulaField field;
        double min = 0, max = 0;
        TDimensionCode dimension;
        EXPECT_TRUE(load->GetFormulaAttr(FourCC(ids[i]), &field, &min, &max, &dimension, &editable)) << ids[i];
        out.components[i] = field.GetValue();
    }
    return out;
}

// The element tools: the load's class and its component attribute ids.
struct LoadTool {
    unsigned command;
    const char* classTag;
    uint32_t componentIds[3];
    const char* undoText;
};
const LoadTool kLoadTools[] = {
    {32867, "forc", {1187, 1188, 1189}, "Undo Force\tCtrl+Z"},
    {32868, "torq", {1191, 1192, 1193}, "Undo Torque\tCtrl+Z"},
};

// What a load of the tool's kind says when nobody has set it.
LoadAttributes FreshLoad(const LoadTool& tool) {
    std::unique_ptr<TLoadConstraint> load;
    if (FourCC(tool.classTag) == FourCC("torq"))
        load = std::make_unique<TTorque>();
    else
        load = std::make_unique<TForce>();
    const LoadAttributes attributes = ReadLoad(load.get(), tool.componentIds);
    load.release()->Destroy();
    return attributes;
}

class ElementToolTest : public ToolFixture {
protected:
    ElementToolTest() {
        UseTopOrthographic();
        camera->SetIsoZoom(3.0);
        auto* space = dynamic_cast<TSpaceMgr*>(FindSpaceManager(&World()));
        EXPECT_NE(space, nullptr);
        if (!space) return;
        EXPECT_TRUE(space->SetRealAttr(space_attributes::kGridSpacing, 0.1));
        space->SetSnap(true);
    }

    // The tool chosen once, as a button of the Sketch bar chooses it.
    void Choose(unsigned command) { ASSERT_TRUE(ui::RouteCommand(*view, command)); }
    long ActionCount() { return Actions() ? Actions()->GetCount() : 0; }
    std::string UndoText() {
        ui::CmdUI undo(CUndoRedoHandler::kUndoCommand);
        ui::UpdateCommandState(*document, undo);
        return undo.text.value_or(std::string());
    }
    void Undo() { ASSERT_TRUE(ui::RouteCommand(*document, CUndoRedoHandler::kUndoCommand)); }

    template <class T>
    std::vector<T*> ObjectsOf() {
        std::vector<T*> found;
        const ObservableList& children = World().GetChildren();
        for (long i = 1; i <= children.GetCount(); ++i)
            if (auto* object = dynamic_cast<T*>(children[i])) found.push_back(object);
        return found;
    }
    // The coords in the world that are not among `before`.
    std::vector<TCoord*> NewCoords(const std::vector<TCoord*>& before) {
        std::vector<TCoord*> made;
        for (TCoord* coord : ObjectsOf<TCoord>())
            if (std::find(before.begin(), before.end(), coord) == before.end()) made.push_back(coord);
        return made;
    }
    // The world's one load, which must be the only selection.
    TLoadConstraint* OnlyLoadSelected() {
        const std::vector<TLoadConstraint*> loads = ObjectsOf<TLoadConstraint>();
        if (loads.size() != 1) {
            ADD_FAILURE() << loads.size() << " loads";
            return nullptr;
        }
        EXPECT_EQ(GetSelectionManager(&World())->GetSelection().GetCount(), 1);
        EXPECT_TRUE(loads[0]->IsSelected());
        return loads[0];
    }
    KHistory* RunTwoFrames() {
        auto* history = dynamic_cast<KHistory*>(World().FindObjectByTag(FourCC("Hist")));
        EXPECT_NE(history, nullptr);
        if (history) {
            EXPECT_TRUE(history->RunTo(2, false));
            history->GoToFrame(2);
            EXPECT_EQ(history->GetCurrentFrame(), 2);
        }
        return history;
    }
};

// --- Force and torque

TEST_F(ElementToolTest, ALoadClickedOntoABoxFaceActsAtANewCoordPointingIntoTheFace) {
    // On the top face the load points down; on the +x face it points along
    // -x. Its components are given in the box's axes.
    struct Face {
        int32_t part;
        Vector3 hitAt;  // world
        int x, y;       // where the view shows it
        Vector3 coordAt;
        Vector3 load;
    };
    const Face faces[] = {
        {kTopFace, Vector3(0.3, 0.2, 0.5), 230, 130, Vector3(0.3, 0.2, 0.5), Vector3(0, 0, -1)},
        {kPlusXFace, Vector3(0.5, -0.2, 0.1), 250, 170, Vector3(0.5, -0.2, 0.1), Vector3(-1, 0, 0)},
    };
    for (const LoadTool& tool : kLoadTools) {
        for (const Face& face : faces) {
            SCOPED_TRACE(tool.classTag);
            SCOPED_TRACE(face.part);
            TBoxBody* box = AddBox(0, 0, 0, 1);
            view->hits = {HitAt(box, face.hitAt, 0, face.part)};
            const std::vector<TCoord*> coordsBefore = ObjectsOf<TCoord>();
            const Blocks before = WorldBlocks();

            Choose(tool.command);
            Press(face.x, face.y);
            // The gesture ends at the press.
            EXPECT_EQ(view->GetTrackingTool(), nullptr);
            EXPECT_FALSE(host.captured);
            Release(face.x, face.y);

            const std::vector<TCoord*> made = NewCoords(coordsBefore);
            ASSERT_EQ(made.size(), 1u);
            TCoord* coord = made[0];
            EXPECT_EQ(coord->GetBody(), box);
            EXPECT_TRUE(Near(coord->GetWorldFrame().GetOrigin(), face.coordAt));
            // The coord's z axis is the face's outward normal.
            EXPECT_TRUE(Near(Axis(coord->GetLocalFrame(), 2), -face.load));

            TLoadConstraint* load = OnlyLoadSelected();
            ASSERT_NE(load, nullptr);
            EXPECT_EQ(load->GetClassEntry().GetTag(), FourCC(tool.classTag));
            EXPECT_EQ(load->GetAttachmentCount(), 1);
            EXPECT_EQ(load->GetAttachment(1), coord);
            const LoadAttributes attributes = ReadLoad(load, tool.componentIds);
            EXPECT_TRUE(attributes.followsBody);
            EXPECT_TRUE(Near(attributes.components, face.load));
            // Exact zeros, not the round-off of the turn.
            for (int i = 0; i < 3; ++i) {
                if (face.load[i] == 0.0) {
                    EXPECT_EQ(attributes.components[i], 0.0) << i;
                }
            }

            EXPECT_EQ(C3DOpenGLView::GetToolMode(), 32903u);
            EXPECT_TRUE(document->IsModified());
            EXPECT_TRUE(MessageTexts().empty());
            EXPECT_EQ(UndoText(), tool.undoText);
            // One undo takes the load and its coord away.
            Undo();
            EXPECT_TRUE(SameWorld(before));
            EXPECT_TRUE(ObjectsOf<TLoadConstraint>().empty());
            EXPECT_TRUE(NewCoords(coordsBefore).empty());
            box->Destroy();
        }
    }
}

TEST_F(ElementToolTest, ALoadUsesACoordUnderThePointerOnlyWhenItSitsOnTheBodyClicked) {
    // Box A to the left, box B at the origin; a coord of A sticks out over
    // B's top face at (-0.4, 0.2, 0.6) and is hit in front of B.
    TBoxBody* boxA = AddBox(-1, 0, 0, 1);
    TBoxBody* boxB = AddBox(0, 0, 0, 1);
    TCoord* onA = AddCoord(-0.4, 0.2, 0.6);
    onA->SetBody(boxA, true);
    TCoord* onB = AddCoord(0.3, 0.2, 0.5);
    onB->SetBody(boxB, true);
    const std::vector<TCoord*> coordsBefore = ObjectsOf<TCoord>();

    for (const LoadTool& tool : kLoadTools) {
        SCOPED_TRACE(tool.classTag);
        // The coord of A over B: a new coord on B.
        view->hits = {HitAt(onA, Vector3(-0.4, 0.2, 0.6)), HitAt(boxB, Vector3(-0.4, 0.2, 0.5), 0, kTopFace)};
        Blocks before = WorldBlocks();
        Choose(tool.command);
        Click(160, 130);
        std::vector<TCoord*> made = NewCoords(coordsBefore);
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0]->GetBody(), boxB);
        EXPECT_TRUE(Near(made[0]->GetWorldFrame().GetOrigin(), Vector3(-0.4, 0.2, 0.5)));
        TLoadConstraint* load = OnlyLoadSelected();
        ASSERT_NE(load, nullptr);
        EXPECT_EQ(load->GetAttachment(1), made[0]);
        EXPECT_EQ(onA->GetBody(), boxA);
        Undo();
        EXPECT_TRUE(SameWorld(before));

        // B's own coord: the load goes on it, and its components are left
        // as any new load has them.
        view->hits = {HitAt(onB, Vector3(0.3, 0.2, 0.5)), HitAt(boxB, Vector3(0.3, 0.2, 0.5), 0, kTopFace)};
        before = WorldBlocks();
        Choose(tool.command);
        Click(230, 130);
        EXPECT_TRUE(NewCoords(coordsBefore).empty());
        load = OnlyLoadSelected();
        ASSERT_NE(load, nullptr);
        EXPECT_EQ(load->GetAttachment(1), onB);
        const LoadAttributes attributes = ReadLoad(load, tool.componentIds);
        const LoadAttributes fresh = FreshLoad(tool);
        EXPECT_EQ(attributes.followsBody, fresh.followsBody);
        EXPECT_TRUE(Near(attributes.components, fresh.components));
        Undo();
        EXPECT_TRUE(SameWorld(before));
    }
}

TEST_F(ElementToolTest, ALoadPressedOffEveryBodyLeavesTheWorldTheRunAndTheHistoryAlone) {
    TBoxBody* box = AddBox(0, 0, 0, 1);
    TCoord* ground = AddCoord(-1.5, 0.5, 0.0);
    // An earlier step in the undo history, then a run shown at its end.
    view->hits = {HitAt(box, Vector3(0.3, 0.2, 0.5), 0, kTopFace)};
    Choose(32866);
    Click(230, 130);
    ASSERT_EQ(ActionCount(), 1);
    KHistory* history = RunTwoFrames();
    ASSERT_NE(history, nullptr);
    const Blocks before = WorldBlocks();
    const std::string undoText = UndoText();

    // Over nothing, and over a coord on the ground with no body behind it.
    view->hits = {HitAt(ground, Vector3(-1.5, 0.5, 0.0))};
    for (const LoadTool& tool : kLoadTools) {
        for (int x : {300, 50}) {
            SCOPED_TRACE(tool.classTag);
            SCOPED_TRACE(x);
            Choose(tool.command);
            Press(x, 100);
            EXPECT_EQ(view->GetTrackingTool(), nullptr);
            EXPECT_FALSE(host.captured);
            Release(x, 100);
            // Refused without a word.
            EXPECT_TRUE(MessageTexts().empty());
            EXPECT_TRUE(SameWorld(before));
            EXPECT_EQ(history->GetCurrentFrame(), 2);
            EXPECT_EQ(history->GetLastFrame(), 2);
            EXPECT_EQ(ActionCount(), 1);
            EXPECT_EQ(UndoText(), undoText);
        }
    }
}

TEST_F(ElementToolTest, AnAbortedLoadTakesItsNewCoordAlong) {
    TBoxBody* box = AddBox(0, 0, 0, 1);
    view->hits = {HitAt(box, Vector3(0.3, 0.2, 0.5), 0, kTopFace)};
    const Blocks before = WorldBlocks();
    for (const LoadTool& row : kLoadTools) {
        SCOPED_TRACE(row.classTag);
        std::unique_ptr<TForceTool> tool;
        if (row.command == TTorqueTool::kCommand)
            tool = std::make_unique<TTorqueTool>(view.get());
        else
            tool = std::make_unique<TForceTool>(view.get());
        tool->HandleMouse(0, ScreenPoint{230, 130}, 1);
        ASSERT_NE(tool->GetElement(), nullptr);
        ASSERT_NE(tool->GetMadeCoord(), nullptr);
        EXPECT_TRUE(tool->IsFinished());
        // As the view ends a tool that failed.
        tool->EndTracking(true, true);
        EXPECT_EQ(tool->GetElement(), nullptr);
        EXPECT_EQ(tool->GetMadeCoord(), nullptr);
        EXPECT_TRUE(ObjectsOf<TLoadConstraint>().empty());
        EXPECT_TRUE(ObjectsOf<TCoord>().empty());
        EXPECT_TRUE(SameWorld(before));
    }
}

// --- Coord

TEST_F(ElementToolTest, ACoordGoesOnTheBodyClickedOrOnTheDrawingPlane) {
    TBoxBody* box = AddBox(0, 0, 0, 1);
    view->hits = {HitAt(box, Vector3(0.3, 0.2, 0.5), 0, kTopFace)};
    // The edit plane raised by 0.5 and turned a quarter about z.
    auto* planes = dynamic_cast<TEditPlaneMgr*>(World().FindObjectByTag(TEditPlaneMgr::kEditPlaneTag));
    ASSERT_NE(planes, nullptr);
    ASSERT_NE(planes->GetPlaneObject(), nullptr);
    const CoordinateFrame raised = FrameAt(0, 0, 0.5, Orientation(0, 0, kQuarterTurn));
    planes->GetPlaneObject()->SetLocalFrame(raised);

    struct Place {
        int x, y;
        TBoxBody* body;
        Vector3 at;  // world
        CoordinateFrame orientation;
    };
    // Off the box the pointer is over (1.93, 1.42), which lies at (1.42,
    // -1.93) of the turned plane and snaps to its (1.4, -1.9).
    const Place places[] = {
        {230, 130, box, Vector3(0.3, 0.2, 0.5), CoordinateFrame()},
        {393, 8, nullptr, Vector3(1.9, 1.4, 0.5), raised},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.x);
        const Blocks before = WorldBlocks();
        Choose(TCoordTool::kCommand);
        Press(place.x, place.y);
        EXPECT_EQ(view->GetTrackingTool(), nullptr);
        Release(place.x, place.y);
        const std::vector<TCoord*> coords = ObjectsOf<TCoord>();
        ASSERT_EQ(coords.size(), 1u);
        TCoord* coord = coords[0];
        EXPECT_EQ(coord->GetBody(), place.body);
        EXPECT_TRUE(Near(coord->GetWorldFrame().GetOrigin(), place.at));
        if (!place.body) {
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_TRUE(Near(Axis(coord->GetWorldFrame(), axis), Axis(place.orientation, axis))) << axis;
        } else {
            // Its z axis is the top face's normal.
            EXPECT_TRUE(Near(Axis(coord->GetWorldFrame(), 2), Vector3(0, 0, 1)));
        }
        EXPECT_TRUE(coord->IsSelected());
        EXPECT_EQ(GetSelectionManager(&World())->GetSelection().GetCount(), 1);
        EXPECT_EQ(UndoText(), "Undo Coord\tCtrl+Z");
        Undo();
        EXPECT_TRUE(SameWorld(before));
        view->hits.clear();
    }
}

TEST_F(ElementToolTest, ACoordToolThatCannotSeeThePlaneSaysSoAndMakesNothing) {
    AddBox(3, 3, 0, 1);
    KHistory* history = RunTwoFrames();
    ASSERT_NE(history, nullptr);
    // Looking along the plane from in front (the grid stays in the z plane
    // instead of turning to face the camera).
    view->GetGrid()->SetPlaneMode(TGrid::kZPlane);
    camera->SetLocalFrame(FrameAt(0, -5, 0, Orientation(kQuarterTurn, 0, 0)));
    const Blocks before = WorldBlocks();
    const long actions = ActionCount();

    Choose(TCoordTool::kCommand);
    Press(200, 150);
    EXPECT_EQ(view->GetTrackingTool(), nullptr);
    EXPECT_FALSE(host.captured);
    EXPECT_EQ(MessageTexts(),
              (std::vector<std::string>{
                  "Could not complete your request because you have clicked outside of the edit plane."}));
    Release(200, 150);
    EXPECT_TRUE(SameWorld(before));
    EXPECT_EQ(ActionCount(), actions);
    EXPECT_EQ(history->GetCurrentFrame(), 2);
    EXPECT_EQ(history->GetLastFrame(), 2);
}

// --- Hover and buttons

TEST_F(ElementToolTest, TheElementToolsAreOfferedAndHoverWithTheSketchCursorAndAHighlight) {
    TBoxBody* box = AddBox(0, 0, 0, 1);
    view->hits.push_back(HitAt(box, Vector3(0, 0, 0.5)));
    host.cursorIds = {TDragSketchToolBase::kSketchCursor};
    for (unsigned command : {32866u, 32867u, 32868u}) {
        SCOPED_TRACE(command);
        ui::CmdUI button(command);
        ui::UpdateCommandState(*view, button);
        EXPECT_TRUE(button.enabled.value_or(false));

        C3DOpenGLView::SetToolMode(command, true);
        host.shownCursor = nullptr;
        view->OnMouseMove(200, 150);
        EXPECT_EQ(view->GetOverlayObject(), box);
        // The views keep one handle per cursor for the whole program, so the
        // one shown is compared with what the view gives for the id.
        const CursorHandle hovered = host.shownCursor;
        view->SetCursorResource(TDragSketchToolBase::kSketchCursor, true);
        EXPECT_NE(hovered, nullptr);
        EXPECT_EQ(hovered, host.shownCursor);
        view->OnMouseMove(20, 20);
        EXPECT_EQ(view->GetOverlayObject(), nullptr);
    }
}

}  // namespace
}  // namespace element_tool_test_cpp
