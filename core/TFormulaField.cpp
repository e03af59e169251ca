#include "core/TFormulaField.h"

#include "core/NumberFormat.h"

TFormulaField::TFormulaField(const char* text) : text_(text ? text : ""), isFormula_(true) {}

TFormulaField::TFormulaField(const TFormulaField& other)
    : text_(other.text_), value_(other.value_), isFormula_(other.isFormula_) {}

TFormulaField& TFormulaField::operator=(const TFormulaField& other) {
    if (this != &other) {
        value_ = other.value_;
        isFormula_ = other.isFormula_;
        text_ = other.text_;
    }
    OnChanged();
    return *this;
}

void TFormulaField::ClearFormula() {
    text_.clear();
    isFormula_ = false;
    OnChanged();
}

void TFormulaField::SetValue(double value) {
    if (isFormula_) ClearFormula();
    value_ = value;
}

void TFormulaField::SetFormula(const std::string& text) {
    if (isFormula_ && text_ == text) return;
    isFormula_ = true;
    text_ = text;
    OnChanged();
}

bool operator==(const TFormulaField& a, const TFormulaField& b) {
    if (a.isFormula_ != b.isFormula_) return false;
    if (a.isFormula_) return a.text_ == b.text_;
    return !(a.value_ < b.value_) && !(a.value_ > b.value_);
}

void TFormulaField::GetDisplayText(std::string& out) const {
    out = isFormula_ ? text_ : FormatNumber(-1, 0, value_);
}

void TFormulaField::RenumberReferences(long oldId, long newId) {
    if (oldId == newId) return;
    // Built by appending: GCC 12 at -O3 misreads "[" + std::string as an
    // overlapping copy.
    std::string from(1, '[');
    from += std::to_string(oldId);
    from += ']';
    std::string to(1, '[');
    to += std::to_string(newId);
    to += ']';
    // The search goes on after each replacement: a replacement can never form
    // a new match, and resuming there keeps the loop finite.
    for (size_t at = text_.find(from); at != std::string::npos; at = text_.find(from, at + to.size()))
        text_.replace(at, from.size(), to);
}
