#pragma once
// A control handler: serves the controls of one dialog value binder that the
// binder's generic rules do not (list controls, colour buttons, positions in
// a chosen coordinate system). The binder offers every control to its
// handlers, in the order they registered, before its own rules; a handler
// that answers true has dealt with the control.
//
// A handler is made with new and registers with its binder for its life; the
// binder deletes the handlers still registered when it goes.

class DialogValueBinder;
class ObservableList;
class TWorld;

namespace ui {
class Control;
}  // namespace ui

class TListenerBase {
public:
    // Registers with the binder (when there is one). The target starts as the
    // binder's world, for handlers made after the first object was added.
    explicit TListenerBase(DialogValueBinder* binder);
    virtual ~TListenerBase();
    TListenerBase(const TListenerBase&) = delete;
    TListenerBase& operator=(const TListenerBase&) = delete;

    // A drop-down list the binder would bind to a "long".
    virtual bool ExchangeComboBox(ui::Control* control, int controlId, bool save);
    // Any control but OK and Cancel: from the objects (save false) or to them.
    virtual bool ExchangeControl(ui::Control* control, int controlId, bool save);
    // Once for each control when the host sets up its window; true ends the
    // offer of that control.
    virtual bool InitControl(ui::Control* control);
    // The binder's world, whenever it changes; null when the binder let go.
    virtual void SetTarget(TWorld* world);

    DialogValueBinder* GetBinder() const { return binder_; }
    // The binder's edited objects; null without a binder.
    ObservableList* GetObjectList() const { return objects_; }
    TWorld* GetTarget() const { return target_; }

protected:
    DialogValueBinder* binder_;
    ObservableList* objects_;
    TWorld* target_;
};
