/*
 * The null default is defined here, where unique_ptr's deleter sees EditRecorder complete.
 */
#include "core/CommandSource.h"

#include "core/EditRecorder.h"

std::unique_ptr<EditRecorder> CommandSource::CreateCommandAction(unsigned /*commandId*/) { return nullptr; }
