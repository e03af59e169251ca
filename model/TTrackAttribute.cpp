/*
 * Maps an on/off switch and a stored record onto one track length. The switch and the record
 * reader both end in SetTrackLength, which is the single place that stores the value and announces
 * it. Other attributes and records pass to TDocItem.
 */
#include "model/TTrackAttribute.h"

#include "core/AttributeHandler.h"
#include "core/TDocItem.h"
#include "core/TWorldObject.h"
#include "core/Tags.h"

namespace {
const FourCC kTrackedAttribute(1269u);
}  // namespace

TTrackAttribute::TTrackAttribute(TWorldObject* owner) : TDocItem(owner) {
    // Switching the trail on or off only changes what the views draw.
    NoRewindAttributeSet::Add(kTrackedAttribute, &ObjectCarries<TTrackAttribute>);
}

void TTrackAttribute::SetTrackLength(int32_t length) {
    // An equal length returns early, so reading a record or setting the switch again announces
    // nothing new.
    if (length == trackLength_) return;
    trackLength_ = length;
    AnnounceChange(tags::kTrackChanged);
}

// Switching on replaces any other length: a track of 40 read from a record becomes 150.
void TTrackAttribute::SetTracking(bool on) { SetTrackLength(on ? kDefaultTrackLength : 0); }

bool TTrackAttribute::GetBoolAttr(FourCC attribute, bool* value, bool* editable) {
    if (attribute != kTrackedAttribute) return TDocItem::GetBoolAttr(attribute, value, editable);
    *value = IsTracking();
    return true;
}

bool TTrackAttribute::SetBoolAttr(FourCC attribute, bool value) {
    if (attribute != kTrackedAttribute) return TDocItem::SetBoolAttr(attribute, value);
    SetTracking(value);
    return true;
}

bool TTrackAttribute::ReadRecord(long kind, ObjectStreamReader* reader) {
    if (kind != kTrackRecord) return TDocItem::ReadRecord(kind, reader);
    SetTrackLength(static_cast<int32_t>(reader->ReadLong()));
    return true;
}

bool TTrackAttribute::WriteRecord(long kind, ObjectStreamWriter* writer) {
    if (kind != kTrackRecord) return TDocItem::WriteRecord(kind, writer);
    writer->WriteInt(trackLength_);
    return true;
}

void TTrackAttribute::WriteRecords(ObjectStreamWriter* writer) {
    // The record is written under the owner, so an item without one writes none. A length of 0 is
    // written as well.
    if (GetOwner()) writer->WriteRecord(GetOwner(), kTrackRecord, 0);
    TDocItem::WriteRecords(writer);
}
