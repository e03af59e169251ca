/*
 * Implements the engine's C calls against one process-wide script and one record of calls, both
 * guarded by the same mutex. A world here is no more than a flag telling whether a description was
 * read into it. A run copies the script, logs the parameter table, checks the world and the
 * buffer's header, asks the progress callback whether to stop, and then writes one frame record
 * and advances the count kept in the buffer. SetScript starts a new record of calls, so it comes
 * before the calls a test wants to count.
 */
#include "scripted_engine.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace scripted {

namespace {

// The flag is set by a successful ReadWorld and dropped by ClearWorld; RunWorld refuses a world
// without it.
struct ScriptedWorld {
    bool hasDescription = false;
};

std::mutex g_mutex;
Script g_script;
Calls g_calls;

// Returns a copy, so that a run can block or call back without holding the lock, and other threads
// can still use SetScript and GetCalls meanwhile.
Script CurrentScript() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_script;
}

pd_long Init() { return 0; }
pd_long Free() { return 0; }

void* NewWorld() {
    std::lock_guard<std::mutex> lock(g_mutex);
    ++g_calls.newWorld;
    // A scripted failure counts as a call but not as a live world.
    if (g_script.newWorldFails) return nullptr;
    ++g_calls.liveWorlds;
    return new ScriptedWorld();
}

pd_long FreeWorld(void* world) {
    std::lock_guard<std::mutex> lock(g_mutex);
    ++g_calls.freeWorld;
    // Freeing null is counted as a call and leaves the number of live worlds alone.
    if (world) --g_calls.liveWorlds;
    delete static_cast<ScriptedWorld*>(world);
    return 0;
}

pd_long ClearWorld(void* world) {
    std::lock_guard<std::mutex> lock(g_mutex);
    ++g_calls.clearWorld;
    if (world) static_cast<ScriptedWorld*>(world)->hasDescription = false;
    return g_script.clearResult;
}

pd_long ReadWorld(void* world, char* data, pd_long length) {
    std::lock_guard<std::mutex> lock(g_mutex);
    ++g_calls.readWorld;
    // A zero or negative length stores an empty description.
    g_calls.lastDescription.assign(data, data + (length > 0 ? length : 0));
    // A scripted failure leaves the flag as it was, so a world read successfully before can still
    // run.
    if (world && g_script.readResult == 0) static_cast<ScriptedWorld*>(world)->hasDescription = true;
    return g_script.readResult;
}

pd_long RunWorld(void* world, void* params, void* buffer, pd_long size, pd_progress_fn progress,
                 pd_progress_fn progress2, pd_terrors* errors) {
    Script script = CurrentScript();
    pd_terrors local{};
    // Without an error record from the caller, results go to a local one and the code below needs
    // no null checks.
    pd_terrors& e = errors ? *errors : local;
    auto finish = [&](pd_long code) {
        e.result = code;
        return code;
    };
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        ++g_calls.runWorld;
        g_calls.lastInputs.clear();
        const uint8_t* p = static_cast<const uint8_t*>(params);
        // Entries are 16 bytes, an id at offset 0 and a double at offset 8. Id 0 ends the table,
        // and the cap of 4096 entries bounds one that has no end mark.
        for (int i = 0; p && i < 4096; ++i, p += 16) {
            int32_t id;
            double v;
            std::memcpy(&id, p, 4);
            if (id == 0) break;
            // The program may rewrite a value meanwhile, as one indivisible store.
            if (reinterpret_cast<uintptr_t>(p + 8) % alignof(double) == 0)
                v = std::atomic_ref<double>(*reinterpret_cast<double*>(const_cast<uint8_t*>(p + 8)))
                        .load(std::memory_order_relaxed);
            else
                std::memcpy(&v, p + 8, 8);
            g_calls.lastInputs.emplace_back(id, v);
        }
    }
    if (!world || !static_cast<ScriptedWorld*>(world)->hasDescription) return finish(2404);
    uint8_t* buf = static_cast<uint8_t*>(buffer);
    // The header takes 48 bytes; the format, the ring size and the frame count are read from
    // offsets 4, 32 and 36.
    if (!buf || size < 48) return finish(2403);
    int32_t format, ring, count;
    std::memcpy(&format, buf + 4, 4);
    std::memcpy(&ring, buf + 32, 4);
    std::memcpy(&count, buf + 36, 4);
    if (format != 3 || ring < 1 || count < 0) return finish(2403);
    pd_progress_fn fn = progress ? progress : progress2;

    // Needs a callback that sets stop in the end, since nothing else leaves this loop.
    if (script.blockUntilStopped) {
        for (;;) {
            pd_long stop = 0;
            double start = 0.0, now = 0.0, end = 1.0;
            if (fn) fn(&stop, &start, &now, &end);
            if (stop) {
                e.stopped = 1;
                return finish(2101);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    if (fn) {
        pd_long stop = 0;
        // For count 5 the callback sees start 4, now 4 and end 5; for count 0 it sees 0, 0 and 1.
        double start = count > 0 ? count - 1 : 0, now = start, end = count > 0 ? count : 1;
        fn(&stop, &start, &now, &end);
        if (stop) {
            e.stopped = 1;
            return finish(2101);
        }
    }
    int32_t code = 0;
    auto injected = script.resultAtFrame.find(count);
    if (injected != script.resultAtFrame.end()) {
        code = injected->second;
        auto objects = script.objectsAtFrame.find(count);
        if (objects != script.objectsAtFrame.end()) {
            e.object1 = objects->second.first;
            e.object2 = objects->second.second;
        }
        // A stop code leaves before the record and the count are touched; other codes are returned
        // after the frame is written.
        if (IsStopCode(code)) return finish(code);
    }
    // Size 448 with ring 4 gives 400 / 5 = 80 bytes a record, because slot 0 is kept for frame 0
    // beside the ring. Frames 1 to 4 then use slots 1 to 4, and frame 5 goes back to slot 1.
    size_t recordSize = (size_t(size) - 48) / (size_t(ring) + 1);
    size_t index = count == 0 ? 0 : size_t((count - 1) % ring) + 1;
    uint8_t* record = buf + 48 + index * recordSize;
    for (size_t k = 0; k < recordSize / 8; ++k) {
        double v = FrameValue(count, k);
        std::memcpy(record + 8 * k, &v, 8);
    }
    // Listed values replace only the start of the record; later doubles keep their FrameValue, and
    // values beyond the record's end are dropped.
    if (auto values = script.recordAtFrame.find(count); values != script.recordAtFrame.end())
        for (size_t k = 0; k < values->second.size() && k < recordSize / 8; ++k)
            std::memcpy(record + 8 * k, &values->second[k], 8);
    // Comes after the injected objects, so an assembly result for the same frame overwrites them.
    if (auto assembly = script.assemblyAtFrame.find(count); assembly != script.assemblyAtFrame.end()) {
        e.object1 = assembly->second.positionObject;
        e.object2 = assembly->second.angleObject;
        e.position_error = assembly->second.positionError;
        e.angle_error = assembly->second.angleError;
        e.stopped = assembly->second.stopped;
    }
    // The count moves on only once the record is written, so the next run computes the following
    // frame.
    int32_t next = count + 1;
    std::memcpy(buf + 36, &next, 4);
    return finish(code);
}

pd_long ParseEquation(const char* text, pd_long* detail, signed char dims[5], double* value, pd_long* notConstant,
                      void** info) {
    Script script = CurrentScript();
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        ++g_calls.parseEquation;
    }
    std::string s = text ? text : "";
    std::vector<char> key(s.begin(), s.end());
    // Texts are compared byte for byte, so a different space or letter case is not the listed
    // error.
    auto error = script.parseErrors.find(key);
    int32_t code = error == script.parseErrors.end() ? 0 : error->second;
    if (detail) *detail = code == 0 ? -1 : 0;
    if (dims)
        for (int i = 0; i < 5; ++i) dims[i] = 0;
    if (value) *value = code == 0 ? script.parseValue : 0.0;
    if (notConstant) *notConstant = 0;
    if (info) *info = nullptr;
    return code;
}

}  // namespace

// Codes 2001 to 2399 let a run go on, apart from the three named here: 2100 gives false, while
// 2101 and 2404 give true.
bool IsStopCode(int32_t code) {
    if (code == 0) return false;
    if (code == 2101 || code == 2135 || code == 2136) return true;
    return code < 2001 || code > 2399;
}

void SetScript(const Script& script) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_script = script;
    // Worlds made under the previous script are still to be freed; starting again from 0 would let
    // their FreeWorld calls take the number below zero.
    int live = g_calls.liveWorlds;
    g_calls = Calls{};
    g_calls.liveWorlds = live;
}

Calls GetCalls() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_calls;
}

const EngineApi& ScriptedEngineApi() {
    static const EngineApi api = [] {
        EngineApi a;
        a.init_engine = Init;
        a.free_engine = Free;
        a.new_world = NewWorld;
        a.free_world = FreeWorld;
        a.clear_world = ClearWorld;
        a.read_world = ReadWorld;
        a.run_world = RunWorld;
        a.parse_equation = ParseEquation;
        return a;
    }();
    return api;
}

}  // namespace scripted
