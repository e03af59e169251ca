/*
 * Gives a rigid body a triangle mesh as its shape and keeps the values derived from that mesh in
 * step with it. The base class owns the mesh as shape geometry, while mesh_ points at the same
 * object for direct use. After a successful import, a resize or a mesh record, the box in boxMin_
 * and boxMax_ is brought up to date first, because extents, scaling and unit conversion start from
 * it; then the shape change is announced and mass and volume go stale. Recentring and unit
 * conversion asked for by a record are noted while reading and carried out later in
 * ResolveReferences.
 */
#include "model/TMeshBody.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/CVException.h"
#include "core/ClassRegistry.h"
#include "core/CoordinateFrame.h"
#include "core/FileLayer.h"
#include "core/StringHelpers.h"
#include "core/TBoundingBox.h"
#include "core/TObjectStreamReader.h"
#include "core/Tags.h"
#include "core/UnitFormatter.h"
#include "core/UserMessages.h"
#include "model/StlReader.h"
#include "model/TTriangleMesh.h"
#include "model/TWorld.h"

namespace {

constexpr int kMeshKindLine = 4;
constexpr unsigned kCouldNotComplete = 1838;

// Fields of the steps deferred until the document is loaded.
constexpr short kRecentreField = 0;
constexpr short kConvertUnitsField = 1;

// A vertex of an STL facet as the bits of its three floats, -0 taken as +0:
// points weld when their coordinates are exactly equal.
struct PointKey {
    uint32_t bits[3];
    friend bool operator==(const PointKey&, const PointKey&) = default;
};

// Mixes the three words one after another, so the same numbers in another order give another hash.
// Multiplication carries only upwards; the shift brings the high bits back down, where a table
// that picks buckets by the low bits can use them.
struct PointKeyHash {
    size_t operator()(const PointKey& k) const {
        uint64_t h = 0xCBF29CE484222325ull;
        for (uint32_t b : k.bits) {
            h ^= b;
            h *= 0x100000001B3ull;
            h ^= h >> 29;
        }
        return static_cast<size_t>(h);
    }
};

// Both zeros compare equal to 0.0f, so the test catches -0 although its bits differ from those of
// +0. Comparing bits also lets a NaN match itself, which a comparison of floats would not.
PointKey KeyOf(const float v[3]) {
    PointKey key;
    for (int k = 0; k < 3; ++k) {
        const float x = v[k] == 0.0f ? 0.0f : v[k];
        std::memcpy(&key.bits[k], &x, sizeof x);
    }
    return key;
}

}  // namespace

const ColorRGB TMeshBody::kDefaultMeshColor(0.6, 0.6, 0.6);

TMeshBody::TMeshBody() {
    auto mesh = std::make_unique<TTriangleMesh>();
    // The pointer is taken before the move, because the unique_ptr is empty afterwards. Whatever
    // replaces the shape geometry must update mesh_ too, as SwapMesh does.
    mesh_ = mesh.get();
    SetShapeGeometry(std::move(mesh));
    MarkShapeValid();
    SetColor(kDefaultMeshColor);
}

TMeshBody::~TMeshBody() = default;

const ClassTagEntry& TMeshBody::GetClassEntry() const { return ClassEntryFor(tags::kPMsh); }

// --- Mesh

void TMeshBody::ReadStlFile(const std::string& path, bool convertUnits, bool stitch) {
    // A file that cannot be opened changes nothing; once it is open, a refusal
    // leaves the mesh empty.
    std::unique_ptr<StlReader> reader;
    // An exception of another type passes this handler and leaves before the Clear below, which is
    // how the old mesh survives a file that cannot be opened.
    try {
        reader = std::make_unique<StlReader>(path);
    } catch (const CVException&) {
        mesh_->Clear();
        RefreshAfterMeshChange();
        throw;
    }
    mesh_->Clear();
    const uint32_t count = reader->GetFacetCount();
    try {
        // Corner positions are stored as int32_t and there are three per facet, so 3 * count must
        // fit: at most 715827882 facets. The check stands before the reserves, so an oversized
        // count allocates nothing.
        if (count > static_cast<uint32_t>(std::numeric_limits<int32_t>::max() / 3))
            ThrowCVException(StlReader::kNotReadable, 0);
        // A face is described by where its corners end in the common corner list. Two triangles
        // sharing an edge give corners 0 1 2 0 2 3, face ends 3 and 6, and four points instead of
        // six.
        std::vector<int32_t> faceEnds, corners;
        std::vector<Vector3> points, normals;
        faceEnds.reserve(count);
        corners.reserve(3 * static_cast<size_t>(count));
        normals.reserve(count);
        // A closed surface has about half as many points as triangles.
        points.reserve(count / 2 + 3);
        std::unordered_map<PointKey, int32_t, PointKeyHash> numbers;
        numbers.reserve(count / 2 + 3);
        StlFacet facet;
        while (reader->Next(facet)) {
            // The stored normal points the other way, as the normals the
            // shape computes itself do.
            normals.emplace_back(-static_cast<double>(facet.normal[0]), -static_cast<double>(facet.normal[1]),
                                 -static_cast<double>(facet.normal[2]));
            for (const float* v : facet.vertex) {
                // The number offered is the index the point will have if it is new. For a known
                // point try_emplace keeps the earlier number, and nothing is added to points, so
                // map and list stay in step.
                auto [it, fresh] = numbers.try_emplace(KeyOf(v), static_cast<int32_t>(points.size()));
                if (fresh) points.emplace_back(v[0], v[1], v[2]);
                corners.push_back(it->second);
            }
            faceEnds.push_back(static_cast<int32_t>(corners.size()));
        }
        // The map has done its work once the corners are numbered; emptying it here keeps it from
        // adding to the memory in use during Build.
        numbers = {};
        mesh_->Build(std::move(faceEnds), std::move(corners), std::move(points), stitch, &normals);
    } catch (const CVException&) {
        mesh_->Clear();
        RefreshAfterMeshChange();
        throw;
    }
    // The conversion scales from the current extents, so the box must already be that of the new
    // mesh.
    RecomputeBoundingBox();
    if (convertUnits) ConvertImportUnits(FindUnitSystem(GetWorldOf(this), nullptr));
    RefreshAfterMeshChange();
}

// Turns the wanted size into new scale factors and leaves the stored points alone. The old box is
// taken first, since the notice carries both boxes.
void TMeshBody::SetExtents(const Vector3& extents) {
    TBoundingBox before;
    GetBoundingBox(before);
    const Vector3 old = GetExtents();
    Vector3 scale = mesh_->GetScale();
    for (int k = 0; k < 3; ++k) {
        // Along an axis where the mesh is flat there is nothing to stretch.
        if (extents[k] == 0.0 || !std::isfinite(extents[k]) || old[k] == 0.0) continue;
        // The ratio is applied on top of the present scale, because the old extent already
        // contains it. An extent of 2 at scale 3, set to 5, gives 2.5 * 3 = 7.5.
        scale[k] = extents[k] / old[k] * scale[k];
    }
    mesh_->SetScale(scale.x, scale.y, scale.z);
    RecomputeBoundingBox();
    RefreshAfterMeshChange();
    TBoundingBox after;
    GetBoundingBox(after);
    NotifyObservers(SizeChangeNotice(this, before, after));
}

Vector3 TMeshBody::GetExtents() const {
    return Vector3(boxMax_[0] - boxMin_[0], boxMax_[1] - boxMin_[1], boxMax_[2] - boxMin_[2]);
}

// Clearing volumeValid_ makes the next GetVolume compute again. The box is not touched here, so
// callers that changed points or scale recompute it beforehand.
void TMeshBody::RefreshAfterMeshChange() {
    InvalidateShapeGeometry();
    InvalidateMass();
    volumeValid_ = false;
}

bool TMeshBody::SwapMesh(TMeshBody* other) {
    if (!other || other == this || mesh_->IsSameMesh(*other->mesh_)) return true;
    // Both geometries are released before either is set, so neither body destroys a mesh that the
    // other is about to receive.
    std::unique_ptr<TShapeGeometry> mine = ReleaseShapeGeometry();
    std::unique_ptr<TShapeGeometry> theirs = other->ReleaseShapeGeometry();
    SetShapeGeometry(std::move(theirs));
    other->SetShapeGeometry(std::move(mine));
    // The direct pointers must follow the ownership, or each body would work on the mesh that now
    // belongs to the other. Box, mass and volume are derived from the mesh and so are renewed for
    // both.
    std::swap(mesh_, other->mesh_);
    for (TMeshBody* body : {this, other}) {
        body->MarkShapeValid();
        body->RecomputeBoundingBox();
        body->RefreshAfterMeshChange();
    }
    return true;
}

// When the mass properties cannot be computed, centroid and volume are set to zero, so callers
// need no failure path: RecentreOnCentreOfMass sees a zero centre and does nothing.
void TMeshBody::SurfaceMassProperties(double centroid[3], double* volume) {
    double diagonal[3], products[3];
    if (!ComputeMassProperties(centroid, diagonal, products, volume)) {
        centroid[0] = centroid[1] = centroid[2] = 0.0;
        *volume = 0.0;
    }
}

// Moves points and body origin by opposite amounts, so that they cancel in the world. A centre
// already at the origin, or one that could not be computed, ends the work early.
void TMeshBody::RecentreOnCentreOfMass() {
    double c[3], volume = 0.0;
    SurfaceMassProperties(c, &volume);
    if (c[0] == 0.0 && c[1] == 0.0 && c[2] == 0.0) return;
    // The centre is in scaled coordinates; the points are stored unscaled.
    const Vector3& s = mesh_->GetScale();
    Vector3 offset;
    // With a scale of 2 and a centre at 4, the stored points move by -2, which is -4 once scaled.
    // An axis with scale 0 gets no offset, as the division has no result there.
    for (int k = 0; k < 3; ++k) offset[k] = s[k] != 0.0 ? -c[k] / s[k] : 0.0;
    mesh_->Translate(offset);
    // Mass properties depend on where the points lie and go stale; the volume does not change by a
    // shift, so volumeValid_ is not cleared here.
    InvalidateMass();
    for (int k = 0; k < 3; ++k) {
        // The box is in scaled coordinates like the centre, so it moves by the full c and needs no
        // new pass over the points.
        boxMin_[k] -= c[k];
        boxMax_[k] -= c[k];
    }
    CoordinateFrame local = GetLocalFrame();
    // The centre is given in the body's own axes, hence a local translation rather than one along
    // the parent's axes.
    local.TranslateLocal(c);
    SetLocalFrame(local);
    // The drawables show the moved points.
    InvalidateShapeGeometry();
}

void TMeshBody::ConvertImportUnits(UnitFormatter* units) {
    if (!units) return;
    const double f = units->GetFromDisplayFactor(kDimLength);
    // A factor of 1 changes nothing, and one that is zero, negative, NaN or infinite would ruin
    // the size and place, so these leave the body as it is.
    if (f == 1.0 || !(f > 0.0) || !std::isfinite(f)) return;
    CoordinateFrame frame = GetWorldFrame();
    // The body's place was given in the same unit as its points, so both take the factor. With
    // 0.01, an origin at 200 goes to 2 and an extent of 50 to 0.5.
    frame.SetOrigin(frame.GetOrigin() * f);
    SetWorldFrame(frame);
    SetExtents(GetExtents() * f);
}

// Objects just read come before those in the world, so a document being loaded is converted by its
// own unit system. A null reader skips that search and leaves the world's.
UnitFormatter* TMeshBody::FindUnitSystem(TWorldObject* world, ObjectStreamReader* reader) {
    if (auto* stream = dynamic_cast<TObjectStreamReader*>(reader)) {
        const ObservableList& loaded = stream->GetLoadedObjects();
        for (long i = 1; i <= loaded.GetCount(); ++i) {
            TWorldObject* object = loaded[i];
            if (object && object->IsKindOfTag(tags::kUnitSystem)) return dynamic_cast<UnitFormatter*>(object);
        }
    }
    if (auto* w = dynamic_cast<TWorld*>(world))
        return dynamic_cast<UnitFormatter*>(w->FindObjectByTag(tags::kUnitSystem));
    return nullptr;
}

void TMeshBody::RecomputeBoundingBox() { mesh_->GetScaledBounds(boxMin_, boxMax_); }

// --- Body kind

void TMeshBody::SetComputedVolume(double volume) {
    volume_ = volume;
    volumeValid_ = true;
}

void TMeshBody::SetSize(const double size[3]) { SetExtents(Vector3(size)); }

// BuildShapeGeometry does nothing for this body, so no rebuild would make the shape valid again.
// Without the mark, the next change would not be announced.
void TMeshBody::InvalidateShapeGeometry() {
    TMassBody::InvalidateShapeGeometry();
    MarkShapeValid();
}

double TMeshBody::GetVolume() {
    if (!volumeValid_) {
        // ComputeInertia may supply the volume through SetComputedVolume, the one place that sets
        // volumeValid_. If the flag is still clear, the volume is taken from the closed surface
        // and kept.
        ComputeInertia();
        if (!volumeValid_) {
            double c[3], volume = 0.0;
            SurfaceMassProperties(c, &volume);
            SetComputedVolume(volume);
        }
    }
    return volume_;
}

void TMeshBody::GetBoundingBox(TBoundingBox& out) const { out = TBoundingBox(boxMin_, boxMax_); }

// --- Records

void TMeshBody::AfterMeshRecord() {
    MarkShapeValid();
    RecomputeBoundingBox();
    RefreshAfterMeshChange();
}

// In the calls to Read, the first flag asks for points and faces and the last for the scale.
bool TMeshBody::ReadRecord(long kind, ObjectStreamReader* reader) {
    switch (kind) {
        case kMeshRecord:
            mesh_->Read(reader, true, false, true);
            AfterMeshRecord();
            return true;
        case kScaleRecord:
            mesh_->Read(reader, false, false, true);
            AfterMeshRecord();
            return true;
        case kStitchedMeshRecord:
            mesh_->Read(reader, true, false, true);
            // Stitching comes before AfterMeshRecord, so the caches and the announcement belong to
            // the finished mesh.
            mesh_->StitchOpenEdges();
            AfterMeshRecord();
            return true;
        case kOldMeshRecord:
            mesh_->Read(reader, true, false, false);
            // The box follows the points, or every size shown and set later
            // would start from the empty mesh's.
            AfterMeshRecord();
            return true;
        case kShapeRecord:
        case kShapeWithEdgesRecord:
            TMassBody::ReadRecord(kind, reader);
            AfterMeshRecord();
            return true;
        case kSourceFileRecord: {
            sourcePath_ = reader->ReadString();
            // A missing or unreadable file costs this body its mesh, not the
            // document: the error is shown and loading goes on.
            try {
                ReadStlFile(sourcePath_, true, true);
            } catch (const CVException& e) {
                e.ReportError();
            } catch (const FileException& e) {
                ShowUserMessage(FormatText1(LoadResString(kCouldNotComplete), e.what()));
            }
            return true;
        }
        case kRecentreRecord:
            reader->AddDeferredReference(this, kRecentreField);
            return true;
        case kConvertUnitsRecord:
            // The unit system may stand later in the stream than this body, so the conversion
            // waits until the objects are loaded.
            reader->AddDeferredReference(this, kConvertUnitsField);
            return true;
        default:
            return TMassBody::ReadRecord(kind, reader);
    }
}

// Kind and field together identify a deferred step. These two use the reference mechanism only for
// its timing, so the target is not looked at.
void TMeshBody::ResolveReferences(ObjectStreamReader* reader, long kind, short field, TWorldObject* target) {
    if (kind == kRecentreRecord && field == kRecentreField) {
        RecentreOnCentreOfMass();
    } else if (kind == kConvertUnitsRecord && field == kConvertUnitsField) {
        ConvertImportUnits(FindUnitSystem(reader->GetContext(), reader));
    } else {
        TMassBody::ResolveReferences(reader, kind, field, target);
    }
}

bool TMeshBody::WriteRecord(long kind, ObjectStreamWriter* writer) {
    switch (kind) {
        case kMeshRecord:
            mesh_->Write(writer, true, false, true);
            return true;
        case kScaleRecord:
            mesh_->Write(writer, false, false, true);
            return true;
        default:
            return TMassBody::WriteRecord(kind, writer);
    }
}

void TMeshBody::WriteClassTag(ObjectStreamWriter* writer) {
    writer->WriteTag(tags::kPMsh);
    TMassBody::WriteClassTag(writer);
}

bool TMeshBody::WantsRecord(long kind, long word) const {
    if (kind == kMeshRecord) return SizeIndex(FourCC(static_cast<uint32_t>(word))) >= 0;
    return TMassBody::WantsRecord(kind, word);
}

void TMeshBody::WriteRecords(ObjectStreamWriter* writer) {
    writer->WriteRecord(this, kMeshRecord, 0);
    TMassBody::WriteRecords(writer);
}

void TMeshBody::GetKindName(std::string& out) const {
    static const std::string name = LoadSubString(TWorldObject::kObjectKindNames, kMeshKindLine);
    out = name;
}

// --- Attributes

bool TMeshBody::GetRealAttr(FourCC attribute, double* value, double* min, double* max, TDimensionCode* dimension,
                            bool* editable) {
    // A negative index means the attribute is not a size; otherwise it selects x, y or z. The
    // minimum reported is the smallest normal positive double, which keeps zero out of the range.
    const int i = SizeIndex(attribute);
    if (i < 0) return TMassBody::GetRealAttr(attribute, value, min, max, dimension, editable);
    *value = GetExtents()[i];
    *min = std::numeric_limits<double>::min();
    *dimension = kDimLength;
    return true;
}

bool TMeshBody::SetRealAttr(FourCC attribute, double value) {
    const int i = SizeIndex(attribute);
    if (i < 0) return TMassBody::SetRealAttr(attribute, value);
    // The other two extents are passed back as they are, so their ratio is 1 and their scale
    // stays. Setting x to 5 on a 2 by 3 by 4 body scales x by 2.5 alone.
    Vector3 extents = GetExtents();
    extents[i] = value;
    SetExtents(extents);
    return true;
}
