#pragma once
// The base of the control handlers a dialog value binder consults. The binder
// offers each control exchange to its handlers before its own; a handler
// answers by returning true. The binder itself lives in the application
// shell: the core sees only the interface below.

class Observable;
class TListenerBase;
// The platform's dialog control and the binder's value store: defined by the
// dialog layer, only passed through here.
class DialogControl;
class DialogValueStore;

class DialogValueBinder {
public:
    virtual ~DialogValueBinder() = default;
    virtual void AddControlHandler(TListenerBase* handler) = 0;
    // A handler that is not registered is ignored.
    virtual void RemoveControlHandler(TListenerBase* handler) = 0;
    virtual DialogValueStore* GetHandlerList() = 0;
};

class TListenerBase {
public:
    // Registers with the binder (when there is one) for the handler's life.
    explicit TListenerBase(DialogValueBinder* binder);
    virtual ~TListenerBase();
    TListenerBase(const TListenerBase&) = delete;
    TListenerBase& operator=(const TListenerBase&) = delete;

    virtual bool ExchangeComboBox(DialogControl* control, int controlId, bool save);
    virtual bool ExchangeControl(DialogControl* control, int controlId, bool save);
    virtual bool InitControl(DialogControl* control);
    // Overrides also observe the target.
    virtual void SetTarget(Observable* target);

    DialogValueBinder* GetBinder() const { return binder_; }
    DialogValueStore* GetValues() const { return values_; }
    Observable* GetTarget() const { return target_; }

protected:
    DialogValueBinder* binder_;
    Observable* target_ = nullptr;
    DialogValueStore* values_;
};
