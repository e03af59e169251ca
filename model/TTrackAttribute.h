#pragma once
// Whether a body or coord leaves a trail of its past positions in the views,
// kept as a document item of its owner: the track length, 0 for none. The
// "Position tracked" switch (attribute 1269) turns it on with 150 positions;
// changing it keeps a computed run.

#include <cstdint>

#include "core/TDocItem.h"

class TTrackAttribute : public TDocItem {
public:
    static constexpr long kTrackRecord = 100022;
    // The length the switch gives.
    static constexpr int32_t kDefaultTrackLength = 150;

    explicit TTrackAttribute(TWorldObject* owner);

    int32_t GetTrackLength() const { return trackLength_; }
    // A length above 0 tracks; a negative one read from a file does not.
    bool IsTracking() const { return trackLength_ > 0; }
    // Stores a differing length and announces "Trak" through the owner.
    void SetTrackLength(int32_t length);
    // 150 when on, 0 when off.
    void SetTracking(bool on);

    bool GetBoolAttr(FourCC attribute, bool* value, bool* editable) override;
    bool SetBoolAttr(FourCC attribute, bool value) override;

    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;
    void WriteRecords(ObjectStreamWriter* writer) override;

private:
    int32_t trackLength_ = 0;
};
