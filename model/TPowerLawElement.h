#pragma once
// The base of every engine element: the object hung on a constraint that
// tells the physics engine what the constraint does. It is a document item of
// its constraint, so it sits in the constraint's attribute chain, records and
// frame history, and it carries a class tag so that a stored element can be
// made again by tag. It also builds the power-law force texts that springs
// and dampers hand to the engine, and defines the coefficient field whose
// changes reach the constraint.

#include <string>

#include "core/ClassRegistry.h"
#include "core/ReferenceFormula.h"
#include "core/TDocItem.h"
#include "model/EngineTerm.h"

class CoordinateFrame;
class TConstraint;
class TPowerLawElement;

// A formula field of an element: any change of it marks the constraint's
// engine terms stale. Its object references belong to the constraint.
class TCoefficientField : public ReferenceFormula {
public:
    TCoefficientField() = default;
    explicit TCoefficientField(double value) { SetValue(value); }
    TCoefficientField& operator=(const TFormulaField& other) {
        ReferenceFormula::operator=(other);
        return *this;
    }

    // Binds the field to its element; the element's constraint becomes the
    // owner of the formula's references.
    void SetElement(TPowerLawElement* element);
    TPowerLawElement* GetElement() const { return element_; }

protected:
    void OnChanged() override;

private:
    TPowerLawElement* element_ = nullptr;
};

class TPowerLawElement : public TDocItem, public TaggedObject {
public:
    // The element's own data, written inside its constraint's object.
    static constexpr long kDataRecord = 100113;

    TPowerLawElement();
    ~TPowerLawElement() override;

    TConstraint* GetOwnerConstraint() const { return owner_; }

    // Record 100113 for the owner, then the rest of the item chain.
    void WriteRecords(ObjectStreamWriter* writer) override;

    // --- Element operations
    // Stores the owner, hangs the element on it and calls OnAttached.
    virtual void AttachTo(TConstraint* owner);
    // How many coords the element needs.
    virtual long GetRequiredAttachmentCount() const { return 2; }
    // Appends the element's engine terms.
    virtual void CollectEngineTerms(EngineTermList& terms);
    virtual bool HasActivationCondition() const { return false; }
    // The owner's active flag; false without owner.
    virtual bool IsOwnerActive() const;
    virtual bool IsConditionMet() { return true; }
    // Moves things so that the element holds; the first two do what the
    // third does unless an element says otherwise.
    virtual void Hook1() { Hook3(); }
    virtual void Hook2() { Hook3(); }
    virtual void Hook3() {}
    virtual void GetFrame(CoordinateFrame& out, long word);
    // Appends the terms whose values are fixed numbers (assembly).
    virtual void CollectConstantTerms(EngineTermList& terms);
    // Engine records of the element itself; true when it wrote any.
    virtual bool WriteExtraRecords(ObjectStreamWriter* writer, long purpose);
    virtual void GetAttachmentFrame(short index, CoordinateFrame& out);
    virtual bool GetConstrainedFrame(long word, CoordinateFrame& out);
    // The display word of the element's kind; nothing in the base.
    virtual void GetKindName(std::string& out) const;
    virtual bool IsMeasurable() const { return measurable_; }
    virtual void SetMeasurable(bool measurable) { measurable_ = measurable; }
    // Called once the element hangs on its owner.
    virtual void OnAttached() {}
    // The element's data changed: the owner's engine terms are stale.
    virtual void OwnerChanged();

    // "-(k)*(x)^(n)" with a sign factor for even n, so the force keeps the
    // sign of x; "0" for a fixed k of 0.
    static std::string BuildPowerLawText(const TFormulaField& k, const std::string& x, long n);
    // The same about an offset c: "-(k)*(x-(c))^(n)*sign((x-(c)))".
    static std::string BuildOffsetPowerLawText(const TFormulaField& k, const TFormulaField& c, const std::string& x,
                                               long n);

private:
    bool measurable_ = true;
    TConstraint* owner_ = nullptr;
};
