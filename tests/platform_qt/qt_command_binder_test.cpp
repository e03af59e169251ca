/*
 * Checks how Qt actions are tied to numbered commands: triggering an action runs the target's
 * handler, and update handlers set its text, key, enabled state and check mark. The fixture makes
 * one target the root of the binder. Tests change the target's fields, start an update directly,
 * through a menu's aboutToShow signal or through the loop's idle time, and then look at the
 * QAction.
 */
#include "platform/qt/QtCommandBinder.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "core/UserMessages.h"
#include "platform/HeadlessLoop.h"
#include "support/gui_application.h"

namespace qt_command_binder_test_cpp {
namespace {

namespace {

class EditTarget : public ui::CommandTarget {
public:
    static const ui::CommandTable& ClassCommandTable() {
        // Built once, on first use, and linked to the base class's table. GetCommandTable is
        // virtual, so a caller holding only a CommandTarget still reaches these entries.
        static const ui::CommandTable table(&ui::CommandTarget::ClassCommandTable(),
                                            {
                                                ui::Command(57643, &EditTarget::OnUndo),
                                                ui::Update(57643, &EditTarget::OnUpdateUndo),
                                                ui::CommandRange(32831, 32835, &EditTarget::OnSkip),
                                                ui::UpdateRange(32831, 32835, &EditTarget::OnUpdateSkip),
                                                ui::Command(32809, &EditTarget::OnRun),
                                                ui::Update(32809, &EditTarget::OnUpdateRun),
                                                ui::UpdateRange(32805, 32807, &EditTarget::OnUpdateShading),
                                                ui::Update(32813, &EditTarget::OnUpdatePerspective),
                                            });
        return table;
    }
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }

    bool canUndo = false;
    std::string undoName;
    uint32_t skip = 1;
    uint32_t shading = 32807;
    int runs = 0;
    bool running = false;
    bool perspective = false;

private:
    void OnUndo() {}
    void OnUpdateUndo(ui::CmdUI& state) {
        state.Enable(canUndo);
        // The tab parts the label from the key: "Undo Gravity" becomes the action's text and
        // "Ctrl+Z" its shortcut.
        state.SetText("Undo " + undoName + "\tCtrl+Z");
    }
    // One bit for each id of the range: 32831 gives 1, 32833 gives 1 << 2 = 4 and 32835 gives 16.
    // OnUpdateSkip repeats the same shift to find the item to check.
    void OnSkip(uint32_t id) { skip = 1u << (id - 32831); }
    void OnUpdateSkip(ui::CmdUI& state) { state.SetCheck((1u << (state.id - 32831)) == skip ? 1 : 0); }
    void OnRun() {
        ++runs;
        // Thrown after the count has gone up, so runs includes the failed call.
        if (runs == 2) throw std::runtime_error("the engine is not there");
    }
    void OnUpdateShading(ui::CmdUI& state) { state.SetRadio(state.id == shading); }
    void OnUpdateRun(ui::CmdUI& state) { state.SetText(running ? "Stop" : "Run"); }
    void OnUpdatePerspective(ui::CmdUI& state) { state.SetRadio(perspective); }
};

class QtCommandBinderTest : public ::testing::Test {
protected:
    QtCommandBinderTest() {
        EnsureGuiApplication();
        binder.SetRoot(&target);
    }
    // Declared before the binder and so destroyed after it, since the binder is given its address.
    EditTarget target;
    // The loop outlives the binder, which takes its idle hook off the loop
    // as it goes.
    ui::HeadlessLoop loop;
    ui::QtCommandBinder binder;
};

TEST_F(QtCommandBinderTest, UpdatesEnableAndTextTheirActions) {
    QAction* undo = binder.Action(57643, "&Undo\tCtrl+Z");
    QAction* orphan = binder.Action(32846, "Attach to &Selection");
    EXPECT_EQ(undo->text(), "&Undo");
    binder.UpdateAll();
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(orphan->isEnabled());  // nothing maps it

    target.canUndo = true;
    target.undoName = "Gravity";
    binder.UpdateAll();
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_EQ(undo->text(), "Undo Gravity");
    EXPECT_EQ(undo->shortcut().toString(QKeySequence::PortableText), "Ctrl+Z");
    EXPECT_EQ(binder.IdOf(undo), 57643u);
}

TEST_F(QtCommandBinderTest, AnUpdatedTextWithoutAKeyKeepsTheItemsKey) {
    QAction* run = binder.Action(32809, "&Run/Stop\tCtrl+R");
    for (bool running : {false, true}) {
        target.running = running;
        binder.UpdateAll();
        // Neither new text has a tab part, so Ctrl+R from the first text must survive both
        // updates.
        EXPECT_EQ(run->text(), running ? "Stop" : "Run");
        EXPECT_EQ(run->shortcut().toString(QKeySequence::PortableText), "Ctrl+R");
    }
    // "Enter" is also the main keyboard's Enter key.
    QAction* properties = binder.Action(32798, "P&roperties\tAlt+Enter");
    EXPECT_EQ(properties->shortcut().toString(QKeySequence::PortableText), "Alt+Enter");
    // Qt calls the main keyboard's key Key_Return and the keypad's Key_Enter, so one written key
    // needs two shortcuts.
    EXPECT_TRUE(properties->shortcuts().contains(QKeySequence(Qt::AltModifier | Qt::Key_Return)));
}

TEST_F(QtCommandBinderTest, MenuItemsTakeTheirStateBeforeTheMenuOpens) {
    QMenu menu;
    for (uint32_t id = 32831; id <= 32835; ++id) menu.addAction(binder.Action(id, "skip"));
    binder.AttachMenu(&menu);
    // Without a text, Action hands back the action already made for that id.
    binder.Action(32833)->trigger();
    EXPECT_EQ(target.skip, 4u);
    // Emitted by hand, so the state is refreshed without a menu on the screen.
    emit menu.aboutToShow();
    int checked = 0;
    for (uint32_t id = 32831; id <= 32835; ++id) checked += binder.Action(id)->isChecked() ? 1 : 0;
    EXPECT_EQ(checked, 1);
    EXPECT_TRUE(binder.Action(32833)->isChecked());

    // Radio items: one of the shading modes at a time.
    QMenu shading;
    for (uint32_t id = 32805; id <= 32807; ++id) shading.addAction(binder.Action(id, "mode"));
    binder.AttachMenu(&shading);
    emit shading.aboutToShow();
    EXPECT_TRUE(binder.Action(32807)->isChecked());
    target.shading = 32805;
    // The target's field alone changes nothing in the actions; the signal has to be sent again.
    emit shading.aboutToShow();
    EXPECT_TRUE(binder.Action(32805)->isChecked());
    EXPECT_FALSE(binder.Action(32806)->isChecked());
    EXPECT_FALSE(binder.Action(32807)->isChecked());

    // A second group after a separator keeps its own item on.
    shading.addSeparator();
    // Added after AttachMenu, yet it must be updated the next time the menu is about to show.
    shading.addAction(binder.Action(32813, "&Perspective"));
    target.perspective = true;
    emit shading.aboutToShow();
    EXPECT_TRUE(binder.Action(32805)->isChecked());
    EXPECT_TRUE(binder.Action(32813)->isChecked());
}

TEST_F(QtCommandBinderTest, IdleTimeUpdatesAndAFailingCommandIsReported) {
    RecordingMessageSink sink;
    ScopedUserMessageSink scope(sink);
    binder.InstallIdleUpdates(loop);
    QAction* undo = binder.Action(57643, "&Undo");
    target.canUndo = true;
    // No menu opens and UpdateAll is not called, so the idle pass alone must enable the action.
    ASSERT_TRUE(loop.PumpUntilIdle());
    EXPECT_TRUE(undo->isEnabled());

    QAction* run = binder.Action(32809);
    run->trigger();
    run->trigger();  // throws inside
    run->trigger();
    // The exception stays inside trigger, and the third call still reaches the handler; the one
    // failure leaves one message.
    EXPECT_EQ(target.runs, 3);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_NE(sink.messages[0].text.find("the engine is not there"), std::string::npos);
}

}  // namespace

}  // namespace
}  // namespace qt_command_binder_test_cpp
