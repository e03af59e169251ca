/*
 * Routes tagged property reads and writes along a doubly linked chain of handlers. The generic
 * GetAttribute and SetAttribute pick a typed virtual method by value type, cast the untyped
 * pointer to match, and try the next node when this one gives no answer. The typed base methods
 * forward as well, so a subclass overrides just those it can serve. Check states are merged here
 * too, and one mutex-guarded table holds the attributes whose change leaves a computed run intact.
 */
#include "core/AttributeHandler.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

// Folds one state into a running result that starts unset: merging on, on, off gives on, on,
// mixed. Once mixed, the result stays mixed, so a caller may stop at the first true.
bool TTriState::Merge(const TTriState& other) {
    if (value_ == kUnset)
        value_ = other.value_;
    else if (other.value_ != kUnset && other.value_ != value_)
        value_ = kMixed;
    return value_ == kMixed;
}

TTriState TTriState::Toggled() const {
    switch (value_) {
        case kOff: return TTriState(kOn);
        case kOn: return TTriState(kOff);
        default: return *this;
    }
}

AttributeHandler::~AttributeHandler() { Unlink(); }

// Each neighbour is tested, so this works at either end and on a lone node. The neighbours are
// joined before the links that lead to them are cleared.
void AttributeHandler::Unlink() {
    if (previous_) previous_->next_ = next_;
    if (next_) next_->previous_ = previous_;
    next_ = nullptr;
    previous_ = nullptr;
}

// Moves a single node; whatever followed it in its old chain stays there. A self-link would make
// the chain endless.
void AttributeHandler::InsertAfter(AttributeHandler* node) {
    if (!node || node == this) return;
    // Unlinking comes before next_ is read, since it may change next_. With this, node, B in a
    // row, it leaves next_ at B, and node goes back in front of B; reading next_ earlier would
    // link node to itself.
    node->Unlink();
    node->next_ = next_;
    node->previous_ = this;
    if (next_) next_->previous_ = node;
    next_ = node;
}

bool AttributeHandler::GetFormulaAttrValue(FourCC attribute, TFormulaField* value) {
    double min = 0, max = 0;
    TDimensionCode dimension;
    bool editable = true;
    return GetFormulaAttr(attribute, value, &min, &max, &dimension, &editable);
}

// The tag must match what value points to, as the casts are unchecked. A typed override that
// returns false without calling its base does not end the search: the generic request still goes
// on to the next node.
bool AttributeHandler::GetAttribute(FourCC type, FourCC attribute, void* value, bool* readOnly) {
    bool editable = true;
    bool answered = false;
    bool isDo = false;
    if (type == attr_type::kString) {
        answered = GetStringAttr(attribute, static_cast<std::string*>(value), &editable);
    } else if (type == attr_type::kLink) {
        answered = GetLinkAttr(attribute, static_cast<TWorldObject**>(value), &editable);
    } else if (type == attr_type::kTransform) {
        answered = GetTransformAttr(attribute, static_cast<CoordinateFrame*>(value), &editable);
    } else if (type == attr_type::kDo) {
        answered = GetDoAttr(attribute);
        isDo = true;
    } else if (type == attr_type::kLong) {
        answered = GetLongAttr(attribute, static_cast<int32_t*>(value), &editable);
    } else if (type == attr_type::kReal) {
        auto* real = static_cast<RealAttributeValue*>(value);
        // Limits and dimension are reset before the getter runs, so one that sets none reports an
        // unbounded value even when the caller reuses the struct.
        real->min = -std::numeric_limits<double>::infinity();
        real->max = std::numeric_limits<double>::infinity();
        real->dimension = TDimensionCode(0u);
        answered = GetRealAttr(attribute, &real->value, &real->min, &real->max, &real->dimension, &editable);
    } else if (type == attr_type::kFormula) {
        auto* formula = static_cast<FormulaAttributeValue*>(value);
        formula->min = -std::numeric_limits<double>::infinity();
        formula->max = std::numeric_limits<double>::infinity();
        formula->dimension = TDimensionCode(0u);
        answered = GetFormulaAttr(attribute, formula->value, &formula->min, &formula->max, &formula->dimension,
                                  &editable);
    } else if (type == attr_type::kBool) {
        answered = GetBoolAttr(attribute, static_cast<bool*>(value), &editable);
    } else if (type == attr_type::kTriState) {
        answered = GetTriStateAttr(attribute, static_cast<TTriState*>(value), &editable);
    } else if (type == attr_type::kColor) {
        answered = GetColorAttr(attribute, static_cast<ColorRGB*>(value), &editable);
    }
    if (answered) {
        // editable starts true and a getter clears it for a read-only property, hence the
        // inversion. An operation has no such flag.
        if (readOnly) *readOnly = isDo ? false : !editable;
        return true;
    }
    return next_ && next_->GetAttribute(type, attribute, value, readOnly);
}

// Except for formulas, colours, frames and operations, the value is dereferenced before any node
// has accepted the attribute, so it must point to a valid object even when no node knows the
// attribute.
bool AttributeHandler::SetAttribute(FourCC type, FourCC attribute, const void* value) {
    bool answered = false;
    if (type == attr_type::kString) {
        answered = SetStringAttr(attribute, *static_cast<const std::string*>(value));
    } else if (type == attr_type::kLink) {
        answered = SetLinkAttr(attribute, *static_cast<TWorldObject* const*>(value));
    } else if (type == attr_type::kTransform) {
        return false;  // frames are never set this way
    } else if (type == attr_type::kDo) {
        answered = SetDoAttr(attribute);
    } else if (type == attr_type::kReal) {
        answered = SetRealAttr(attribute, *static_cast<const double*>(value));
    } else if (type == attr_type::kFormula) {
        answered = SetFormulaAttr(attribute, static_cast<const TFormulaField*>(value));
    } else if (type == attr_type::kLong) {
        answered = SetLongAttr(attribute, *static_cast<const int32_t*>(value));
    } else if (type == attr_type::kBool) {
        answered = SetBoolAttr(attribute, *static_cast<const bool*>(value));
    } else if (type == attr_type::kTriState) {
        answered = SetTriStateAttr(attribute, *static_cast<const TTriState*>(value));
    } else if (type == attr_type::kColor) {
        answered = SetColorAttr(attribute, static_cast<const ColorRGB*>(value));
    }
    if (answered) return true;
    return next_ && next_->SetAttribute(type, attribute, value);
}

// The base of every typed operation passes the request down the chain.
bool AttributeHandler::GetTriStateAttr(FourCC a, TTriState* v, bool* e) {
    // The call on next_ is virtual, so an override further down gets its turn; at the last node
    // the base returns false. An override should call its base for attributes it does not know, or
    // direct typed calls stop there.
    return next_ && next_->GetTriStateAttr(a, v, e);
}
bool AttributeHandler::GetBoolAttr(FourCC a, bool* v, bool* e) { return next_ && next_->GetBoolAttr(a, v, e); }
bool AttributeHandler::GetColorAttr(FourCC a, ColorRGB* v, bool* e) {
    return next_ && next_->GetColorAttr(a, v, e);
}
bool AttributeHandler::GetRealAttr(FourCC a, double* v, double* mn, double* mx, TDimensionCode* d, bool* e) {
    return next_ && next_->GetRealAttr(a, v, mn, mx, d, e);
}
bool AttributeHandler::GetFormulaAttr(FourCC a, TFormulaField* v, double* mn, double* mx, TDimensionCode* d,
                                      bool* e) {
    return next_ && next_->GetFormulaAttr(a, v, mn, mx, d, e);
}
bool AttributeHandler::GetLongAttr(FourCC a, int32_t* v, bool* e) { return next_ && next_->GetLongAttr(a, v, e); }
bool AttributeHandler::GetLinkAttr(FourCC a, TWorldObject** v, bool* e) {
    return next_ && next_->GetLinkAttr(a, v, e);
}
bool AttributeHandler::GetDoAttr(FourCC a) { return next_ && next_->GetDoAttr(a); }
bool AttributeHandler::GetStringAttr(FourCC a, std::string* v, bool* e) {
    return next_ && next_->GetStringAttr(a, v, e);
}
bool AttributeHandler::GetTransformAttr(FourCC a, CoordinateFrame* v, bool* e) {
    return next_ && next_->GetTransformAttr(a, v, e);
}
bool AttributeHandler::SetTriStateAttr(FourCC a, TTriState v) { return next_ && next_->SetTriStateAttr(a, v); }
bool AttributeHandler::SetBoolAttr(FourCC a, bool v) { return next_ && next_->SetBoolAttr(a, v); }
bool AttributeHandler::SetColorAttr(FourCC a, const ColorRGB* v) { return next_ && next_->SetColorAttr(a, v); }
bool AttributeHandler::SetRealAttr(FourCC a, double v) { return next_ && next_->SetRealAttr(a, v); }
bool AttributeHandler::SetFormulaAttr(FourCC a, const TFormulaField* v) {
    return next_ && next_->SetFormulaAttr(a, v);
}
bool AttributeHandler::SetLongAttr(FourCC a, int32_t v) { return next_ && next_->SetLongAttr(a, v); }
bool AttributeHandler::SetLinkAttr(FourCC a, TWorldObject* v) { return next_ && next_->SetLinkAttr(a, v); }
bool AttributeHandler::SetDoAttr(FourCC a) { return next_ && next_->SetDoAttr(a); }
bool AttributeHandler::SetStringAttr(FourCC a, const std::string& v) {
    return next_ && next_->SetStringAttr(a, v);
}

namespace {
struct RewindSet {
    std::mutex mutex;
    std::unordered_map<FourCC, std::vector<NoRewindAttributeSet::Covers>, FourCCHash> entries;
};
RewindSet& TheNoRewindSet() {
    // A function-local static is built on first use, thread-safely, so entries may be added during
    // static initialization in any order.
    static RewindSet set;
    return set;
}
}  // namespace

void NoRewindAttributeSet::Add(FourCC attribute, Covers covers) {
    if (!covers) return;
    RewindSet& s = TheNoRewindSet();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::vector<Covers>& tests = s.entries[attribute];
    // Classes add their entries on construction, so without this check the list would grow with
    // each object made.
    if (std::find(tests.begin(), tests.end(), covers) == tests.end()) tests.push_back(covers);
}

bool NoRewindAttributeSet::Keeps(FourCC attribute, const TWorldObject& object) {
    std::vector<Covers> tests;
    {
        RewindSet& s = TheNoRewindSet();
        std::lock_guard<std::mutex> lock(s.mutex);
        const auto found = s.entries.find(attribute);
        if (found == s.entries.end()) return false;
        // The copy stays valid if another thread adds or clears entries meanwhile, and lets a test
        // call this class without locking the mutex twice.
        tests = found->second;
    }
    // The tests run unlocked: one may look at the object's items.
    return std::any_of(tests.begin(), tests.end(), [&](Covers covers) { return covers(object); });
}

// Add creates a key just when it has a test to store, so presence is enough. Keeps may still be
// false for a given object.
bool NoRewindAttributeSet::Contains(FourCC attribute) {
    RewindSet& s = TheNoRewindSet();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.entries.count(attribute) != 0;
}

void NoRewindAttributeSet::Clear() {
    RewindSet& s = TheNoRewindSet();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.entries.clear();
}
