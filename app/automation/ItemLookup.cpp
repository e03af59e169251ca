/*
 * Turns the index a script passes into a list item, by position, by name or by the item's own
 * wrapper. FindItemPosition holds the number and name rules, FindListItem applies them to world
 * objects, and FindListItemOrObject adds the wrapper case.
 */
#include "app/automation/ItemLookup.h"

#include "app/automation/AutomationErrors.h"
#include "app/automation/DCVObject.h"
#include "core/StringTable.h"
#include "core/TWorldObject.h"
#include "platform/dispatch/Variant.h"

namespace item_lookup_cpp {

// Folds just the letters A to Z: "Box" equals "bOX", while other bytes must match exactly.
bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// An object handed in that is not an item of the list.
constexpr uint32_t kNotAnItem = 61803;  // "%1": the object

}  // namespace item_lookup_cpp

long FindItemPosition(const Variant& index, long count, const std::function<std::string(long position)>& nameAt) {
    const VarType type = index.GetType();
    const bool variantRef = index.IsByRef() && type == VarType::Variant;
    if (type == VarType::I2 || type == VarType::I4 || variantRef) {
        // A number settles the matter even when out of range: with 3 items, 7 gives 0 and is not
        // tried as a name. Plain text "2" skips this branch and is matched as a name.
        if (std::optional<int32_t> position = index.ToI4())
            return *position >= 1 && *position <= count ? *position : 0;
    }
    if (type == VarType::BStr || variantRef) {
        if (std::optional<std::string> name = index.ToBStr()) {
            for (long i = 1; i <= count; ++i)
                if (item_lookup_cpp::SameNameIgnoringCase(nameAt(i), *name)) return i;
        }
    }
    return 0;
}

TWorldObject* FindListItem(const TIndexedArray<TWorldObject*>& list, const Variant& index) {
    const long position = FindItemPosition(index, list.GetCount(), [&](long i) {
        const TWorldObject* object = list[i];
        return object ? object->GetName() : std::string();
    });
    return position ? list[position] : nullptr;
}

TWorldObject* FindListItemOrObject(const TIndexedArray<TWorldObject*>& list, const Variant& index) {
    const Variant value = index.Dereferenced();
    // The original index is passed on, not the dereferenced value, because the lookup treats a
    // Variant by reference differently.
    if (value.GetType() != VarType::Dispatch) return FindListItem(list, index);
    const auto* wrapper = dynamic_cast<const DCVObject*>(value.GetDispatch().Get());
    TWorldObject* object = wrapper ? wrapper->GetObject() : nullptr;
    // Matching is by identity, so another object with the same name is refused.
    for (long i = 1; object && i <= list.GetCount(); ++i)
        if (list[i] == object) return object;
    const std::string shown = object ? object->GetName() : value.GetDispatch()->GetClassName();
    ThrowDispatchException(static_cast<int32_t>(AutomationError::InvalidParameter),
                           FormatStringResource(item_lookup_cpp::kNotAnItem, {shown}));
}
