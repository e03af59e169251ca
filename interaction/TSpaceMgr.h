#pragma once
// The per-document manager of space ("SMgr"): the extent of the workspace
// grid, the grid step used for snapping and its switch, the viewer's clipping
// planes, the size of constraint and coordinate-system symbols, and the
// length scale and colour of the six kinds of motion vector. It follows the
// document's bodies and coords as its children and keeps a box around them,
// from which automatic clipping, the automatic symbol size and the fitting of
// the standard views are derived. The settings dialogs edit it through its
// attribute chain, whose tags are the dialogs' control ids.

#include <memory>

#include "core/ColorRGB.h"
#include "core/TBoundingBox.h"
#include "core/TGroup.h"
#include "model/InteractionServices.h"

class FeatureHandlerFactory;
class UnitFormatter;

// The settings on the attribute chain.
namespace space_attributes {
inline constexpr FourCC kWorldSize(1265u);       // real, length
inline constexpr FourCC kGridSpacing(1013u);     // real, length
inline constexpr FourCC kSnapOn(1014u);          // bool
inline constexpr FourCC kAutoClipping(1185u);    // bool
inline constexpr FourCC kFrontClip(1183u);       // real, length
inline constexpr FourCC kBackClip(1184u);        // real, length
inline constexpr FourCC kAutoSymbolSize(1186u);  // bool
inline constexpr FourCC kFixedSymbolSize(1187u); // real, length
inline constexpr FourCC kFitGridToModel(1439u);  // action: publish the world extent
inline constexpr FourCC kResetAutomatic(1371u);  // action: automatic clipping and symbol size, then publish
}  // namespace space_attributes

// Rounds to the nearest multiple of step, exactly half a step toward zero;
// symmetric about zero. A zero value gives 0, a step not above 0 leaves the
// value. Without zeroAllowed a value that would round to 0 becomes one step
// (with its sign).
double RoundToStep(double value, double step, bool zeroAllowed);
// Zero stays zero; otherwise the value in the display unit of length is cut
// down to its leading decimal digit (toward -infinity: 3.7 gives 3, -3.7
// gives -4) and converted back.
double RoundForDisplay(double value, UnitFormatter& units);

class TSpaceMgr : public TGroup, public SpaceManagerServices {
public:
    // Records, written in this order: world size, spacing and snap; back and
    // front plane and automatic clipping; fixed and automatic symbol size;
    // six (scale, red, green, blue) groups.
    static constexpr long kWorldExtentsRecord = 100011;
    static constexpr long kClippingRecord = 200218;
    static constexpr long kSymbolSizeRecord = 200219;
    static constexpr long kVectorRecord = 100033;
    // Read only: the world-extents payload followed by six unused doubles;
    // a record with nothing of use.
    static constexpr long kOlderExtentsRecord = 100008;
    static constexpr long kUnusedRecord = 100019;

    // The largest world size and grid spacing taken.
    static constexpr double kMaxLength = 1e9;

    // The motion vectors, in record order.
    enum Vector : int {
        kVelocity = 0,
        kAcceleration,
        kForce,
        kRotVelocity,
        kRotAcceleration,
        kTorque,
        kVectorCount
    };

    // World size 11, spacing 1, snap on, automatic clipping and symbol size,
    // fixed symbol size 1, the vectors' standard scales and colours.
    TSpaceMgr();
    // The command handler ends first.
    ~TSpaceMgr() override;

    // Installs the factory of the grid, snap and vector-display commands
    // that a manager builds when it joins a world (null removes it).
    static void SetHandlerFactory(FeatureHandlerFactory* factory);
    static FeatureHandlerFactory* GetHandlerFactory();

    const ClassTagEntry& GetClassEntry() const override;
    void WriteClassTag(ObjectStreamWriter* writer) override;

    // --- Settings
    double GetWorldSize() override { return worldSize_; }
    double GetGridSpacing() override { return gridSpacing_; }
    bool IsSnapOn() override { return snapOn_; }
    // Returns the previous switch; announces "snap" when it changes.
    bool SetSnap(bool on);
    bool IsAutoClipping() const { return autoClipping_; }
    bool IsAutoSymbolSize() const { return autoSymbolSize_; }
    double GetFixedSymbolSize() const { return fixedSymbolSize_; }
    double GetSymbolSize() override;
    double GetFrontClip() override;
    double GetBackClip() override;
    // While clipping is automatic: front = half the grid spacing, back = 30
    // times the largest side of the world box with the origin.
    void UpdateClipping();

    double GetVectorScale(Vector v) const { return scales_[v]; }
    const ColorRGB& GetVectorColor(Vector v) const { return colors_[v]; }
    double GetVelocityScale() override { return scales_[kVelocity]; }
    double GetAccelerationScale() override { return scales_[kAcceleration]; }
    double GetForceScale() override { return scales_[kForce]; }
    double GetRotVelocityScale() override { return scales_[kRotVelocity]; }
    double GetRotAccelerationScale() override { return scales_[kRotAcceleration]; }
    double GetTorqueScale() override { return scales_[kTorque]; }
    const ColorRGB& GetVelocityColor() override { return colors_[kVelocity]; }
    const ColorRGB& GetAccelerationColor() override { return colors_[kAcceleration]; }
    const ColorRGB& GetForceColor() override { return colors_[kForce]; }
    const ColorRGB& GetRotVelocityColor() override { return colors_[kRotVelocity]; }
    const ColorRGB& GetRotAccelerationColor() override { return colors_[kRotAcceleration]; }
    const ColorRGB& GetTorqueColor() override { return colors_[kTorque]; }

    // --- Snapping
    bool SnapValue(double* value, bool onlyIfSnapOn) override;
    void SnapPoint(double p[3], bool onlyIfSnapOn) override;

    // --- Space
    void InvalidateSpace(bool announce) override;
    // The box around the children's bounding spheres, brought up to date
    // first. Without children it is (-0.2 x world size) .. (world size) on
    // every axis, as is any axis no child reaches; an axis the children give
    // no thickness grows by the symbol size on each side.
    const TBoundingBox& GetWorldBox();
    // The world box, enlarged to hold the origin and/or the point (world
    // size, world size, world size).
    void GetExtentBox(TBoundingBox& out, bool includeOrigin, bool includeFarCorner);
    void GetExtentBoxWithOrigin(TBoundingBox& out) { GetExtentBox(out, true, false); }
    void GetExtentBoxWithCube(TBoundingBox& out) { GetExtentBox(out, true, true); }
    // The world box rounded for display; an axis left without thickness grows
    // by one grid spacing each side.
    TBoundingBox GetSnappedWorldBox();
    // The world box on a tenth of the display unit of length; an axis left
    // without thickness grows by that step each side.
    TBoundingBox GetFloorBox();
    void GetWorkspaceExtent(TBoundingBox& out) override { out = GetFloorBox(); }
    void PublishWorldExtentSize() override;
    void FitStandardView(int direction, double angle, CoordinateFrame& frame, double& extent) override;
    // Along the camera's axis: the box around the objects as the camera
    // sees it (turned into its axes), a tenth larger, fills the picture's
    // height or width, whichever is tighter; in perspective the eye backs off
    // until the box's near face fits.
    void FitViewAlongAxis(const CoordinateFrame& camera, double angle, CoordinateFrame& frame,
                          double& extent) override;
    void FitViewAlongAxisForAspect(const CoordinateFrame& camera, double angle, double aspect, CoordinateFrame& frame,
                                   double& extent) override;
    // The room View All leaves around the objects.
    static constexpr double kViewAllMargin = 1.1;

    // The grid, snap and vector-display commands, while the manager has a
    // world and a factory built them.
    CommandSource* GetCommandHandler() const { return handler_.get(); }

    // Snap toggling through the command source, for whoever binds it:
    // kToggleSnapCommand turns snapping over, kKeepSnapCommand leaves it;
    // both give an action on the world that does not modify the document.
    static constexpr unsigned kToggleSnapCommand = 9047;
    static constexpr unsigned kKeepSnapCommand = 9048;
    std::unique_ptr<EditRecorder> CreateCommandAction(unsigned commandId) override;

    // --- Group: bodies and coords entering the document become children.
    void OnObjectAdded(TWorldObject* object) override;
    void OnChildRemoved(TWorldObject* child) override;
    void OnChildChanged(const FourCC& tag, const ChangeNotice& notice, TWorldObject* child) override;
    void SetSubject(TWorldObject* world) override;

    // --- Records
    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;
    void WriteRecords(ObjectStreamWriter* writer) override;

    // --- Attribute chain
    bool GetBoolAttr(FourCC attribute, bool* value, bool* editable) override;
    bool SetBoolAttr(FourCC attribute, bool value) override;
    bool GetRealAttr(FourCC attribute, double* value, double* min, double* max, TDimensionCode* dimension,
                     bool* editable) override;
    bool SetRealAttr(FourCC attribute, double value) override;
    bool GetColorAttr(FourCC attribute, ColorRGB* value, bool* editable) override;
    bool SetColorAttr(FourCC attribute, const ColorRGB* value) override;
    bool GetDoAttr(FourCC attribute) override;
    bool SetDoAttr(FourCC attribute) override;

private:
    // The world box is out of date because a body or a coord came or went.
    void AnnounceChildSpace();
    void UpdateWorldBox();
    // The unit system of the manager's world, else the program's.
    UnitFormatter& DisplayUnits();
    void SetWorldSize(double size);
    void SetGridSpacing(double spacing);
    void SetFrontClip(double front);
    void SetBackClip(double back);
    void ReadWorldExtents(ObjectStreamReader* reader);
    // The vector whose scale or colour the tag names, or -1.
    static int VectorOfScaleTag(FourCC attribute);
    static int VectorOfColorTag(FourCC attribute);

    double worldSize_ = 11.0;
    double gridSpacing_ = 1.0;
    bool snapOn_ = true;
    bool autoClipping_ = true;
    double frontClip_ = 0.0;
    double backClip_ = 0.0;
    bool autoSymbolSize_ = true;
    double fixedSymbolSize_ = 1.0;
    double scales_[kVectorCount];
    ColorRGB colors_[kVectorCount];
    TBoundingBox worldBox_;
    bool worldBoxValid_ = false;
    std::unique_ptr<CommandSource> handler_;
};
