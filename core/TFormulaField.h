#pragma once
// A model parameter that is either a plain number or a formula typed by the
// user (evaluated by the physics engine). Formulas name other world objects
// by their identifier in square brackets: "[12]".

#include <cstdint>
#include <string>

class TFormulaField {
public:
    // The number 0, not a formula.
    TFormulaField() = default;
    explicit TFormulaField(double value) : value_(value) {}
    // A formula with that text and the value 0.
    explicit TFormulaField(const char* text);
    TFormulaField(const TFormulaField& other);
    TFormulaField& operator=(const TFormulaField& other);
    virtual ~TFormulaField() = default;

    const std::string& GetText() const { return text_; }
    double GetValue() const { return value_; }
    bool IsFormula() const { return isFormula_; }

    // Stores a number; a formula is cleared first (announced once through
    // OnChanged), a number replaced by a number is not announced.
    void SetValue(double value);
    // Makes the field a formula with this text; nothing happens when it
    // already is one with exactly this text.
    void SetFormula(const std::string& text);
    // Keeps the evaluated value of a formula; no announcement.
    void SetCachedValue(double value) { value_ = value; }

    // Same kind, and equal texts (formulas) or equal numbers (numbers).
    friend bool operator==(const TFormulaField& a, const TFormulaField& b);
    friend bool operator!=(const TFormulaField& a, const TFormulaField& b) { return !(a == b); }

    // False for a formula, whatever its cached value.
    bool IsZero() const { return !isFormula_ && value_ == 0.0; }
    bool IsNonZero() const { return !isFormula_ && value_ != 0.0; }
    bool IsNonPositive() const { return !isFormula_ && value_ <= 0.0; }

    // The formula text, or the number with full precision.
    void GetDisplayText(std::string& out) const;

    // Rewrites every "[oldId]" of the text as "[newId]". Not announced.
    void RenumberReferences(long oldId, long newId);

protected:
    // After every change of text or kind.
    virtual void OnChanged() {}
    void ClearFormula();

private:
    std::string text_;
    double value_ = 0.0;
    bool isFormula_ = false;
};
