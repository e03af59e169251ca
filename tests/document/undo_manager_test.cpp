// The undo manager: how far back Undo reaches, what a new commit drops, how
// actions that cannot be undone clear the history, the document's modified
// mark, the Undo and Redo commands with their menu texts, and that every
// action is freed exactly once.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/CVException.h"
#include "document/C3DDoc.h"
#include "document/CUndoRedoHandler.h"
#include "document/TActionMgr.h"
#include "document/TEditAction.h"
#include "model/TWorld.h"
#include "platform/CommandTarget.h"
#include "support/document_fixture.h"
#include "support/edit_world.h"

namespace undo_manager_test_cpp {
namespace {

namespace {

// An undoable step that records nothing; counts how many steps exist.
class Step : public TEditAction {
public:
    Step(TWorld& world, unsigned commandId = 0, bool undoable = true)
        : TEditAction(commandId, &world, undoable) {
        ++alive;
    }
    ~Step() override { --alive; }
    static inline int alive = 0;
};

class UndoManagerTest : public doc_test::DocumentTest {
protected:
    static void SetUpTestSuite() { edit_test::UseStandInHistory(); }
    void SetUp() override { Step::alive = 0; }

    void Commit(unsigned commandId = 0) { (new Step(doc_.GetWorld(), commandId))->Commit(); }
    TActionMgr& Manager() {
        TActionMgr* manager = FindActionMgr(&doc_.GetWorld(), true);
        EXPECT_NE(manager, nullptr);
        return *manager;
    }
    ui::CmdUI State(uint32_t id) {
        ui::CmdUI state(id);
        EXPECT_TRUE(ui::UpdateCommandState(doc_, state));
        return state;
    }

    C3DDoc doc_;
};

TEST_F(UndoManagerTest, TwentyFiveCommitsAllowTwentyTwoUndos) {
    for (int i = 0; i < 25; ++i) Commit();
    EXPECT_EQ(Manager().GetCount(), 22);
    EXPECT_EQ(Step::alive, 22);
    for (int i = 0; i < 22; ++i) {
        ASSERT_TRUE(Manager().CanUndo()) << i;
        Manager().Undo();
    }
    EXPECT_FALSE(Manager().CanUndo());
    // Undo with nothing left and Redo at the newest entry change nothing.
    Manager().Undo();
    EXPECT_EQ(Manager().GetCurrentIndex(), -1);
    for (int i = 0; i < 22; ++i) Manager().Redo();
    EXPECT_FALSE(Manager().CanRedo());
    Manager().Redo();
    EXPECT_EQ(Manager().GetCurrentIndex(), 21);
}

TEST_F(UndoManagerTest, NewCommitAfterUndoDropsWhatCouldBeRedone) {
    Commit(101);
    Commit(102);
    Manager().Undo();
    ASSERT_TRUE(Manager().CanRedo());
    Commit(103);
    EXPECT_FALSE(Manager().CanRedo());
    EXPECT_EQ(Manager().GetCount(), 2);
    EXPECT_EQ(Step::alive, 2);
    EXPECT_EQ(Manager().GetUndoCommandId(), 103u);
    Manager().Undo();
    EXPECT_EQ(Manager().GetUndoCommandId(), 101u);
    EXPECT_EQ(Manager().GetRedoCommandId(), 103u);
}

TEST_F(UndoManagerTest, ActionsThatCannotBeUndone) {
    Commit();
    Commit();
    Manager().Undo();
    doc_.SetModifiedFlag(false);

    // Changing nothing, it leaves everything alone.
    (new TObjectListAction(&doc_.GetWorld(), false))->Commit();
    EXPECT_EQ(Manager().GetCount(), 2);
    EXPECT_TRUE(Manager().CanUndo());
    EXPECT_TRUE(Manager().CanRedo());
    EXPECT_FALSE(doc_.IsModified());

    // Changing the document, it empties the history.
    (new TObjectListAction(&doc_.GetWorld(), true))->Commit();
    EXPECT_FALSE(Manager().CanUndo());
    EXPECT_FALSE(Manager().CanRedo());
    EXPECT_EQ(Manager().GetUndoCommandId(), 0u);
    EXPECT_EQ(Manager().GetRedoCommandId(), 0u);
    EXPECT_EQ(Step::alive, 0);
    EXPECT_TRUE(doc_.IsModified());
}

TEST_F(UndoManagerTest, ModifiedMarkFollowsCommitsAndUndoAfterASave) {
    ASSERT_FALSE(doc_.IsModified());
    Commit();
    EXPECT_TRUE(doc_.IsModified());
    // Undone to where it was clean: still marked.
    Manager().Undo();
    EXPECT_TRUE(doc_.IsModified());
    EXPECT_LE(Manager().GetModificationCount(), 0);

    Manager().Redo();
    ASSERT_TRUE(doc_.DoSave(folder_.File("saved.pd3")));
    ASSERT_FALSE(doc_.IsModified());
    // The world no longer matches the file once the edit is undone.
    Manager().Undo();
    EXPECT_TRUE(doc_.IsModified());
    ASSERT_TRUE(doc_.DoSave(folder_.File("saved.pd3")));
    Manager().Redo();
    EXPECT_TRUE(doc_.IsModified());

    // Below the clean point, a new change still marks the document.
    Manager().Undo();
    Manager().Undo();
    ASSERT_TRUE(doc_.DoSave(folder_.File("saved.pd3")));
    Commit();
    EXPECT_TRUE(doc_.IsModified());
}

TEST_F(UndoManagerTest, NeitherUndoableNorModifyingIsDeletedAtOnce) {
    Commit();
    auto* step = new Step(doc_.GetWorld(), 0, false);
    step->SetModifies(false, false);
    doc_.SetModifiedFlag(false);
    step->Commit();
    EXPECT_EQ(Step::alive, 1);
    EXPECT_EQ(Manager().GetCount(), 1);
    EXPECT_FALSE(doc_.IsModified());
}

TEST_F(UndoManagerTest, AnActionCommittedAgainIsKeptOnce) {
    auto* kept = new Step(doc_.GetWorld());
    kept->Commit();
    ASSERT_TRUE(Manager().Holds(kept));
    kept->Commit();
    EXPECT_EQ(Manager().GetCount(), 1);
    Manager().Undo();
    EXPECT_FALSE(Manager().CanUndo());
    Commit();
    // The one entry was dropped once, and freed once.
    EXPECT_EQ(Step::alive, 1);
}

TEST_F(UndoManagerTest, UndoAndRedoCommandsNameTheCommandThatMadeTheAction) {
    const uint32_t kUndo = CUndoRedoHandler::kUndoCommand;
    const uint32_t kRedo = CUndoRedoHandler::kRedoCommand;
    Commit(32799);  // "Changes the gravity options\nGravity"
    EXPECT_TRUE(State(kUndo).IsEnabled());
    EXPECT_EQ(State(kUndo).text, "Undo Gravity\tCtrl+Z");
    EXPECT_FALSE(State(kRedo).IsEnabled());
    EXPECT_EQ(State(kRedo).text, "Redo\tCtrl+Y");

    ASSERT_TRUE(ui::RouteCommand(doc_, kUndo));
    EXPECT_FALSE(State(kUndo).IsEnabled());
    EXPECT_EQ(State(kUndo).text, "Undo\tCtrl+Z");
    EXPECT_TRUE(State(kRedo).IsEnabled());
    EXPECT_EQ(State(kRedo).text, "Redo Gravity\tCtrl+Y");

    ASSERT_TRUE(ui::RouteCommand(doc_, kRedo));
    EXPECT_TRUE(Manager().CanUndo());
    EXPECT_FALSE(Manager().CanRedo());
}

TEST_F(UndoManagerTest, MenuTextWithoutACommandName) {
    struct Case {
        unsigned commandId;
        const char* text;
    };
    for (const Case& c : {Case{0, "Undo\tCtrl+Z"}, Case{61700, "Undo\tCtrl+Z"}, Case{32799, "Undo Gravity\tCtrl+Z"}}) {
        SCOPED_TRACE(c.commandId);
        EXPECT_EQ(CUndoRedoHandler::MenuText(c.commandId, undo_strings::kUndoNamed, undo_strings::kUndo), c.text);
    }
}

TEST(UndoManagerLifetimeTest, ClosingADocumentFreesEveryActionOnce) {
    edit_test::UseStandInHistory();
    Step::alive = 0;
    {
        C3DDoc doc;
        for (int i = 0; i < 25; ++i) (new Step(doc.GetWorld()))->Commit();
        FindActionMgr(&doc.GetWorld(), false)->Undo();
        EXPECT_EQ(Step::alive, 22);
    }
    EXPECT_EQ(Step::alive, 0);
}

}  // namespace

}  // namespace
}  // namespace undo_manager_test_cpp
