/*
 * Gives control handlers their defaults: joins the binder on construction, leaves it on
 * destruction, and returns false from each exchange, so the binder's own handling goes on unless
 * overridden.
 */
#include "core/TListenerBase.h"

TListenerBase::TListenerBase(DialogValueBinder* binder)
    : binder_(binder), values_(binder ? binder->GetHandlerList() : nullptr) {
    if (binder_) binder_->AddControlHandler(this);
}

TListenerBase::~TListenerBase() {
    if (binder_) binder_->RemoveControlHandler(this);
}

bool TListenerBase::ExchangeComboBox(DialogControl*, int, bool) { return false; }

bool TListenerBase::ExchangeControl(DialogControl*, int, bool) { return false; }

bool TListenerBase::InitControl(DialogControl*) { return false; }

void TListenerBase::SetTarget(Observable* target) { target_ = target; }
