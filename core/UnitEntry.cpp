#include "core/UnitEntry.h"

#include <cstdlib>

void UnitEntry::Set(TDimensionCode d, const std::string& label, double toDisplay, double fromDisplay) {
    dimension_ = d;
    label_ = label;
    toDisplay_ = toDisplay;
    fromDisplay_ = fromDisplay;
}

bool UnitEntry::IsBaseQuantity() const {
    for (TDimensionCode base : {kDimMass, kDimLength, kDimTime, kDimAngle, kDimCurrent, kDimTemperature, kDimAmount})
        if (dimension_ == base) return true;
    return false;
}

void UnitEntry::MultiplyByUnit(const UnitEntry& u, short power) {
    dimension_ = dimension_ * u.dimension_.Power(power);

    const int count = std::abs(static_cast<int>(power));
    const double factor = power >= 0 ? u.fromDisplay_ : u.toDisplay_;
    for (int i = 0; i < count; ++i) fromDisplay_ *= factor;
    toDisplay_ = 1.0 / fromDisplay_;

    std::string term = u.GetLabel();
    if (term.empty()) return;
    if (count > 1) {
        if (term.find(' ') != std::string::npos) {
            // Built by appending: GCC 12 at -O3 misreads "(" + std::string
            // and string insertions as overlapping copies.
            std::string wrapped(1, '(');
            wrapped += term;
            wrapped += ')';
            term = std::move(wrapped);
        }
        term += '^';
        term += std::to_string(count);
    }

    // A label with a slash reads "numerator / denominator": new factors go to
    // the end of their side.
    const std::size_t slash = label_.find('/');
    bool slashAfterStart = false;
    std::size_t blankBeforeSlash = 0;
    if (slash != std::string::npos) {
        slashAfterStart = slash > 0;
        if (slash + 1 >= label_.size() || label_[slash + 1] != ' ') label_.insert(slash + 1, 1, ' ');
        std::size_t at = slash;
        if (slash == 0 || label_[slash - 1] != ' ') {
            label_.insert(slash, 1, ' ');
        } else {
            at = slash - 1;
        }
        blankBeforeSlash = at;
    }

    if (power < 0) {
        label_ += (slashAfterStart ? " " : "/") + term;
    } else if (slashAfterStart) {
        label_.insert(blankBeforeSlash, " " + term);
    } else if (slash != std::string::npos) {
        // All denominator so far ("/s"): the factor becomes the numerator, as
        // "/s rad" would read as per second-radian.
        label_ = term + label_;
    } else {
        label_ = label_.empty() ? term : label_ + " " + term;
    }
}
