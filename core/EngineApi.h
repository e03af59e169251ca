#pragma once
// The table of engine entry points the program calls the physics engine through.
// The core only holds pointers: whoever links an engine (the application with the
// real one, a test with the scripted one) fills a table and makes it current.

#include "engine/include/pdeng3d.h"

struct EngineApi {
    pd_long (*init_engine)(void) = nullptr;
    pd_long (*free_engine)(void) = nullptr;
    void* (*new_world)(void) = nullptr;
    pd_long (*free_world)(void* world) = nullptr;
    pd_long (*clear_world)(void* world) = nullptr;
    pd_long (*read_world)(void* world, char* data, pd_long length) = nullptr;
    pd_long (*run_world)(void* world, void* params, void* buffer, pd_long size, pd_progress_fn progress,
                         pd_progress_fn progress2, pd_terrors* errors) = nullptr;
    pd_long (*parse_equation)(const char* text, pd_long* detail, signed char dims[5], double* value,
                              pd_long* not_constant, void** info) = nullptr;

    // True when every entry is filled.
    bool IsComplete() const;

    // The process-wide current table; null until one is set. The table must outlive
    // its use as current (a static or a test fixture's member).
    static const EngineApi* Current();
    static void SetCurrent(const EngineApi* api);
};

// Makes a table current for a scope and restores the previous one after it.
class ScopedEngineApi {
public:
    explicit ScopedEngineApi(const EngineApi* api) : previous_(EngineApi::Current()) { EngineApi::SetCurrent(api); }
    ~ScopedEngineApi() { EngineApi::SetCurrent(previous_); }
    ScopedEngineApi(const ScopedEngineApi&) = delete;
    ScopedEngineApi& operator=(const ScopedEngineApi&) = delete;

private:
    const EngineApi* previous_;
};
