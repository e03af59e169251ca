/*
 * Gives tests a small world whose space manager logs fit requests and answers them with prepared
 * frames, and builds object stream bytes by hand. CameraWorld registers the classes and adds the
 * manager first; cameras and selections join afterwards. The byte helpers nest: Int32 and Real64
 * encode numbers with the high byte first, Record wraps a body, and RootRecords and FrameBytes
 * build on those. WriteAlone and ReadInto run the real writer and reader, so hand-made bytes can
 * be checked in both directions.
 */
#include "support/camera_test_support.h"

#include <cmath>
#include <cstring>

#include "core/FrameStreamForms.h"
#include "core/MemoryBlock.h"
#include "core/TMemoryStream.h"
#include "core/TObjectStreamReader.h"
#include "core/TObjectStreamWriter.h"
#include "render/RenderClasses.h"
#include "render/camera/TCameraBase.h"

namespace camera_test {

void RegisterCameraTestClasses() { RegisterRenderClasses(); }

// --- FakeSpaceMgr

FakeSpaceMgr::FakeSpaceMgr() : TGroup(true, true) {}

const ClassTagEntry& FakeSpaceMgr::GetClassEntry() const { return ClassEntryFor(FourCC("SMgr")); }

void FakeSpaceMgr::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(FourCC("SMgr")); }

void FakeSpaceMgr::InvalidateSpace(bool announce) { calls.push_back(announce ? "invalidate" : "invalidate quietly"); }

void FakeSpaceMgr::GetWorkspaceExtent(TBoundingBox& out) { out.Reset(); }

CoordinateFrame FakeSpaceMgr::StandardFrame(int direction) {
    double toward[3];
    DirectionVector(direction, toward);
    const double eye[3] = {10 * toward[0], 10 * toward[1], 10 * toward[2]};
    CoordinateFrame frame(eye);
    frame.SetStandardOrientation(direction);
    return frame;
}

// The angle is only recorded and does not affect the answer. The extent tells directions apart:
// direction 2 logs "standard 2" and gives 3.
void FakeSpaceMgr::FitStandardView(int direction, double angle, CoordinateFrame& frame, double& extent) {
    calls.push_back("standard " + std::to_string(direction));
    anglesAsked.push_back(angle);
    frame = StandardFrame(direction);
    extent = 1.0 + direction;
}

// Answers with whatever the test stored, regardless of camera and angle, which are kept for the
// test to inspect.
void FakeSpaceMgr::FitViewAlongAxis(const CoordinateFrame& camera, double angle, CoordinateFrame& frame,
                                    double& extent) {
    calls.push_back("all");
    anglesAsked.push_back(angle);
    camerasAsked.push_back(camera);
    frame = viewAllFrame;
    extent = viewAllExtent;
}

// --- FakeSelection

FakeSelection::FakeSelection() : TGroup(true, true) {}

const ClassTagEntry& FakeSelection::GetClassEntry() const { return ClassEntryFor(FourCC("Sele")); }

void FakeSelection::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(FourCC("Sele")); }

// List positions count from 1, so removing at GetCount() takes the last entry until none is left.
void FakeSelection::DeselectAll() {
    while (selection.GetCount()) selection.RemoveAt(selection.GetCount());
}

// --- NoticeRecorder

void NoticeRecorder::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    tags.push_back(tag);
    // Only preset notices add a value, so presetValues is shorter than tags when others arrive,
    // and the two do not match by index.
    if (const auto* preset = dynamic_cast<const CameraPresetNotice*>(&notice)) presetValues.push_back(preset->GetValue());
    Observable::Notify(tag, notice, sender);
}

long NoticeRecorder::Count(const char* tag) const {
    long n = 0;
    for (const FourCC& t : tags)
        if (t == FourCC(tag)) ++n;
    return n;
}

// --- CameraWorld

CameraWorld::CameraWorld() : world(std::make_unique<TWorld>()) {
    // Must come before the first object, the manager included, is made for the world.
    RegisterCameraTestClasses();
    space = new FakeSpaceMgr();
    world->AddChild(space);
}

CameraWorld::~CameraWorld() = default;

FakeSelection* CameraWorld::AddSelection() {
    auto* selection = new FakeSelection();
    world->AddChild(selection);
    return selection;
}

TCameraBase* CameraWorld::AddCamera() {
    auto* camera = new TCameraBase();
    camera->SetId(world->NewObjectId());
    world->AddChild(camera);
    return camera;
}

// --- Geometry

CoordinateFrame FrameAt(double x, double y, double z, const Orientation& rotation) {
    const double origin[3] = {x, y, z};
    return CoordinateFrame(rotation, origin);
}

Vector3 ViewDirection(const CoordinateFrame& frame) {
    Vector3 v(0.0, 0.0, -1.0);
    frame.GetOrientation().RotateVector(v);
    return v;
}

// Subtracts the part of the offset that lies along the view direction and measures the rest. An
// unturned frame at (0, 0, 5) and the point (3, 4, 0) give the offset (3, 4, -5), of which (0, 0,
// -5) lies along the view, leaving length 5. A point behind the frame is measured from the
// extended line.
double DistanceFromViewAxis(const CoordinateFrame& frame, const Vector3& point) {
    const Vector3 d = ViewDirection(frame);
    const Vector3 w = point - frame.GetOrigin();
    const Vector3 along = d * w.Dot(d);
    return (w - along).Length();
}

// The direction must not be zero, because it is divided by its length.
Orientation RotationWithZAlong(Vector3 direction) {
    const Vector3 z = direction * (1.0 / direction.Length());
    // Any axis not parallel to z completes the basis.
    const Vector3 helper = std::fabs(z.x) < 0.9 ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
    // Taking out the helper's share along z leaves x perpendicular to z.
    Vector3 x = helper - z * helper.Dot(z);
    x = x * (1.0 / x.Length());
    // The cross product of z and x, in this order, keeps the basis right-handed: the direction (0,
    // 0, 1) gives x (1, 0, 0) and y (0, 1, 0), the identity.
    const Vector3 y(z.y * x.z - z.z * x.y, z.z * x.x - z.x * x.z, z.x * x.y - z.y * x.x);
    Matrix34 m;
    for (int r = 0; r < 3; ++r) {
        // The axes are the matrix columns, so rotating (0, 0, 1) yields the direction.
        m.Row(r)[0] = x[r];
        m.Row(r)[1] = y[r];
        m.Row(r)[2] = z[r];
    }
    return Orientation(m);
}

// --- Bytes

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Text(const std::string& characters) { return Bytes(characters.begin(), characters.end()); }

Bytes Int32(int32_t value) {
    // Shifting an unsigned value keeps negative numbers well defined: -1 becomes four FF bytes,
    // 258 becomes 0, 0, 1, 2.
    const auto u = static_cast<uint32_t>(value);
    return {static_cast<unsigned char>(u >> 24), static_cast<unsigned char>(u >> 16),
            static_cast<unsigned char>(u >> 8), static_cast<unsigned char>(u)};
}

Bytes Real64(double value) {
    uint64_t u;
    // Copies the bit pattern; shifting it afterwards makes the byte order independent of the
    // machine.
    std::memcpy(&u, &value, 8);
    Bytes out;
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(u >> shift));
    return out;
}

Bytes StreamHeader() {
    const Bytes empty4 = {0, 0, 0, 0, 0, 0, 0, 0};
    // Each string after "FzzX" has a two-byte length in front. The one-character "3" is followed
    // by a zero byte that makes its size even, and the four empty strings are just four zero
    // lengths.
    return Text("FzzX") + Bytes{0, 4} + Text("Pd3D") + Bytes{0, 1} + Text("3") + Bytes{0} + Bytes{0, 4} +
           Text("IE64") + Bytes{0, 4} + Text("Wind") + empty4;
}

Bytes BlockStart(int32_t id, FourCC tag) { return Int32(id) + Text(tag.ToString()) + Text("    "); }

Bytes Record(long kind, const Bytes& body) {
    // The length counts the body alone: a record holding one Int32 says 4 but takes 12 bytes.
    return Int32(static_cast<int32_t>(kind)) + Int32(static_cast<int32_t>(body.size())) + body;
}

Bytes RootRecords() { return Record(10001, Int32(0)) + Record(10005, Int32(0)) + Record(200300, Int32(0)); }

Bytes FrameBytes(const CoordinateFrame& frame) {
    Bytes out;
    for (int i = 0; i < 3; ++i) out = out + Real64(frame.GetOrigin()[i]);
    const Orientation& r = frame.GetOrientation();
    for (int i = 0; i < 3; ++i) out = out + Real64(r.GetAngle(i));
    const Matrix3& m = r.GetMatrix();
    for (const auto& row : m.m)
        for (double entry : row) out = out + Real64(entry);
    return out;
}

Bytes WriteAlone(TWorldObject& object) {
    TObjectStreamWriter writer(nullptr, kPurposeDocument);
    writer.WriteHeader();
    writer.WriteObject(&object);
    writer.WriteEndOfObjects();
    const MemoryBlock& block = *writer.GetBuffer();
    // Copied out because the buffer is reached through the writer, which ends here.
    return Bytes(block.Data(), block.Data() + block.GetSize());
}

void ReadInto(TWorld& world, const Bytes& bytes) {
    MemoryBlock block(static_cast<long>(bytes.size()));
    // An empty vector may have a null data pointer, which memcpy must not be given.
    if (!bytes.empty()) std::memcpy(block.Data(), bytes.data(), bytes.size());
    TMemoryStream stream(block);
    TObjectTableReader reader(&stream, &world);
    reader.ReadAll();
    reader.FinishLoading();
}

}  // namespace camera_test
