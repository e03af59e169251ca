#pragma once
// The kinds of connection a constraint can be, by type code: their display
// names, the freedoms each leaves to the bodies, the way back from a set of
// freedoms to a code, and the table that makes the engine element for a
// code. Type codes are stored in documents, so their values never change.
//
// Joints are 2000 + r + s with r the free rotations (1 about x, 2 about y,
// 4 about z) and s the slide axis (0 none, 16 x, 32 y, 48 z).

#include <memory>
#include <string>

class TPowerLawElement;

namespace constraint_codes {
inline constexpr long kNone = 0;
inline constexpr long kRigid = 2000;
inline constexpr long kSpherical = 2007;
inline constexpr long kMotorX = 2064;
inline constexpr long kMotorY = 2128;
inline constexpr long kMotorZ = 2192;
inline constexpr long kActuatorX = 2256;
inline constexpr long kActuatorY = 2512;
inline constexpr long kActuatorZ = 2768;
inline constexpr long kSpringDamper = 3200;
inline constexpr long kRope = 3201;
inline constexpr long kRod = 3202;
inline constexpr long kSeparator = 3203;
inline constexpr long kBushing = 3205;
inline constexpr long kForce = 3206;
inline constexpr long kLinearActuator = 3208;
inline constexpr long kRotSpringDamperX = 3209;
inline constexpr long kRotSpringDamperY = 3210;
inline constexpr long kRotSpringDamperZ = 3211;
inline constexpr long kTorque = 3213;
// The codes for which a constraint makes its element from the code.
inline constexpr long kFirstElementCode = 2000;
inline constexpr long kLastElementCode = 3213;
}  // namespace constraint_codes

// Free freedoms of a constraint, as bits.
namespace dof_mask {
inline constexpr long kTranslateX = 1;
inline constexpr long kTranslateY = 2;
inline constexpr long kTranslateZ = 4;
inline constexpr long kTranslations = 7;
inline constexpr long kRotateX = 16;
inline constexpr long kRotateY = 32;
inline constexpr long kRotateZ = 64;
inline constexpr long kRotations = 112;
inline constexpr long kAll = 119;
}  // namespace dof_mask

class ConstraintTypeTable {
public:
    static constexpr int kEntryCount = 33;

    // Entry `index` (0..32) of the name table; code 0 and null outside it.
    static long GetCode(int index);
    static const char* GetName(int index);
    // The name of the first entry with the code; empty when none has it.
    static std::string GetTypeName(long code);

    // Kinds acting between two points only, leaving all six freedoms free.
    static bool IsPointToPointCode(long code);
    static bool IsElementCode(long code) {
        return code >= constraint_codes::kFirstElementCode && code <= constraint_codes::kLastElementCode;
    }
    // The twenty codes of plain joints (rigid, revolute, spherical, and
    // each on a slot).
    static bool IsJointCode(long code);
    static bool IsMotorCode(long code);
    static bool IsAxisActuatorCode(long code);
    static bool IsRotSpringDamperCode(long code);

    // The freedoms the kind leaves free; a constraint without element has
    // none.
    static long GetFreeDofMask(long code, bool hasElement);
    // The code that leaves the freedoms of `mask` free, staying within the
    // family of the current code (motors, axis actuators and rotational
    // spring-dampers pick their axis; everything else becomes a joint with
    // at most one slide axis).
    static long CodeForMask(long currentCode, long mask);
    // The representative of the code's family, as the kind chooser lists it.
    static long NormalizeCode(long code);
    // The number scripts and the constraint-type list know the kind by: 1 to
    // 13 the lines of string 1813 (rigid joint ... revolute spring/damper),
    // 14 the torque element, 15 the force element, 0 any other code (the
    // bushing among them).
    static int GetAutomationTypeNumber(long code);
};

// Makes a new engine element, owned by the caller.
using ElementFactory = std::unique_ptr<TPowerLawElement> (*)();
// The factory of element class T.
template <class T>
std::unique_ptr<TPowerLawElement> MakeElement() {
    return std::make_unique<T>();
}

// Gives a code its element class. Each library that defines elements
// registers them at start-up; a later registration replaces an earlier one.
void RegisterElementFactory(long code, ElementFactory factory);
// The element class of every code without its own (the joint base).
void SetDefaultElementFactory(ElementFactory factory);
// What the two above installed (null: nothing), so that an installation can
// be put back.
ElementFactory GetElementFactory(long code);
ElementFactory GetDefaultElementFactory();
// A new element for the code: the code's own class, else the default one;
// null when neither is registered.
std::unique_ptr<TPowerLawElement> CreateElementByType(long code);
