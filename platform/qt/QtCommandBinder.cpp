#include "platform/qt/QtCommandBinder.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>

#include "platform/Guard.h"
#include "platform/Loop.h"

namespace ui {
namespace {

constexpr const char* kIdProperty = "pd3CommandId";
constexpr const char* kRadioProperty = "pd3Radio";
constexpr const char* kCheckStateProperty = "pd3CheckState";
constexpr const char* kMixedIconProperty = "pd3MixedIcon";

QIcon& MixedCheckIcon() {
    static QIcon icon;
    return icon;
}

// The mixed mark goes on for state 2 and off for the others, on items that
// have no picture of their own.
void ApplyMixedMark(QAction* action, int check) {
    const bool shown = action->property(kMixedIconProperty).toBool();
    if (check == 2 && !MixedCheckIcon().isNull() && (shown || action->icon().isNull())) {
        action->setIcon(MixedCheckIcon());
        action->setProperty(kMixedIconProperty, true);
        action->setIconVisibleInMenu(true);
    } else if (check != 2 && shown) {
        action->setIcon(QIcon());
        action->setProperty(kMixedIconProperty, false);
    }
}

}  // namespace

QtCommandBinder::QtCommandBinder(QObject* parent) : QObject(parent) {}

QtCommandBinder::~QtCommandBinder() {
    if (loop_ && idleHook_) loop_->RemoveIdleHook(idleHook_);
}

QAction* QtCommandBinder::Action(uint32_t id, const std::string& text) {
    auto found = actions_.find(id);
    if (found != actions_.end() && found->second) return found->second;
    auto* action = new QAction(this);
    action->setProperty(kIdProperty, static_cast<qulonglong>(id));
    if (!text.empty()) ApplyText(action, text);
    connect(action, &QAction::triggered, this, [this, id] {
        CallGuarded([&] {
            if (root_) RouteCommand(*root_, id);
        });
    });
    actions_[id] = action;
    return action;
}

uint32_t QtCommandBinder::IdOf(const QAction* action) const {
    if (!action) return 0;
    QVariant id = action->property(kIdProperty);
    return id.isValid() ? static_cast<uint32_t>(id.toULongLong()) : 0;
}

void QtCommandBinder::AttachMenu(QMenu* menu) {
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        for (QAction* action : menu->actions()) {
            if (IdOf(action) != 0) UpdateAction(action);
        }
    });
}

void QtCommandBinder::UpdateAction(QAction* action) {
    uint32_t id = IdOf(action);
    if (id == 0) return;
    CmdUI state(id);
    CallGuarded([&] {
        if (root_) UpdateCommandState(*root_, state, true);
        else state.Enable(false);
    });
    ApplyState(action, state);
}

void QtCommandBinder::UpdateAll() {
    for (auto& [id, action] : actions_) {
        if (action) UpdateAction(action);
    }
}

void QtCommandBinder::InstallIdleUpdates(Loop& loop) {
    if (loop_ && idleHook_) loop_->RemoveIdleHook(idleHook_);
    loop_ = &loop;
    idleHook_ = loop.AddIdleHook([this](int count) {
        if (count == 0) UpdateAll();
        return false;
    });
}

void QtCommandBinder::InstallKeyUpdates() {
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->removeEventFilter(this);
        application->installEventFilter(this);
    }
}

bool QtCommandBinder::eventFilter(QObject* watched, QEvent* event) {
    // The override question comes first for every key press, before the
    // shortcut is looked up among the enabled actions.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* press = static_cast<const QKeyEvent*>(event);
        const QKeySequence key(QKeyCombination(press->modifiers() & ~Qt::KeypadModifier, Qt::Key(press->key())));
        for (auto& [id, action] : actions_)
            if (action && action->shortcuts().contains(key)) UpdateAction(action);
    }
    return QObject::eventFilter(watched, event);
}

void QtCommandBinder::ApplyText(QAction* action, const std::string& text) {
    QString whole = QString::fromStdString(text);
    qsizetype tab = whole.indexOf('\t');
    action->setText(tab < 0 ? whole : whole.left(tab));
    const QKeySequence key = tab < 0 ? QKeySequence() : QKeySequence(whole.mid(tab + 1), QKeySequence::PortableText);
    QList<QKeySequence> keys{key};
    // "Enter" in a menu names the main keyboard's Enter key, which the
    // toolkit calls Return; the keypad's Enter, shown, does the same.
    if (key.count() == 1 && key[0].key() == Qt::Key_Enter)
        keys.append(QKeySequence(QKeyCombination(key[0].keyboardModifiers(), Qt::Key_Return)));
    action->setShortcuts(keys);
}

void QtCommandBinder::SetMixedCheckIcon(const QIcon& icon) { MixedCheckIcon() = icon; }

void QtCommandBinder::ApplyState(QAction* action, const CmdUI& state) {
    action->setEnabled(state.IsEnabled());
    // A marked item shows its mark in a menu, not the picture its toolbar
    // button has (the menu would draw that picture in the mark's place);
    // the mixed mark is itself a picture.
    if (state.check || state.radio) action->setIconVisibleInMenu(false);
    if (state.check) {
        action->setCheckable(true);
        action->setChecked(*state.check != 0);
        action->setProperty(kCheckStateProperty, *state.check);
        action->setProperty(kRadioProperty, false);
        ApplyMixedMark(action, *state.check);
    }
    if (state.radio) {
        action->setCheckable(true);
        action->setChecked(*state.radio);
        action->setProperty(kCheckStateProperty, *state.radio ? 1 : 0);
        action->setProperty(kRadioProperty, true);
        // One radio item of a group is on at a time; a menu's groups are
        // the runs of items between its separators (View's shading modes
        // and its projections each have their own).
        if (*state.radio) {
            for (QObject* owner : action->associatedObjects()) {
                auto* menu = qobject_cast<QMenu*>(owner);
                if (!menu) continue;
                const QList<QAction*> items = menu->actions();
                const qsizetype at = items.indexOf(action);
                qsizetype first = at, last = at;
                while (first > 0 && !items[first - 1]->isSeparator()) --first;
                while (last + 1 < items.size() && !items[last + 1]->isSeparator()) ++last;
                for (qsizetype i = first; i <= last; ++i) {
                    QAction* other = items[i];
                    if (other != action && other->property(kRadioProperty).toBool()) {
                        other->setChecked(false);
                        other->setProperty(kCheckStateProperty, 0);
                    }
                }
            }
        }
    }
    if (state.text) ApplyUpdatedText(action, *state.text);
}

void QtCommandBinder::ApplyUpdatedText(QAction* action, const std::string& text) {
    // The key belongs to the command, not to the words: an update that names
    // no key ("Run" for "&Run/Stop\tCtrl+R") leaves the item's key as it is,
    // so that the key still carries the command out.
    if (text.find('\t') != std::string::npos) {
        ApplyText(action, text);
        return;
    }
    action->setText(QString::fromStdString(text));
}

}  // namespace ui
