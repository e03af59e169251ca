#pragma once
// A formula field that follows the objects its text names. Each "[id]" of
// the text links the formula to that object's identifier, so that when the
// identifier changes (a pasted or loaded object renumbered) the text is
// rewritten to the new number; list views ask it which objects it uses.
//
// The formula sits in its owner's reference list, through which the owner
// finds and releases the formulas it holds.

#include <vector>

#include "core/ObservedLong.h"
#include "core/ReferenceList.h"
#include "core/TFormulaField.h"

class ObjectStreamReader;
class TWorldObject;

class ReferenceFormula : public TFormulaField, public ReferenceNode, public ValueDependent {
public:
    // An empty number field in the owner's reference list (none for null).
    explicit ReferenceFormula(TWorldObject* owner = nullptr);
    ~ReferenceFormula() override = default;
    ReferenceFormula(const ReferenceFormula&) = delete;
    // Copies value, kind and text (not the owner), then follows the new text.
    ReferenceFormula& operator=(const TFormulaField& other);
    ReferenceFormula& operator=(const ReferenceFormula& other) {
        return operator=(static_cast<const TFormulaField&>(other));
    }

    TWorldObject* GetOwner() const { return owner_; }
    // Moves the formula into the new owner's reference list and follows its
    // text again in the new owner's world.
    void SetOwner(TWorldObject* owner);

    // Links the formula to every object its text names. Ids are looked up
    // first in the reader (the objects it is loading, under their stream ids)
    // when one is given, else in the owner's world; ids that name nothing
    // stay unlinked.
    void ParseReferences(ObjectStreamReader* reader);

    bool ReferencesObject(TWorldObject* object) const;
    // The identifiers the formula is linked to, in the order they were linked.
    std::vector<ObservedLong*> GetReferenceList() const;

    // --- ValueDependent
    // The identifier of the object with that id in the owner's world.
    ObservedLong* LookUpSubject(int32_t key) override;
    // A linked identifier changed: the text follows.
    void OnValueChanged(int32_t oldValue, int32_t newValue) override;

protected:
    void OnChanged() override { ParseReferences(nullptr); }

private:
    void ReleaseAllSubjects();

    TWorldObject* owner_ = nullptr;
    bool parsing_ = false;
    bool renumbering_ = false;
    // What this formula linked; entries no longer linked are filtered out on
    // use (only compared, never dereferenced, as the object may be gone).
    std::vector<ObservedLong*> linked_;
};

// The ids a formula text names with "[id]", in text order. A "[" without a
// "]" after it ends the scan; a number that does not fit in 32 bits names
// nothing.
std::vector<int32_t> FormulaReferenceIds(const std::string& text);
