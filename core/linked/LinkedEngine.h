#pragma once
// The entry-point table of the engine linked into this program (pdeng3d_static):
// the application, the example generator, benchmarks and tests that run worlds
// through the real engine all fill their table here.

#include "core/EngineApi.h"

EngineApi LinkedEngineApi();
