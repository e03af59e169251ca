// The view commands as actions committed in a document: what each does to
// the camera, and that none of them enters the undo history or marks the
// document modified, except Set Home.

#include <gtest/gtest.h>

#include "core/EngineApi.h"
#include "document/C3DDoc.h"
#include "document/TActionMgr.h"
#include "document/TDialogEditAction.h"
#include "document/TEditAction.h"
#include "render/camera/TCameraBase.h"
#include "render/camera/TCameraMoveAction.h"
#include "scripted_engine.h"
#include "support/camera_test_support.h"

namespace camera_actions_test_cpp {
namespace {

using namespace camera_test;

namespace {

// An undoable edit: renames an object.
class RenameAction : public TEditAction {
public:
    RenameAction(TWorld* world, TWorldObject* object) : TEditAction(1, world, true), object_(object) {}
    // Do only registers the change on the object; the renaming itself is done in Apply.
    void Do() override { AddChange(object_, 10001); }
    void Apply() override { object_->SetName("renamed"); }

private:
    TWorldObject* object_;
};

class CameraActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterCameraTestClasses();
        scripted::SetScript(scripted::Script{});
        EngineApi::SetCurrent(&scripted::ScriptedEngineApi());
        document = std::make_unique<C3DDoc>();
        TWorld& world = document->GetWorld();
        space = new FakeSpaceMgr();
        world.AddChild(space);
        space->viewAllFrame = FrameAt(0, 0, 25);
        world.AddChild(new FakeSelection());
        camera = new TCameraBase();
        camera->SetId(world.NewObjectId());
        world.AddChild(camera);
        // One undoable step in the history, and a clean document.
        (new RenameAction(&world, camera))->Commit();
        // Cleared after the rename is committed, so a modified flag seen later in a test comes
        // from the view command under test.
        document->SetModifiedFlag(false);
    }
    void TearDown() override {
        // The document and its world go first, while the scripted engine is still the current one.
        document.reset();
        EngineApi::SetCurrent(nullptr);
    }
    // Looked up afresh on each call. The result is null when the world has no object with this tag
    // or it is of another type, which the first test rules out before using it.
    TActionMgr* Actions() { return dynamic_cast<TActionMgr*>(document->GetWorld().FindObjectByTag(FourCC("Amgr"))); }
    // Makes the action for a command id and commits it. The unique_ptr lets go before Commit,
    // because a committed action is no longer the caller's to delete; SetUp likewise commits a
    // bare new. A failed ASSERT leaves this helper only, not the test that called it.
    void Commit(unsigned command) {
        std::unique_ptr<TEditAction> action = camera->CreateViewAction(command);
        ASSERT_NE(action, nullptr);
        EXPECT_FALSE(action->RewindsRun());
        action.release()->Commit();
    }

    std::unique_ptr<C3DDoc> document;
    // Plain pointers to objects added to the document's world; the fixture never deletes them
    // itself.
    FakeSpaceMgr* space = nullptr;
    TCameraBase* camera = nullptr;
};

TEST_F(CameraActionsTest, ViewCommandsMoveTheCameraOutsideTheUndoHistory) {
    ASSERT_NE(Actions(), nullptr);
    ASSERT_EQ(Actions()->GetCount(), 1);
    const CoordinateFrame home = FrameAt(-4, 0, 1, Orientation(0.3, 0, 0));
    camera->SetHome(home, 0.6, 2.0);

    // The rows run in order on one camera, so each builds on the last. After 9097 the history
    // holds eight views: 9088 twice goes back from view 8 to 7 and then 6, and 9087 goes forward
    // to 7 again.
    const struct {
        unsigned command;
        CoordinateFrame expected;
    } steps[] = {
        {9035, home},
        {9037, FakeSpaceMgr::StandardFrame(0)},
        {9038, FakeSpaceMgr::StandardFrame(4)},
        {9039, FakeSpaceMgr::StandardFrame(1)},
        {9040, FakeSpaceMgr::StandardFrame(5)},
        {9041, FakeSpaceMgr::StandardFrame(2)},
        {9042, FakeSpaceMgr::StandardFrame(3)},
        {9097, FrameAt(0, 0, 25)},
        {9088, FakeSpaceMgr::StandardFrame(3)},
        {9088, FakeSpaceMgr::StandardFrame(2)},
        {9087, FakeSpaceMgr::StandardFrame(3)},
        // Nothing selected: View All.
        {32927, FrameAt(0, 0, 25)},
        // Any other id changes nothing.
        {12345, FrameAt(0, 0, 25)},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.command);
        Commit(step.command);
        EXPECT_EQ(camera->GetLocalFrame(), step.expected);
        EXPECT_FALSE(document->IsModified());
        // The single entry is the rename from SetUp, and it must stay undoable.
        EXPECT_EQ(Actions()->GetCount(), 1);
        EXPECT_TRUE(Actions()->CanUndo());
    }
    // The moves are in the camera's own history: home, six standard views
    // and View All; Look at Selection came back to the last of them.
    EXPECT_EQ(camera->GetViewCount(), 8);
    // Look at Selection started from view 7 and ended at view 8 again, so the count did not grow.
    // The unknown id added nothing.
    EXPECT_EQ(camera->GetCurrentViewIndex(), 8);

    // Set Home is saved with the document.
    camera->SetLocalFrame(FrameAt(1, 1, 1));
    Commit(9034);
    EXPECT_EQ(camera->GetHome(), camera->CaptureView());
    EXPECT_TRUE(document->IsModified());
    // At most one: Set Home may not add an entry, but whether the rename survives it is left open
    // here.
    EXPECT_LE(Actions()->GetCount(), 1);
}

TEST_F(CameraActionsTest, TheCameraPageIsAnUndoableDialogEditOfTheCamera) {
    std::unique_ptr<TEditAction> action = camera->CreateViewAction(9036);
    auto* dialog = dynamic_cast<TDialogEditAction*>(action.get());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetCommandId(), 9036u);
    EXPECT_EQ(dialog->GetDialogTemplateId(), 9036u);
    EXPECT_EQ(dialog->GetTarget(), camera);
    EXPECT_TRUE(dialog->IsUndoable());
    EXPECT_TRUE(dialog->GetModifies());

    // An id that is no view command still yields an action rather than null, so a caller can
    // commit it without a special case.
    std::unique_ptr<TEditAction> other = camera->CreateViewAction(1);
    EXPECT_NE(dynamic_cast<TObjectListAction*>(other.get()), nullptr);
    EXPECT_EQ(other->GetWorld(), &document->GetWorld());
    EXPECT_FALSE(other->GetModifies());
    EXPECT_FALSE(other->IsUndoable());
}

TEST_F(CameraActionsTest, AnActionWhoseCameraWentAwayMovesNothing) {
    std::unique_ptr<TEditAction> action = camera->CreateViewAction(9097);
    auto* move = dynamic_cast<TCameraMoveAction*>(action.get());
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->GetCamera(), camera);
    camera->Destroy();
    // The fixture's own pointer would dangle after Destroy. The action needs no such care, since
    // its GetCamera turns null by itself.
    camera = nullptr;
    EXPECT_EQ(move->GetCamera(), nullptr);
    // From here on move must not be used, because it points to the action just given up.
    action.release()->Commit();
    EXPECT_TRUE(space->calls.empty());
    EXPECT_FALSE(document->IsModified());
}

}  // namespace

}  // namespace
}  // namespace camera_actions_test_cpp
