/*
 * Keeps a handler registered with its binder from construction to destruction and answers false to
 * each offer, so a control passes on unless a derived class overrides the call.
 */
#include "document/dialogs/TListenerBase.h"

#include "document/dialogs/DialogValueBinder.h"

TListenerBase::TListenerBase(DialogValueBinder* binder)
    : binder_(binder),
      objects_(binder ? &binder->GetObjectList() : nullptr),
      target_(binder ? binder->GetWorld() : nullptr) {
    // The derived part is not built yet here, so a virtual call made back during registration
    // would reach the defaults below.
    if (binder_) binder_->AddControlHandler(this);
}

TListenerBase::~TListenerBase() {
    if (binder_) binder_->RemoveControlHandler(this);
}

bool TListenerBase::ExchangeComboBox(ui::Control*, int, bool) { return false; }

bool TListenerBase::ExchangeControl(ui::Control*, int, bool) { return false; }

bool TListenerBase::InitControl(ui::Control*) { return false; }

void TListenerBase::SetTarget(TWorld* world) { target_ = world; }
