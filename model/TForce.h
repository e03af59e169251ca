#pragma once
// An applied force or torque: a constraint with one coord whose element holds
// the three load components. A load has no activation condition and cannot be
// turned into another kind of constraint. In the engine description it names
// itself as a load and, when it follows the body, the coord whose body axes
// carry its components.

#include <memory>
#include <string>

#include "core/CoordinateFrame.h"
#include "core/Vector3.h"
#include "model/TConstraint.h"

class LoadElementBase;

// What forces and torques share.
class TLoadConstraint : public TConstraint {
public:
    LoadElementBase* GetLoadElement() const;

    // The current load vector: the engine's value for the frame shown when
    // there is one, else the components.
    Vector3 GetLoadVector() const;
    // The length of the current load vector.
    double GetMagnitude() const;
    // A frame at the first coord whose z axis points along the current load
    // vector in world axes; a zero vector leaves the axes as the world's.
    void GetDirectionFrame(CoordinateFrame& out) const;
    // The components are in the axes of the body under the coord.
    bool IsBodyRelative() const;

    // --- Constraint
    bool HasActivationCondition() const override { return false; }
    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    // 1311 names the load and the coord whose body it follows.
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;
    // The kind is fixed: attribute 1312 is not answered.
    bool GetLongAttr(FourCC attribute, int32_t* value, bool* editable) override;
    bool SetLongAttr(FourCC attribute, int32_t value) override;

protected:
    // A constraint of the code carrying the element (or the element the
    // code's table entry makes, when that is of the same class).
    TLoadConstraint(long typeCode, std::unique_ptr<LoadElementBase> element);
    // Writes the class tag, then the constraint's "Cnst".
    void WriteLoadClassTag(ObjectStreamWriter* writer);
};

// "forc": type code 3206 with a force element.
class TForce : public TLoadConstraint {
public:
    TForce();
    static std::unique_ptr<TaggedObject> CreateObject() { return std::make_unique<TForce>(); }
    const ClassTagEntry& GetClassEntry() const override;
    void WriteClassTag(ObjectStreamWriter* writer) override { WriteLoadClassTag(writer); }
    // "Force".
    void GetKindName(std::string& out) const override;
};

// "torq": type code 3213 with a torque element.
class TTorque : public TLoadConstraint {
public:
    TTorque();
    static std::unique_ptr<TaggedObject> CreateObject() { return std::make_unique<TTorque>(); }
    const ClassTagEntry& GetClassEntry() const override;
    void WriteClassTag(ObjectStreamWriter* writer) override { WriteLoadClassTag(writer); }
    // "Torque".
    void GetKindName(std::string& out) const override;
};
