// The world description as read from the tagged object stream: checked for
// structure and record layouts, decoded into plain values, not yet interpreted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ByteReader.h"
#include "pdeng3d.h"

namespace pdeng {

// A formula-or-number field of the stream.
struct FieldValue {
    bool isText = false;
    std::string text;
    double number = 0.0;
    // A numeric field.
    static FieldValue Number(double v) { FieldValue f; f.number = v; return f; }
};

enum class BlockKind { Other, Body, Coord, Constraint, Settings };

struct MeshDesc {
    std::vector<double> vertices;              // x, y, z per vertex
    std::vector<std::vector<int32_t>> faces;   // 1-based vertex numbers
};

struct BodyDesc {
    std::vector<double> frame;                 // 6, 7, 12 or 15 reals (record 50000)
    std::optional<std::vector<double>> velocity;  // 6 reals
    std::optional<FieldValue> mass;
    bool hasMassProps = false;                 // record 100010
    double com[3] = {0, 0, 0};
    FieldValue friction = FieldValue::Number(0.0), friction2 = FieldValue::Number(0.0);
    FieldValue restitution = FieldValue::Number(0.5);
    std::optional<std::vector<FieldValue>> inertia;  // Ixx Ixy Ixz Iyy Iyz Izz
    bool anchored = false;
    std::optional<double> radius;              // record 100006
    std::optional<double> charDim;             // record 100023
    bool collideDefault = true;                // D of record 100008
    std::vector<int32_t> collideList;
    std::optional<MeshDesc> mesh;
};

struct CoordDesc {
    std::optional<int32_t> body;               // 50001 (wins) or 100000
    std::optional<int32_t> bodyAlt;
    std::vector<double> frame;
};

struct TermDesc {
    int32_t group = 0, index = 0, kind = 0;
    FieldValue value;
};

struct ConstraintDesc {
    bool hasClass = false;
    int32_t cls = 0, classObject = 0;          // record 1311
    std::vector<int32_t> coords;               // record 100002
    bool hasTerms = false;
    std::vector<TermDesc> terms;               // record 100001
    bool hasAssemblyTerms = false;
    std::vector<TermDesc> assemblyTerms;       // record 100008
    uint32_t element = 0;                      // record 100004 tag, 0 when none
    bool optimized = false;                    // record 100012
    std::optional<FieldValue> activation;      // record 100010
};

struct SettingsDesc {
    bool hasIntegration = false;               // record 42
    int32_t integrator = 3, variableStep = 1, stepsPerFrame = 2;
    double step = 0.01, positionError = 0.01, tolerance = 1e-5, assemblyError = 0.001;
    int32_t warnInaccurate = 1, warnOverlap = 1, warnRedundant = 0, warnInconsistent = 1;
    int32_t reserved = 0;
    bool hasGravity = false;                   // record 44
    int32_t gravityType = 0;
    FieldValue gravity[3];
    std::optional<double> gravityConstant;
    double overlapFactor = 0.01;               // record 1601
    std::optional<double> orientationError;    // record 43
};

struct ObjectDesc {
    int32_t id = 0;
    std::vector<uint32_t> tags;
    BlockKind kind = BlockKind::Other;
    BodyDesc body;
    CoordDesc coord;
    ConstraintDesc constraint;
    SettingsDesc settings;
    bool hasState = false;                     // record 1600
    int32_t stateCount = 0;
    std::vector<FieldValue> stateFields;
    std::vector<uint32_t> recordKinds;         // kinds seen, in order (for shape recognition)
    // Whether a record of that kind was read.
    bool HasRecord(int32_t kind) const;
};

struct Description {
    std::string kind, version, numberFormat;
    int realSize = 8;
    std::vector<ObjectDesc> objects;           // merged by id, in order of first appearance
};

// Result codes of reading.
constexpr int32_t kReadOk = PD_OK;
constexpr int32_t kReadMalformed = PD_READ_MALFORMED;
constexpr int32_t kReadRefused = PD_READ_REFUSED;
constexpr int32_t kReadNoMemory = PD_NO_MEMORY;

// Parses a whole stream. Never reads outside [data, data + size).
int32_t ReadDescription(const uint8_t* data, size_t size, Description& out);

}  // namespace pdeng
