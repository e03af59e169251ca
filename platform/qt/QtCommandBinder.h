#pragma once
// Menu items and toolbar buttons as QActions bound to command ids.
// Triggering an action routes its command through the root target; before a
// menu opens, and at idle, each action asks for its state (UpdateCommandState)
// and shows it: enabled, checked (radio items exclusive within their group:
// the items between two separators of a menu),
// and text, where "&" marks the mnemonic and the part after a tab becomes the
// action's shortcut ("Undo %1\tCtrl+Z" filled as "Undo Gravity\tCtrl+Z"
// shows "Undo Gravity" and Ctrl+Z). A text set by an update without a tab
// ("Stop") keeps the shortcut the item had.

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <map>
#include <string>

#include "platform/CommandTarget.h"

class QAction;
class QIcon;
class QMenu;

namespace ui {

class Loop;

class QtCommandBinder : public QObject {
    Q_OBJECT
public:
    explicit QtCommandBinder(QObject* parent = nullptr);
    ~QtCommandBinder() override;

    // Where commands and updates go; not owned. Without one every item is
    // disabled.
    void SetRoot(CommandTarget* root) { root_ = root; }

    // The action of a command, made on first use (owned by the binder).
    QAction* Action(uint32_t id, const std::string& text = {});
    // The id of a bound action, 0 for any other.
    uint32_t IdOf(const QAction* action) const;

    // Updates the menu's bound items each time before it opens.
    void AttachMenu(QMenu* menu);
    // Routes and shows the state of one action / of every bound action.
    void UpdateAction(QAction* action);
    void UpdateAll();
    // Updates every action at the start of each idle time (count 0).
    void InstallIdleUpdates(Loop& loop);
    // Before the toolkit looks for the shortcut of a key press, the actions
    // with that key are brought up to date: keys that come faster than idle
    // times each find their command's state as the last command left it.
    void InstallKeyUpdates();

    // Shows a text: the part before a tab as the text, after it as the shortcut.
    static void ApplyText(QAction* action, const std::string& text);
    // Shows a text an update handler set: as ApplyText, except that a text
    // without a tab keeps the action's shortcut.
    static void ApplyUpdatedText(QAction* action, const std::string& text);
    // Shows a routed state on an action.
    static void ApplyState(QAction* action, const CmdUI& state);
    // The mark a checked item shows for the mixed state (check 2) in place
    // of the check mark; items with a picture of their own keep it.
    static void SetMixedCheckIcon(const QIcon& icon);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CommandTarget* root_ = nullptr;
    std::map<uint32_t, QPointer<QAction>> actions_;
    Loop* loop_ = nullptr;
    int idleHook_ = 0;
};

}  // namespace ui
