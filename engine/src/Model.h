// The compiled world: everything the description fixes, resolved to indices and
// compiled formulas. Immutable once built; every run reads it through a const reference.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ConstraintMembers.h"
#include "Description.h"
#include "Formula.h"
#include "Math3.h"
#include "pdeng3d.h"

namespace pdeng {

struct CollisionSetup;
struct TreeModel;

// A condition the engine reports through a result code, naming up to two objects.
struct Condition {
    int32_t code = 0;
    int32_t id1 = 0, id2 = 0;
    double time = 0.0, value = 0.0;
};

struct Settings {
    bool kuttaMerson = true;
    bool variableStep = true;
    int stepsPerFrame = 2;                 // at least 1
    double step = 0.01;
    double frameTime = 0.02;
    double tolerance = 1e-5;
    double positionError = 0.01;
    double assemblyError = 0.001;
    double orientationError = 0.017453292519943295;
    double overlapFactor = 0.01;
    bool warnInaccurate = true, warnOverlap = true, warnRedundant = false, warnInconsistent = true;
    Formula gravity[3];                    // uniform field; unused when mutual
    bool mutualGravity = false;            // bodies attract one another pairwise
    double gravitationalConstant = 0.0;
    int32_t gravityOwner = 0;              // the settings block, named when gravity misbehaves
    bool assemblyMode = false;
};

struct BodyModel {
    int32_t id = 0;
    bool anchored = false;
    Formula mass;
    Formula inertia[6];                    // Ixx Ixy Ixz Iyy Iyz Izz, about the centre of mass, body axes
    Vec3 com;                              // centre of mass, body coordinates
    Vec3 origin;                           // initial reference point
    Mat3 rotation;                         // initial orientation (local to world)
    Vec3 velocity, angularVelocity;        // initial; angular in body axes
    double charDim = 1.0;
    Formula friction = Formula::Constant(0.0);
    Formula restitution = Formula::Constant(0.5);
};

struct CoordModel {
    int32_t id = 0;
    int body = -1;                         // index into bodies, -1 for the ground
    Vec3 origin;
    Mat3 rotation;
};

struct TermModel {
    int group = 0, index = 0, kind = 0;
    Formula value;
};

// Constraint blocks are kept whole (terms, coords, class) so that the rows of the
// constraint solver can be built from them (ConstraintStage); class-1 loads act directly.
struct ConstraintModel {
    int32_t id = 0;
    int cls = 0;
    int32_t classObject = 0;               // coord whose body's axes a following load uses
    int followBody = -1;                   // body index of that coord, -1 for world axes
    std::vector<int> coords;               // indices into coords
    std::vector<TermModel> terms;
    std::vector<TermDesc> assemblyTerms;
    uint32_t element = 0;
    bool optimized = false;
    Formula activation;
    bool usable = true;                    // false when its coords are missing or it is malformed
};

struct StateObjectModel {
    int32_t id = 0;
    bool isInput = false;
    int32_t count = 0;                     // n: values it records
    std::vector<Formula> outputs;          // the fields given, at most n
    Formula missing;                       // every value past them: 0, or the input's own value
};

// Where one slot range of the formula slot array gets its value from.
enum class SlotSource : uint8_t {
    BodyP, BodyV, BodyA, BodyR, BodyW, BodyAlf, BodyL, BodyH, BodyKe, BodyPe, BodyMass,
    CoordP, CoordV, CoordA, CoordR, CoordW, CoordAlf,
    LoadForce, LoadTorque,
    Input,
    NormalForce, FrictionForce, NormalImpulse,   // object = a * bodies + b (body indices)
};

struct SlotBinding {
    SlotSource source;
    int object = 0;                        // index of the body / coord / constraint; input id
    int first = 0;                         // first slot
};

struct InputBinding {
    int32_t inputId = 0;
    int slot = 0;
    std::vector<int32_t> owners;           // objects whose formulas read it
};

// The position of the first record with each id in a vector of records
// (bodies, coords, constraints), kept beside it so that a description of
// thousands of objects is compiled without a walk per reference. Records are
// only appended; a vector that moved or shrank is indexed again. A copy
// starts with an empty index.
class IdIndex {
public:
    // `last`: the last record with each id instead of the first.
    explicit IdIndex(bool last = false) : last_(last) {}
    IdIndex(const IdIndex& other) : last_(other.last_) {}
    IdIndex& operator=(const IdIndex&) { return *this; }

    template <class Records>
    int Find(const Records& records, int32_t id) const {
        if (static_cast<const void*>(records.data()) != data_ || records.size() < indexed_) {
            positions_.clear();
            indexed_ = 0;
            data_ = records.data();
        }
        for (; indexed_ < records.size(); ++indexed_) {
            if (last_)
                positions_[records[indexed_].id] = int(indexed_);
            else
                positions_.emplace(records[indexed_].id, int(indexed_));
        }
        auto found = positions_.find(id);
        if (found == positions_.end()) return -1;
        // A record changed its id after it was indexed: the walk decides.
        if (records[size_t(found->second)].id != id) {
            int at = -1;
            for (size_t i = 0; i < records.size(); ++i)
                if (records[i].id == id) {
                    at = int(i);
                    if (!last_) break;
                }
            return at;
        }
        return found->second;
    }

private:
    bool last_;
    mutable std::unordered_map<int32_t, int> positions_;
    mutable size_t indexed_ = 0;
    mutable const void* data_ = nullptr;
};

struct Model {
    Settings settings;
    std::vector<BodyModel> bodies;         // in description order
    // Per body, its centre of mass in body coordinates (bodies[i].com), packed for the
    // passes over all bodies that read nothing else of a body's record.
    std::vector<Vec3> centres;
    std::vector<CoordModel> coords;        // in description order
    std::vector<ConstraintModel> constraints;
    std::vector<StateObjectModel> stateObjects;  // ascending id
    std::vector<SlotBinding> slots;
    std::vector<ConstraintSlot> constraintSlots;  // members of joint-like and point-to-point constraints
    int slotCount = 3;                     // slots 0..2 always read 0
    std::vector<InputBinding> inputs;
    std::vector<Condition> stopConditions; // reported on every run
    std::vector<Condition> askConditions;  // reported once each
    size_t frameSize = 0;                  // bytes of one frame record
    std::shared_ptr<const CollisionSetup> collision;  // bodies' surfaces and collision rule
    std::shared_ptr<const TreeModel> tree;            // the joints that move bodies in joint coordinates

    // Index of the first body or coord with that id, -1 when there is none.
    int BodyIndex(int32_t id) const;
    int CoordIndex(int32_t id) const;
    // Index of the last constraint with that id, -1 when there is none.
    int LastConstraintIndex(int32_t id) const;

private:
    IdIndex bodyIds_, coordIds_;
    IdIndex constraintIds_{true};
};

constexpr int kZeroSlot = 0;

// The model a description makes: its formulas compiled, its bodies, coords and
// constraints checked and indexed, its tree built.
std::shared_ptr<const Model> CompileModel(const Description& description);

}  // namespace pdeng
