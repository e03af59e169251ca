// A stand-in engine for the program's own tests: the C API's signatures with
// scripted behaviour. Every frame record is filled with known values, chosen
// frames return chosen codes, and a run can be made to block until the progress
// callback asks it to stop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "core/EngineApi.h"

namespace scripted {

// What an assembly run reports in the error record: the constraints with
// the largest position and angle errors (0: none), those errors, and the
// stop indication.
struct AssemblyResult {
    int32_t positionObject = 0;
    int32_t angleObject = 0;
    double positionError = 0.0;
    double angleError = 0.0;
    int32_t stopped = 0;
};

struct Script {
    // Result codes returned by run_world when it computes the frame with that number.
    // Codes the program treats as asking (2001-2399 except the stop ones) still write and count
    // the frame; stop codes leave the record and count alone.
    std::map<int32_t, int32_t> resultAtFrame;
    // Objects named at offsets 4 and 8 with an injected code, by frame.
    std::map<int32_t, std::pair<int32_t, int32_t>> objectsAtFrame;
    // run_world calls the callback until it asks to stop, then returns 2101.
    bool blockUntilStopped = false;
    int32_t clearResult = 0;
    int32_t readResult = 0;
    bool newWorldFails = false;
    // Written into the error record when the frame with that number is computed.
    std::map<int32_t, AssemblyResult> assemblyAtFrame;
    // Values written at the start of that frame's record, in place of FrameValue.
    std::map<int32_t, std::vector<double>> recordAtFrame;
    // parse_equation: every text is valid and constant with this value, except the ones listed.
    double parseValue = 0.0;
    std::map<std::vector<char>, int32_t> parseErrors;
};

// The value the scripted engine writes at double index `index` of the record of `frame`.
inline double FrameValue(int32_t frame, size_t index) { return double(frame) * 1000.0 + double(index); }

// What the engine saw; reset by SetScript.
struct Calls {
    int newWorld = 0, freeWorld = 0, clearWorld = 0, readWorld = 0, runWorld = 0, parseEquation = 0;
    int liveWorlds = 0;
    std::vector<char> lastDescription;    // bytes of the last read_world
    std::vector<std::pair<int32_t, double>> lastInputs;  // parameter table of the last run_world
};

// Replaces the script (process-wide) and clears the record of calls.
void SetScript(const Script& script);
Calls GetCalls();

// A table of the scripted functions, ready to be made current.
const EngineApi& ScriptedEngineApi();

bool IsStopCode(int32_t code);

}  // namespace scripted
