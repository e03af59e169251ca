// The Edit menu's commands in the running program, given with the keys of
// the main window: Copy and Paste over the desktop's clipboard (Paste
// enabled exactly while it holds the program's objects, whichever document
// put them there), two pastes a stagger step apart, Delete and its undo
// step, Select All; the Standard bar's Cut, Copy and Paste follow the
// menu's states. The World and Grid menus open the Gravity, Numbers & Units
// and Coordinate System dialogs.

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMimeData>
#include <QTest>
#include <QToolBar>

#include <string>
#include <vector>

#include "app/C3DApp.h"
#include "app/CChildFrame.h"
#include "app/CMainFrame.h"
#include "core/CoordinateFrame.h"
#include "document/C3DDoc.h"
#include "document/CUndoRedoHandler.h"
#include "document/TSelectMgr.h"
#include "model/TBoxBody.h"
#include "model/TWorld.h"
#include "platform/CommandTarget.h"
#include "platform/DialogDriver.h"
#include "platform/Loop.h"
#include "resources/CommandIds.h"
#include "scripted_engine.h"
#include "support/app_fixture.h"

namespace app_test::edit_commands_window_test_cpp {
namespace {

// Runs the whole application on a scripted engine, types menu shortcuts into its main window and
// checks the document, the menu states and the Standard bar afterwards. SetUp leaves one active
// document, which the tests fill and select in through AddBox and Selection. Keys sends a shortcut
// and then calls Settle, so that the command has run and the states are fresh before Enabled or
// MenuItem reads them; a test that changes the selection or the clipboard directly has to call
// Settle itself. The clipboard belongs to the desktop and outlives a test, so it is emptied at
// both ends.
constexpr const char* kObjectFormat = "Corvane file format: 'CV3D'";

class EditCommandsWindowTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // Emptied before the application starts: objects left there earlier would enable Paste,
        // and the first test expects it disabled.
        QGuiApplication::clipboard()->clear();
        app_ = std::make_unique<C3DApp>(*settings, scripted::ScriptedEngineApi(), C3DApp::Options{false});
        // The program's own document windows, whose 3D view takes the keys.
        app_->SetChildFrameFactory([this](C3DDoc& document, DocumentFrame*, CMainFrame& main) -> DocumentFrame* {
            CChildFrame* child = CChildFrame::Create(document, main.GetMdiArea());
            // Kept in order of creation, so childFrames_[0] is the window of the document opened
            // at start and childFrames_[1] that of a later File > New.
            childFrames_.push_back(child);
            return child;
        });
        ASSERT_TRUE(app_->InitInstance({"-nologo"}));
        frame_ = app_->GetMainFrame();
        frame_->activateWindow();
        // Qt matches a window's shortcuts while that window is active; keys typed sooner could
        // miss their menu items.
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame_));
        QTest::qWait(50);
        document_ = frame_->GetActiveDocument();
        ASSERT_NE(document_, nullptr);
    }
    void TearDown() override {
        // TearDown also runs when an ASSERT in SetUp failed, so app_ may still be null here.
        if (app_) app_->ExitInstance();
        app_.reset();
        QGuiApplication::clipboard()->clear();
        AppTest::TearDown();
    }

    TSelectMgr* Selection(C3DDoc& doc) {
        return dynamic_cast<TSelectMgr*>(doc.GetWorld().FindObjectByTag(FourCC("Sele")));
    }
    TBoxBody* AddBox(C3DDoc& doc, double x) {
        auto* box = new TBoxBody();
        box->SetId(doc.GetWorld().NewObjectId());
        const double size[3] = {1, 1, 1};
        box->SetSize(size);
        // A box's origin is its centre, so a unit box at height 0.5 stands with its bottom at z =
        // 0.
        const double origin[3] = {x, 0, 0.5};
        box->SetLocalFrame(CoordinateFrame(Orientation(), origin));
        doc.GetWorld().AddChild(box);
        return box;
    }
    static std::vector<TBoxBody*> Boxes(C3DDoc& doc) {
        std::vector<TBoxBody*> boxes;
        const ObservableList& children = doc.GetWorld().GetChildren();
        // ObservableList counts from 1. The boxes come out in child order, which the paste test
        // relies on to find the original before its copies.
        for (long i = 1; i <= children.GetCount(); ++i)
            if (auto* box = dynamic_cast<TBoxBody*>(children[i])) boxes.push_back(box);
        return boxes;
    }
    // The keys of a menu item, typed into the main window; the loop then
    // runs until nothing is left to do.
    void Keys(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(frame_, static_cast<Qt::Key>(key), modifiers);
        Settle();
    }
    void Settle() {
        // The event loop runs first, so that pending events are handled before the states are
        // worked out; the other way round, the menu could show the state from before the command.
        QTest::qWait(20);
        frame_->UpdateCommandUI();
    }
    QAction* MenuItem(uint32_t id) { return FindMenuAction(frame_->GetMenu(129)->popups, id); }
    QAction* ToolbarButton(uint32_t id) {
        // An action without the property converts to 0 and so matches no command asked for here.
        for (QAction* action : frame_->GetToolBar(CMainFrame::Standard)->actions())
            if (action->property("pd3CommandId").toULongLong() == id) return action;
        return nullptr;
    }
    // The menu item's state, and the Standard bar's button agreeing with it.
    bool Enabled(uint32_t id) {
        QAction* item = MenuItem(id);
        EXPECT_NE(item, nullptr) << id;
        if (!item) return false;
        // These three are compared with their buttons; Delete and Select All answer from the menu
        // alone. A disagreement is recorded as a failure, but the result is still the menu's
        // state.
        if (id == cmd::kCut || id == cmd::kCopy || id == cmd::kPaste) {
            QAction* button = ToolbarButton(id);
            EXPECT_NE(button, nullptr) << id;
            if (button) {
                EXPECT_EQ(button->isEnabled(), item->isEnabled()) << id;
            }
        }
        return item->isEnabled();
    }
    bool ClipboardHoldsObjects() {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        return data && data->hasFormat(kObjectFormat);
    }

    std::unique_ptr<C3DApp> app_;
    CMainFrame* frame_ = nullptr;
    C3DDoc* document_ = nullptr;
    std::vector<CChildFrame*> childFrames_;
};

TEST_F(EditCommandsWindowTest, CopyAndTwoPastesGoOverTheDesktopClipboardAStaggerStepApart) {
    TBoxBody* box = AddBox(*document_, 0);
    Selection(*document_)->SelectOnly(box);
    Settle();
    EXPECT_TRUE(Enabled(cmd::kCut));
    EXPECT_TRUE(Enabled(cmd::kCopy));
    EXPECT_FALSE(Enabled(cmd::kPaste));

    // Cleared after the box was added, so that the check below sees what Copy alone does to the
    // flag.
    document_->SetModifiedFlag(false);
    Keys(Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(ClipboardHoldsObjects());
    EXPECT_TRUE(Enabled(cmd::kPaste));
    // Copying changes nothing of the document.
    EXPECT_FALSE(document_->IsModified());

    Keys(Qt::Key_V, Qt::ControlModifier);
    Keys(Qt::Key_V, Qt::ControlModifier);
    const std::vector<TBoxBody*> boxes = Boxes(*document_);
    ASSERT_EQ(boxes.size(), 3u);
    const Vector3 p0 = boxes[0]->GetWorldFrame().GetOrigin();
    const Vector3 p1 = boxes[1]->GetWorldFrame().GetOrigin();
    const Vector3 p2 = boxes[2]->GetWorldFrame().GetOrigin();
    // The step is measured, not fixed: if the first copy lies at p0 + s, the second must lie at p0
    // + 2s. Two copies both placed at p0 + s would give a second difference of 0 and fail.
    const Vector3 step = p1 - p0;
    EXPECT_GT(step.Length(), 0.0);
    const Vector3 second = p2 - p1;
    EXPECT_NEAR(second.x, step.x, 1e-9);
    EXPECT_NEAR(second.y, step.y, 1e-9);
    EXPECT_NEAR(second.z, step.z, 1e-9);
    EXPECT_EQ(MenuItem(CUndoRedoHandler::kUndoCommand)->text().toStdString(), "Undo Paste");

    // Another program's text takes the clipboard over: nothing to paste.
    QGuiApplication::clipboard()->setText("not objects");
    // No key was typed for this clipboard change, so the states are refreshed by hand.
    Settle();
    EXPECT_FALSE(ClipboardHoldsObjects());
    EXPECT_FALSE(Enabled(cmd::kPaste));
}

TEST_F(EditCommandsWindowTest, PasteIsEnabledByObjectsAnotherDocumentCopied) {
    ASSERT_TRUE(ui::RouteCommand(*frame_, 57600));  // File > New
    Settle();
    C3DDoc* other = frame_->GetActiveDocument();
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other, document_);
    TBoxBody* box = AddBox(*other, 2);
    Selection(*other)->SelectOnly(box);
    Settle();
    Keys(Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(ClipboardHoldsObjects());

    // Back in the first document, which copied nothing.
    ASSERT_EQ(childFrames_.size(), 2u);
    frame_->GetMdiArea()->setActiveSubWindow(childFrames_[0]);
    Settle();
    ASSERT_EQ(frame_->GetActiveDocument(), document_);
    EXPECT_TRUE(Enabled(cmd::kPaste));
    Keys(Qt::Key_V, Qt::ControlModifier);
    // This document had no box of its own, so the single one can only be the other document's.
    EXPECT_EQ(Boxes(*document_).size(), 1u);
}

TEST_F(EditCommandsWindowTest, DeleteIsOneUndoStepAndSelectAllGreysItself) {
    TBoxBody* first = AddBox(*document_, 0);
    AddBox(*document_, 3);
    TSelectMgr* selection = Selection(*document_);
    selection->SelectOnly(first);
    Settle();
    EXPECT_TRUE(Enabled(cmd::kDelete));

    Keys(Qt::Key_Delete);
    EXPECT_EQ(Boxes(*document_).size(), 1u);
    // The routed state carries name and shortcut in one text, parted by a tab. The menu item
    // splits it: "Undo Delete\tCtrl+Z" becomes the text "Undo Delete" and the shortcut "Ctrl+Z".
    ui::CmdUI undo(CUndoRedoHandler::kUndoCommand);
    ui::UpdateCommandState(*frame_, undo, true);
    EXPECT_EQ(undo.text.value_or(""), "Undo Delete\tCtrl+Z");
    QAction* undoItem = MenuItem(CUndoRedoHandler::kUndoCommand);
    EXPECT_EQ(undoItem->text().toStdString(), "Undo Delete");
    EXPECT_EQ(undoItem->shortcut().toString().toStdString(), "Ctrl+Z");
    // Nothing selected is left.
    EXPECT_FALSE(Enabled(cmd::kCut));
    EXPECT_FALSE(Enabled(cmd::kCopy));
    EXPECT_FALSE(Enabled(cmd::kDelete));

    Keys(Qt::Key_Z, Qt::ControlModifier);
    // Counted afresh from the world; the pointer first must not be used once its box has been
    // deleted.
    EXPECT_EQ(Boxes(*document_).size(), 2u);
    EXPECT_EQ(MenuItem(CUndoRedoHandler::kRedoCommand)->text().toStdString(), "Redo Delete");

    EXPECT_TRUE(Enabled(cmd::kSelectAll));
    Keys(Qt::Key_A, Qt::ControlModifier);
    // Without this, the next comparison would also hold for two empty lists.
    EXPECT_GT(selection->GetSelectableObjects().GetCount(), 0);
    EXPECT_EQ(selection->GetSelection().GetCount(), selection->GetSelectableObjects().GetCount());
    for (TBoxBody* box : Boxes(*document_)) EXPECT_TRUE(selection->GetSelection().Find(box)) << box->GetId();
    EXPECT_FALSE(Enabled(cmd::kSelectAll));
}

TEST_F(EditCommandsWindowTest, WorldAndGridMenusOpenTheirDialogs) {
    ui::DialogDriver driver([](const std::string& why) { ADD_FAILURE() << why; });
    // Each script cancels its dialog at once, so that none is left waiting for a user.
    for (uint32_t templateId : {153u, 159u, 1316u})
        driver.AddScript(templateId, [](ui::Dialog& dialog) { dialog.GetModel().UserCancel(); });
    TBoxBody* box = AddBox(*document_, 0);
    Selection(*document_)->SelectOnly(box);
    Settle();
    for (uint32_t id : {32799u, 32830u, 32845u}) {
        QAction* item = MenuItem(id);
        ASSERT_NE(item, nullptr) << id;
        EXPECT_TRUE(item->isEnabled()) << id;
        item->trigger();
        Settle();
    }
    // The order counts: the first item triggered must open 153, the second 159 and the third 1316.
    EXPECT_EQ(driver.runs, (std::vector<uint32_t>{153, 159, 1316}));
    // Nothing attached: Reset has nothing to do.
    EXPECT_FALSE(MenuItem(32847)->isEnabled());
}

}  // namespace
}  // namespace app_test::edit_commands_window_test_cpp
