/*
 * Gives the number 32903 a macro name, untyped and unscoped.
 */
#pragma once

#define ID_TOOL_SELECT 32903
