#include "core/UnitRecord.h"

#include <cmath>

#include "core/CVException.h"
#include "core/NumberFormat.h"
#include "core/UnitResources.h"

namespace {
// Degrees get exact factors: the stored factor text is only good to eight
// digits, and 180 degrees must be exactly pi.
constexpr short kDegreesIndex = 3;
}  // namespace

UnitRecord::UnitRecord(FourCC tag) : UnitEntry(kDimUndefined), tag_(tag) {}

UnitRecord::UnitRecord(FourCC tag, short index, bool reportMissing) : UnitRecord(tag) {
    Load(index, reportMissing);
}

void UnitRecord::Load(short index, bool reportMissing) {
    if (index <= 0) {
        if (dimension_ == kDimUndefined) {
            if (auto bytes = FindUnitResource(tag_, 0))
                if (auto data = DecodeUnitRecord(*bytes)) dimension_ = data->dimension;
        }
        index_ = index;
        return;
    }

    std::optional<UnitRecordData> data;
    if (auto bytes = FindUnitResource(tag_, index)) data = DecodeUnitRecord(*bytes);
    if (!data) {
        if (reportMissing) ThrowCVException(CVException::kCheckFailed);
        return;
    }

    dimension_ = data->dimension;
    if (dimension_ == kDimAngle && index == kDegreesIndex) {
        fromDisplay_ = RadiansPerDegree;
        toDisplay_ = DegreesPerRadian;
    } else {
        double size = 0.0;
        // A factor of zero or beyond the range of double would make the other
        // factor meaningless; such a unit converts 1:1 like an unreadable one.
        if (ParseNumber(data->factorText, &size) && std::isfinite(size) && size != 0.0) {
            fromDisplay_ = size;
            toDisplay_ = 1.0 / size;
        } else {
            fromDisplay_ = 1.0;
            toDisplay_ = 1.0;
        }
    }
    label_ = data->abbreviation;
    index_ = index;
}

bool UnitRecord::LoadIfTag(FourCC tag, short index) {
    if (tag != tag_) return false;
    Load(index, true);
    return true;
}

bool UnitRecord::GetIndexIfTag(FourCC tag, int* index, bool* isSet) const {
    if (tag != tag_) return false;
    if (isSet) *isSet = index_ > -1;
    if (index) *index = index_;
    return true;
}

bool UnitRecord::IsChosenIfTag(FourCC tag, bool* chosen) const {
    if (tag != tag_) return false;
    if (chosen) *chosen = index_ > 0;
    return true;
}
