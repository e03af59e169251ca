/*
 * Orders pick hits by depth and manages their list: both comparisons go through one three-way
 * compare, so a tie makes both false, and the object search is linear, by pointer.
 */
#include "render/views/PickHit.h"

namespace {

// -1, 0 or 1 as a is below, equal to or above b by the keys a's points
// choose.
int CompareHits(const PickHit& a, const PickHit& b) {
    if (a.pointsValid) {
        if (a.firstPoint.z != b.firstPoint.z) return a.firstPoint.z < b.firstPoint.z ? -1 : 1;
        if (a.secondPoint.z != b.secondPoint.z) return a.secondPoint.z < b.secondPoint.z ? -1 : 1;
        return 0;
    }
    if (a.nearestDepth != b.nearestDepth) return a.nearestDepth < b.nearestDepth ? -1 : 1;
    if (a.farthestDepth != b.farthestDepth) return a.farthestDepth < b.farthestDepth ? -1 : 1;
    return 0;
}

}  // namespace

bool PickHitLess(const PickHit& a, const PickHit& b) { return CompareHits(a, b) < 0; }

bool PickHitGreater(const PickHit& a, const PickHit& b) { return CompareHits(a, b) > 0; }

void PickHitList::Resize(long count) {
    if (count <= 0) {
        // Swapping with an empty vector releases the memory, which clear() would keep; negative
        // counts end here too, before the cast to size_t could make them huge.
        std::vector<PickHit>().swap(hits_);
        return;
    }
    hits_.resize(static_cast<size_t>(count));
}

bool PickHitList::ContainsObject(const TWorldObject* object) const {
    for (const PickHit& hit : hits_)
        if (hit.object == object) return true;
    return false;
}
