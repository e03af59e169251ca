#pragma once
// Helpers for the tests of forces, torques, springs, spring-dampers and
// actuators: registration, the bytes an object writes for the engine, and a
// small harness that hands a world description to the real engine and reads
// back its frames.

#include <cstdint>
#include <vector>

#include "core/TWorldObject.h"
#include "support/engine_harness.h"
#include "support/constraint_test_objects.h"

class TSphereBody;

namespace load_test {

// The constraint test classes, the body kinds and the load classes
// (idempotent).
void RegisterLoadTestClasses();

// One object written for a purpose into an engine stream, with header and
// end.
model_test::Bytes WriteFor(TWorldObject* object, long purpose);

// The engine settings of a world as the document writes them for the
// engine: fixed-step integration with the integrator and step given, two
// steps per frame, a uniform gravity along -z.
class EngineSettingsBlock : public engine_harness::FixedEngineSettings {
public:
    EngineSettingsBlock(int32_t integrator, double step, double gravity);
};

// The engine description of the objects, written in the order given (bodies,
// then coords, then the rest, as a run writes them).
model_test::Bytes Describe(const std::vector<TWorldObject*>& objects);

using engine_harness::EngineRun;

// A sphere of radius 0.1 with the mass given, at the point, in the world.
TSphereBody* AddSphere(TWorld& world, int32_t id, double mass, double x, double y, double z);

}  // namespace load_test
