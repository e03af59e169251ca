#pragma once
// The abstract base of every rigid body of the world (box, sphere, cylinder,
// extruded polygon, polygon mesh). Beyond its place in space a body has a
// shape geometry built by its kind, mass properties, material coefficients
// (friction, restitution), an appearance item, an initial velocity, a
// collision setting, an anchored flag and a transparency flag; it stores them
// in the document and writes them into the engine's world description.
//
// Collision setting: a default flag D and an exception list L. With D set
// (the default) the body collides with no body except those in L; with D
// clear it collides with every body except those in L. A pair collides when
// the rule holds seen from both bodies, and the setting is kept symmetric.
//
// A run records one state per frame in the body's history (world frame,
// velocity, linear and angular acceleration), so that any computed frame can
// be shown again, read by meters and stored in the document.

#include <array>
#include <memory>
#include <string>

#include "core/AttributeHandler.h"
#include "core/ObservableList.h"
#include "core/ReferenceFormula.h"
#include "core/TIndexedArray.h"
#include "core/Vector3.h"
#include "model/TBodyBase.h"
#include "resources/CommandIds.h"

class BodyFrameHistory;
struct BodyFrameRecord;
class CoordinateFrame;
class TBodySurface;
class TShapeGeometry;
class TTrackAttribute;

// Six formula cells Ixx, Ixy, Ixz, Iyy, Iyz, Izz of a symmetric tensor,
// owned by the tensor and listed as references of their owner object.
class TInertiaTensor {
public:
    enum Cell { kXX = 0, kXY, kXZ, kYY, kYZ, kZZ, kCellCount };

    explicit TInertiaTensor(TWorldObject* owner = nullptr);
    TInertiaTensor(const TInertiaTensor&) = delete;
    TInertiaTensor& operator=(const TInertiaTensor&) = delete;

    ReferenceFormula& operator[](int cell) { return *cells_[static_cast<size_t>(cell)]; }
    const ReferenceFormula& operator[](int cell) const { return *cells_[static_cast<size_t>(cell)]; }

    void CopyFrom(const TInertiaTensor& other);
    // True when any cell differs (kind, text or number) from the other's.
    bool Differs(const TInertiaTensor& other) const;
    // True when no cell holds a formula.
    bool IsNumeric() const;
    // out = I v with the symmetric matrix of the cells' values.
    void Multiply(const Vector3& v, Vector3& out) const;

private:
    std::array<std::unique_ptr<ReferenceFormula>, kCellCount> cells_;
};

class TMassBody : public TBodyBase {
public:
    // Record kinds.
    static constexpr long kWorldFrameRecord = 50000;          // engine: world frame, angles and matrix
    static constexpr long kMassRecord = 100000;               // the mass cell
    static constexpr long kShapeRecord = 100002;              // the shape geometry
    static constexpr long kShapeWithEdgesRecord = 100003;     // read only: the shape and an old edge table
    static constexpr long kNoCollisionShapeRecord = 100006;   // 1.0 (a sphere's radius)
    static constexpr long kCollisionRecord = 100008;          // D, then the exception list
    static constexpr long kMassPropertiesRecord = 100010;
    static constexpr long kAnchoredRecord = 100011;
    static constexpr long kInertiaRecord = 100012;            // the six tensor cells
    static constexpr long kCentreOfMassShownRecord = 100013;
    static constexpr long kInertiaModeRecord = 100019;
    static constexpr long kCentreOfMassRecord = 100021;
    static constexpr long kCharacteristicDimensionRecord = 100023;  // engine only
    static constexpr long kTransparencyRecord = 100024;
    static constexpr long kLegacyDensityRecord = 100025;      // read only
    static constexpr long kLegacyMassRecord = 100026;         // read only
    static constexpr long kLegacyInertiaRecord = 100027;      // read only
    static constexpr long kLegacyMaterialRecord = 100028;     // read only
    static constexpr long kCharacteristicSettingRecord = 100031;
    static constexpr long kInitialVelocityRecord = 500003;
    // The Join command's snapshot of the bodies it assembles.
    static constexpr long kAssemblyPurpose = cmd::kJoin;

    // Inertia modes: computed from the shape, taken as given ("mmSh"), or
    // typed in by the user.
    enum InertiaMode : long { kInertiaUniform = 0, kInertiaShape = 1, kInertiaCustom = 2 };
    // Mass modes: the mass is given (density derived) or the density is
    // given (mass derived).
    enum MassMode : long { kMassGiven = 1, kDensityGiven = 2 };

    static const ColorRGB kDefaultBodyColor;

    // The size attributes of the shaped bodies ("real"): x, y, z (a
    // cylinder's height is z), and the radius of a sphere or a cylinder.
    static constexpr FourCC kSizeAttributes[3] = {FourCC(1340u), FourCC(1167u), FourCC(1264u)};
    static constexpr FourCC kRadiusAttribute{1342u};
    // Which of kSizeAttributes `attribute` is (0-2); -1 for none.
    static int SizeIndex(FourCC attribute);
    // 1/12, of the box and cylinder inertia formulas.
    static constexpr double kTwelfth = 0.08333333333333333;

    TMassBody();
    ~TMassBody() override;

    const ClassTagEntry& GetClassEntry() const override;

    // --- Operations every kind supplies or may replace
    // The record kind that carries the kind's size.
    virtual long GetShapeRecordKind() const = 0;
    // Records the frame and velocity the engine computed for a frame (zero
    // accelerations until StoreFrameState); grows the history to hold the
    // frame and announces "hIst". A negative frame is ignored.
    virtual void StoreFrameMotion(long frame, const CoordinateFrame& worldFrame, const TVelocity& velocity);
    // Places and sizes the body from two points picked in a sketch frame.
    virtual void SetFromDrag(const CoordinateFrame& frame, const double first[3], const double second[3]) = 0;
    // Receives the volume found by the mass computation.
    virtual void SetComputedVolume(double volume);
    virtual void SetSize(const double size[3]) = 0;
    // Limits a resize through a face; the base leaves it free.
    virtual void ConstrainResize(double size[3], bool* free, int face);
    // Brings the mass properties up to date, then copies the centre of mass.
    virtual void GetCentreOfMass(double out[3]);
    // The frame on a shape face where the ray from p1 through p2 (world
    // coordinates) meets the face plane, in body coordinates; a ray parallel
    // to the plane gives the foot of p1.
    virtual void PickSurface(CoordinateFrame& out, int face, const double p1[3], const double p2[3]);
    // The frame on a shape face at the projection of p (body coordinates)
    // onto the face plane.
    virtual void GetSurfaceFrame(CoordinateFrame& out, int face, const double p[3]);
    // Clears the valid mark of the shape and announces "BRep" when it was set.
    virtual void InvalidateShapeGeometry();
    // Gives a new body with a size that is not positive a usable one.
    virtual void ApplyDefaultSize();
    virtual bool HasPolyhedralShape() const { return true; }
    // False while the body is still being sketched (an open outline).
    virtual bool IsShapeComplete() const { return true; }
    // Fills the shape geometry from the current size.
    virtual void BuildShapeGeometry() = 0;
    // The bounding-box volume (absolute extents multiplied).
    virtual double GetVolume();
    virtual void GetFaceVertex(double out[3], int face, int vertex);
    virtual int GetFaceVertexCount(int face);
    virtual int GetFaceCount();
    // Centre of mass and tensor from the shape, when stale and the inertia
    // mode asks for it (uniform: both; custom: only the volume).
    virtual void ComputeInertia();

    void GetBoundingBox(TBoundingBox& out) const override = 0;

    // --- Shape
    // Builds the geometry first when it is not marked valid. Throws -108 when
    // the kind made none.
    TShapeGeometry* GetShapeGeometry();
    bool IsShapeValid() const { return shapeValid_; }
    // Marks the geometry valid (only when there is one).
    void MarkShapeValid();

    // --- Plain properties
    bool IsAnchored() const { return anchored_; }
    // A change announces "engX", then "Anch".
    void SetAnchored(bool anchored);
    long GetTransparency() const { return transparency_; }
    // A change announces "Tran".
    void SetTransparency(long transparency);
    bool IsCentreOfMassShown() const { return centreOfMassShown_; }
    void GetVelocity(TVelocity& out) const override { out = velocity_; }
    // A change of any component announces "engX".
    void SetInitialVelocity(const TVelocity& velocity);
    // 0..2 linear x, y, z; 3..5 angular x, y, z. A change announces "engX".
    void SetVelocityComponent(int index, double value);
    TTrackAttribute* GetTrackAttribute() const { return track_; }
    TBodySurface* GetSurface() const { return surface_; }
    // max - min of the bounding box per axis.
    void GetBoundingBoxExtents(double out[3]) const;
    // When automatic, the smallest bounding-box extent is stored first.
    double GetCharacteristicDimension();
    bool IsCharacteristicDimensionAutomatic() const { return characteristicAutomatic_; }

    // --- Mass properties
    // Brings a derived mass up to date (volume times density).
    double GetMass();
    // Brings a derived density up to date (mass over volume; kept when the
    // volume is not positive).
    double GetDensity();
    // Ignored when equal to the cell or a plain number not above 0. A
    // formula switches the inertia to custom. Announces "engX".
    void SetMass(const TFormulaField& mass);
    // Ignored unless above 0 and different. Announces "engX".
    void SetDensity(double density);
    void InvalidateMass();
    void InvalidateDensity();
    long GetMassMode() const { return massMode_; }
    bool IsDensitySpecified() const { return massMode_ == kDensityGiven; }
    bool IsMassFormula() const { return mass_.IsFormula(); }
    long GetInertiaMode() const { return inertiaMode_; }
    // Uniform and shape modes stale the inertia and announce "engX"; custom
    // is only stored; other values are ignored.
    void SetInertiaMode(long mode);
    const TInertiaTensor& GetMomentsOfInertia() const { return inertia_; }
    // The item that shows the body's vectors (velocity, acceleration, force
    // and their rotational kin); null without a renderer.
    TDocItem* GetVectorDisplay() const { return vectorDisplay_; }
    // Copies the tensor and switches to custom inertia (when not custom yet
    // or any cell differs).
    void SetMomentsOfInertia(const TInertiaTensor& tensor);
    // Neither the mass nor any tensor cell holds a formula.
    bool HasNumericMassProperties() const { return !mass_.IsFormula() && inertia_.IsNumeric(); }
    // A change announces "engX" (and "sCOM" while the marker is shown).
    void SetCentreOfMass(const double centre[3]);
    // Integrates the closed surface for unit density, scaled by the density
    // (or mass over volume when the mass is given). False when the surface
    // has no volume (everything zero then).
    bool ComputeMassProperties(double centroid[3], double diagonal[3], double products[3], double* volume);
    // Mass, density, centre of mass and tensor made current.
    void UpdateMassProperties();

    const ReferenceFormula& GetFriction() const { return friction_; }
    const ReferenceFormula& GetRestitution() const { return restitution_; }
    // Each copies the value and announces "engX" when it differs.
    void SetFriction(const TFormulaField& friction);
    void SetRestitution(const TFormulaField& restitution);

    // --- Surface (body coordinates; box faces 0..5 as in BodyFaces.h)
    int FindBoxFace(const double p[3], int mode, bool* below) const;
    int FrameOnBoxFace(const double p[3], int mode, bool atAxis, CoordinateFrame& out) const;
    void GetBoxFaceFrame(int face, CoordinateFrame& out, bool atCorner) const;
    // Unit normal of a shape face (zero for a degenerate face) and a frame at
    // the origin whose z axis lies along it.
    void GetFaceFrame(int face, double normal[3], CoordinateFrame& out);

    // --- Frame history
    // Null outside the recorded frames.
    const BodyFrameRecord* GetFrameRecord(long frame) const;
    // Zero outside the recorded frames.
    TVelocity GetFrameVelocity(long frame) const;
    long GetFirstFrame() const;
    long GetLastFrame() const;
    // Zero outside the recorded frames.
    void GetFrameAcceleration(double out[3], long frame) const;
    void GetFrameAngularAcceleration(double out[3], long frame) const;
    const BodyFrameHistory& GetFrameHistory() const { return *history_; }

    // --- Collision setting
    // Makes the pair collide or not; the other body follows. A change
    // announces "engX" and "Cold" on each side; a repeated call is silent.
    void SetCollidesWith(TMassBody* other, bool collide);
    // Collides with every body, or with none; bodies that were exceptions
    // follow.
    void SetCollidesWithAll(bool collide);
    // True when the pair collides seen from both bodies.
    bool CollidesWith(const TMassBody* other) const;
    // CollidesWith merged over the bodies of the list (this body skipped);
    // unset when there is none.
    TTriState GetCollisionState(const ObjectArray& bodies) const;
    bool CollidesWithAll() const { return !collisionDefault_ && collisionExceptions_.GetCount() == 0; }
    bool CollidesWithNothing() const { return collisionDefault_ && collisionExceptions_.GetCount() == 0; }
    const ObservableList& GetCollisionExceptions(bool* collisionDefault) const;

    // --- 3D object
    // Also "engX": the engine's description is out of date.
    void NotifyMoved() override;

    // --- World object: the body's six accelerations come first in the state
    // values, then those of its items.
    // Items first; then frames 0..frame are kept and "hIst" is announced.
    void EraseHistoryAfter(long frame) override;
    // Shows a recorded frame: world frame and velocity from the record (the
    // velocity silently: it is the run's, not an edit), the items' state,
    // then "FrAm" with the frame number. A frame that was not recorded
    // leaves the body where it is.
    void RestoreFrame(long frame) override;
    long GetStateValueCount() override;
    long StoreFrameState(long frame, const double* values) override;
    long LoadFrameState(long frame, double* values) override;
    // "<base name>.a.x", ".a.y", ".a.z", ".alf.x", ".alf.y", ".alf.z".
    long RequestStateVariables(StateRequestList* list) override;
    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;
    // "Mass", after the kind's own tag.
    void WriteClassTag(ObjectStreamWriter* writer) override;
    // Declines the collision record.
    bool WantsRecord(long kind, long word) const override;
    void ResolveReferences(ObjectStreamReader* reader, long kind, short field, TWorldObject* target) override;
    void WriteRecords(ObjectStreamWriter* writer) override;
    // The engine description (1031) and the Join snapshot (cmd::kJoin).
    bool WriteExtraRecords(ObjectStreamWriter* writer, long purpose) override;
    using T3DObject::GetDescription;
    // With the state: "Anchored" added for an anchored body.
    void GetDescription(std::string& out, bool withState) const;
    // "body[id]".
    void GetBaseName(std::string& out) const override;
    bool IsModelObject() const override { return true; }

    // --- Attributes
    bool GetBoolAttr(FourCC attribute, bool* value, bool* editable) override;
    bool SetBoolAttr(FourCC attribute, bool value) override;
    bool GetRealAttr(FourCC attribute, double* value, double* min, double* max, TDimensionCode* dimension,
                     bool* editable) override;
    bool SetRealAttr(FourCC attribute, double value) override;
    bool GetFormulaAttr(FourCC attribute, TFormulaField* value, double* min, double* max, TDimensionCode* dimension,
                        bool* editable) override;
    bool SetFormulaAttr(FourCC attribute, const TFormulaField* value) override;

protected:
    // The kind gives the body its geometry (normally in its constructor).
    void SetShapeGeometry(std::unique_ptr<TShapeGeometry> geometry);
    // Takes the geometry away (to hand it to another body); the shape is then
    // not valid until a geometry is set again.
    std::unique_ptr<TShapeGeometry> ReleaseShapeGeometry();
    TShapeGeometry* GetShapeGeometryIfAny() const { return shape_.get(); }
    // Stores the centre of mass without announcing (mass computations).
    void StoreCentreOfMass(const double centre[3]) { centreOfMass_ = Vector3(centre); }
    bool IsInertiaValid() const { return inertiaValid_; }
    void SetInertiaValid(bool valid) { inertiaValid_ = valid; }
    // The tensor cells, for kinds that compute them in closed form.
    TInertiaTensor& GetInertiaCells() { return inertia_; }
    // Replaces the shown velocity without announcing: replaying a frame
    // shows the run's velocity and changes nothing the engine was given.
    void StoreVelocity(const TVelocity& velocity) { velocity_ = velocity; }

private:
    // Where a document (purpose 0) carries the per-frame history: between
    // the inertia mode and the centre of mass, motion before accelerations
    // (reading the motion zeroes the accelerations).
    void WriteFrameHistoryRecords(ObjectStreamWriter* writer);
    void SetMassMode(long mode);
    // Replaces every tensor cell that differs; one "engX" when any did.
    void ReplaceTensorCells(const TFormulaField cells[TInertiaTensor::kCellCount]);
    // The first friction unless it is the plain number 0, else the second.
    void ReadFrictionPair(const TFormulaField& first, const TFormulaField& second);
    void ReadCollisionRecord(ObjectStreamReader* reader);
    // Changes this side only; true when the list changed.
    bool ChangeException(TMassBody* other, bool collide);
    bool SeesCollisionWith(const TMassBody* other) const;

    long inertiaMode_ = kInertiaUniform;
    TBodySurface* surface_ = nullptr;  // an item of the body
    bool anchored_ = false;
    TDocItem* vectorDisplay_ = nullptr;  // an item of the body, or null without a renderer
    std::unique_ptr<TShapeGeometry> shape_;
    bool shapeValid_ = false;
    double characteristicDimension_ = 0.0;
    bool characteristicAutomatic_ = true;
    ReferenceFormula friction_;
    ReferenceFormula restitution_;
    ReferenceFormula mass_;
    double density_ = 1000.0;
    long massMode_ = kDensityGiven;
    bool centreOfMassShown_ = false;
    bool inertiaValid_ = false;
    bool densityValid_ = true;
    bool massValid_ = false;
    TInertiaTensor inertia_;
    Vector3 centreOfMass_;
    TVelocity velocity_;
    TTrackAttribute* track_ = nullptr;  // an item of the body
    long transparency_ = 0;
    ObservableList collisionExceptions_;
    bool collisionDefault_ = true;
    std::unique_ptr<BodyFrameHistory> history_;
};
