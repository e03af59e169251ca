#pragma once
// The gravity of a document ("Grav"): none, a uniform field given by its
// vector, or mutual attraction between bodies with the gravitational
// constant. Every change the engine must see is announced as "engX".

#include <memory>

#include "core/CommandSource.h"
#include "core/TFormulaField.h"
#include "core/Vector3.h"
#include "model/TGlobalConstant.h"

class TGravity : public TGlobalConstant {
public:
    static constexpr FourCC kGravityTag{"Grav"};

    enum GravityType : long { kNone = 0, kUniform = 1, kMutual = 2 };

    static constexpr double kStandardGravity = 9.80665;
    // Records.
    static constexpr long kGravityRecord = 100011;
    static constexpr long kTemplateRecord = 100005;  // read only

    TGravity();
    ~TGravity() override;

    // The registry factory for "Grav".
    static std::unique_ptr<TaggedObject> CreateObject();

    long GetGravityType() const { return type_; }
    void SetGravityType(long type);
    // Stores all three and announces "engX" when any component differs.
    void SetGravityVector(double x, double y, double z);
    void SetGravityVector(const Vector3& v) { SetGravityVector(v.x, v.y, v.z); }
    double GetGravitationalConstant() const { return constant_; }
    void SetGravitationalConstant(double g);

    // What the engine world is given: the stored vector for a uniform field,
    // else zero.
    Vector3 GetGravityVector() const;
    // The vector as stored, whatever the type.
    const Vector3& GetStoredVector() const { return vector_; }
    // Component 0, 1 or 2 of the stored vector as a number; 0.0 otherwise.
    TFormulaField GetVectorComponent(int index) const;
    // The unit vector against gravity; the negated vector when its length is 0.
    Vector3 GetUpDirection() const;

    // Points the vector along an axis with its current length (9.80665 for
    // the zero vector): 0..2 towards -X, -Y, -Z, 3..5 towards +X, +Y, +Z.
    void SetDirection(long direction);
    // Gives the vector the length m on the axis of its first non-zero
    // component in the order z, y, x; the zero vector becomes (0, 0, -m).
    void SetMagnitude(double m);

    CommandSource* GetCommandHandler() const { return handler_.get(); }

    // --- World object
    void SetSubject(TWorldObject* world) override;
    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;
    void WriteRecords(ObjectStreamWriter* writer) override;

    // --- Attributes
    bool GetRealAttr(FourCC attribute, double* value, double* min, double* max, TDimensionCode* dimension,
                     bool* editable) override;
    bool SetRealAttr(FourCC attribute, double value) override;
    bool GetBoolAttr(FourCC attribute, bool* value, bool* editable) override;
    bool SetBoolAttr(FourCC attribute, bool value) override;
    bool GetDoAttr(FourCC attribute) override;
    bool SetDoAttr(FourCC attribute) override;

private:
    void AnnounceEngineChange();
    double Length() const;

    Vector3 vector_{0.0, 0.0, -kStandardGravity};
    double constant_ = 0.0;
    long type_ = kUniform;
    std::unique_ptr<CommandSource> handler_;
};
