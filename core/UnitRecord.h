#pragma once
// A display unit loaded from the program's unit records: the quantity tag it
// belongs to and the index of the unit within that quantity.

#include <cstdint>

#include "core/FourCC.h"
#include "core/UnitEntry.h"

class UnitRecord : public UnitEntry {
public:
    // Undefined dimension, factors 1, empty label, index 0 (no unit).
    explicit UnitRecord(FourCC tag);
    // The same, then Load(index, reportMissing).
    UnitRecord(FourCC tag, short index, bool reportMissing);

    // index > 0: loads unit `index` of the tag (dimension, factors, label).
    // A missing unit throws CVException (code 2) when reportMissing, and
    // otherwise leaves the record as it was.
    // index <= 0: stores the index (0 = no unit chosen; a negative index is the
    // caller's own marker); while the dimension is still undefined, the
    // dimension of the tag's unit 0 is taken if there is one.
    void Load(short index, bool reportMissing);

    // True when the record names a unit (index not 0).
    bool IsUsable() const override { return index_ != 0; }

    FourCC GetTag() const { return tag_; }
    short GetIndex() const { return index_; }
    // Stores an index as read from a document, without loading anything.
    void SetIndex(short index) { index_ = index; }

    // Load(index, true) when `tag` is this record's tag.
    bool LoadIfTag(FourCC tag, short index);
    // When `tag` is this record's tag: *index = the index, *isSet = index > -1.
    bool GetIndexIfTag(FourCC tag, int* index, bool* isSet) const;
    // When `tag` is this record's tag: *chosen = index > 0.
    bool IsChosenIfTag(FourCC tag, bool* chosen) const;

private:
    FourCC tag_;
    std::int16_t index_ = 0;
};
