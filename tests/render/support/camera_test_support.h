#pragma once
// What the camera and grid tests share: stand-ins for the world's space
// manager and selection, notice recording, objects that end through Destroy,
// geometry helpers and stream bytes written by hand.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/ColorRGB.h"
#include "core/CoordinateFrame.h"
#include "core/ObservableList.h"
#include "core/TGroup.h"
#include "model/DocumentServices.h"
#include "model/InteractionServices.h"
#include "model/TWorld.h"

class TCameraBase;

namespace camera_test {

// The render library's classes (idempotent).
void RegisterCameraTestClasses();

struct DestroyDeleter {
    void operator()(Observable* o) const {
        if (o) o->Destroy();
    }
};
template <class T>
using Owned = std::unique_ptr<T, DestroyDeleter>;

// The world's "SMgr": records what the cameras ask and answers with the
// frames and sizes the test sets.
class FakeSpaceMgr : public TGroup, public SpaceManagerServices {
public:
    FakeSpaceMgr();
    const ClassTagEntry& GetClassEntry() const override;
    void WriteClassTag(ObjectStreamWriter* writer) override;

    double GetWorldSize() override { return 11.0; }
    double GetGridSpacing() override { return 1.0; }
    double GetSymbolSize() override { return symbolSize; }
    bool IsSnapOn() override { return false; }
    bool SnapValue(double*, bool) override { return false; }
    void SnapPoint(double[3], bool) override {}
    double GetFrontClip() override { return 0.01; }
    double GetBackClip() override { return 1000.0; }
    void InvalidateSpace(bool announce) override;
    void PublishWorldExtentSize() override {}
    void GetWorkspaceExtent(TBoundingBox& out) override;
    void FitStandardView(int direction, double angle, CoordinateFrame& frame, double& extent) override;
    void FitViewAlongAxis(const CoordinateFrame& camera, double angle, CoordinateFrame& frame,
                          double& extent) override;
    double GetVelocityScale() override { return 1.0; }
    double GetAccelerationScale() override { return 1.0; }
    double GetForceScale() override { return 1.0; }
    double GetRotVelocityScale() override { return 1.0; }
    double GetRotAccelerationScale() override { return 1.0; }
    double GetTorqueScale() override { return 1.0; }
    const ColorRGB& GetVelocityColor() override { return color; }
    const ColorRGB& GetAccelerationColor() override { return color; }
    const ColorRGB& GetForceColor() override { return color; }
    const ColorRGB& GetRotVelocityColor() override { return color; }
    const ColorRGB& GetRotAccelerationColor() override { return color; }
    const ColorRGB& GetTorqueColor() override { return color; }

    // The answer of FitStandardView for a direction code: at ten units along
    // the code's direction, looking back at the origin, with extent
    // 1 + code.
    static CoordinateFrame StandardFrame(int direction);

    double symbolSize = 0.1;
    // The answer of FitViewAlongAxis.
    CoordinateFrame viewAllFrame;
    double viewAllExtent = 4.0;
    // What was asked, in order: "invalidate", "standard <code>", "all".
    std::vector<std::string> calls;
    std::vector<double> anglesAsked;
    std::vector<CoordinateFrame> camerasAsked;
    ColorRGB color;
};

// The world's "Sele".
class FakeSelection : public TGroup, public SelectionManagerServices {
public:
    FakeSelection();
    const ClassTagEntry& GetClassEntry() const override;
    void WriteClassTag(ObjectStreamWriter* writer) override;
    ObservableList& GetSelection() override { return selection; }
    void DeselectAll() override;

    ObservableList selection{false};
};

// Collects the notices it receives, with the value of each "CPre".
class NoticeRecorder : public Observable {
public:
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;
    long Count(const char* tag) const;
    std::vector<FourCC> tags;
    std::vector<long> presetValues;
};

// A world with a fake space manager (and, when asked, a fake selection).
struct CameraWorld {
    CameraWorld();
    ~CameraWorld();
    FakeSelection* AddSelection();
    // A camera added to the world.
    TCameraBase* AddCamera();

    std::unique_ptr<TWorld> world;
    FakeSpaceMgr* space = nullptr;
};

// --- Geometry
CoordinateFrame FrameAt(double x, double y, double z, const Orientation& rotation = Orientation());
// The frame's -z axis in its parent's axes.
Vector3 ViewDirection(const CoordinateFrame& frame);
// The distance of a point from the ray along the frame's -z axis.
double DistanceFromViewAxis(const CoordinateFrame& frame, const Vector3& point);
// A rotation whose z axis is the normalised direction.
Orientation RotationWithZAlong(Vector3 direction);

// --- Bytes
using Bytes = std::vector<unsigned char>;
Bytes operator+(Bytes a, const Bytes& b);
Bytes Text(const std::string& characters);
Bytes Int32(int32_t value);
Bytes Real64(double value);
// "FzzX", kind "Pd3D", version "3", "IE64", "Wind", four empty strings.
Bytes StreamHeader();
// The opening of an object block: id, class tag, blank tag.
Bytes BlockStart(int32_t id, FourCC tag);
// One record: kind, body length, body.
Bytes Record(long kind, const Bytes& body);
// The root's records of an object with no custom name, not selected.
Bytes RootRecords();
inline const Bytes kEnd = {0xFF, 0xFF, 0xFF, 0xFF};
// The angle-and-matrix form of a frame.
Bytes FrameBytes(const CoordinateFrame& frame);

// The object's block as the document writer writes it, with the stream's
// header and end.
Bytes WriteAlone(TWorldObject& object);
// Reads a binary stream into the world.
void ReadInto(TWorld& world, const Bytes& bytes);

}  // namespace camera_test
