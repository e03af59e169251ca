/*
 * Writes load-test objects as engine streams and supplies the settings and spheres such a world
 * needs. WriteFor frames a single object with header and end, while Describe leaves a whole list
 * to the shared harness. The settings are worked out by FixedStep before the base class is
 * constructed, as that class keeps them unchanged.
 */
#include "support/load_test_objects.h"

#include <mutex>

#include "core/CoordinateFrame.h"
#include "core/MemoryBlock.h"
#include "core/TFormulaField.h"
#include "core/TObjectStreamWriter.h"
#include "model/LoadClasses.h"
#include "model/TSphereBody.h"
#include "model/TWorld.h"
#include "support/primitive_body_test_objects.h"

namespace load_test {

void RegisterLoadTestClasses() {
    constraint_test::RegisterConstraintTestClasses();
    static std::once_flag once;
    std::call_once(once, [] {
        primitive_test::RegisterPrimitiveTestClasses();
        RegisterLoadClasses();
    });
}

model_test::Bytes WriteFor(TWorldObject* object, long purpose) {
    // The stream itself is always an engine stream; the purpose argument reaches only
    // WriteObjectFor, so the two may differ.
    TObjectStreamWriter writer(nullptr, kPurposeEngine);
    writer.WriteHeader();
    writer.WriteObjectFor(object, purpose);
    writer.WriteEndOfObjects();
    return model_test::BytesOf(*writer.GetBuffer());
}

namespace {

engine_harness::Integration FixedStep(int32_t integrator, double step, double gravity) {
    engine_harness::Integration integration;
    integration.integrator = integrator;
    integration.step = step;
    // Gravity is passed as a magnitude: 9.81 becomes a z component of -9.81, and a negative
    // argument would pull upwards.
    integration.gravity = Vector3(0.0, 0.0, -gravity);
    return integration;
}

}  // namespace

EngineSettingsBlock::EngineSettingsBlock(int32_t integrator, double step, double gravity)
    : FixedEngineSettings(FixedStep(integrator, step, gravity)) {}

model_test::Bytes Describe(const std::vector<TWorldObject*>& objects) { return engine_harness::Describe(objects); }

TSphereBody* AddSphere(TWorld& world, int32_t id, double mass, double x, double y, double z) {
    auto* sphere = new TSphereBody();
    sphere->SetId(id);
    world.AddChild(sphere);
    sphere->SetBoolAttr(FourCC(1018u), true);  // the mass is given, not derived from a density
    sphere->SetMass(TFormulaField(mass));
    sphere->SetRadius(0.1);
    const double at[3] = {x, y, z};
    sphere->SetWorldFrame(CoordinateFrame(at));
    return sphere;
}

}  // namespace load_test
