/*
 * Orders two world objects by the array's sort key, fetching the matching value from each and
 * reducing the comparison to the three results that TSortedArray's searching and sorting work
 * with.
 */
#include "core/TSortedArray.h"

#include <string>

#include "core/AttributeHandler.h"
#include "core/ColorRGB.h"
#include "core/TWorldObject.h"

namespace {

template <class V>
int OrderOf(const V& a, const V& b) {
    if (a < b) return TSortedObjectArray::kLess;
    if (b < a) return TSortedObjectArray::kGreater;
    return TSortedObjectArray::kEqual;
}

ColorRGB ColorOf(TWorldObject* object) {
    ColorRGB color;
    bool readOnly = false;
    if (object) object->GetAttribute(attr_type::kColor, FourCC("colr"), &color, &readOnly);
    return color;
}

}  // namespace

int TSortedObjectArray::Compare(TWorldObject* const& a, TWorldObject* const& b) const {
    switch (sortKey_) {
        case kByAddress:
            return TSortedArray<TWorldObject*>::Compare(a, b);
        case kByIdentifier:
            // This key, the name and the class tag dereference both objects, so they need non-null
            // elements; ColorOf accepts null.
            return OrderOf(a->GetId(), b->GetId());
        case kByColor:
            return OrderOf(ColorOf(a), ColorOf(b));
        case kByName:
            return OrderOf(a->GetName(), b->GetName());
        case kByClassTag:
            return OrderOf(a->GetClassTag().ToString(), b->GetClassTag().ToString());
        // With everything equal, Sort takes the array as already ordered and moves nothing.
        default:
            return kEqual;
    }
}
