/*
 * Publishes one process-wide table pointer. The release store pairs with the acquire load, so
 * readers see entries filled in before SetCurrent.
 */
#include "core/EngineApi.h"

#include <atomic>

namespace {
std::atomic<const EngineApi*> g_current{nullptr};
}

bool EngineApi::IsComplete() const {
    return init_engine && free_engine && new_world && free_world && clear_world && read_world && run_world &&
           parse_equation;
}

const EngineApi* EngineApi::Current() { return g_current.load(std::memory_order_acquire); }

void EngineApi::SetCurrent(const EngineApi* api) { g_current.store(api, std::memory_order_release); }
