#pragma once
// The engine element of a bushing. Instead of locking freedoms it hands the
// engine one load formula per relative freedom: a stiffness term on the
// displacement (or rotation) and a damping term on the velocity (or angular
// velocity), each with its own coefficient and exponent. By default the
// three translations are sprung and damped with coefficients of 1 and the
// rotations are left alone.

#include <string>

#include "model/TJointBase.h"

class BushingElement : public TJointBase {
public:
    BushingElement();

    const ClassTagEntry& GetClassEntry() const override;

    const TCoefficientField& GetStiffness(int freedom) const { return stiffness_[freedom]; }
    const TCoefficientField& GetDamping(int freedom) const { return damping_[freedom]; }
    double GetStiffnessExponent(int freedom) const { return stiffnessExponent_[freedom]; }
    double GetDampingExponent(int freedom) const { return dampingExponent_[freedom]; }

    // The engine's name of a relative quantity of the owner: 0..2
    // displacement, 3..5 rotation, 6..8 velocity, 9..11 angular velocity,
    // along x, y, z.
    std::string GetAxisVariable(int index) const;
    // The load term of one freedom; none when both coefficients are a fixed 0.
    void BuildAxisTerm(EngineTermList& terms, int freedom) const;

    // --- Element
    void CollectEngineTerms(EngineTermList& terms) override;
    void GetKindName(std::string& out) const override;
    void OnAttached() override;
    void OwnerChanged() override;

    // --- Item: the 24 parameters in record 100113; no joint limits.
    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;

    // --- Attributes
    bool GetRealAttr(FourCC attribute, double* value, double* min, double* max, TDimensionCode* dimension,
                     bool* editable) override;
    bool SetRealAttr(FourCC attribute, double value) override;
    bool GetFormulaAttr(FourCC attribute, TFormulaField* value, double* min, double* max, TDimensionCode* dimension,
                        bool* editable) override;
    bool SetFormulaAttr(FourCC attribute, const TFormulaField* value) override;

private:
    TCoefficientField stiffness_[kFreedomCount];
    TCoefficientField damping_[kFreedomCount];
    double stiffnessExponent_[kFreedomCount];
    double dampingExponent_[kFreedomCount];
    // Loading a document restores the parameters without telling anyone.
    bool loading_ = false;
};
