#pragma once
// Rope, rod and separator: engine elements that limit the distance between
// the two coords of their constraint. A rope keeps it at most its length, a
// rod equal to it, a separator at least it. They differ only in the kind of
// engine term they give, their kind name and the tag of their reset action.

#include <string>

#include "model/TPowerLawElement.h"

class AttachmentElement : public TPowerLawElement {
public:
    // "_SV_": the length.
    static constexpr FourCC kLengthAttribute{1182u};

    const TCoefficientField& GetLengthField() const { return length_; }
    // The length when it is a fixed number, else 0.
    double GetLength() const;
    // Assigns the length and marks the constraint's terms stale.
    void SetLength(const TFormulaField& length);
    // A fixed length becomes the constraint's current length when it
    // differs; a formula is left alone.
    void ResetLength();
    long GetOwnerTypeCode() const { return ownerTypeCode_; }
    int32_t GetTermKind() const { return termKind_; }
    FourCC GetResetTag() const { return resetTag_; }

    // --- Element
    void AttachTo(TConstraint* owner) override;
    void OnAttached() override;
    // One position term on the length.
    void CollectEngineTerms(EngineTermList& terms) override;
    // The same term, only for a fixed length.
    void CollectConstantTerms(EngineTermList& terms) override;
    void Hook3() override { ResetLength(); }
    void GetKindName(std::string& out) const override;

    // --- Item: record 100113 holds the length.
    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;

    // --- Attributes: the length (1182) and the reset action.
    bool GetFormulaAttr(FourCC attribute, TFormulaField* value, double* min, double* max, TDimensionCode* dimension,
                        bool* editable) override;
    bool SetFormulaAttr(FourCC attribute, const TFormulaField* value) override;
    // The reset is offered when a fixed length differs from the current one.
    bool GetDoAttr(FourCC attribute) override;
    bool SetDoAttr(FourCC attribute) override;

protected:
    AttachmentElement(int32_t termKind, int kindNameLine, FourCC resetTag);

private:
    TCoefficientField length_;
    long ownerTypeCode_ = 0;
    int32_t termKind_;
    int kindNameLine_;
    FourCC resetTag_;
};

class RopeElement : public AttachmentElement {
public:
    RopeElement();
    const ClassTagEntry& GetClassEntry() const override;
};

class RodElement : public AttachmentElement {
public:
    RodElement();
    const ClassTagEntry& GetClassEntry() const override;
};

class SeparatorElement : public AttachmentElement {
public:
    SeparatorElement();
    const ClassTagEntry& GetClassEntry() const override;
};
