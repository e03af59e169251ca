// Edits that rewind a computed run and then turn out not to be made: a typed
// position that would split joints (given to the record and typed into the
// Pos page), a change that fails half-way, a dialog edit cancelled after a
// live change or closed with OK and no change, an import of a file that
// cannot be read, a connecting body between two coords at one place. Each
// leaves the run's frames, the frame shown, the undo list and the modified
// flag as they were. An edit that is made still erases the frames.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/CVException.h"
#include "core/CoordinateFrame.h"
#include "core/FourCC.h"
#include "document/AttributeChangeRecord.h"
#include "document/C3DDoc.h"
#include "document/TActionMgr.h"
#include "document/TCreateBodyAction.h"
#include "document/TDialogEditAction.h"
#include "document/TImportAction.h"
#include "document/dialogs/CPosPageHandler.h"
#include "document/dialogs/CValueEditDialog.h"
#include "document/run/KHistory.h"
#include "interaction/TBodyBldr.h"
#include "interaction/TPositionChangeAction.h"
#include "model/TBoxBody.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TWorld.h"
#include "platform/DialogDriver.h"
#include "platform/Guard.h"
#include "scripted_engine.h"
#include "support/tool_harness.h"

namespace refused_edit_run_test_cpp {
namespace {

using tool_test::ToolFixture;

constexpr unsigned kProperties = 32798;
const FourCC kX(1279u);
// The name field's attribute.
const FourCC kName(1041u);
constexpr uint32_t kDialogTemplate = 9102;
// The check box of a body's anchored flag: the engine sees it.
constexpr int kAnchored = 1071;
const char* const kWouldSplit =
    "You cannot move the objects this way because constraints would have to split.  Try moving one object at a time.";

// What an edit that is not made must leave as it found it.
struct RunState {
    long lastFrame = -1;
    long currentFrame = -1;
    long undoSteps = 0;
    long undoIndex = -1;
    bool modified = false;
    std::vector<CoordinateFrame> bodies;

    bool operator==(const RunState&) const = default;
};

void PrintTo(const RunState& s, std::ostream* out) {
    *out << "frames to " << s.lastFrame << ", showing " << s.currentFrame << ", " << s.undoSteps
         << " undo steps at " << s.undoIndex << (s.modified ? ", modified" : ", unmodified");
}

CoordinateFrame FrameAt(double x, double y, double z) {
    CoordinateFrame frame;
    frame.SetOrigin(Vector3(x, y, z));
    return frame;
}

// A page with the x field and a field to move on to.
ui::DialogTemplate PositionPage() {
    ui::DialogTemplate t;
    t.id = 9401;
    t.caption = "Pos";
    for (int field : {1279, 1046}) {
        t.controls.push_back({field, ui::ControlKind::Edit, "", {}, 0});
        t.controls.push_back({ui::kIdNone, ui::ControlKind::StaticText, "", {}, 0});
    }
    return t;
}

// Moves the body, then fails.
class FailingMove : public TEditAction {
public:
    FailingMove(TWorld* world, T3DObject* body) : TEditAction(0, world, true), body_(body) { SetModifies(true, true); }
    void Do() override { AddWholeObject(body_, false, false); }
    void Apply() override {
        body_->SetWorldFrame(FrameAt(9, 9, 9));
        ThrowCVException(1928);
    }

private:
    T3DObject* body_;
};

// A dialog edit of a body with only OK and Cancel; the test's script plays
// the user.
class BodyDialogAction : public TDialogEditAction {
public:
    explicit BodyDialogAction(TWorldObject* body) : TDialogEditAction(32799, kDialogTemplate, body, true, true) {}
    std::unique_ptr<CValueEditDialog> CreateDialog(uint32_t /*templateId*/, unsigned commandId) override {
        ui::DialogTemplate t;
        t.id = kDialogTemplate;
        t.caption = "Body";
        t.controls.push_back({kAnchored, ui::ControlKind::CheckBox, "Anchored", {}, 0});
        t.controls.push_back({ui::kIdOk, ui::ControlKind::PushButton, "OK", {}, ui::kControlDefaultButton});
        t.controls.push_back({ui::kIdCancel, ui::ControlKind::PushButton, "Cancel", {}, 0});
        return std::make_unique<CValueEditDialog>(t, commandId, GetTarget());
    }
};

class RefusedEditRunTest : public ToolFixture {
protected:
    RefusedEditRunTest() {
        a = AddBox(0, 0, 0, 0.2);
        b = AddBox(1, 0, 0, 0.2);
        Revolute(a, b, 0.5, 0, 0);
        history = dynamic_cast<KHistory*>(World().FindObjectByTag(FourCC("Hist")));
        // One step on the undo list before the run.
        auto* rename = new StringAttributeChange(0, &World(), true, kName, "Crank");
        rename->AddObject(a);
        rename->Commit();
    }

    TCoord* CoordAt(TBodyBase* body, double x, double y, double z) {
        TCoord* coord = AddCoord(x, y, z);
        if (body) coord->SetBody(body, true);
        return coord;
    }
    void Revolute(TBodyBase* first, TBodyBase* second, double x, double y, double z) {
        auto* joint = new TConstraint(2004);
        joint->SetId(World().NewObjectId());
        World().AddChild(joint);
        joint->AddAttachment(CoordAt(first, x, y, z));
        joint->AddAttachment(CoordAt(second, x, y, z));
        joint->SetActive(true);
    }

    // Ten frames computed, frame 4 shown, the document saved.
    void RunAndShowFrame4() {
        ASSERT_NE(history, nullptr);
        ASSERT_TRUE(history->RunTo(10, false));
        history->GoToFrame(4);
        document->SetModifiedFlag(false);
    }

    RunState State() {
        RunState s;
        s.lastFrame = history->GetLastFrame();
        s.currentFrame = history->GetCurrentFrame();
        if (TActionMgr* manager = Actions()) {
            s.undoSteps = manager->GetCount();
            s.undoIndex = manager->GetCurrentIndex();
        }
        s.modified = document->IsModified();
        for (T3DObject* body : {a, b}) s.bodies.push_back(body->GetWorldFrame());
        return s;
    }

    // Types x = 3 for both bodies, which are joined to each other.
    bool TypeXForBoth() {
        std::unique_ptr<AttachmentAttributeChange> record =
            MakePositionChange(kProperties, &World(), true, kX, 3.0, nullptr);
        record->AddObject(a);
        record->AddObject(b);
        return ui::CallGuarded([&] { record.release()->Commit(); });
    }

    TBoxBody* a = nullptr;
    TBoxBody* b = nullptr;
    KHistory* history = nullptr;
    ui::DialogDriver dialogs{[](const std::string& why) { ADD_FAILURE() << why; }};
};

TEST_F(RefusedEditRunTest, AnEditThatIsNotMadeLeavesTheRunTheUndoListAndTheModifiedFlagAsTheyWere) {
    const std::filesystem::path missing =
        std::filesystem::temp_directory_path() / "pd3-refused-edit-no-such-folder" / "missing.pd3";
    TCoord* first = nullptr;
    TCoord* second = nullptr;
    struct Case {
        const char* name;
        std::function<void()> prepare;  // before the run
        std::function<void()> edit;
        bool reported;  // the user is told why
    };
    const Case cases[] = {
        {"a typed position that would split joints", nullptr, [&] { EXPECT_FALSE(TypeXForBoth()); }, true},
        {"the same typed into the Pos page", nullptr,
         [&] {
             CValueEditDialog page(kProperties);
             page.AddObject(a);
             page.AddObject(b);
             new CPosPageHandler(&page);  // the binder deletes it
             page.Create(PositionPage());
             page.GetModel().UserFocus(1279);
             scripted::Script script;
             script.parseValue = 0.1;
             scripted::SetScript(script);
             page.GetModel().UserSetText(1279, "0.1");
             page.GetModel().UserFocus(1046);  // Tab
             loop.PumpUntilIdle();
         },
         true},
        {"a change that fails half-way", nullptr,
         [&] { EXPECT_FALSE(ui::CallGuarded([&] { (new FailingMove(&World(), a))->Commit(); })); }, true},
        {"a dialog edit cancelled after a live change", nullptr,
         [&] {
             bool anchoredWhileOpen = false;
             dialogs.AddScript(kDialogTemplate, [&](ui::Dialog& dialog) {
                 dialog.GetModel().UserClick(kAnchored);
                 anchoredWhileOpen = a->IsAnchored();
                 dialog.GetModel().UserCancel();
             });
             EXPECT_FALSE(ui::CallGuarded([&] { (new BodyDialogAction(a))->Commit(); }));
             EXPECT_TRUE(anchoredWhileOpen);
             EXPECT_FALSE(a->IsAnchored());
         },
         false},
        {"a dialog edit closed with OK and no change", nullptr,
         [&] {
             dialogs.AddScript(kDialogTemplate, [](ui::Dialog& dialog) { dialog.GetModel().UserPressEnter(); });
             EXPECT_TRUE(ui::CallGuarded([&] { (new BodyDialogAction(a))->Commit(); }));
         },
         false},
        {"an import of a file that cannot be read", nullptr,
         [&] {
             EXPECT_FALSE(ui::CallGuarded(
                 [&] { (new TImportAction(32894, &World(), true, missing.string(), false))->Commit(); }));
         },
         true},
        {"a connecting body between two coords at one place",
         [&] {
             first = CoordAt(nullptr, 3, 3, 3);
             second = CoordAt(nullptr, 3, 3, 3);
             first->SetSelected(true);
             second->SetSelected(true);
         },
         [&] {
             auto* builder = dynamic_cast<TBodyBldr*>(World().FindObjectByTag(FourCC("mkbd")));
             ASSERT_NE(builder, nullptr);
             EXPECT_FALSE(ui::CallGuarded(
                 [&] { (new TCreateBodyAction(TCreateBodyAction::kCommand, builder))->Commit(); }));
         },
         true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        if (k.prepare) k.prepare();
        RunAndShowFrame4();
        messages.messages.clear();
        const RunState before = State();
        ASSERT_EQ(before.lastFrame, 10);
        ASSERT_EQ(before.currentFrame, 4);
        ASSERT_EQ(before.undoSteps, 1);
        k.edit();
        EXPECT_EQ(State(), before);
        EXPECT_EQ(!messages.messages.empty(), k.reported);
    }
}

TEST_F(RefusedEditRunTest, ARefusedPositionTellsWhyAndAMadeOneStillErasesTheFrames) {
    RunAndShowFrame4();
    const RunState before = State();
    EXPECT_FALSE(TypeXForBoth());
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{kWouldSplit});
    EXPECT_EQ(State(), before);

    std::unique_ptr<AttachmentAttributeChange> record = MakePositionChange(kProperties, &World(), true, kX, 3.0, nullptr);
    record->AddObject(a);
    ASSERT_TRUE(ui::CallGuarded([&] { record.release()->Commit(); }));
    EXPECT_EQ(history->GetLastFrame(), -1);
    EXPECT_EQ(history->GetCurrentFrame(), -1);
    EXPECT_EQ(Actions()->GetCount(), 2);
    EXPECT_TRUE(document->IsModified());
    // Moved from where frame 0 had it, not from the frame shown.
    EXPECT_DOUBLE_EQ(a->GetWorldFrame().GetOrigin().x, 3.0);
}

}  // namespace
}  // namespace refused_edit_run_test_cpp
