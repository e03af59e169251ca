// The edit plane: its commands, the "Coordinate System" dialog's attributes,
// following the selection, attaching to coords, bodies and box faces, the
// grids' plane modes, making an attachment permanent, and the per-view plane
// object that carries a grid.

#include <gtest/gtest.h>

#include <numbers>

#include "core/CoordinateFrame.h"
#include "core/StringHelpers.h"
#include "core/UserMessages.h"
#include "model/TBoxBody.h"
#include "model/TCoord.h"
#include "model/TEditPlaneMgr.h"
#include "model/TPlaneObject.h"
#include "model/TWorld.h"
#include "support/manager_test_objects.h"
#include "support/model_test_objects.h"

namespace edit_plane_test_cpp {
namespace {

using namespace manager_test;

namespace {

// The manager's attributes are addressed by numeric codes, and these tests press and read the
// dialog's controls through the same codes.
const FourCC kResetToBackground(1050u);
const FourCC kAttachTo(1274u);
const FourCC kCentre(1052u);
const FourCC kMinusYFace(1289u);
const FourCC kTargetLabel(1060u);
const FourCC kMakePermanent(1405u);
// The order matters. Entry 2 is the code of kMinusYFace, which lets the face test compare a loop
// index with 2.
const FourCC kFaceButtons[] = {FourCC(1278u), FourCC(1054u), FourCC(1289u),
                               FourCC(1058u), FourCC(1282u), FourCC(1056u)};

// Angles are in radians and default to zero, so Placed(1, 2, 3) is a pure translation.
CoordinateFrame Placed(double x, double y, double z, double a1 = 0, double a2 = 0, double a3 = 0) {
    const double origin[3] = {x, y, z};
    return CoordinateFrame(Orientation(a1, a2, a3), origin);
}

// Subtracting the image of the local origin cancels the translation and leaves just the rotation.
// For an unrotated frame at (1, 2, 3), local (0, 0, 1) gives (1, 2, 4) - (1, 2, 3) = (0, 0, 1).
Vector3 Direction(const CoordinateFrame& frame, const Vector3& local) {
    return frame.TransformPoint(local) - frame.TransformPoint(Vector3());
}

// The tolerance is absolute and applies to each component on its own. The checks are non-fatal, so
// one call can report several wrong components.
void ExpectNear(const Vector3& actual, const Vector3& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-12);
    EXPECT_NEAR(actual.y, expected.y, 1e-12);
    EXPECT_NEAR(actual.z, expected.z, 1e-12);
}

// One reading of a dialog button: whether it is checked, and whether the user could change it at
// that moment.
struct BoolState {
    bool value;
    bool enabled;
};

class EditPlaneTest : public ::testing::Test {
protected:
    // The handler factory is installed before the manager is looked up, because a later test
    // expects it to have recorded this manager as an owner. The observer goes on last, so notices
    // sent during the lookups above are not counted.
    void SetUp() override {
        RegisterManagerTestClasses();
        SetAttachCoordSystemHandlerFactory(&handlers);
        grid = new StandInGrid();
        world.AddChild(grid);
        manager = dynamic_cast<TEditPlaneMgr*>(world.GetObjectByTag(FourCC("plan")));
        ASSERT_NE(manager, nullptr);
        selection = dynamic_cast<StandInSelection*>(FindSelectionManager(&world));
        ASSERT_NE(selection, nullptr);
        plane = manager->GetPlaneObject();
        ASSERT_NE(plane, nullptr);
        manager->AddObserver(&notices, true);
    }
    // This runs before the fixture's members are destroyed. Both the observer and the factory are
    // such members, so the manager and the global factory pointer have to let go of them here.
    void TearDown() override {
        manager->RemoveObserver(&notices, true);
        SetAttachCoordSystemHandlerFactory(nullptr);
    }

    // A 2 x 4 x 6 box at the frame.
    TBoxBody* AddBox(const CoordinateFrame& frame) {
        // The half extents are 1, 2 and 3, so in the box's own frame the faces lie at x = ±1, y =
        // ±2 and z = ±3. The face tests derive their expected points from these numbers.
        auto* box = new TBoxBody();
        world.AddChild(box);
        const double size[3] = {2, 4, 6};
        box->SetDimensions(size);
        box->SetWorldFrame(frame);
        return box;
    }
    TCoord* AddCoord(TBodyBase* body, const CoordinateFrame& world_frame) {
        auto* coord = new TCoord();
        world.AddChild(coord);
        // The body is set first and the world frame last, so the coord ends at the requested world
        // frame whichever body carries it. A null body is used for coords that belong to no body.
        coord->SetBody(body, false);
        coord->SetWorldFrame(world_frame);
        return coord;
    }
    BoolState Bool(FourCC attribute) {
        // The starting values are what the caller gets if the attribute is refused. That failure
        // is reported with the attribute's code, and the test goes on.
        bool value = false, editable = true;
        EXPECT_TRUE(manager->GetBoolAttr(attribute, &value, &editable)) << attribute.ToString();
        return {value, editable};
    }

    // Members are destroyed in reverse order, so the factory declared before the world outlives
    // it, while the notice recorder declared last goes first.
    RecordingHandlerFactory handlers;
    TWorld world;
    StandInGrid* grid = nullptr;
    TEditPlaneMgr* manager = nullptr;
    StandInSelection* selection = nullptr;
    T3DObject* plane = nullptr;
    model_test::NoticeRecorder notices;
};

TEST_F(EditPlaneTest, CommandsFollowTheSelectionAndTheAttachment) {
    TBoxBody* box = AddBox(Placed(1, 2, 3));
    TCoord* coord = AddCoord(nullptr, Placed(5, 0, 0));
    // The first two members set up the state, and the three flags are the expected enabled states
    // of the attach, reset and attach-to-selection commands.
    struct Case {
        const char* name;
        TWorldObject* selected;
        T3DObject* attachedTo;
        bool attach, reset, attachToSelection;
    };
    // Reset is expected exactly in the rows that have an attachment. Being attached to the
    // selected coord disables both attach commands, since a coord offers no other placement,
    // whereas an attached body keeps them because its faces can still be chosen.
    const Case cases[] = {
        {"nothing selected or attached", nullptr, nullptr, false, false, false},
        {"coord selected", coord, nullptr, true, false, true},
        {"attached to the selected coord", coord, coord, false, true, false},
        {"attached to the selected body", box, box, true, true, true},
        {"attached to a coord, nothing selected", nullptr, coord, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one manager, so both the selection and the reference are set anew each
        // time, to null where a row has none. Otherwise a row would inherit the state of the one
        // before.
        selection->DeselectAll();
        if (c.selected) selection->Select(c.selected);
        manager->SetReference(c.attachedTo);
        EXPECT_EQ(manager->IsCommandEnabled(TEditPlaneMgr::kAttachCode), c.attach);
        EXPECT_EQ(manager->IsCommandEnabled(TEditPlaneMgr::kResetCode), c.reset);
        EXPECT_EQ(manager->IsCommandEnabled(TEditPlaneMgr::kAttachToSelectionCode), c.attachToSelection);
        // This number is the id that the finished dialog action carries, as a later test shows.
        // The manager's own command codes are separate, and it does not take this id for one of
        // them.
        EXPECT_FALSE(manager->IsCommandEnabled(32845));
    }
}

TEST_F(EditPlaneTest, SelectedCoordOffersOnlyAttachToAndTheAttachmentFollowsIt) {
    TCoord* coord = AddCoord(nullptr, Placed(5, -1, 2, 0.3, 0, 0));
    coord->SetName("pivot");
    selection->Select(coord);
    EXPECT_EQ(manager->GetCandidateObject(), coord);
    EXPECT_EQ(manager->GetCandidateBody(), nullptr);

    // A coord has no faces and no body centre to go to, so these buttons are expected to be both
    // unchecked and disabled.
    for (FourCC button : kFaceButtons) {
        SCOPED_TRACE(button.GetValue());
        const BoolState face = Bool(button);
        EXPECT_FALSE(face.value);
        EXPECT_FALSE(face.enabled);
    }
    const BoolState centre = Bool(kCentre);
    EXPECT_FALSE(centre.value);
    EXPECT_FALSE(centre.enabled);
    const BoolState before = Bool(kAttachTo);
    EXPECT_FALSE(before.value);
    EXPECT_TRUE(before.enabled);
    // The choices behave like radio buttons: with no attachment, the background is the one that
    // reads as chosen.
    EXPECT_TRUE(Bool(kResetToBackground).value);

    TWorldObject* label = nullptr;
    bool editable = true;
    // The same attribute answers in two forms: as a link it yields the candidate object, as a
    // string that object's name.
    ASSERT_TRUE(manager->GetLinkAttr(kTargetLabel, &label, &editable));
    EXPECT_EQ(label, coord);
    std::string name;
    ASSERT_TRUE(manager->GetStringAttr(kTargetLabel, &name, &editable));
    EXPECT_EQ(name, "pivot");

    // Setting the attribute acts at once. The plane becomes a child of the coord with no offset,
    // so the two world frames agree, and one notice goes out.
    ASSERT_TRUE(manager->SetBoolAttr(kAttachTo, true));
    EXPECT_EQ(manager->GetReference(), coord);
    EXPECT_EQ(plane->GetParent(), coord);
    ExpectSameFrame(plane->GetWorldFrame(), coord->GetWorldFrame());
    EXPECT_EQ(notices.Count(FourCC("Reff")), 1);
    ASSERT_FALSE(grid->modes.empty());
    EXPECT_EQ(grid->modes.back(), TEditPlaneMgr::kGridOffFace);
    EXPECT_TRUE(Bool(kAttachTo).value);
    EXPECT_FALSE(Bool(kResetToBackground).value);

    // The plane moves with what it is attached to.
    coord->SetWorldFrame(Placed(-2, 3, 1, 0, 0.4, 0));
    ExpectSameFrame(plane->GetWorldFrame(), coord->GetWorldFrame());

    // Two selected objects offer no target: "Attach to:" stays offered only
    // while it is the current choice.
    TCoord* other = AddCoord(nullptr, Placed(0, 0, 0));
    // Select adds to the selection here, so the first coord stays selected and there is no longer
    // a single candidate.
    selection->Select(other);
    EXPECT_EQ(manager->GetCandidateObject(), nullptr);
    EXPECT_TRUE(Bool(kAttachTo).enabled);
    ASSERT_TRUE(manager->SetBoolAttr(kResetToBackground, true));
    EXPECT_FALSE(manager->IsAttached());
    EXPECT_EQ(plane->GetParent(), nullptr);
    EXPECT_TRUE(plane->GetWorldFrame().IsIdentity());
    // With neither a single candidate nor an attachment, the button has nothing to refer to and
    // goes disabled.
    EXPECT_FALSE(Bool(kAttachTo).enabled);
}

TEST_F(EditPlaneTest, MinusYFacePutsThePlaneOnThatFaceOfTheBoxAndTheGridsOnTheFace) {
    auto* view = new TPlaneObject(grid);
    world.AddChild(view);
    // The box is shifted and turned, so the expected values are computed through its frame. A face
    // placed along world axes would not match them.
    TBoxBody* box = AddBox(Placed(1, 2, 3, 0, 0, std::numbers::pi / 2));
    selection->Select(box);
    EXPECT_EQ(manager->GetCandidateBody(), box);
    EXPECT_TRUE(Bool(kMinusYFace).enabled);
    EXPECT_FALSE(Bool(kMinusYFace).value);

    ASSERT_TRUE(manager->SetBoolAttr(kMinusYFace, true));
    EXPECT_EQ(manager->GetReference(), box);
    EXPECT_EQ(manager->GetReferenceBody(), box);
    // The middle of the face at y = -2 of the box, the z axis into the box.
    const CoordinateFrame& boxFrame = box->GetWorldFrame();
    const CoordinateFrame& planeFrame = plane->GetWorldFrame();
    // The box measures 4 along y, so the middle of this face is at -4 / 2 = -2 in box coordinates.
    ExpectNear(planeFrame.GetOrigin(), boxFrame.TransformPoint(Vector3(0, -2, 0)));
    ExpectNear(Direction(planeFrame, Vector3(0, 0, 1)), Direction(boxFrame, Vector3(0, 1, 0)));
    ASSERT_FALSE(grid->modes.empty());
    EXPECT_EQ(grid->modes.back(), TEditPlaneMgr::kGridOnFace);

    // Exactly one of the six buttons may read as checked, the one at index 2 that was pressed.
    for (int face = 0; face < 6; ++face) EXPECT_EQ(Bool(kFaceButtons[face]).value, face == 2) << face;
    EXPECT_FALSE(Bool(kCentre).value);

    // The view's grid sits on the plane.
    EXPECT_EQ(grid->GetParent(), plane);
    ExpectSameFrame(grid->GetWorldFrame(), planeFrame);
    ExpectSameFrame(view->GetWorldFrame(), planeFrame);

    // "Center" brings the plane back to the body's origin, off the face.
    ASSERT_TRUE(manager->SetBoolAttr(kCentre, true));
    ExpectSameFrame(plane->GetWorldFrame(), boxFrame);
    EXPECT_TRUE(Bool(kCentre).value);
    EXPECT_EQ(grid->modes.back(), TEditPlaneMgr::kGridOffFace);
}

TEST_F(EditPlaneTest, AttachingToThePickedPointChoosesTheFaceItLiesToward) {
    TBoxBody* box = AddBox(Placed(1, 2, 3));
    // In box coordinates the pick is (0, 0, 2.9), just 0.1 below the top face at z = 3 but 1 away
    // from the nearest side faces.
    TCoord* pick = AddCoord(nullptr, Placed(1, 2, 3 + 2.9));  // near the top face (+z)
    selection->Select(box);
    // The pick merely chooses the face. The reference becomes the selected box, not the coord
    // passed in.
    manager->AttachTo(pick);
    EXPECT_EQ(manager->GetReference(), box);
    // The plane goes to the middle of the face, at z = 3 + 3 = 6, and not to the picked height of
    // 5.9. Its z axis points down, into the box.
    ExpectNear(plane->GetWorldFrame().GetOrigin(), Vector3(1, 2, 6));
    ExpectNear(Direction(plane->GetWorldFrame(), Vector3(0, 0, 1)), Vector3(0, 0, -1));
    EXPECT_EQ(grid->modes.back(), TEditPlaneMgr::kGridOnFace);

    // A selected coord: the plane takes the coord's frame.
    selection->DeselectAll();
    selection->Select(pick);
    // Without a pick the selection alone decides, and a selected coord becomes the reference
    // itself.
    manager->AttachTo(nullptr);
    EXPECT_EQ(manager->GetReference(), pick);
    ExpectSameFrame(plane->GetWorldFrame(), pick->GetWorldFrame());
    EXPECT_EQ(grid->modes.back(), TEditPlaneMgr::kGridOffFace);
}

TEST_F(EditPlaneTest, DeletingTheAttachedBodyDetachesThePlaneAndTakesTheGridsOffTheFace) {
    TBoxBody* box = AddBox(Placed(1, 2, 3, 0.2, 0, 0));
    selection->Select(box);
    // Starting on a face puts the grids in their on-face mode, so the check after the deletion
    // sees a real change back.
    ASSERT_TRUE(manager->SetBoolAttr(kMinusYFace, true));
    const long before = notices.Count(FourCC("Reff"));

    box->Destroy();
    EXPECT_FALSE(manager->IsAttached());
    EXPECT_EQ(manager->GetReferenceBody(), nullptr);
    EXPECT_EQ(plane->GetParent(), nullptr);
    EXPECT_TRUE(plane->GetWorldFrame().IsIdentity());
    EXPECT_EQ(grid->modes.back(), TEditPlaneMgr::kGridOffFace);
    // At least one further notice is required, but the exact number sent during a deletion is left
    // open.
    EXPECT_GT(notices.Count(FourCC("Reff")), before);
    EXPECT_FALSE(manager->IsCommandEnabled(TEditPlaneMgr::kResetCode));
}

TEST_F(EditPlaneTest, ACandidateDeletedBeforeTheSelectionNoticeIsForgotten) {
    // The selection hears of the deletion only later (when the delete command
    // deselects); the dialog must not read the dead object meanwhile.
    TBoxBody* box = AddBox(Placed(0, 0, 0));
    selection->Select(box);
    ASSERT_EQ(manager->GetCandidateBody(), box);
    box->Destroy();
    EXPECT_EQ(manager->GetCandidateObject(), nullptr);
    EXPECT_EQ(manager->GetCandidateBody(), nullptr);
    // Both outputs start with stale values, so the checks pass only if the manager really
    // overwrites them with null and an empty string.
    TWorldObject* label = box;
    bool editable = true;
    ASSERT_TRUE(manager->GetLinkAttr(kTargetLabel, &label, &editable));
    EXPECT_EQ(label, nullptr);
    std::string name = "stale";
    ASSERT_TRUE(manager->GetStringAttr(kTargetLabel, &name, &editable));
    EXPECT_EQ(name, "");
    EXPECT_FALSE(Bool(kMinusYFace).enabled);
}

TEST_F(EditPlaneTest, MakingTheAttachmentPermanentReexpressesTheModelInThePlaneFrame) {
    TBoxBody* base = AddBox(Placed(1, 2, 3, 0.3, -0.2, 0.7));
    TBoxBody* arm = AddBox(Placed(4, -1, 2, 0, 0.5, 0));
    arm->SetParent(base, true);  // a body that hangs on another body
    TCoord* onArm = AddCoord(arm, Placed(4.5, -1, 2.5, 0.1, 0, 0));
    TCoord* ground = AddCoord(nullptr, Placed(-3, 0, 0, 0, 0, 1.0));
    T3DObject* objects[] = {base, arm, onArm, ground};

    // Reading this attribute tells whether the action is available. It is not while the plane is
    // unattached, because there would be no transform to apply.
    EXPECT_FALSE(manager->GetDoAttr(kMakePermanent));
    selection->Select(base);
    ASSERT_TRUE(manager->SetBoolAttr(FourCC(1278u), true));  // "X face"
    EXPECT_TRUE(manager->GetDoAttr(kMakePermanent));

    // The inverse has to be copied now: a successful run returns the plane to identity, and the
    // transform could not be read from it afterwards.
    const CoordinateFrame transform = plane->GetInverseWorldFrame();
    CoordinateFrame before[4];
    for (int i = 0; i < 4; ++i) before[i] = objects[i]->GetWorldFrame();

    RecordingMessageSink sink;
    ScopedUserMessageSink scope(sink);
    const MessageReply cancel = MessageReply::Cancel;
    // The sink holds a pointer to the reply, so the reply variable must stay alive until the
    // message has been answered.
    sink.replyOverride = &cancel;
    // The call reports success even though the user cancels, meaning that the attribute was
    // handled. The checks below show that the attachment, the frames and the notices were left
    // alone.
    ASSERT_TRUE(manager->SetDoAttr(kMakePermanent));
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].text,
              "The global coordinate system will be permanently transformed as specified.  The configuration of "
              "all the objects will reflect this change.  The xyz components of force and torque constraints will "
              "stay the same, and you may need to reenter those values in the new global frame.\n\nYou will not be "
              "able to undo this action.");
    EXPECT_EQ(sink.messages[0].buttons, MessageButtons::OkCancel);
    EXPECT_EQ(sink.messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(manager->GetReference(), base);
    for (int i = 0; i < 4; ++i) ExpectSameFrame(objects[i]->GetWorldFrame(), before[i]);
    EXPECT_EQ(notices.Count(FourCC("Xwld")), 0);

    const MessageReply ok = MessageReply::Ok;
    sink.replyOverride = &ok;
    ASSERT_TRUE(manager->SetDoAttr(kMakePermanent));
    EXPECT_FALSE(manager->IsAttached());
    EXPECT_EQ(plane->GetParent(), nullptr);
    EXPECT_TRUE(plane->GetWorldFrame().IsIdentity());
    // Every object moved once by the same transform, the arm below the base
    // included, so each pair keeps its relative frame.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Multiplying by the plane's inverse from the left re-expresses a world frame in the
        // plane's frame, so an object standing exactly on the plane would end at identity. An arm
        // moved both by its parent and on its own would show transform * transform * before. The
        // tolerance is wider than in ExpectNear.
        ExpectSameFrame(objects[i]->GetWorldFrame(), transform * before[i], 1e-9);
    }
    EXPECT_EQ(arm->GetParent(), base);
    // The count covers both runs: none from the cancelled one and a single notice for the whole
    // model, not one per object.
    ASSERT_EQ(notices.Count(FourCC("Xwld")), 1);
}

TEST_F(EditPlaneTest, CommandActionsComeFromTheInstalledMakersAndResetDetachesRegardless) {
    // The single entry comes from the manager lookup in SetUp.
    ASSERT_EQ(handlers.owners.size(), 1u);
    EXPECT_EQ(handlers.owners[0], manager);
    EXPECT_EQ(handlers.worlds[0], &world);
    EXPECT_NE(manager->GetCommandHandler(), nullptr);

    TCoord* coord = AddCoord(nullptr, Placed(1, 1, 1));
    manager->SetReference(coord);
    // No action makers are installed yet, so no action comes back. The reset request still
    // detaches the plane, which shows that detaching does not depend on an action being made.
    EXPECT_EQ(manager->CreateCommandAction(TEditPlaneMgr::kAttachCode), nullptr);
    EXPECT_EQ(manager->CreateCommandAction(TEditPlaneMgr::kResetCode), nullptr);
    EXPECT_FALSE(manager->IsAttached());
    EXPECT_EQ(grid->modes.back(), TEditPlaneMgr::kGridOffFace);

    ScopedActionMakers makers;
    // The reset above detached the plane, so it is attached again to show that asking for the
    // dialog leaves the attachment alone.
    manager->SetReference(coord);
    const auto dialog = manager->CreateCommandAction(TEditPlaneMgr::kAttachCode);
    if (const MadeAction* made = AsMade(dialog)) {
        EXPECT_EQ(made->kind, "dialog");
        EXPECT_EQ(made->GetCommandId(), 32845u);
        EXPECT_EQ(made->dialogId, 1316u);
        EXPECT_EQ(made->target, manager);
        // The plane is never written: moving it is no step to undo and no
        // change of the document.
        EXPECT_FALSE(made->undoable);
        EXPECT_FALSE(made->modifies);
    }
    EXPECT_TRUE(manager->IsAttached());
    // The plane is detached while the action is being created. The returned action is not run
    // before the check below.
    const auto reset = manager->CreateCommandAction(TEditPlaneMgr::kResetCode);
    if (const MadeAction* made = AsMade(reset)) {
        EXPECT_EQ(made->kind, "list");
        EXPECT_EQ(made->world, &world);
    }
    EXPECT_FALSE(manager->IsAttached());
    // Nothing is selected and the plane is detached, so this yields no action even with the makers
    // installed.
    EXPECT_EQ(manager->CreateCommandAction(TEditPlaneMgr::kAttachToSelectionCode), nullptr);
}

TEST_F(EditPlaneTest, PlaneObjectHangsItsGridOnTheEditPlaneAndLetsGoOfIt) {
    auto* view = new TPlaneObject(grid);
    world.AddChild(view);
    EXPECT_FALSE(view->IsPersistent());
    std::string name;
    view->GetBaseName(name);
    // The name is built from the object's own id text, so an id text of 7 would give plane[7].
    EXPECT_EQ(name, "plane[" + view->GetIdText() + "]");
    EXPECT_EQ(view->GetEditPlane(), plane);
    // The chain runs from the edit plane down to the grid and from the grid to the view, so moving
    // the plane carries both.
    EXPECT_EQ(view->GetParent(), grid);
    EXPECT_EQ(grid->GetParent(), plane);
    EXPECT_GE(grid->updates, 1);

    TCoord* coord = AddCoord(nullptr, Placed(2, 0, 0, 0, 0, 0.5));
    manager->SetReference(coord);
    ExpectSameFrame(grid->GetWorldFrame(), coord->GetWorldFrame());
    CoordinateFrame relative;
    view->GetFrameRelativeTo(relative, nullptr);
    // The result is identity although the plane now stands at the coord, so a null argument does
    // not mean relative to the world here.
    ExpectSameFrame(relative, CoordinateFrame());

    // Detached, the grid stays where it is while the plane moves on.
    view->Detach();
    EXPECT_EQ(grid->GetParent(), nullptr);
    manager->SetReference(nullptr);
    ExpectSameFrame(grid->GetWorldFrame(), coord->GetWorldFrame());
    // Hanging the grid back on the plane also drops the position it kept while detached. The plane
    // is at identity by now, so the grid lands there too.
    view->ResetToEditPlane();
    EXPECT_EQ(grid->GetParent(), plane);
    ExpectSameFrame(grid->GetWorldFrame(), CoordinateFrame());

    grid->Destroy();
    // The view is still used after its grid is destroyed, so it must have dropped its pointer to
    // the grid by then.
    EXPECT_EQ(view->GetAttachment(), nullptr);
    view->ResetToEditPlane();  // nothing left to place
}

}  // namespace

}  // namespace
}  // namespace edit_plane_test_cpp
