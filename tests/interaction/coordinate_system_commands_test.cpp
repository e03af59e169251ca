// The Grid menu's coordinate-system commands through the document's routing
// and the Coordinate System dialog on the headless control model: when each
// is enabled, the plane put on a box face, on a coord and back at the
// origin without an undo step or a change of the document, and making an
// attachment permanent, which moves the whole model for good and so drops
// the undo history and counts as a change.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/CoordinateFrame.h"
#include "core/UserMessages.h"
#include "document/CUndoRedoHandler.h"
#include "document/TActionMgr.h"
#include "document/TSelectMgr.h"
#include "document/run/KHistory.h"
#include "interaction/CAttachCoordSystemHandler.h"
#include "model/TBoxBody.h"
#include "model/TCoord.h"
#include "model/TEditPlaneMgr.h"
#include "model/TWorld.h"
#include "platform/CommandTarget.h"
#include "platform/DialogDriver.h"
#include "platform/DialogModel.h"
#include "platform/Guard.h"
#include "render/camera/TGrid.h"
#include "support/tool_harness.h"

namespace coordinate_system_commands_test_cpp {
namespace {

using tool_test::ToolFixture;
using Handler = CAttachCoordSystemHandler;

// Control ids that the dialog scripts pass to the model's Get and UserClick; they have to match
// the dialog's template, whose own id is kDialog.
constexpr int kResetToBackground = 1050, kAttachTo = 1274, kTargetName = 1060, kCentre = 1052;
constexpr int kMinusYFace = 1289, kMakePermanent = 1405;
// kMinusYFace (1289) is one of these six, so the loop that checks they are enabled also covers the
// button the scripts click.
constexpr int kFaceButtons[] = {1278, 1054, 1058, 1289, 1282, 1056};
constexpr uint32_t kDialog = 1316;

// Only the origin is given and the orientation is left at its default, so this describes
// placements that are shifted but not turned.
CoordinateFrame FrameAt(double x, double y, double z) {
    const double origin[3] = {x, y, z};
    return CoordinateFrame(Orientation(), origin);
}

::testing::AssertionResult SameFrame(const CoordinateFrame& a, const CoordinateFrame& b) {
    // The images of the origin and of the three unit points fix a frame completely. The origin
    // alone would miss every rotation, and a turn about z, for instance, would leave both (0, 0,
    // 0) and (0, 0, 1) in place.
    const Vector3 probes[] = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)};
    for (const Vector3& p : probes) {
        const Vector3 pa = a.TransformPoint(p), pb = b.TransformPoint(p);
        // The tolerance is absolute and per component, which leaves room for the rounding of
        // multiplied frames, where an exact comparison could fail.
        if (std::abs(pa.x - pb.x) > 1e-9 || std::abs(pa.y - pb.y) > 1e-9 || std::abs(pa.z - pb.z) > 1e-9)
            return ::testing::AssertionFailure() << "(" << p.x << ", " << p.y << ", " << p.z << ") goes to ("
                                                 << pa.x << ", " << pa.y << ", " << pa.z << ") and ("
                                                 << pb.x << ", " << pb.y << ", " << pb.z << ")";
    }
    return ::testing::AssertionSuccess();
}

// The tests reach the commands only through Enabled and Choose, and answer the dialog with a
// script registered on the driver beforehand. The manager, selection and grid are borrowed from
// the world and the view, not owned.
class CoordinateSystemCommandsTest : public ToolFixture {
protected:
    CoordinateSystemCommandsTest() {
        manager = dynamic_cast<TEditPlaneMgr*>(World().GetObjectByTag(TEditPlaneMgr::kEditPlaneTag));
        selection = dynamic_cast<TSelectMgr*>(World().FindObjectByTag(FourCC("Sele")));
        grid = view->GetGrid();
    }

    bool Enabled(uint32_t id) {
        // A command that no handler answers fails the expectation, so it is not mistaken for one
        // that is merely disabled.
        ui::CmdUI state(id);
        EXPECT_TRUE(document->OnCmdMsg(id, ui::kUpdateCode, &state)) << id;
        return state.IsEnabled();
    }
    void Choose(uint32_t id) {
        // A dialog opened by the command runs its script inside this call, so on return the dialog
        // is closed and its results can be checked.
        ui::CallGuarded([&] { EXPECT_TRUE(document->OnCmdMsg(id, ui::kCommandCode, nullptr)) << id; });
    }
    // With null the selection is simply left empty.
    void SelectOnly(TWorldObject* object) {
        selection->DeselectAll();
        if (object) object->SetSelected(true);
    }
    T3DObject* Plane() const { return manager->GetPlaneObject(); }
    // An undoable step to have something in the history: a second box
    // deleted.
    void LeaveAnUndoStep() {
        // Its edge of 1 around x = -3 keeps it clear of the box under test, which spans x from 0
        // to 2.
        TBoxBody* other = AddBox(-3, 0, 0, 1);
        // This replaces the caller's selection, and the selected box is then deleted, so a test
        // must select its own object again afterwards.
        SelectOnly(other);
        Choose(57632);  // Delete
        // A fatal assertion leaves only this helper, not the test that called it.
        ASSERT_TRUE(Actions() && Actions()->CanUndo());
        // Cleared so that a later IsModified speaks only of what the test does after this point.
        document->SetModifiedFlag(false);
    }

    // A complaint from the driver becomes a non-fatal test failure with its reason.
    ui::DialogDriver driver{[](const std::string& why) { ADD_FAILURE() << why; }};
    TEditPlaneMgr* manager = nullptr;
    TSelectMgr* selection = nullptr;
    TGrid* grid = nullptr;
};

TEST_F(CoordinateSystemCommandsTest, CommandsAreEnabledByWhatIsSelectedAndAttached) {
    ASSERT_NE(manager, nullptr);
    TBoxBody* box = AddBox(1, 2, 3, 2);
    TCoord* coord = AddCoord(5, 0, 0);
    // Reset follows the attachment alone. The two attach commands need something selected or
    // attached, but go off when the selected object already carries the plane, as in the fourth
    // row.
    struct Case {
        const char* name;
        TWorldObject* selected;
        T3DObject* attachedTo;
        bool attach, attachToSelection, reset;
    } cases[] = {
        {"nothing selected or attached", nullptr, nullptr, false, false, false},
        {"a box selected", box, nullptr, true, true, false},
        {"a coord selected", coord, nullptr, true, true, false},
        {"attached to the selected coord", coord, coord, false, false, true},
        {"attached to the box, nothing selected", nullptr, box, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectOnly(c.selected);
        // Set in each row, also to null, so that no row inherits the attachment of the one before.
        manager->SetReference(c.attachedTo);
        EXPECT_EQ(Enabled(Handler::kAttachCommand), c.attach);
        EXPECT_EQ(Enabled(Handler::kAttachToSelectionCommand), c.attachToSelection);
        EXPECT_EQ(Enabled(Handler::kResetCommand), c.reset);
    }
}

TEST_F(CoordinateSystemCommandsTest, AFaceOfTheSelectedBoxTakesThePlaneWithoutAnUndoStep) {
    ASSERT_NE(grid, nullptr);
    TBoxBody* box = AddBox(1, 2, 3, 2);
    box->SetName("Crate");
    SelectOnly(box);
    LeaveAnUndoStep();
    SelectOnly(box);
    // The id of the newest step, here the deletion, is compared again after attaching and after
    // resetting.
    const unsigned undoBefore = Actions()->GetUndoCommandId();
    document->SetModifiedFlag(false);

    driver.AddScript(kDialog, [&](ui::Dialog& dialog) {
        ui::DialogModel& m = dialog.GetModel();
        EXPECT_EQ(m.GetTemplate().caption, "Coordinate System");
        EXPECT_EQ(m.Get(kTargetName).GetText(), "Crate");
        EXPECT_EQ(m.Get(kResetToBackground).GetCheck(), 1);
        EXPECT_TRUE(m.Get(kAttachTo).IsEnabled());
        EXPECT_TRUE(m.Get(kCentre).IsEnabled());
        for (int id : kFaceButtons) EXPECT_TRUE(m.Get(id).IsEnabled()) << id;
        // Nothing attached yet: nothing to make permanent.
        EXPECT_FALSE(m.Get(kMakePermanent).IsEnabled());
        // The click takes effect while the dialog is still open: the reset choice loses its check
        // and the attachment can already be made permanent.
        m.UserClick(kMinusYFace);
        EXPECT_EQ(m.Get(kMinusYFace).GetCheck(), 1);
        EXPECT_EQ(m.Get(kResetToBackground).GetCheck(), 0);
        EXPECT_TRUE(m.Get(kMakePermanent).IsEnabled());
        m.UserClick(ui::kIdOk);
    });
    Choose(Handler::kAttachCommand);
    // Exactly one dialog was opened, and it was the expected one.
    EXPECT_EQ(driver.runs, (std::vector<uint32_t>{kDialog}));
    EXPECT_EQ(Plane()->GetParent(), box);
    EXPECT_EQ(manager->GetReference(), box);
    // On the face at y = 2 - 1, facing -y.
    const CoordinateFrame onFace = Plane()->GetWorldFrame();
    EXPECT_NEAR(onFace.GetOrigin().x, 1.0, 1e-12);
    EXPECT_NEAR(onFace.GetOrigin().y, 1.0, 1e-12);
    EXPECT_NEAR(onFace.GetOrigin().z, 3.0, 1e-12);
    // Its z axis points into the box.
    const Vector3 normal = onFace.TransformPoint(Vector3(0, 0, 1)) - onFace.GetOrigin();
    // The difference is the image of the unit z axis, so a y of 1 leaves nothing for x and z.
    EXPECT_NEAR(normal.y, 1.0, 1e-12);
    EXPECT_EQ(grid->GetPlaneMode(), TEditPlaneMgr::kGridOnFace);
    // Where the plane sits is not part of the document.
    EXPECT_EQ(Actions()->GetUndoCommandId(), undoBefore);
    EXPECT_FALSE(Actions()->CanRedo());
    EXPECT_FALSE(document->IsModified());

    // Reset: back at the world origin, again without an undo step.
    EXPECT_TRUE(Enabled(Handler::kResetCommand));
    Choose(Handler::kResetCommand);
    EXPECT_EQ(Plane()->GetParent(), nullptr);
    EXPECT_TRUE(Plane()->GetWorldFrame().IsIdentity());
    EXPECT_EQ(grid->GetPlaneMode(), TEditPlaneMgr::kGridOffFace);
    EXPECT_EQ(Actions()->GetUndoCommandId(), undoBefore);
    EXPECT_FALSE(document->IsModified());
    EXPECT_FALSE(Enabled(Handler::kResetCommand));
}

TEST_F(CoordinateSystemCommandsTest, MovingThePlaneKeepsTheRunAtItsFrame) {
    TBoxBody* box = AddBox(1, 2, 3, 2);
    auto* history = dynamic_cast<KHistory*>(World().FindObjectByTag(FourCC("Hist")));
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(history->RunTo(4, false));
    ASSERT_EQ(history->GetCurrentFrame(), 4);
    SelectOnly(box);
    driver.AddScript(kDialog, [&](ui::Dialog& dialog) {
        ui::DialogModel& m = dialog.GetModel();
        // Two clicks place the plane twice within one dialog, and the reset below moves it once
        // more.
        m.UserClick(kMinusYFace);
        m.UserClick(kCentre);
        m.UserClick(ui::kIdOk);
    });
    Choose(Handler::kAttachCommand);
    EXPECT_EQ(manager->GetReference(), box);
    Choose(Handler::kResetCommand);
    // A rewind would show in the current frame, and dropped frames would show in the last one.
    EXPECT_EQ(history->GetCurrentFrame(), 4);
    EXPECT_EQ(history->GetLastFrame(), 4);
}

TEST_F(CoordinateSystemCommandsTest, AttachToSelectionPutsThePlaneOnTheSelectedCoord) {
    TCoord* coord = AddCoord(5, -1, 2);
    SelectOnly(coord);
    document->SetModifiedFlag(false);
    ASSERT_TRUE(Enabled(Handler::kAttachToSelectionCommand));
    // No script is registered, as this command attaches without asking.
    Choose(Handler::kAttachToSelectionCommand);
    EXPECT_EQ(manager->GetReference(), coord);
    EXPECT_TRUE(SameFrame(Plane()->GetWorldFrame(), FrameAt(5, -1, 2)));
    // There may be no action manager while nothing undoable has been done, which counts as an
    // empty history too.
    EXPECT_TRUE(Actions() == nullptr || !Actions()->CanUndo());
    EXPECT_FALSE(document->IsModified());
}

TEST_F(CoordinateSystemCommandsTest, MakingTheAttachmentPermanentMovesTheModelAndDropsTheUndoHistory) {
    // Both rounds share one world, so each adds its own box, coord and undo step. Cancel is
    // expected to leave the same result as OK, because the change is made at the click on the
    // permanent button and not at closing.
    for (int closeWith : {ui::kIdOk, ui::kIdCancel}) {
        SCOPED_TRACE(closeWith == ui::kIdOk ? "closed with OK" : "closed with Cancel");
        TBoxBody* box = AddBox(1, 2, 3, 2);
        TCoord* coord = AddCoord(4, 0, -1);
        LeaveAnUndoStep();
        const CoordinateFrame boxBefore = box->GetWorldFrame();
        // The whole model moves as one rigid piece, so this relative placement must come out
        // unchanged although both world frames change.
        const CoordinateFrame coordInBox = coord->GetFrameRelativeTo(box);
        CoordinateFrame onFace;
        SelectOnly(box);
        document->SetModifiedFlag(false);
        const MessageReply ok = MessageReply::Ok;
        // The override points at a local of this round, so it is set back to null before that
        // local goes out of scope.
        messages.replyOverride = &ok;
        // Emptied so that the count of one below covers this round alone.
        messages.messages.clear();
        driver.AddScript(kDialog, [&](ui::Dialog& dialog) {
            ui::DialogModel& m = dialog.GetModel();
            m.UserClick(kMinusYFace);
            // Read between the two clicks: the plane is a child of the box only until the
            // attachment is made permanent, and until then its local frame is the face's placement
            // in the box.
            onFace = Plane()->GetLocalFrame();
            m.UserClick(kMakePermanent);
            m.UserClick(closeWith);
        });
        Choose(Handler::kAttachCommand);
        messages.replyOverride = nullptr;

        ASSERT_EQ(messages.messages.size(), 1u);
        // A result of 0 from rfind with start position 0 means that the text begins with these
        // words.
        EXPECT_EQ(messages.messages[0].text.rfind("The global coordinate system will be permanently transformed", 0),
                  0u);
        EXPECT_NE(messages.messages[0].text.find("You will not be able to undo this action."), std::string::npos);
        // The face is now the world frame; the plane sits there, detached.
        EXPECT_TRUE(SameFrame(box->GetWorldFrame() * onFace, CoordinateFrame()));
        // Guards against the check above passing without any movement.
        EXPECT_FALSE(SameFrame(box->GetWorldFrame(), boxBefore));
        EXPECT_TRUE(SameFrame(coord->GetFrameRelativeTo(box), coordInBox));
        EXPECT_FALSE(manager->IsAttached());
        EXPECT_TRUE(Plane()->GetWorldFrame().IsIdentity());
        // Older steps would read placements of the old frame back.
        EXPECT_FALSE(Enabled(CUndoRedoHandler::kUndoCommand));
        EXPECT_FALSE(Enabled(CUndoRedoHandler::kRedoCommand));
        EXPECT_TRUE(document->IsModified());
    }
}

TEST_F(CoordinateSystemCommandsTest, RefusingToMakeTheAttachmentPermanentChangesNothing) {
    TBoxBody* box = AddBox(1, 2, 3, 2);
    LeaveAnUndoStep();
    const CoordinateFrame boxBefore = box->GetWorldFrame();
    SelectOnly(box);
    document->SetModifiedFlag(false);
    const MessageReply cancel = MessageReply::Cancel;
    messages.replyOverride = &cancel;
    driver.AddScript(kDialog, [&](ui::Dialog& dialog) {
        ui::DialogModel& m = dialog.GetModel();
        m.UserClick(kMinusYFace);
        // The message is answered with Cancel, which refuses only the permanent change; the dialog
        // stays open for the OK that follows.
        m.UserClick(kMakePermanent);
        m.UserClick(ui::kIdOk);
    });
    Choose(Handler::kAttachCommand);
    messages.replyOverride = nullptr;
    EXPECT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(SameFrame(box->GetWorldFrame(), boxBefore));
    // The ordinary attachment from the face click survives the refusal.
    EXPECT_EQ(manager->GetReference(), box);
    // The history is given up only once the message is accepted, so the deletion can still be
    // undone here.
    EXPECT_TRUE(Enabled(CUndoRedoHandler::kUndoCommand));
    EXPECT_FALSE(document->IsModified());
}

}  // namespace
}  // namespace coordinate_system_commands_test_cpp
