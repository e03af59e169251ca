#pragma once
// A value cell: one formula-valued property of the object of its owner, a
// DCVObject, which keeps the cell in its cache. The base cell reads and
// writes the owner object's formula attribute whose numeric tag is the
// property id; an object that does not answer that tag reads as the empty
// field (0, no text) and takes nothing. Members: Formula (the text, checked
// by the world's equation parser before it is stored) and Value (a plain
// number). Both puts commit the not undoable edit first.
//
// A cell a script still holds when its owner goes has no owner; a cell
// without an owner, or whose owner's object is gone, answers every call
// with dispatch error 1010.

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/automation/AutomationErrors.h"
#include "platform/dispatch/DispatchObject.h"
#include "platform/dispatch/MemberTable.h"

class DCVObject;
class TFormulaField;
class TWorldObject;

class DCell : public DispatchObject {
public:
    DCell(DCVObject* owner, int32_t propertyId);
    // Leaves the owner's cache.
    ~DCell() override;

    static const MemberTable& ClassMembers();
    const MemberTable& GetMemberTable() const override { return ClassMembers(); }

    // --- Members
    std::string GetFormula();
    // Formula error 1005 when the parser rejects the text, with the
    // engine's reason (nothing changes); a formula that is a constant is
    // checked as Value checks the number. Otherwise the edit is committed
    // and the formula applied.
    void SetFormula(const std::string& text);
    double GetValue();
    // A number that is not finite, or lies outside the property's limits,
    // is refused with error 1009 and nothing committed.
    void SetValue(double value);

    // --- The property, as each kind of cell reaches it
    // The field's text: a formula's own, a number written out; empty when
    // the object does not answer.
    virtual std::string GetFormulaText();
    // Stores the field; nothing when the object does not answer.
    virtual void ApplyFormula(const TFormulaField& field);
    // The field's (last evaluated) number; 0 when the object does not
    // answer.
    virtual double GetNumber();
    // Narrows the limits (preset to -inf and +inf) to those of the
    // property: the attribute's own, and 0 to 1 for a colour channel.
    virtual void GetLimits(double* minimum, double* maximum);

    DCVObject* GetOwner() const { return owner_; }
    int32_t GetPropertyId() const { return propertyId_; }
    // Meter cells are numbered anew when columns come and go.
    void SetPropertyId(int32_t id) { propertyId_ = id; }

    // The owner's object; 1010 without owner or object.
    TWorldObject* GetOwnerObject() const;
    // The owner's edit commit; 1010 without owner or object.
    void CommitEdit();
    // The owner goes away, or lets go of the cell.
    void ForgetOwner() { owner_ = nullptr; }

    DispatchException FractionRefused(const std::string& member, size_t position,
                                      const Variant& given) const override {
        return WholeNumberRefused(member, position, given);
    }

protected:
    void BeforeInvoke() override;

private:
    // Error 1009 unless the number is finite and within the limits.
    void CheckNumber(double value);
    // The property's field; false when the object does not answer.
    bool ReadField(TFormulaField& field) const;

    DCVObject* owner_;
    int32_t propertyId_;
};
