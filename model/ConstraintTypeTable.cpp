/*
 * Answers questions about a connection kind from its numeric type code alone, and makes the engine
 * element for a code. The queries keep no state: they search constant arrays, compare codes or
 * take the code's bits apart. GetFreeDofMask goes from code to freedoms and CodeForMask goes back;
 * for the twenty plain joint codes the two are inverse. The only changing state is one
 * mutex-guarded factory table, filled by the register and set functions and read when an element
 * is created.
 */
#include "model/ConstraintTypeTable.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <unordered_map>

#include "model/TPowerLawElement.h"

namespace {

struct NameEntry {
    long code;
    const char* name;
};

// Searched from the top: the first entry with a code names it.
constexpr NameEntry kNames[] = {
    {0, "joint"},
    {2004, "revolute"},
    {2002, "revolute"},
    {2001, "revolute"},
    {2007, "spherical"},
    {2000, "rigid"},
    {2016, "slot w. rigid"},
    {2032, "slot w. rigid"},
    {2048, "slot w. rigid"},
    {2017, "slot w. revolute"},
    {2018, "slot w. revolute"},
    {2020, "slot w. revolute"},
    {2033, "slot w. revolute"},
    {2034, "slot w. revolute"},
    {2036, "slot w. revolute"},
    {2049, "slot w. revolute"},
    {2050, "slot w. revolute"},
    {2052, "slot w. revolute"},
    {2023, "slot w. spherical"},
    {2039, "slot w. spherical"},
    {2055, "slot w. spherical"},
    {3205, "bushing"},
    {3200, "lin. spring/damper"},
    {3209, "revolute spring/damper"},
    {3210, "revolute spring/damper"},
    {3211, "revolute spring/damper"},
    {3201, "rope"},
    {3202, "rod"},
    {3203, "separator"},
    {3208, "linear actuator"},
    {2064, "revolute motor"},
    {2128, "revolute motor"},
    {2192, "revolute motor"},
};
// GetCode and GetName check an index against kEntryCount alone, so a count larger than the array
// would let them read past its end.
static_assert(std::size(kNames) == ConstraintTypeTable::kEntryCount);

constexpr long kPointToPointCodes[] = {
    constraint_codes::kSpringDamper,  constraint_codes::kRope,      constraint_codes::kRod,
    constraint_codes::kSeparator,     constraint_codes::kLinearActuator,
    constraint_codes::kActuatorX,     constraint_codes::kActuatorY, constraint_codes::kActuatorZ,
};

// The free rotations are none, one or all three (0, 1, 2, 4, 7), combined with four slide
// settings: 5 x 4 = 20 codes. A code with two free rotations, such as 2003, is not in the list.
constexpr long kJointCodes[] = {2000, 2001, 2002, 2004, 2007, 2016, 2017, 2018, 2020, 2023,
                                2032, 2033, 2034, 2036, 2039, 2048, 2049, 2050, 2052, 2055};

template <size_t N>
bool Contains(const long (&codes)[N], long code) {
    return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

// The first of the three bits set in the mask picks the matching code;
// none keeps the current one.
long PickAxis(long mask, const long (&bits)[3], const long (&codes)[3], long current) {
    // With several bits set the order x, y, z decides, so y and z together pick the y code.
    for (int i = 0; i < 3; ++i)
        if (mask & bits[i]) return codes[i];
    return current;
}

struct FactoryTable {
    std::mutex mutex;
    std::unordered_map<long, ElementFactory> byCode;
    ElementFactory fallback = nullptr;
};

// A function-local static is built on first use, so registrations made during another file's
// static initialisation already find a constructed table.
FactoryTable& Factories() {
    static FactoryTable table;
    return table;
}

}  // namespace

// An index out of range gives 0, which is also the code of entry 0; only GetName's null tells the
// two apart.
long ConstraintTypeTable::GetCode(int index) { return index >= 0 && index < kEntryCount ? kNames[index].code : 0; }

const char* ConstraintTypeTable::GetName(int index) {
    return index >= 0 && index < kEntryCount ? kNames[index].name : nullptr;
}

// The axis actuators, force and torque have no entry and give an empty string; NormalizeCode first
// turns an axis actuator into 3208, which has a name.
std::string ConstraintTypeTable::GetTypeName(long code) {
    for (const NameEntry& entry : kNames)
        if (entry.code == code) return entry.name;
    return std::string();
}

bool ConstraintTypeTable::IsPointToPointCode(long code) { return Contains(kPointToPointCodes, code); }

bool ConstraintTypeTable::IsJointCode(long code) { return Contains(kJointCodes, code); }

bool ConstraintTypeTable::IsMotorCode(long code) {
    using namespace constraint_codes;
    return code == kMotorX || code == kMotorY || code == kMotorZ;
}

bool ConstraintTypeTable::IsAxisActuatorCode(long code) {
    using namespace constraint_codes;
    return code == kActuatorX || code == kActuatorY || code == kActuatorZ;
}

bool ConstraintTypeTable::IsRotSpringDamperCode(long code) {
    using namespace constraint_codes;
    return code == kRotSpringDamperX || code == kRotSpringDamperY || code == kRotSpringDamperZ;
}

long ConstraintTypeTable::GetFreeDofMask(long code, bool hasElement) {
    using namespace constraint_codes;
    using namespace dof_mask;
    // Must come before the range test below: the axis actuators 2256, 2512 and 2768 lie within
    // 2000 to 3199 and would decode there as leaving nothing free. It also precedes the element
    // test, so these kinds report all freedoms with or without an element.
    if (IsPointToPointCode(code)) return kAll;
    if (!hasElement) return 0;
    if (code >= 2000 && code <= 3199) {
        // Motor codes carry their axis in higher bits than the joint decoding reads, so without
        // these tests they would come out as mask 0.
        if (code == kMotorX) return kRotateX;
        if (code == kMotorY) return kRotateY;
        if (code == kMotorZ) return kRotateZ;
        long mask = 0;
        if (code & 1) mask |= kRotateX;
        if (code & 2) mask |= kRotateY;
        if (code & 4) mask |= kRotateZ;
        // 2000 itself has bit 16 set, so 16 is subtracted to line the slide field up with bits 16
        // and 32. For 2036: 2036 - 16 = 2020, and 2020 & 48 = 32, a slide along y; its low bits
        // hold 4, rotation about z.
        switch ((code - 16) & 48) {
            case 16: mask |= kTranslateX; break;
            case 32: mask |= kTranslateY; break;
            case 48: mask |= kTranslateZ; break;
            default: break;
        }
        return mask;
    }
    if (code == kBushing) return kRotations;
    if (code == kRotSpringDamperX) return kRotateX;
    if (code == kRotSpringDamperY) return kRotateY;
    if (code == kRotSpringDamperZ) return kRotateZ;
    return 0;
}

long ConstraintTypeTable::CodeForMask(long currentCode, long mask) {
    using namespace constraint_codes;
    using namespace dof_mask;
    constexpr long kRotationBits[3] = {kRotateX, kRotateY, kRotateZ};
    constexpr long kTranslationBits[3] = {kTranslateX, kTranslateY, kTranslateZ};
    // The three families with an axis keep their kind and only change axis; a mask without a
    // matching bit returns the current code.
    if (IsMotorCode(currentCode)) return PickAxis(mask, kRotationBits, {kMotorX, kMotorY, kMotorZ}, currentCode);
    if (IsAxisActuatorCode(currentCode))
        return PickAxis(mask, kTranslationBits, {kActuatorX, kActuatorY, kActuatorZ}, currentCode);
    if (IsRotSpringDamperCode(currentCode))
        return PickAxis(mask, kRotationBits, {kRotSpringDamperX, kRotSpringDamperY, kRotSpringDamperZ},
                        currentCode);
    // Every other kind, a bushing or spring-damper included, is rebuilt as a joint, and mask 0
    // gives the rigid one. Rotations add up, but only the first slide axis counts: z rotation with
    // x and y translation gives 2000 + 4 + 16 = 2020.
    long code = kRigid;
    if (mask & kRotateX) code += 1;
    if (mask & kRotateY) code += 2;
    if (mask & kRotateZ) code += 4;
    if (mask & kTranslateX)
        code += 16;
    else if (mask & kTranslateY)
        code += 32;
    else if (mask & kTranslateZ)
        code += 48;
    return code;
}

// The axis is lost here: 2001 frees rotation about x, but its representative 2004 frees rotation
// about z. The result therefore identifies the family and cannot replace the code when freedoms
// matter.
long ConstraintTypeTable::NormalizeCode(long code) {
    using namespace constraint_codes;
    switch (code) {
        case 2001: case 2002: case 2004:
            return 2004;
        case 2016: case 2032: case 2048:
            return 2016;
        case 2017: case 2018: case 2020: case 2033: case 2034: case 2036: case 2049: case 2050: case 2052:
            return 2020;
        case 2023: case 2039: case 2055:
            return 2023;
        case kMotorX: case kMotorY: case kMotorZ:
            return kMotorZ;
        case kActuatorX: case kActuatorY: case kActuatorZ:
            return kLinearActuator;
        case kRotSpringDamperX: case kRotSpringDamperY: case kRotSpringDamperZ:
            return kRotSpringDamperZ;
        default:
            return code;
    }
}

// Groups codes exactly as NormalizeCode does, so a code and its representative get the same
// number; a new axis variant has to be added to both switches.
int ConstraintTypeTable::GetAutomationTypeNumber(long code) {
    using namespace constraint_codes;
    switch (code) {
        case kRigid:
            return 1;
        case 2001: case 2002: case 2004:
            return 2;
        case kSpherical:
            return 3;
        case 2016: case 2032: case 2048:
            return 4;
        case 2017: case 2018: case 2020: case 2033: case 2034: case 2036: case 2049: case 2050: case 2052:
            return 5;
        case 2023: case 2039: case 2055:
            return 6;
        case kActuatorX: case kActuatorY: case kActuatorZ: case kLinearActuator:
            return 7;
        case kMotorX: case kMotorY: case kMotorZ:
            return 8;
        case kRod:
            return 9;
        case kRope:
            return 10;
        case kSeparator:
            return 11;
        case kSpringDamper:
            return 12;
        case kRotSpringDamperX: case kRotSpringDamperY: case kRotSpringDamperZ:
            return 13;
        case kTorque:
            return 14;
        case kForce:
            return 15;
        default:
            return 0;
    }
}

void RegisterElementFactory(long code, ElementFactory factory) {
    FactoryTable& table = Factories();
    std::lock_guard<std::mutex> lock(table.mutex);
    // A null factory is stored too and then counts as none, so putting back a null obtained from
    // GetElementFactory restores the fallback behaviour.
    table.byCode[code] = factory;
}

void SetDefaultElementFactory(ElementFactory factory) {
    FactoryTable& table = Factories();
    std::lock_guard<std::mutex> lock(table.mutex);
    table.fallback = factory;
}

ElementFactory GetElementFactory(long code) {
    FactoryTable& table = Factories();
    std::lock_guard<std::mutex> lock(table.mutex);
    // find rather than operator[], so that asking about an unknown code adds no entry.
    auto it = table.byCode.find(code);
    return it != table.byCode.end() ? it->second : nullptr;
}

ElementFactory GetDefaultElementFactory() {
    FactoryTable& table = Factories();
    std::lock_guard<std::mutex> lock(table.mutex);
    return table.fallback;
}

std::unique_ptr<TPowerLawElement> CreateElementByType(long code) {
    // The pointer is copied under the lock and called after its release. The mutex is not
    // recursive, so a factory that itself used this table would deadlock if called while it was
    // held.
    ElementFactory factory = nullptr;
    {
        FactoryTable& table = Factories();
        std::lock_guard<std::mutex> lock(table.mutex);
        auto it = table.byCode.find(code);
        factory = (it != table.byCode.end() && it->second) ? it->second : table.fallback;
    }
    return factory ? factory() : nullptr;
}
