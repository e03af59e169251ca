#pragma once
// The shown/hidden flag of a 3D object or a constraint, kept as a document
// item of its owner: attribute 1031 ("bool") and record 10006.

#include "core/TDocItem.h"

class TVisibilityItem : public TDocItem {
public:
    static constexpr long kRecord = 10006;
    // "bool": shown.
    static constexpr FourCC kVisibleAttribute{1031u};

    explicit TVisibilityItem(TWorldObject* owner);

    bool IsVisible() const { return visible_; }
    // Announces "Visi" when the flag changes.
    virtual void SetVisible(bool visible);

    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;
    void WriteRecords(ObjectStreamWriter* writer) override;

    bool GetBoolAttr(FourCC attribute, bool* value, bool* editable) override;
    bool SetBoolAttr(FourCC attribute, bool value) override;

private:
    bool visible_ = true;
};
