#include "model/ModelClasses.h"

#include <mutex>

#include "core/CoreClasses.h"
#include "model/BodyClasses.h"
#include "model/ConstraintClasses.h"
#include "model/InputClasses.h"
#include "model/JointClasses.h"
#include "model/LoadClasses.h"
#include "model/ManagerClasses.h"
#include "model/PlacementClasses.h"
#include "model/PrimitiveBodyClasses.h"

void RegisterModelClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterCoreClasses();
        RegisterPlacementClasses();
        RegisterBodyClasses();
        RegisterConstraintClasses();
        RegisterPrimitiveBodyClasses();
        RegisterLoadClasses();
        RegisterJointClasses();
        RegisterInputClasses();
        RegisterManagerClasses();
        // "Wrld" stays without a factory: a world is only ever built by the
        // document (or the merge) that owns it, never from a stream.
    });
}
