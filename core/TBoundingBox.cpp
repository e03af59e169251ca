/*
 * Keeps the smallest and largest coordinate on each axis and widens them as points are added. A
 * reset box has min above max, so the first point replaces both bounds; AddBox and Transform build
 * on the same AddPoint step. Centre and size are computed from the bounds on each call and mean
 * something only once the box holds a point, which IsFinite can tell.
 */
#include "core/TBoundingBox.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/CoordinateFrame.h"
#include "core/NumberFormat.h"

TBoundingBox::TBoundingBox() { Reset(); }

TBoundingBox::TBoundingBox(const double a[3], const double b[3]) {
    for (int i = 0; i < 3; ++i) {
        min_[i] = a[i];
        max_[i] = b[i];
        // Corners (0,5,0) and (2,1,0) give min (0,1,0) and max (2,5,0): each axis is ordered by
        // itself.
        if (max_[i] < min_[i]) std::swap(min_[i], max_[i]);
    }
}

void TBoundingBox::Reset() {
    for (int i = 0; i < 3; ++i) {
        min_[i] = PositiveInfinity();
        max_[i] = -PositiveInfinity();
    }
}

void TBoundingBox::SetZero() {
    for (int i = 0; i < 3; ++i) min_[i] = max_[i] = 0.0;
}

void TBoundingBox::AddPoint(const double p[3]) {
    for (int i = 0; i < 3; ++i) {
        // Both tests must run, with no else between them: the first point after a reset has to set
        // max and min alike.
        if (p[i] > max_[i]) max_[i] = p[i];
        if (p[i] < min_[i]) min_[i] = p[i];
    }
}

void TBoundingBox::AddBox(const TBoundingBox& other) {
    // A reset box holds nothing: its corners are +-infinity, and adding them
    // as points would make this box infinite.
    for (int i = 0; i < 3; ++i) {
        if (other.min_[i] > other.max_[i]) return;
    }
    AddPoint(other.min_);
    AddPoint(other.max_);
}

void TBoundingBox::Transform(const CoordinateFrame& frame) {
    double corners[8][3];
    for (int c = 0; c < 8; ++c) {
        // The bits of c pick the side on each axis: c = 5 takes max x, min y and max z. The
        // corners are copied out before Reset overwrites the bounds.
        corners[c][0] = (c & 1) ? max_[0] : min_[0];
        corners[c][1] = (c & 2) ? max_[1] : min_[1];
        corners[c][2] = (c & 4) ? max_[2] : min_[2];
    }
    Reset();
    for (auto& corner : corners) {
        frame.TransformPoint(corner);
        AddPoint(corner);
    }
}

void TBoundingBox::GetCenter(double out[3]) const {
    for (int i = 0; i < 3; ++i) out[i] = (min_[i] + max_[i]) * 0.5;
}

void TBoundingBox::GetSize(double out[3]) const {
    for (int i = 0; i < 3; ++i) out[i] = max_[i] - min_[i];
}

double TBoundingBox::MaxExtent() const {
    double size[3];
    GetSize(size);
    return std::max({size[0], size[1], size[2]});
}

double TBoundingBox::MinExtent() const {
    double size[3];
    GetSize(size);
    return std::min({size[0], size[1], size[2]});
}

bool TBoundingBox::IsFinite() const {
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(min_[i]) || !std::isfinite(max_[i])) return false;
    }
    return true;
}

bool TBoundingBox::IsEmpty() const {
    for (int i = 0; i < 3; ++i) {
        if (min_[i] < max_[i]) return false;
    }
    return true;
}

bool TBoundingBox::Contains(const double p[3]) const {
    for (int i = 0; i < 3; ++i) {
        // Written as a negated test so that a NaN coordinate, for which both comparisons fail,
        // counts as outside.
        if (!(min_[i] <= p[i] && p[i] <= max_[i])) return false;
    }
    return true;
}
