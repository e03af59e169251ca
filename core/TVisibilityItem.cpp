/*
 * Holds an object's shown flag and carries it through the object stream and the attribute
 * interface. Reading the record and setting the attribute both end in SetVisible, so a change is
 * announced whichever way it comes. The record and attribute methods pass kinds and attributes
 * other than their own to TDocItem.
 */
#include "core/TVisibilityItem.h"

#include "core/TWorldObject.h"
#include "core/Tags.h"

TVisibilityItem::TVisibilityItem(TWorldObject* owner) : TDocItem(owner) {
    // Showing or hiding an object keeps a computed run.
    NoRewindAttributeSet::Add(kVisibleAttribute, &ObjectCarries<TVisibilityItem>);
}

void TVisibilityItem::SetVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    AnnounceChange(tags::kVisi);
}

bool TVisibilityItem::ReadRecord(long kind, ObjectStreamReader* reader) {
    if (kind != kRecord) return TDocItem::ReadRecord(kind, reader);
    SetVisible(reader->ReadBool());
    return true;
}

bool TVisibilityItem::WriteRecord(long kind, ObjectStreamWriter* writer) {
    if (kind != kRecord) return TDocItem::WriteRecord(kind, writer);
    writer->WriteBool(visible_);
    return true;
}

void TVisibilityItem::WriteRecords(ObjectStreamWriter* writer) {
    // The record is written in the owner's name; TWorldObject::WriteRecord does not know the kind
    // and passes it to its items, which leads to WriteRecord above.
    if (GetOwner()) writer->WriteRecord(GetOwner(), kRecord, 0);
    TDocItem::WriteRecords(writer);
}

bool TVisibilityItem::GetBoolAttr(FourCC attribute, bool* value, bool* editable) {
    if (attribute != kVisibleAttribute) return TDocItem::GetBoolAttr(attribute, value, editable);
    *value = visible_;
    return true;
}

bool TVisibilityItem::SetBoolAttr(FourCC attribute, bool value) {
    if (attribute != kVisibleAttribute) return TDocItem::SetBoolAttr(attribute, value);
    SetVisible(value);
    return true;
}
