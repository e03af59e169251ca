#pragma once
// Every object exposes its editable properties through one type-tagged
// interface: a property is read or written by a pair of tags (value type,
// attribute) without knowing the class. The handlers of one object form a
// chain (the object first, then the items hung on it); a request travels along
// the chain until a node answers.
//
// Value types and what the generic GetAttribute/SetAttribute value pointer
// points to:
//   "pstr"  std::string                 (set: const std::string*)
//   "link"  TWorldObject*               (set: TWorldObject* const*)
//   "xfrc"  CoordinateFrame             (read only)
//   "DO__"  no value: an operation      (get: offered?, set: perform it)
//   "long"  int32_t
//   "real"  RealAttributeValue          (set: const double*)
//   "_SV_"  FormulaAttributeValue       (set: const TFormulaField*)
//   "bool"  bool
//   "mixs"  TTriState
//   "RGB_"  ColorRGB                    (set: const ColorRGB*)

#include <cstdint>
#include <limits>
#include <string>

#include "core/FourCC.h"
#include "core/TDimensionCode.h"

class ColorRGB;
class CoordinateFrame;
class TFormulaField;
class TWorldObject;

namespace attr_type {
inline constexpr FourCC kString("pstr");
inline constexpr FourCC kLink("link");
inline constexpr FourCC kTransform("xfrc");
inline constexpr FourCC kDo("DO__");
inline constexpr FourCC kLong("long");
inline constexpr FourCC kReal("real");
inline constexpr FourCC kFormula("_SV_");
inline constexpr FourCC kBool("bool");
inline constexpr FourCC kTriState("mixs");
inline constexpr FourCC kColor("RGB_");
}  // namespace attr_type

// A check state merged over several objects.
class TTriState {
public:
    enum Value : int32_t { kOff = 0, kOn = 1, kMixed = 2, kUnset = 3 };

    TTriState() = default;
    constexpr TTriState(Value v) : value_(v) {}  // NOLINT: states are written as their values

    void SetBool(bool on) { value_ = on ? kOn : kOff; }
    // An unset state takes the other; differing set states become mixed; an
    // unset other changes nothing. True when the result is mixed.
    bool Merge(const TTriState& other);
    bool MergeBool(bool on) { return Merge(TTriState(on ? kOn : kOff)); }
    // Off and on swap; mixed and unset stay.
    TTriState Toggled() const;
    // The state of a check box or menu check: unset shows as mixed.
    int GetCheck() const { return value_ == kUnset ? kMixed : value_; }
    bool IsUnset() const { return value_ == kUnset; }
    void ClearIfUnset() {
        if (value_ == kUnset) value_ = kOff;
    }
    Value Get() const { return value_; }

    friend bool operator==(const TTriState& a, const TTriState& b) { return a.value_ == b.value_; }

private:
    Value value_ = kUnset;
};

// The "real" value of the generic getter, with its limits and dimension.
struct RealAttributeValue {
    double value = 0.0;
    double min = -std::numeric_limits<double>::infinity();
    double max = std::numeric_limits<double>::infinity();
    TDimensionCode dimension;
};

// The "_SV_" value of the generic getter: the field is the caller's.
struct FormulaAttributeValue {
    TFormulaField* value = nullptr;
    double min = -std::numeric_limits<double>::infinity();
    double max = std::numeric_limits<double>::infinity();
    TDimensionCode dimension;
};

class AttributeHandler {
public:
    AttributeHandler() = default;
    // Unlinks the node; its neighbours stay linked to each other.
    virtual ~AttributeHandler();
    AttributeHandler(const AttributeHandler&) = delete;
    AttributeHandler& operator=(const AttributeHandler&) = delete;

    // Generic access by type tag. Returns true when a node answered; readOnly
    // is written only then.
    virtual bool SetAttribute(FourCC type, FourCC attribute, const void* value);
    virtual bool GetAttribute(FourCC type, FourCC attribute, void* value, bool* readOnly);

    // Typed getters. `editable` is left as it is for a property that may be
    // changed and set false for a read-only one. The base passes the request
    // to the next node.
    virtual bool GetTriStateAttr(FourCC attribute, TTriState* value, bool* editable);
    virtual bool GetBoolAttr(FourCC attribute, bool* value, bool* editable);
    virtual bool GetColorAttr(FourCC attribute, ColorRGB* value, bool* editable);
    virtual bool GetRealAttr(FourCC attribute, double* value, double* min, double* max,
                             TDimensionCode* dimension, bool* editable);
    virtual bool GetFormulaAttr(FourCC attribute, TFormulaField* value, double* min, double* max,
                                TDimensionCode* dimension, bool* editable);
    virtual bool GetLongAttr(FourCC attribute, int32_t* value, bool* editable);
    virtual bool GetLinkAttr(FourCC attribute, TWorldObject** value, bool* editable);
    // True when the operation is offered.
    virtual bool GetDoAttr(FourCC attribute);
    virtual bool GetStringAttr(FourCC attribute, std::string* value, bool* editable);
    virtual bool GetTransformAttr(FourCC attribute, CoordinateFrame* value, bool* editable);

    // Typed setters; a setter may refuse by throwing CVException (the chain
    // does not catch).
    virtual bool SetTriStateAttr(FourCC attribute, TTriState value);
    virtual bool SetBoolAttr(FourCC attribute, bool value);
    virtual bool SetColorAttr(FourCC attribute, const ColorRGB* value);
    virtual bool SetRealAttr(FourCC attribute, double value);
    virtual bool SetFormulaAttr(FourCC attribute, const TFormulaField* value);
    virtual bool SetLongAttr(FourCC attribute, int32_t value);
    virtual bool SetLinkAttr(FourCC attribute, TWorldObject* value);
    // Performs the operation.
    virtual bool SetDoAttr(FourCC attribute);
    virtual bool SetStringAttr(FourCC attribute, const std::string& value);

    // Links `node` directly behind this one (out of any chain it was in).
    void InsertAfter(AttributeHandler* node);
    AttributeHandler* GetNext() const { return next_; }
    AttributeHandler* GetPrevious() const { return previous_; }

    // GetFormulaAttr with limits, dimension and flag discarded.
    bool GetFormulaAttrValue(FourCC attribute, TFormulaField* value);

private:
    void Unlink();

    AttributeHandler* next_ = nullptr;
    AttributeHandler* previous_ = nullptr;
};

// The attributes whose change leaves a computed run intact: changing any other
// attribute rewinds the run to its first frame. Classes enter their
// display-only attributes when they are constructed, each for the objects it
// answers them for: an attribute number means one thing only within its
// class, and the same number may be a value the engine computes with on
// another object.
class NoRewindAttributeSet {
public:
    // Whether an entry speaks for the object: the object is of the entering
    // class (ObjectIsA), or carries the entering item (ObjectCarries in
    // core/TDocItem.h).
    using Covers = bool (*)(const TWorldObject& object);

    // Entering the same attribute with the same test again changes nothing.
    static void Add(FourCC attribute, Covers covers);
    // Whether changing the attribute of this object keeps a run: some entry
    // of the attribute covers the object.
    static bool Keeps(FourCC attribute, const TWorldObject& object);
    // Whether any class entered the attribute, for whichever objects.
    static bool Contains(FourCC attribute);
    // Empties the set (for tests that start afresh).
    static void Clear();
};

// The test of NoRewindAttributeSet::Add for the objects of one class.
template <class Object>
bool ObjectIsA(const TWorldObject& object) {
    return dynamic_cast<const Object*>(&object) != nullptr;
}
