/*
 * Keeps a box's three edge lengths and derives from them its polyhedron, its bounding box and its
 * moments of inertia. A size change, whether from a drag, a stored record or an attribute, ends in
 * SetDimensions, which marks shape and mass stale and tells the observers. BuildShapeGeometry and
 * ComputeInertia then work from the current sizes alone. Records and attributes that are not the
 * box's own go on to TMassBody.
 */
#include "model/TBoxBody.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "core/ClassRegistry.h"
#include "core/CoordinateFrame.h"
#include "core/StringHelpers.h"
#include "core/TBoundingBox.h"
#include "core/TObjectStreamWriter.h"
#include "core/Tags.h"
#include "model/InteractionServices.h"
#include "model/TShapeGeometry.h"

namespace {

constexpr int kBoxKindLine = 0;

}  // namespace

TBoxBody::TBoxBody() { SetShapeGeometry(std::make_unique<TPolyhedronGeometry>()); }

TBoxBody::~TBoxBody() = default;

const ClassTagEntry& TBoxBody::GetClassEntry() const { return ClassEntryFor(tags::kMBox); }

void TBoxBody::GetDimensions(double out[3]) const { std::copy(size_, size_ + 3, out); }

void TBoxBody::SetDimensions(const double size[3]) {
    if (size[0] == size_[0] && size[1] == size_[1] && size[2] == size_[2]) return;
    TBoundingBox before;
    // The old box has to be taken before the copy, because GetBoundingBox computes it from size_.
    GetBoundingBox(before);
    std::copy(size, size + 3, size_);
    TBoundingBox after;
    GetBoundingBox(after);
    // Both are marked stale before the notices go out, so an observer that asks for them while
    // being told does not get the old ones.
    InvalidateShapeGeometry();
    InvalidateMass();
    NotifyObservers(SizeChangeNotice(this, before, after));
    NotifyChange(tags::kEngineChange);
}

void TBoxBody::SetFromDrag(const CoordinateFrame& sketch, const double first[3], const double second[3]) {
    double middle[3], size[3];
    for (int i = 0; i < 3; ++i) {
        // For corners (1, 0, 2) and (4, -2, 2) the middle is (2.5, -1, 2) and the size (3, 2, 0).
        middle[i] = (first[i] + second[i]) / 2;
        size[i] = std::fabs(first[i] - second[i]);
    }
    CoordinateFrame frame = sketch;
    // The points are in sketch coordinates, so the shift is a local one; a shift along the world
    // axes would misplace the box on a rotated sketch.
    frame.TranslateLocal(middle);
    SetWorldFrame(frame);
    SetDimensions(size);
}

void TBoxBody::ApplyDefaultSize() {
    // Sizes {2, 0, 5} give d = 5 * 0.1 = 0.5 and become {2, 0.5, 5}. If all three are positive,
    // SetDimensions finds no change and stays quiet.
    double d = 0.0;
    for (double s : size_)
        if (s > d) d = s;
    d = d > 0.0 ? d * 0.1 : GetWorldSymbolSize(this);
    double size[3];
    for (int i = 0; i < 3; ++i) size[i] = size_[i] > 0.0 ? size_[i] : d;
    SetDimensions(size);
}

void TBoxBody::BuildShapeGeometry() {
    TShapeGeometry* shape = GetShapeGeometryIfAny();
    if (!shape) return;
    const double x = size_[0] / 2, y = size_[1] / 2, z = size_[2] / 2;
    shape->Clear();
    // The faces below count corners from 1: number = 1, plus 4 for -x, plus 2 for -y, plus 1 for
    // -z. So (x, -y, -z) is 4. Reordering the corners means renumbering the faces.
    const Vector3 corners[8] = {{x, y, z},  {x, y, -z},  {x, -y, z},  {x, -y, -z},
                                {-x, y, z}, {-x, y, -z}, {-x, -y, z}, {-x, -y, -z}};
    for (const Vector3& corner : corners) shape->AddVertex(corner);
    // +x, -x, +z, -z, +y, -y; counter-clockwise seen from outside.
    const int faces[6][4] = {{3, 4, 2, 1}, {7, 5, 6, 8}, {1, 5, 7, 3}, {6, 2, 4, 8}, {1, 2, 6, 5}, {7, 8, 4, 3}};
    for (const auto& face : faces) {
        shape->SelectFace(shape->BeginFace());
        for (int vertex : face) shape->AddFaceVertex(vertex, true);
        shape->EndFace(true);
    }
}

void TBoxBody::ComputeInertia() {
    if (IsInertiaValid() || GetInertiaMode() == kInertiaCustom) return;
    // Modes other than uniform and shape are left to the base class.
    if (GetInertiaMode() != kInertiaUniform && GetInertiaMode() != kInertiaShape) {
        TMassBody::ComputeInertia();
        return;
    }
    const double m = GetMass();
    const double w2 = size_[0] * size_[0], l2 = size_[1] * size_[1], h2 = size_[2] * size_[2];
    TInertiaTensor& cells = GetInertiaCells();
    // A mass of 12 with sizes 1, 2, 3 gives 13, 10 and 5 on the diagonal.
    cells[TInertiaTensor::kXX].SetValue(m * (l2 + h2) * kTwelfth);
    cells[TInertiaTensor::kYY].SetValue(m * (w2 + h2) * kTwelfth);
    cells[TInertiaTensor::kZZ].SetValue(m * (w2 + l2) * kTwelfth);
    // The body's axes are the box's symmetry axes, so the products vanish; they are written to
    // replace values from an earlier mode.
    cells[TInertiaTensor::kXY].SetValue(0.0);
    cells[TInertiaTensor::kXZ].SetValue(0.0);
    cells[TInertiaTensor::kYZ].SetValue(0.0);
    const double centre[3] = {0.0, 0.0, 0.0};
    StoreCentreOfMass(centre);
    SetInertiaValid(true);
}

void TBoxBody::GetBoundingBox(TBoundingBox& out) const {
    const double lo[3] = {-size_[0] / 2, -size_[1] / 2, -size_[2] / 2};
    const double hi[3] = {size_[0] / 2, size_[1] / 2, size_[2] / 2};
    out = TBoundingBox(lo, hi);
}

double TBoxBody::GetLargestExtent() const { return std::max({size_[0], size_[1], size_[2]}) / 2; }

bool TBoxBody::ReadRecord(long kind, ObjectStreamReader* reader) {
    if (kind != kSizeRecord) return TMassBody::ReadRecord(kind, reader);
    double size[3];
    // Same order as WriteRecord: width, length, height. Going through SetDimensions makes a loaded
    // size announce itself like any other.
    for (double& s : size) s = reader->ReadReal();
    SetDimensions(size);
    return true;
}

bool TBoxBody::WriteRecord(long kind, ObjectStreamWriter* writer) {
    if (kind != kSizeRecord) return TMassBody::WriteRecord(kind, writer);
    // The three sizes are one compound value.
    std::optional<TStreamValueScope> scope;
    // The scope lives to the end of the function and so spans all three reals; another kind of
    // writer gets them ungrouped.
    if (auto* streamWriter = dynamic_cast<TObjectStreamWriter*>(writer)) scope.emplace(*streamWriter);
    for (double s : size_) writer->WriteReal(s);
    return true;
}

void TBoxBody::WriteClassTag(ObjectStreamWriter* writer) {
    writer->WriteTag(tags::kMBox);
    TMassBody::WriteClassTag(writer);
}

void TBoxBody::WriteRecords(ObjectStreamWriter* writer) {
    writer->WriteRecord(this, kSizeRecord, 0);
    TMassBody::WriteRecords(writer);
}

void TBoxBody::GetKindName(std::string& out) const {
    static const std::string name = LoadSubString(TWorldObject::kObjectKindNames, kBoxKindLine);
    out = name;
}

bool TBoxBody::GetRealAttr(FourCC attribute, double* value, double* min, double* max, TDimensionCode* dimension,
                           bool* editable) {
    // A negative index means the attribute is not a size. The minimum reported is the smallest
    // positive normal double, not 0, so a flat box is outside the range.
    const int i = SizeIndex(attribute);
    if (i < 0) return TMassBody::GetRealAttr(attribute, value, min, max, dimension, editable);
    *value = size_[i];
    *min = std::numeric_limits<double>::min();
    *dimension = kDimLength;
    return true;
}

bool TBoxBody::SetRealAttr(FourCC attribute, double value) {
    const int i = SizeIndex(attribute);
    if (i < 0) return TMassBody::SetRealAttr(attribute, value);
    double size[3];
    GetDimensions(size);
    // The other two sizes are kept, and SetDimensions sends the notices.
    size[i] = value;
    SetDimensions(size);
    return true;
}
