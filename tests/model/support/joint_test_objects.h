#pragma once
// Helpers for the joint tests: a world with bodies, coords and constraints
// whose elements are the real joint elements; engine settings that give the
// joints their tolerances and describe integration and gravity to the
// engine; and a runner that feeds a world's engine description to the real
// engine one frame at a time.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/TWorldObject.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TJointBase.h"
#include "model/TWorld.h"
#include "support/engine_harness.h"
#include "support/model_test_objects.h"

class TBodyBase;

namespace joint_test {

// Registers the model, body, constraint and joint classes (idempotent) and
// makes the joint base the element of every code without its own.
void RegisterJointTestClasses();

// The world's "KEng" object: tolerances for the joints, and the integration
// (record 42), gravity (44) and overlap (1601) records of the engine
// description.
class EngineSettings : public engine_harness::EngineSettingsObject, public EngineSettingsServices {
public:
    EngineSettings(double assemblyError, double orientationError);

    double GetAssemblyError() override { return assemblyError; }
    double GetScaledOrientationError() override { return 0.1 * orientationError; }

    double assemblyError;
    double orientationError;   // radians
    int32_t integrator = 3;    // Kutta-Merson
    double step = 0.005;       // fixed step; two steps per frame
    double gravityZ = -9.80665;

protected:
    engine_harness::Integration GetIntegration() const override;
};

class JointWorld {
public:
    JointWorld();
    // A body of the stand-in kind at the point.
    TBodyBase* AddBody(int32_t id, double x = 0, double y = 0, double z = 0);
    // A coord placed at the world frame, on the body (null: the ground).
    TCoord* AddCoord(int32_t id, TBodyBase* body, const CoordinateFrame& world);
    TCoord* AddCoord(int32_t id, TBodyBase* body, double x, double y, double z);
    // A constraint of the code, joining the coords in order.
    TConstraint* AddConstraint(int32_t id, long code, std::initializer_list<TCoord*> coords);
    // Engine settings with the tolerances (the orientation error in radians).
    EngineSettings* AddEngineSettings(double assemblyError, double orientationError);

    TWorld world;
};

// The element of a constraint as the class asked for; fails the test (null)
// when it is of another class.
template <class T>
T* ElementOf(TConstraint* constraint) {
    return dynamic_cast<T*>(constraint->GetElement());
}

// (group, index, kind, value or text) of each term.
struct TermRow {
    int32_t group;
    int32_t index;
    int32_t kind;
    bool isFormula;
    double value;
    std::string text;
};
std::vector<TermRow> Rows(const EngineTermList& terms);
// The terms the constraint hands the engine (rebuilt first when stale).
std::vector<TermRow> EngineTerms(TConstraint* constraint);

// Writes one record of the object as a writer asking for it does; returns
// the record's body.
model_test::Bytes RecordBody(TWorldObject* object, long kind);

// Reads a record body into the element as a document's reader would,
// with the stream header's conventions (the context resolves references).
void ReadRecordBody(TPowerLawElement* element, long kind, const model_test::Bytes& body, TWorld* context);

// The engine description of the objects, in the order given, with the
// stream header and end.
std::vector<unsigned char> Describe(std::initializer_list<TWorldObject*> objects);

using engine_harness::EngineRun;

// Indices of the first body's values in a frame record.
enum BodyValue { kPX = 0, kPY, kPZ, kQW, kQX, kQY, kQZ, kVX, kVY, kVZ, kWX, kWY, kWZ };

}  // namespace joint_test
