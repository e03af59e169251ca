#pragma once
// The results of a pick in a 3D view: one record per selection hit.

#include <cstdint>
#include <vector>

#include "core/Vector3.h"

class TGLDrawable;
class TWorldObject;

struct PickHit {
    // The object the hit drawable shows; null when the first name is no
    // drawable of the view.
    TWorldObject* object = nullptr;
    TGLDrawable* drawable = nullptr;
    // Window depths from the selection buffer.
    uint32_t nearestDepth = 0;
    uint32_t farthestDepth = 0;
    Vector3 firstPoint;
    Vector3 secondPoint;
    // The second and third selection names (a part of the object and an
    // index within it); -1 when the hit has fewer names.
    int32_t secondName = 0;
    int32_t thirdName = 0;
    bool filled = false;
    bool pointsValid = false;
};

// Depth order of hits. With the left record's points valid both records are
// keyed by their first and then second point's z; otherwise by their nearest
// and then farthest window depth.
bool PickHitLess(const PickHit& a, const PickHit& b);
bool PickHitGreater(const PickHit& a, const PickHit& b);

class PickHitList {
public:
    long GetCount() const { return static_cast<long>(hits_.size()); }
    bool IsEmpty() const { return hits_.empty(); }
    // 0-based.
    PickHit& operator[](long index) { return hits_[static_cast<size_t>(index)]; }
    const PickHit& operator[](long index) const { return hits_[static_cast<size_t>(index)]; }
    // New records are fresh (all zero); a size of 0 frees the storage.
    void Resize(long count);
    void Append(const PickHit& hit) { hits_.push_back(hit); }
    // Removes record `index` (0-based); the later ones close up.
    void RemoveAt(long index) { hits_.erase(hits_.begin() + index); }
    void Clear() { Resize(0); }
    // Whether some record's object is `object`.
    bool ContainsObject(const TWorldObject* object) const;

    std::vector<PickHit>::iterator begin() { return hits_.begin(); }
    std::vector<PickHit>::iterator end() { return hits_.end(); }
    std::vector<PickHit>::const_iterator begin() const { return hits_.begin(); }
    std::vector<PickHit>::const_iterator end() const { return hits_.end(); }

private:
    std::vector<PickHit> hits_;
};
