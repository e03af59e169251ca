#pragma once
// How a collection finds the item a script names: a whole number (16 or 32
// bits, also by reference, or a Variant by reference that converts to one)
// is a 1-based position, found only within 1 to the count; otherwise text
// (also by reference, or a Variant by reference) is a name, matched without
// regard to case, the first in list order winning. Anything else, and
// nothing found, gives no item.

#include <functional>
#include <string>

#include "core/TIndexedArray.h"

class TWorldObject;
class Variant;

// The item's 1-based position, or 0.
long FindItemPosition(const Variant& index, long count, const std::function<std::string(long position)>& nameAt);

// The item of a list of world objects, by their names; null for none.
TWorldObject* FindListItem(const TIndexedArray<TWorldObject*>& list, const Variant& index);

// As FindListItem, and the script's object of an item itself finds that
// item. An object that is no item of the list is refused (error 1009 with
// its name), and one whose world object is gone raises 1010.
TWorldObject* FindListItemOrObject(const TIndexedArray<TWorldObject*>& list, const Variant& index);
