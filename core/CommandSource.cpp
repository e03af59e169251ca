#include "core/CommandSource.h"

#include "core/TEditAction.h"

std::unique_ptr<TEditAction> CommandSource::CreateCommandAction(unsigned /*commandId*/) { return nullptr; }
