#pragma once
// The camera a 3D window looks through: a 3D object whose origin is the eye
// and whose -z axis is the viewing direction, with its lens (depth angle for
// perspective, iso zoom for the orthographic projection, the perspective
// switch), a home view, the history of the views it has had and an aim
// target. The window's view commands become actions the camera makes
// (CreateViewAction); the lens drawable pushes the camera into its view.
//
// TCamera is the camera of older documents, whose placements were turned
// half a turn about y; it converts them while it is being read and is saved
// as a TCameraBase.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/CoordinateFrame.h"
#include "core/Observable.h"
#include "core/Orientation.h"
#include "core/Vector3.h"
#include "model/T3DObject.h"

class TBoundingBox;
class TEditAction;

// One view of a camera: its frame (relative to its parent) and its lens.
struct CameraView {
    CoordinateFrame frame;
    double isoZoom = 1.0;
    double depthAngle = 0.5;

    friend bool operator==(const CameraView& a, const CameraView& b) {
        return a.frame == b.frame && a.isoZoom == b.isoZoom && a.depthAngle == b.depthAngle;
    }
    friend bool operator!=(const CameraView& a, const CameraView& b) { return !(a == b); }
};

// "CPre": the camera turned. The value is the standard view command that
// turned it, or 0 for any other turn.
class CameraPresetNotice : public ChangeNotice {
public:
    CameraPresetNotice(Observable* subject, long value) : ChangeNotice(subject, FourCC("CPre")), value_(value) {}
    long GetValue() const { return value_; }

private:
    long value_;
};

// The view commands a camera makes actions for.
namespace camera_commands {
inline constexpr unsigned kSetHome = 9034;
inline constexpr unsigned kGoHome = 9035;
inline constexpr unsigned kCameraDialog = 9036;
inline constexpr unsigned kFrontView = 9037;
inline constexpr unsigned kTopView = 9038;
inline constexpr unsigned kBackView = 9039;
inline constexpr unsigned kBottomView = 9040;
inline constexpr unsigned kLeftView = 9041;
inline constexpr unsigned kRightView = 9042;
inline constexpr unsigned kNextView = 9087;
inline constexpr unsigned kPreviousView = 9088;
inline constexpr unsigned kViewAll = 9097;
}  // namespace camera_commands

// The target offset's x, y and z ("Camera" page).
namespace camera_attributes {
inline constexpr FourCC kTargetX(1149u);
inline constexpr FourCC kTargetY(1150u);
inline constexpr FourCC kTargetZ(1151u);
}  // namespace camera_attributes

class TCameraBase : public T3DObject {
public:
    // Announced when the lens changes.
    static constexpr FourCC kLensNotice{"Lens"};

    // Records written, in this order, before the 3D object's.
    static constexpr long kLensRecord = 100002;         // depth angle, iso zoom
    static constexpr long kPerspectiveRecord = 100007;  // perspective flag
    static constexpr long kHomeViewRecord = 100005;     // home frame (angles and matrix), depth angle, iso zoom
    // Records of older documents, read only.
    static constexpr long kHomeFrameRecord = 100000;        // home frame (quaternion form)
    static constexpr long kHomeIsCurrentRecord = 100001;    // the current view is the home view
    static constexpr long kStandardHomeRecord = 100003;     // a view command that gives the home view
    static constexpr long kHomeFrameAnglesRecord = 100004;  // home frame (angle form)

    static constexpr double kDefaultDepthAngle = 0.6981317007977318;  // 40 degrees
    static constexpr double kDefaultIsoZoom = 0.5;
    static constexpr long kMaxViews = 50;

    // Eye at (0, 0, 3), looking down -z; it aims at a point straight ahead.
    TCameraBase();
    ~TCameraBase() override;

    const ClassTagEntry& GetClassEntry() const override;
    // Every camera is saved as "CAMR".
    void WriteClassTag(ObjectStreamWriter* writer) override;
    // "camera" and the reference text.
    void GetBaseName(std::string& out) const override;

    // --- Lens. Values that are not above 0 (or not finite) are ignored, as
    // are unchanged ones; a change announces "Lens".
    void SetIsoZoom(double zoom);
    double GetIsoZoom() const { return isoZoom_; }
    void SetDepthAngle(double radians);
    double GetDepthAngle() const { return depthAngle_; }
    // With resetView the camera frames the whole world (View All).
    void SetPerspective(bool perspective, bool resetView);
    bool IsPerspective() const { return perspective_; }

    // --- Aim: the target is a point given in an object's coordinates; null
    // stands for the camera itself. Setting it turns the camera towards it.
    void SetTrackedObject(T3DObject* object, double x, double y, double z);
    T3DObject* GetTrackedObject() { return target_ ? target_ : this; }
    const Vector3& GetTargetOffset() const { return targetOffset_; }

    // --- Home and history
    void SetHome(const CoordinateFrame& frame, double depthAngle, double isoZoom);
    const CameraView& GetHome() const { return home_; }
    // Applies the home view and records it in the history.
    void ApplyHome();
    void SetHomeToCurrent();
    CameraView CaptureView() const;
    // The frame first, then the lens through its setters.
    void ApplyView(const CameraView& view);
    // Records the current view unless it is the last one stored; views ahead
    // of the current one are dropped, and the oldest beyond kMaxViews.
    void UpdateView();
    void PreviousView();
    void NextView();
    bool CanGoBack() const;
    bool CanGoForward() const;
    long GetViewCount() const { return static_cast<long>(history_.size()); }
    // 1-based; 0 before the first view.
    long GetCurrentViewIndex() const { return currentView_; }
    // The stored view at a 1-based index (1..count).
    const CameraView& GetStoredView(long index) const { return history_.at(static_cast<size_t>(index - 1)); }

    // --- Framing
    // View All (9097) or one of the six standard views (9037-9042) as the
    // world's space manager fits them; other ids do nothing. View All fits
    // the world into a picture of the picture aspect.
    void ShowStandardView(unsigned commandId);
    // The width-to-height ratio of the picture the camera's window shows,
    // told by the view (never stored); 1 until then. Other values than
    // finite ones above 0 are ignored.
    void SetPictureAspect(double aspect);
    double GetPictureAspect() const { return pictureAspect_; }
    // Frames a box given in the camera's own coordinates: the rotation is
    // kept and the eye moves, along the camera's axes, in front of the box's
    // centre. Empty or infinite boxes are ignored.
    void LookAt(const TBoundingBox& box);
    // Frames the selected objects (View All when nothing is selected) and
    // records the view.
    void LookAtSelection();
    // The action of a view command, for the caller to commit.
    std::unique_ptr<TEditAction> CreateViewAction(unsigned commandId);

    // --- 3D object and world object
    // After the base: a changed orientation announces "CPre" with 0.
    void NotifyMoved() override;
    void OnObjectDeleted(Observable* object, bool flag) override;
    // Joining a world may re-frame the camera (older documents).
    void SetSubject(TWorldObject* world) override;
    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;
    void WriteRecords(ObjectStreamWriter* writer) override;
    void ResolveReferences(ObjectStreamReader* reader, long kind, short field, TWorldObject* target) override;
    bool GetRealAttr(FourCC attribute, double* value, double* min, double* max, TDimensionCode* dimension,
                     bool* editable) override;
    bool SetRealAttr(FourCC attribute, double value) override;

    // Whether a value may serve as a depth angle or iso zoom.
    static bool IsUsableLensValue(double value);

protected:
    // Turns the camera so that its -z axis passes through the target.
    void Aim();
    // The frame resolved from a placement record.
    bool IsPlacementRecord(long kind) const;

private:
    // Stops observing the target.
    void ReleaseTarget();
    // Adds the box of a 3D object, in the camera's coordinates.
    void AddObjectBox(TWorldObject* object, TBoundingBox& box) const;

    std::vector<CameraView> history_;
    long currentView_ = 0;
    CameraView home_;
    T3DObject* target_ = nullptr;  // null: the camera itself
    Vector3 targetOffset_{0.0, 0.0, -1.0};
    double depthAngle_ = kDefaultDepthAngle;
    double isoZoom_ = kDefaultIsoZoom;
    bool perspective_ = true;
    double pictureAspect_ = 1.0;
    Orientation lastOrientation_;
    // A view command read from an older document, performed on joining the
    // world; 0 for none.
    long pendingStandardView_ = 0;
};

class TCamera : public TCameraBase {
public:
    // The camera's class tag.
    static constexpr FourCC kOldCameraTag{"Camr"};

    const ClassTagEntry& GetClassEntry() const override;

    // While loading, the home record turns the current placement first.
    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    // While loading, resolved placements are turned half a turn about y.
    void ResolveReferences(ObjectStreamReader* reader, long kind, short field, TWorldObject* target) override;
    // Loading is over.
    void CompleteLoading(ObjectStreamReader* reader) override;

    bool IsLoading() const { return loading_; }

private:
    void TurnToCurrentConvention();

    bool loading_ = true;
};
