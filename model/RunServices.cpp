/*
 * Holds process-wide slots through which higher libraries offer their factories and services to
 * the model. Each slot is an atomic raw pointer that starts null; a setter replaces it without
 * deleting the previous one, and a getter returns whatever is there. Callers must therefore handle
 * null. The run history is different: it belongs to a world and is looked up there by tag.
 */
#include "model/RunServices.h"

#include <atomic>

#include "model/TWorld.h"

namespace {

std::atomic<InputSliderFactory*> sliderFactory{nullptr};
std::atomic<FeatureHandlerFactory*> gravityHandlerFactory{nullptr};
std::atomic<FeatureHandlerFactory*> insertInputHandlerFactory{nullptr};
std::atomic<FeatureHandlerFactory*> attachCoordSystemHandlerFactory{nullptr};
std::atomic<FeatureHandlerFactory*> groundPlaneHandlerFactory{nullptr};
std::atomic<FeatureHandlerFactory*> createConstraintHandlerFactory{nullptr};
std::atomic<JointPageServices*> jointPageServices{nullptr};
}  // namespace

RunHistoryServices* FindRunHistory(TWorld* world) {
    if (!world) return nullptr;
    // The history is found as a world object, so the interface has to be reached by a dynamic
    // cast. A world without a history and an object that lacks the interface both give null.
    return dynamic_cast<RunHistoryServices*>(world->FindObjectByTag(RunHistoryServices::kHistoryTag, false));
}

void SetInputSliderFactory(InputSliderFactory* factory) { sliderFactory.store(factory); }
InputSliderFactory* GetInputSliderFactory() { return sliderFactory.load(); }

void SetGravityHandlerFactory(FeatureHandlerFactory* factory) { gravityHandlerFactory.store(factory); }
FeatureHandlerFactory* GetGravityHandlerFactory() { return gravityHandlerFactory.load(); }

void SetInsertInputHandlerFactory(FeatureHandlerFactory* factory) { insertInputHandlerFactory.store(factory); }
FeatureHandlerFactory* GetInsertInputHandlerFactory() { return insertInputHandlerFactory.load(); }

void SetAttachCoordSystemHandlerFactory(FeatureHandlerFactory* factory) { attachCoordSystemHandlerFactory.store(factory); }
FeatureHandlerFactory* GetAttachCoordSystemHandlerFactory() { return attachCoordSystemHandlerFactory.load(); }

void SetGroundPlaneHandlerFactory(FeatureHandlerFactory* factory) { groundPlaneHandlerFactory.store(factory); }
FeatureHandlerFactory* GetGroundPlaneHandlerFactory() { return groundPlaneHandlerFactory.load(); }

void SetCreateConstraintHandlerFactory(FeatureHandlerFactory* factory) { createConstraintHandlerFactory.store(factory); }
FeatureHandlerFactory* GetCreateConstraintHandlerFactory() { return createConstraintHandlerFactory.load(); }

void SetJointPageServices(JointPageServices* services) { jointPageServices.store(services); }
JointPageServices* GetJointPageServices() { return jointPageServices.load(); }
