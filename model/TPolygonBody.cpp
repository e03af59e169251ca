/*
 * Turns a 2-D outline into a prism: clicks collect points, RemoveOutlinePoints closes them,
 * DragDepth pulls them into a solid and FinishOutline centres it, in that order. Points stay in
 * their drawn size while natural_ holds their extent and size_ the wanted size; the ratio of the
 * two scales them for the mesh, the record and the bounding box. The flags closed_,
 * depthSketching_ and downward_ choose between a polyline, a one-sided solid and a centred one.
 * Edits mark shape, mass and volume stale, to be worked out again from the outline.
 */
#include "model/TPolygonBody.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/CVException.h"
#include "core/ClassRegistry.h"
#include "core/CoordinateFrame.h"
#include "core/ObjectStreamInterfaces.h"
#include "core/StringHelpers.h"
#include "core/TBoundingBox.h"
#include "core/TObjectStreamReader.h"
#include "core/TObjectStreamTextReader.h"
#include "core/TObjectStreamWriter.h"
#include "core/Tags.h"
#include "model/InteractionServices.h"
#include "model/TShapeGeometry.h"

namespace {

constexpr int kPolygonKindLine = 3;

// A lone point is drawn as a segment this long.
constexpr double kPointSegment = 1e-10;

// Depth / 2 and the outline offset come before the point count.
constexpr long kHeaderReals = 3;

}  // namespace

const ColorRGB TPolygonBody::kDefaultPolygonColor(0.0, 0.5, 0.5);

TPolygonBody::TPolygonBody() : outline_(std::make_unique<Outline>()) {
    SetShapeGeometry(std::make_unique<TPolyhedronGeometry>());
    SetColor(kDefaultPolygonColor);
}

TPolygonBody::~TPolygonBody() = default;

const ClassTagEntry& TPolygonBody::GetClassEntry() const { return ClassEntryFor(tags::kPoly); }

// --- Outline

TPolygonBody::OutlinePoint TPolygonBody::ScaledPoint(long i) const {
    OutlinePoint p = (*outline_)[i];
    // An open outline is returned as drawn. Once closed, a natural width of 2 and a width of 3
    // turn x = 1 into 1.5. A zero in either size skips that axis, which avoids a division by zero.
    if (closed_) {
        if (size_.x != 0.0 && natural_.x != 0.0) p.x *= size_.x / natural_.x;
        if (size_.y != 0.0 && natural_.y != 0.0) p.y *= size_.y / natural_.y;
    }
    return p;
}

bool TPolygonBody::OutlineExtent(double lo[2], double hi[2]) const {
    const long n = outline_->GetCount();
    if (n == 0) return false;
    lo[0] = hi[0] = (*outline_)[1].x;
    lo[1] = hi[1] = (*outline_)[1].y;
    for (long i = 2; i <= n; ++i) {
        const OutlinePoint& p = (*outline_)[i];
        lo[0] = std::min(lo[0], p.x);
        hi[0] = std::max(hi[0], p.x);
        lo[1] = std::min(lo[1], p.y);
        hi[1] = std::max(hi[1], p.y);
    }
    return true;
}

// SetDimensions ignores the zero depth passed on here, so a depth already set survives. Width and
// length follow the new extent, which brings the scale of an axis with a non-zero extent back to
// 1.
void TPolygonBody::RefreshNaturalSize() {
    double lo[2] = {0.0, 0.0}, hi[2] = {0.0, 0.0};
    OutlineExtent(lo, hi);
    natural_ = Vector3(hi[0] - lo[0], hi[1] - lo[1], 0.0);
    SetDimensions(natural_);
}

void TPolygonBody::AnnounceShapeChange() {
    // The state has to be read before the invalidation clears it; a shape that was built gets no
    // extra notice here.
    const bool wasBuilt = IsShapeValid();
    InvalidateShapeGeometry();
    if (!wasBuilt) NotifyChange(tags::kShapeChanged);
}

void TPolygonBody::InvalidateMassAndVolume() {
    InvalidateMass();
    volumeValid_ = false;
}

void TPolygonBody::SetDimensions(const Vector3& size) {
    if (size == size_) return;
    // The box is taken on both sides of the assignment because the notice carries the old and the
    // new one.
    TBoundingBox before;
    GetBoundingBox(before);
    for (int i = 0; i < 2; ++i)
        if (std::isfinite(size[i]) && size[i] != 0.0) size_[i] = size[i];
    if (std::isfinite(size.z) && size.z != 0.0) {
        // Depth -3 during a drag is stored as 3 with downward_ set; outside a drag the flag is
        // cleared whatever the sign.
        downward_ = depthSketching_ && size.z < 0.0;
        size_.z = downward_ ? -size.z : size.z;
    }
    TBoundingBox after;
    GetBoundingBox(after);
    InvalidateShapeGeometry();
    InvalidateMassAndVolume();
    // Sent last, so an observer that looks at the body from within the notice finds the new size
    // and caches already marked stale.
    NotifyObservers(SizeChangeNotice(this, before, after));
}

void TPolygonBody::RemoveDuplicatePoints() {
    Outline& outline = *outline_;
    // The index advances only when nothing was removed, because the next point slides into place
    // i. A A A B thus shrinks to A B.
    for (long i = 2; i <= outline.GetCount();) {
        if (outline[i] == outline[i - 1])
            outline.RemoveAt(i);
        else
            ++i;
    }
    const long n = outline.GetCount();
    // A B C A loses its final A. One removal is enough: neighbours already differ, so the new last
    // point cannot equal the first.
    if (n > 2 && outline[n] == outline[1]) outline.RemoveAt(n);
}

// --- Sketching

void TPolygonBody::AddOutlinePoint(const CoordinateFrame& sketch, const double anchor[3], const double pointer[3]) {
    CoordinateFrame frame = sketch;
    frame.TranslateLocal(anchor);
    SetWorldFrame(frame);
    const OutlinePoint p{pointer[0] - anchor[0], pointer[1] - anchor[1]};
    Outline& outline = *outline_;
    const long n = outline.GetCount();
    // The first click stores its point twice, once fixed and once as the rubber band. The second
    // click finds 2 points, overwrites point 2, appends a copy and leaves 3.
    if (n < 2) {
        outline.Add(p);
    } else {
        // A second click on the last fixed point (a double click) adds nothing.
        if (p == outline[n - 1]) return;
        outline[n] = p;
    }
    outline.Add(p);  // the new rubber-band point
    RefreshNaturalSize();
    InvalidateShapeGeometry();
    InvalidateMassAndVolume();
}

void TPolygonBody::MoveLastOutlinePoint(const CoordinateFrame& /*sketch*/, const double anchor[3],
                                        const double pointer[3]) {
    Outline& outline = *outline_;
    const long n = outline.GetCount();
    if (n <= 1) return;
    const OutlinePoint p{pointer[0] - anchor[0], pointer[1] - anchor[1]};
    if (!(p == outline[n])) {
        outline[n] = p;
        AnnounceShapeChange();
        InvalidateMassAndVolume();
    }
    RefreshNaturalSize();
}

bool TPolygonBody::RemoveOutlinePoints(long count) {
    if (count != 1 && count != 2) return false;
    Outline& outline = *outline_;
    const long n = outline.GetCount();
    if (n > 0) outline.RemoveAt(n);
    if (count == 2) {
        // With count 2 and n = 4 only two corners would remain, so just the rubber band goes and
        // the outline stays open. With n = 5 the point before it goes as well, leaving three.
        if (n - 2 < 3) {
            InvalidateShapeGeometry();
            InvalidateMassAndVolume();
            RemoveDuplicatePoints();
            return false;
        }
        outline.RemoveAt(n - 1);
    }
    // Repeated points are dropped first: an outline needs three distinct
    // corners to enclose anything.
    RemoveDuplicatePoints();
    const bool closes = outline.GetCount() >= 3;
    if (closes) {
        // The size is reset to the drawn extent before closed_ turns scaling on, so closing does
        // not distort the outline.
        RefreshNaturalSize();
        closed_ = true;
    }
    InvalidateShapeGeometry();
    InvalidateMassAndVolume();
    return closes;
}

void TPolygonBody::DragDepth(const CoordinateFrame& sketch, const double anchor[3], const double pointer[3]) {
    if (!depthSketching_) {
        // The solid is built from the sketch plane up while it is dragged.
        depthSketching_ = true;
        InvalidateShapeGeometry();
    }
    CoordinateFrame frame = sketch;
    frame.TranslateLocal(anchor);
    SetWorldFrame(frame);
    // Must follow the depthSketching_ switch, since only in that mode does SetDimensions turn a
    // negative depth into a downward extrusion. A pointer level with the anchor gives 0, which
    // leaves the last depth in place.
    SetDimensions(Vector3(size_.x, size_.y, pointer[2] - anchor[2]));
}

void TPolygonBody::FinishOutline() {
    // Saved before the flags are cleared, since the shift below depends on it.
    const bool downward = downward_;
    depthSketching_ = false;
    downward_ = false;
    // The dragged solid spans 0..depth (or -depth..0 below the sketch plane);
    // the finished one is centred on its origin, so the origin moves to the
    // middle of the drag.
    const double shift[3] = {0.0, 0.0, downward ? -size_.z / 2 : size_.z / 2};
    CoordinateFrame local = GetLocalFrame();
    // An upward drag of 4 spanned 0..4; centred it spans -2..2, and moving the origin up by 2
    // leaves the solid where it was.
    local.TranslateLocal(shift);
    SetLocalFrame(local);
    InvalidateShapeGeometry();
    InvalidateMassAndVolume();
    ComputeInertia();
    NotifyChange(tags::kEngineChange);
}

// --- Body kind

void TPolygonBody::SetFromDrag(const CoordinateFrame& sketch, const double first[3], const double second[3]) {
    CoordinateFrame frame = sketch;
    frame.TranslateLocal(first);
    SetWorldFrame(frame);
    SetDimensions(Vector3(std::fabs(first[0] - second[0]), std::fabs(first[1] - second[1]), second[2] - first[2]));
}

// Marking the volume valid lets GetVolume skip its own surface integration until the next
// InvalidateMassAndVolume.
void TPolygonBody::SetComputedVolume(double volume) {
    volume_ = volume;
    volumeValid_ = true;
}

void TPolygonBody::SetSize(const double size[3]) {
    double extents[3];
    GetBoundingBoxExtents(extents);
    if (size[0] == extents[0] && size[1] == extents[1] && size[2] == extents[2]) return;
    SetDimensions(Vector3(size));
}

void TPolygonBody::ApplyDefaultSize() {
    const double largest = std::max({0.0, size_.x, size_.y, size_.z});
    // Sizes 4, 0 and -1 give s = 0.4 and become 4, 0.4 and 0.4. The 0.0 in the maximum sends a
    // body with no positive size to the world symbol size.
    const double s = largest > 0.0 ? 0.1 * largest : GetWorldSymbolSize(this);
    Vector3 size = size_;
    for (int i = 0; i < 3; ++i)
        if (size[i] <= 0.0) size[i] = s;
    SetDimensions(size);
}

void TPolygonBody::BuildShapeGeometry() {
    TShapeGeometry* shape = GetShapeGeometryIfAny();
    if (!shape) return;
    // Cleared before the empty test, so an outline without points gives an empty shape and not the
    // previous one.
    shape->Clear();
    Outline& outline = *outline_;
    const long n = outline.GetCount();
    if (n == 0) return;
    if (n == 1) {
        const OutlinePoint p = ScaledPoint(1);
        shape->AddVertex(Vector3(p.x, p.y, 0.0));
        shape->AddVertex(Vector3(p.x + kPointSegment, p.y, 0.0));
        shape->GetEdgeIndex(1, 2);
        return;
    }
    if (n == 2 || !closed_) {
        // An open outline is a polyline in the sketch plane.
        for (long i = 1; i <= n; ++i) {
            const OutlinePoint p = ScaledPoint(i);
            shape->AddVertex(Vector3(p.x, p.y, 0.0));
        }
        for (int i = 1; i < n; ++i) shape->GetEdgeIndex(i, i + 1);
        return;
    }

    // S is minus twice the signed area: negative for a counter-clockwise
    // outline. The outline itself is turned so that the caps face outward;
    // while an upward depth is dragged the first ring lies in the sketch
    // plane at the bottom, so it runs the other way.
    double s = outline[1].x * outline[n].y - outline[1].y * outline[n].x;
    for (long i = 2; i <= n; ++i) s += outline[i].x * outline[i - 1].y - outline[i].y * outline[i - 1].x;
    // The unit square (0,0), (1,0), (1,1), (0,1) gives s = -2. It keeps its order in a finished
    // solid or a downward drag and is reversed in an upward one. The swap changes outline_ itself,
    // so the build after FinishOutline turns it back.
    const bool flip = depthSketching_ && !downward_;
    if ((s < 0.0) == flip)
        for (long i = 1, j = n; i < j; ++i, --j) std::swap(outline[i], outline[j]);

    const double depth = size_.z;
    double first = depth / 2, second = -depth / 2;
    if (depthSketching_) {
        first = 0.0;
        second = downward_ ? -depth : depth;
    }
    // Point i becomes vertex 2i - 1 on the first ring and 2i on the second; the face loops below
    // rely on this numbering.
    for (long i = 1; i <= n; ++i) {
        const OutlinePoint p = ScaledPoint(i);
        shape->AddVertex(Vector3(p.x, p.y, first));
        shape->AddVertex(Vector3(p.x, p.y, second));
    }
    const int m = static_cast<int>(n);
    shape->SelectFace(shape->BeginFace());
    for (int i = 0; i < m; ++i) shape->AddFaceVertex(2 * i + 1, true);
    shape->EndFace(true);
    shape->SelectFace(shape->BeginFace());
    // The second ring is walked backwards so that its cap faces away from the first.
    for (int i = m; i >= 1; --i) shape->AddFaceVertex(2 * i, true);
    shape->EndFace(true);
    for (int k = 1; k <= m; ++k) {
        // The last side wraps round to point 1: with m = 4 and k = 4 the face is 7, 8, 2, 1.
        const int next = k == m ? 1 : k + 1;
        shape->SelectFace(shape->BeginFace());
        for (int v : {2 * k - 1, 2 * k, 2 * next, 2 * next - 1}) shape->AddFaceVertex(v, true);
        shape->EndFace(true);
    }
}

double TPolygonBody::GetVolume() {
    // Called before the flag is tested because it can fill volume_ through SetComputedVolume.
    ComputeInertia();
    if (!volumeValid_) {
        // The shape inertia mode computes nothing, yet the mass still follows
        // the volume: it comes from the closed surface directly.
        double centroid[3], diagonal[3], products[3], volume = 0.0;
        ComputeMassProperties(centroid, diagonal, products, &volume);
        SetComputedVolume(volume);
    }
    return volume_;
}

int TPolygonBody::GetFaceCount() { return closed_ ? static_cast<int>(outline_->GetCount()) + 2 : 0; }

void TPolygonBody::GetBoundingBox(TBoundingBox& out) const {
    double lo[3] = {0.0, 0.0, 0.0}, hi[3] = {0.0, 0.0, 0.0};
    OutlineExtent(lo, hi);
    // Natural width 2 and width 6 turn a lower bound of -1 into -3. A zero natural size keeps the
    // drawn bounds and avoids the division.
    if (natural_.x != 0.0) {
        lo[0] *= size_.x / natural_.x;
        hi[0] *= size_.x / natural_.x;
    }
    if (natural_.y != 0.0) {
        lo[1] *= size_.y / natural_.y;
        hi[1] *= size_.y / natural_.y;
    }
    const double depth = size_.z;
    // The z range has to match the rings of BuildShapeGeometry: centred when finished, on one side
    // of the sketch plane during the drag.
    if (closed_ && !depthSketching_) {
        lo[2] = -depth / 2;
        hi[2] = depth / 2;
    } else if (downward_) {
        lo[2] = -depth;
    } else {
        hi[2] = depth;
    }
    out = TBoundingBox(lo, hi);
}

double TPolygonBody::GetLargestExtent() const {
    TBoundingBox box;
    GetBoundingBox(box);
    const double origin[3] = {0.0, 0.0, 0.0};
    // A box whose longest side runs from x = 2 to 6 grows to 0..6, so the answer is 3 and not 2.
    box.AddPoint(origin);
    return box.MaxExtent() / 2;
}

// --- Records

long TPolygonBody::MaxPointsInRecord(ObjectStreamReader* reader) {
    if (auto* text = dynamic_cast<TObjectStreamTextReader*>(reader)) {
        if (text->IsRawRecord()) return text->GetRecordCount() / 16;
        // Twelve values less three header reals and the count leave 8, room for 4 points.
        return (text->GetRecordCount() - kHeaderReals - 1) / 2;
    }
    if (auto* binary = dynamic_cast<TObjectStreamReader*>(reader)) {
        const long real = binary->GetNumberFormat() == kNumberFormatIE32 ? 4 : 8;
        // With 8-byte reals a 92-byte record has 92 - 24 - 4 = 64 bytes of points, which is 4
        // points.
        return (binary->GetCurrentRecordLength() - kHeaderReals * real - 4) / (2 * real);
    }
    return std::numeric_limits<long>::max();
}

bool TPolygonBody::ReadRecord(long kind, ObjectStreamReader* reader) {
    if (kind != kOutlineRecord) return TMassBody::ReadRecord(kind, reader);
    Outline& outline = *outline_;
    outline.RemoveAll();
    closed_ = false;
    // The record holds half the depth, so 1.5 is read as 3.
    const double depth = 2 * reader->ReadReal();
    const double offsetX = reader->ReadReal();
    const double offsetY = reader->ReadReal();
    const long count = reader->ReadLong();
    // A count the record cannot hold is damage, not a size to allocate.
    if (count < 0 || count > MaxPointsInRecord(reader)) ThrowCVException(stream_codes::kRecordMalformed);
    if (count > 0) {
        bool dropped = false;
        double lo[2] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
        double hi[2] = {-lo[0], -lo[1]};
        for (long i = 0; i < count; ++i) {
            const double x = reader->ReadReal() + offsetX;
            const double y = reader->ReadReal() + offsetY;
            // Both coordinates are read before the test, so skipping a point keeps the reader
            // aligned with the next one.
            if (!std::isfinite(x) || !std::isfinite(y)) {
                dropped = true;
                continue;
            }
            outline.Add(OutlinePoint{x, y});
            lo[0] = std::min(lo[0], x);
            hi[0] = std::max(hi[0], x);
            lo[1] = std::min(lo[1], y);
            hi[1] = std::max(hi[1], y);
        }
        RemoveDuplicatePoints();
        if (!dropped) natural_ = Vector3(hi[0] - lo[0], hi[1] - lo[1], 0.0);
        // Closed first, so that the size notice carries the solid's box.
        closed_ = true;
        SetDimensions(Vector3(natural_.x, natural_.y, depth));
    }
    // The outline changed even when the size did not.
    InvalidateShapeGeometry();
    InvalidateMassAndVolume();
    return true;
}

bool TPolygonBody::WriteRecord(long kind, ObjectStreamWriter* writer) {
    if (kind != kOutlineRecord) return TMassBody::WriteRecord(kind, writer);
    writer->WriteReal(size_.z / 2);
    // The offsets are zero because the points below are written at their final place. They are
    // already scaled too, so a reloaded body takes the written size as its natural size.
    writer->WriteReal(0.0);
    writer->WriteReal(0.0);
    writer->WriteInt(static_cast<int>(outline_->GetCount()));
    for (long i = 1; i <= outline_->GetCount(); ++i) {
        const OutlinePoint p = ScaledPoint(i);
        writer->WriteReal(p.x);
        writer->WriteReal(p.y);
    }
    return true;
}

void TPolygonBody::WriteClassTag(ObjectStreamWriter* writer) {
    writer->WriteTag(tags::kPoly);
    TMassBody::WriteClassTag(writer);
}

void TPolygonBody::WriteRecords(ObjectStreamWriter* writer) {
    writer->WriteRecord(this, kOutlineRecord, 0);
    TMassBody::WriteRecords(writer);
}

void TPolygonBody::GetKindName(std::string& out) const {
    // Loaded on the first call and reused for the life of the program.
    static const std::string name = LoadSubString(TWorldObject::kObjectKindNames, kPolygonKindLine);
    out = name;
}

// --- Attributes

bool TPolygonBody::GetRealAttr(FourCC attribute, double* value, double* min, double* max,
                               TDimensionCode* dimension, bool* editable) {
    const int i = SizeIndex(attribute);
    if (i < 0) return TMassBody::GetRealAttr(attribute, value, min, max, dimension, editable);
    *value = size_[i];
    *min = std::numeric_limits<double>::min();
    *dimension = kDimLength;
    // max and editable stay as the caller set them. The minimum is the smallest positive normal
    // double, which rules out zero.
    return true;
}

bool TPolygonBody::SetRealAttr(FourCC attribute, double value) {
    const int i = SizeIndex(attribute);
    if (i < 0) return TMassBody::SetRealAttr(attribute, value);
    // Starting from the current size keeps the other two axes. SetDimensions ignores a zero or
    // non-finite value, yet the call still returns true.
    Vector3 size = size_;
    size[i] = value;
    SetDimensions(size);
    return true;
}
