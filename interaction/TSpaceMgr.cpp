/*
 * Ties the extent of a 3D workspace, its grid step, clipping planes, symbol size and vector
 * display to one another and to a cached box around the child objects. The box is rebuilt only on
 * demand: whatever affects it clears a validity flag, and the next reader of the box computes it
 * again. Automatic clipping is derived from that box, while automatic symbols follow the world
 * size alone. Edits, including the actions that fit the grid to the model, arrive through the
 * attribute chain, end in setters that refuse unusable values, and are announced to observers by
 * notices. Records carry the same settings to and from a stream, with the read order matching the
 * write order.
 */
#include "interaction/TSpaceMgr.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <optional>

#include "core/CoordinateFrame.h"
#include "core/CoreClasses.h"
#include "core/EditRecorder.h"
#include "core/NumberFormat.h"
#include "core/Tags.h"
#include "core/UnitSystemItem.h"
#include "model/ColorHistory.h"
#include "model/DocumentServices.h"
#include "model/RunServices.h"
#include "model/T3DObject.h"
#include "model/TWorld.h"
#include "platform/FilePicker.h"

namespace {

const FourCC kSpaceNotice("Spce");

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// The smallest clipping distance and fixed symbol size taken.
constexpr double kMinPositiveLength = 1e-12;
constexpr double kAutoSymbolFactor = 0.05;
// Without children the world box reaches this far below the origin, as a
// fraction of the world size.
constexpr double kBelowOrigin = -0.2;

// In record order: velocity, acceleration, force, rotational velocity,
// rotational acceleration, torque.
constexpr FourCC kScaleTags[TSpaceMgr::kVectorCount] = {FourCC(1415u), FourCC(1409u), FourCC(1407u),
                                                        FourCC(1410u), FourCC(1406u), FourCC(1408u)};
// The per-vector tables share one index, that of TSpaceMgr::Vector. The index found by searching a
// tag table is used directly in scales_, colors_ and kScaleDimensions, so the tables must keep the
// same order. A colour tag also names an action: GetDoAttr and SetDoAttr answer to it by letting
// the user choose the colour.
constexpr FourCC kColorTags[TSpaceMgr::kVectorCount] = {FourCC(1397u), FourCC(1393u), FourCC(1411u),
                                                        FourCC(1398u), FourCC(1413u), FourCC(1395u)};
// With 0.05 a velocity of 10 is drawn 0.5 long.
constexpr double kDefaultScales[TSpaceMgr::kVectorCount] = {0.05, 0.03, 0.03, 0.01, 0.001, 0.005};
const ColorRGB kDefaultColors[TSpaceMgr::kVectorCount] = {
    ColorRGB(1, 0, 0),     ColorRGB(0, 1, 0),           ColorRGB(0, 0, 1),
    ColorRGB(1, 0.5, 0.5), ColorRGB(0.65, 0.85, 0.3), ColorRGB(0.5, 0.5, 1)};
// Drawn length per unit of each quantity.
const TDimensionCode kScaleDimensions[TSpaceMgr::kVectorCount] = {
    kDimLength / kDimVelocity,        kDimLength / kDimAcceleration,        kDimLength / kDimForce,
    kDimLength / kDimAngularVelocity, kDimLength / kDimAngularAcceleration, kDimLength / kDimTorque};

// Only the pointer is held and nothing here deletes the factory, so whoever installs it must keep
// it alive until it is replaced or removed.
std::atomic<FeatureHandlerFactory*> handlerFactory{nullptr};

// Clipping distances and the fixed symbol size must be usable as a
// perspective's depth range: finite and above 0.
bool IsUsableDistance(double v) { return std::isfinite(v) && v >= kMinPositiveLength; }
// Infinity passes here because SetWorldSize and ReadWorldExtents cap the size at kMaxLength
// afterwards. A spacing gets no such cap, so its own check refuses anything above the limit.
bool IsUsableWorldSize(double v) { return !std::isnan(v) && v > 0.0; }
bool IsUsableSpacing(double v) { return std::isfinite(v) && v > 0.0 && v <= TSpaceMgr::kMaxLength; }

// Axes that rounding left without thickness get `grow` on each side.
void WidenFlatAxes(TBoundingBox& box, double grow) {
    // The test is for exact equality, so an axis that is merely thin stays as it is. An axis still
    // empty, from +infinity to -infinity, is not equal either and passes through unchanged.
    for (int i = 0; i < 3; ++i) {
        if (box.Min()[i] == box.Max()[i]) {
            box.Min()[i] -= grow;
            box.Max()[i] += grow;
        }
    }
}

}  // namespace

// Works on the magnitude and puts the sign back at the end, which makes the result symmetric. With
// step 1, 2.5 has remainder 0.5, and twice that is not above the step, so it gives 2; 2.6 gives 3
// and -2.6 gives -3.
double RoundToStep(double value, double step, bool zeroAllowed) {
    if (value == 0.0) return 0.0;
    // Written as a negated comparison so that a NaN step is caught as well as zero and negative
    // ones.
    if (!(step > 0.0) || !std::isfinite(value)) return value;
    const double magnitude = std::fabs(value);
    const double r = std::fmod(magnitude, step);
    double m = magnitude - r;
    if (2.0 * r > step) m += step;
    // Here m is 0 or a multiple of step apart from rounding noise, so comparing with half a step
    // detects zero reliably. Without zeroAllowed, 0.3 on step 1 becomes 1 and -0.3 becomes -1.
    if (!zeroAllowed && m < step / 2.0) m = step;
    return value < 0.0 ? -m : m;
}

// The digit is cut in display units because the result should look round to the user. If stored
// lengths are metres and the display unit is the foot, 1 m is about 3.28 ft, is cut to 3 ft and
// comes back as 0.9144 m.
double RoundForDisplay(double value, UnitFormatter& units) {
    if (value == 0.0) return 0.0;
    units.ToDisplayUnits(kDimLength, value);
    TruncateToLeadingDigit(value);
    units.FromDisplayUnits(kDimLength, value);
    return value;
}

// --- Construction

TSpaceMgr::TSpaceMgr() : TGroup(true, true) {
    // These two arrays have no initialisers in the class, so they must be filled here before any
    // getter or record writer reads them.
    std::copy(std::begin(kDefaultScales), std::end(kDefaultScales), scales_);
    std::copy(std::begin(kDefaultColors), std::end(kDefaultColors), colors_);

    // None of these settings reaches the engine: changing them keeps a run.
    // Only on the manager: a body's characteristic dimension and a force's
    // x component go by the numbers of world size and symbol size.
    using namespace space_attributes;
    for (FourCC tag : {kWorldSize, kGridSpacing, kSnapOn, kAutoClipping, kFrontClip, kBackClip, kAutoSymbolSize,
                       kFixedSymbolSize, kFitGridToModel, kResetAutomatic})
        NoRewindAttributeSet::Add(tag, &ObjectIsA<TSpaceMgr>);
    for (int v = 0; v < kVectorCount; ++v) {
        NoRewindAttributeSet::Add(kScaleTags[v], &ObjectIsA<TSpaceMgr>);
        NoRewindAttributeSet::Add(kColorTags[v], &ObjectIsA<TSpaceMgr>);
    }

    // The planes start at their automatic values, so that turning automatic
    // clipping off before they were ever read leaves usable planes.
    UpdateClipping();
}

// The handler was created with a reference to this manager, so it is ended while the manager's
// members still exist.
TSpaceMgr::~TSpaceMgr() { handler_.reset(); }

// A change affects only managers that join a world afterwards; a handler that already exists stays
// until its manager's next SetSubject.
void TSpaceMgr::SetHandlerFactory(FeatureHandlerFactory* factory) { handlerFactory.store(factory); }

FeatureHandlerFactory* TSpaceMgr::GetHandlerFactory() { return handlerFactory.load(); }

const ClassTagEntry& TSpaceMgr::GetClassEntry() const {
    // The comma operator makes sure the core classes are registered before the entry is looked up.
    // As a local static this runs once, on the first call.
    static const ClassTagEntry& entry = (RegisterCoreClasses(), ClassEntryFor(tags::kSpaceManager));
    return entry;
}

void TSpaceMgr::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(tags::kSpaceManager); }

// --- Settings

bool TSpaceMgr::SetSnap(bool on) {
    const bool previous = snapOn_;
    if (on != snapOn_) {
        snapOn_ = on;
        NotifyChange(tags::kSnapChanged);
    }
    return previous;
}

// At the default world size of 11 the automatic size is 0.05 x 11 = 0.55. It depends on the world
// size and not on the world box, so UpdateWorldBox can call this without recursing.
double TSpaceMgr::GetSymbolSize() { return autoSymbolSize_ ? kAutoSymbolFactor * worldSize_ : fixedSymbolSize_; }

double TSpaceMgr::GetFrontClip() {
    UpdateClipping();
    return frontClip_;
}

double TSpaceMgr::GetBackClip() {
    UpdateClipping();
    return backClip_;
}

// Automatic planes are computed when they are needed, so code that reads the two fields directly
// has to call this first. With manual clipping it does nothing and the stored planes stand. A new
// manager has no children, so its box runs from -2.2 to 11: front is 0.5 and back is 30 x 13.2 =
// 396.
void TSpaceMgr::UpdateClipping() {
    if (!autoClipping_) return;
    frontClip_ = 0.5 * gridSpacing_;
    TBoundingBox box;
    GetExtentBoxWithOrigin(box);
    backClip_ = 30.0 * box.MaxExtent();
}

// The size asked for wins and the grid step gives way by factors of ten. Starting from spacing 1,
// a size of 250 raises the step to 10, and a size of 5 lowers it to 0.1. An unchanged size returns
// early and sends no notices.
void TSpaceMgr::SetWorldSize(double size) {
    if (!IsUsableWorldSize(size)) return;
    size = std::min(size, kMaxLength);
    if (size == worldSize_) return;
    worldSize_ = size;
    // The grid keeps between 10 and 100 steps across the world. A step that
    // would vanish below the smallest double stops the search instead.
    while (worldSize_ < 10.0 * gridSpacing_) {
        const double next = gridSpacing_ * 0.1;
        if (!(next > 0.0)) break;
        gridSpacing_ = next;
    }
    while (100.0 * gridSpacing_ < worldSize_) gridSpacing_ *= 10.0;
    InvalidateSpace(true);
}

void TSpaceMgr::SetGridSpacing(double spacing) {
    if (!IsUsableSpacing(spacing) || spacing == gridSpacing_) return;
    gridSpacing_ = spacing;
    if (worldSize_ < 10.0 * gridSpacing_) {
        worldSize_ = 10.0 * gridSpacing_;
        InvalidateSpace(true);
    } else if (100.0 * gridSpacing_ < worldSize_) {
        worldSize_ = 100.0 * gridSpacing_;
        InvalidateSpace(true);
    } else {
        // The world box does not depend on the spacing, so it stays valid here. The two branches
        // above change the world size, and InvalidateSpace sends this notice for them among its
        // three.
        NotifyChange(kGridNotice);
    }
}

void TSpaceMgr::SetFrontClip(double front) {
    if (!IsUsableDistance(front)) return;
    // The other plane keeps the value it shows now.
    UpdateClipping();
    // This must follow UpdateClipping, which does nothing once the switch is off; the other plane
    // would otherwise keep an outdated value.
    autoClipping_ = false;
    frontClip_ = front;
    // Keeps the planes in order by pushing the back one away: a front of 500 with the back at 396
    // moves the back to 500000. The cap stops the product from overflowing to infinity.
    if (backClip_ < frontClip_) backClip_ = std::min(frontClip_ * 1000.0, std::numeric_limits<double>::max());
    NotifyChange(tags::kClippingChanged);
}

void TSpaceMgr::SetBackClip(double back) {
    if (!IsUsableDistance(back)) return;
    UpdateClipping();
    autoClipping_ = false;
    backClip_ = back;
    // The plane just set wins here too: a back of 0.2 with the front at 0.5 pulls the front in to
    // 0.0002.
    if (backClip_ < frontClip_) frontClip_ = backClip_ * 0.001;
    NotifyChange(tags::kClippingChanged);
}

// --- Snapping

bool TSpaceMgr::SnapValue(double* value, bool onlyIfSnapOn) {
    // False tells the caller that the value was left alone. With onlyIfSnapOn false the value is
    // rounded even while snapping is off.
    if (onlyIfSnapOn && !snapOn_) return false;
    *value = RoundToStep(*value, gridSpacing_, true);
    return true;
}

// Coordinates are rounded independently, and since they share one switch either all three are
// snapped or none is. On spacing 1, (1.4, -2.6, 0.5) becomes (1, -3, 0).
void TSpaceMgr::SnapPoint(double p[3], bool onlyIfSnapOn) {
    for (int i = 0; i < 3; ++i) SnapValue(&p[i], onlyIfSnapOn);
}

// --- Space

void TSpaceMgr::InvalidateSpace(bool announce) {
    // Cleared before the notices go out, so an observer that asks for the box in reply gets a
    // fresh one.
    worldBoxValid_ = false;
    if (!announce) return;
    NotifyChange(tags::kClippingChanged);
    NotifyChange(kSpaceNotice);
    NotifyChange(kGridNotice);
}

// The reference is to the cached box, which a later rebuild overwrites in place. Callers that
// change the box or keep it for longer take a copy.
const TBoundingBox& TSpaceMgr::GetWorldBox() {
    if (!worldBoxValid_) UpdateWorldBox();
    return worldBox_;
}

// The result depends on the world size and the symbol size as well as on the children, so a change
// to either of those must clear worldBoxValid_ too.
void TSpaceMgr::UpdateWorldBox() {
    const double below = kBelowOrigin * worldSize_;
    if (GetChildCount() == 0) {
        for (int i = 0; i < 3; ++i) {
            worldBox_.Min()[i] = below;
            worldBox_.Max()[i] = worldSize_;
        }
    } else {
        ComputeObjectsBox(GetChildren(), worldBox_);
        // Objects in one plane (coords, say) still get a box with depth, as
        // large as the symbols drawn for them.
        WidenFlatAxes(worldBox_, GetSymbolSize());
        // An axis still at its empty limits was reached by no child and gets the range used
        // without children, -2.2 to 11 for a world size of 11. The infinities must not get past
        // this point, since sizes and centres are computed from the box.
        for (int i = 0; i < 3; ++i) {
            if (worldBox_.Min()[i] == kInfinity) worldBox_.Min()[i] = below;
            if (worldBox_.Max()[i] == -kInfinity) worldBox_.Max()[i] = worldSize_;
        }
    }
    worldBoxValid_ = true;
}

void TSpaceMgr::GetExtentBox(TBoundingBox& out, bool includeOrigin, bool includeFarCorner) {
    // Works on a copy, so adding the points does not enlarge the cached box.
    out = GetWorldBox();
    if (includeOrigin) {
        const double origin[3] = {0.0, 0.0, 0.0};
        out.AddPoint(origin);
    }
    if (includeFarCorner) {
        const double corner[3] = {worldSize_, worldSize_, worldSize_};
        out.AddPoint(corner);
    }
}

UnitFormatter& TSpaceMgr::DisplayUnits() {
    // The cast gives null both when no object is found and when it is of another type; these
    // cases, like a manager without a world, fall back to the global unit system.
    if (TWorld* world = GetWorldOf(this))
        if (auto* units = dynamic_cast<UnitSystemItem*>(world->FindObjectByTag(tags::kUnitSystem, false)))
            return *units;
    return *GetGlobalUnitSystem();
}

// Both ends are cut toward -infinity, so the upper end can land inside the real box: in display
// units -3.7 to 3.7 becomes -4 to 3. Ends of 3.2 and 3.8 both become 3, and a grid spacing of 1
// then widens the axis to 2 to 4.
TBoundingBox TSpaceMgr::GetSnappedWorldBox() {
    TBoundingBox box = GetWorldBox();
    UnitFormatter& units = DisplayUnits();
    for (int i = 0; i < 3; ++i) {
        box.Min()[i] = RoundForDisplay(box.Min()[i], units);
        box.Max()[i] = RoundForDisplay(box.Max()[i], units);
    }
    WidenFlatAxes(box, gridSpacing_);
    return box;
}

TBoundingBox TSpaceMgr::GetFloorBox() {
    double step = 0.1;
    // The box is in stored units, so the tenth of a display unit has to be converted before it can
    // serve as a rounding step.
    DisplayUnits().FromDisplayUnits(kDimLength, step);
    TBoundingBox box = GetWorldBox();
    for (int i = 0; i < 3; ++i) {
        box.Min()[i] = RoundToStep(box.Min()[i], step, true);
        box.Max()[i] = RoundToStep(box.Max()[i], step, true);
    }
    WidenFlatAxes(box, step);
    return box;
}

// Without children there is nothing to fit and the size stays as it is. Otherwise the value passes
// through the attribute chain into SetWorldSize, which may also change the grid: a box from -4 to
// 3 gives a size of 7, and a spacing of 1 drops to 0.1.
void TSpaceMgr::PublishWorldExtentSize() {
    if (GetChildCount() == 0) return;
    SetRealAttr(space_attributes::kWorldSize, GetSnappedWorldBox().MaxExtent());
}

void TSpaceMgr::FitStandardView(int direction, double angle, CoordinateFrame& frame, double& extent) {
    // Any other direction leaves both frame and extent untouched, so the caller should have them
    // set beforehand.
    if (direction < 0 || direction > 5) return;
    const TBoundingBox& box = GetWorldBox();
    double centre[3], size[3], toward[3];
    box.GetCenter(centre);
    box.GetSize(size);
    int first = 0, second = 0;
    OtherAxesOfDirection(direction, &first, &second);
    extent = std::max(size[first], size[second]);
    // Measured from the centre of the box, with its depth along the view added to the part that
    // depends on the angle. Visible sides of 4 and 3, a depth of 2 and an angle of 0.5 give 4 /
    // atan(1) + 2, about 7.09.
    const double distance = extent / std::atan(2.0 * angle) + size[AxisOfDirection(direction)];
    DirectionVector(direction, toward);
    const double eye[3] = {centre[0] + distance * toward[0], centre[1] + distance * toward[1],
                           centre[2] + distance * toward[2]};
    // The assignment replaces the whole frame, so the orientation has to be set after it.
    frame = CoordinateFrame(eye);
    frame.SetStandardOrientation(direction);
}

void TSpaceMgr::FitViewAlongAxis(const CoordinateFrame& camera, double angle, CoordinateFrame& frame,
                                 double& extent) {
    FitViewAlongAxisForAspect(camera, angle, 1.0, frame, extent);
}

void TSpaceMgr::FitViewAlongAxisForAspect(const CoordinateFrame& camera, double angle, double aspect,
                                          CoordinateFrame& frame, double& extent) {
    const TBoundingBox& box = GetWorldBox();
    double centre[3], size[3];
    box.GetCenter(centre);
    box.GetSize(size);
    // The box's extent along each of the camera's axes: an oblique view
    // sees more of it than its largest side.
    double seen[3];
    // Each camera axis is turned into world directions, and the absolute components weight the
    // box's sides. Seen at 45 degrees, a box with sides of 2 and 2 spans 0.707 x 2 + 0.707 x 2,
    // about 2.83. Index 0 is the picture's width, 1 its height and 2 the depth.
    for (int axis = 0; axis < 3; ++axis) {
        Vector3 direction(axis == 0 ? 1.0 : 0.0, axis == 1 ? 1.0 : 0.0, axis == 2 ? 1.0 : 0.0);
        camera.GetOrientation().RotateVector(direction);
        seen[axis] = std::fabs(direction.x) * size[0] + std::fabs(direction.y) * size[1] +
                     std::fabs(direction.z) * size[2];
    }
    if (!(aspect > 0.0) || !std::isfinite(aspect)) aspect = 1.0;
    // The extent is a picture height, so the width is divided by the aspect before the two are
    // compared. A view 4 wide and 1 high at aspect 2 needs max(1, 2) x 1.1 = 2.2.
    extent = kViewAllMargin * std::max(seen[1], seen[0] / aspect);
    // A box without size would leave nothing to frame, so the world size stands in; the negated
    // test catches NaN as well.
    if (!(extent > 0.0)) extent = worldSize_;
    frame = CoordinateFrame(camera.GetOrientation(), centre);
    // Far enough back that the picture's height takes in the extent at the
    // box's near face.
    const double halfAngle = 0.5 * angle;
    // Half the depth is added because the distance counts from the centre of the box. An extent of
    // 2.2, a 90 degree angle and a depth of 2 give 1.1 + 1 = 2.1. Angles of zero or less, or of
    // 180 degrees and more, have no usable tangent here, so the extent itself serves as the
    // distance.
    const double distance = (halfAngle > 0.0 && halfAngle < 0.5 * kPi ? 0.5 * extent / std::tan(halfAngle) : extent) +
                            0.5 * seen[2];
    const double back[3] = {0.0, 0.0, distance};
    frame.TranslateLocal(back);
}

std::unique_ptr<EditRecorder> TSpaceMgr::CreateCommandAction(unsigned commandId) {
    switch (commandId) {
        case kToggleSnapCommand:
            // The switch is turned over here, while the action is being created, and does not wait
            // for the action to be carried out.
            SetSnap(!IsSnapOn());
            return MakeObjectListAction(GetWorldOf(this), false);
        case kKeepSnapCommand:
            return MakeObjectListAction(GetWorldOf(this), false);
        default:
            return TGroup::CreateCommandAction(commandId);
    }
}

// --- Group

void TSpaceMgr::OnObjectAdded(TWorldObject* object) {
    // The HasChild test keeps an object that is announced twice from being added twice. The base
    // class is told about the object whether or not it becomes a child.
    if (object && object != this && !HasChild(object) &&
        (object->IsKindOfTag(tags::kMass) || object->IsKindOfTag(tags::kCoord))) {
        AddChild(object);
        AnnounceChildSpace();
        NotifyChildObservers(ChangeNotice(this, kGridNotice));
    }
    TGroup::OnObjectAdded(object);
}

void TSpaceMgr::OnChildRemoved(TWorldObject* child) {
    TGroup::OnChildRemoved(child);
    // Comes after the base class has dealt with the removal, because observers may ask for the box
    // again as soon as they hear the notice.
    AnnounceChildSpace();
}

void TSpaceMgr::AnnounceChildSpace() {
    // InvalidateSpace's notices, to all but the members: what a body or a
    // coord coming or going changes is the world box, which the views
    // follow. The symbols that observe the manager as members depend on
    // the world size and the settings only, which no arrival changes.
    worldBoxValid_ = false;
    NotifyChildObservers(ChangeNotice(this, tags::kClippingChanged));
    NotifyChildObservers(ChangeNotice(this, kSpaceNotice));
    NotifyChildObservers(ChangeNotice(this, kGridNotice));
}

void TSpaceMgr::OnChildChanged(const FourCC& tag, const ChangeNotice& notice, TWorldObject* child) {
    // The box is only marked stale and no space notices are sent, so any number of moves between
    // two readings costs a single rebuild.
    if (tag == SizeChangeNotice::kTag || tag == tags::kMove) InvalidateSpace(false);
    TGroup::OnChildChanged(tag, notice, child);
}

void TSpaceMgr::SetSubject(TWorldObject* world) {
    TGroup::SetSubject(world);
    // The old handler is tied to the previous world and ends before a new one is built. With a
    // null world or no factory the manager is left without a handler.
    handler_.reset();
    if (world)
        if (FeatureHandlerFactory* factory = GetHandlerFactory()) handler_ = factory->CreateHandler(*this, world);
}

// --- Records

void TSpaceMgr::ReadWorldExtents(ObjectStreamReader* reader) {
    // The three values are read before any is checked, so a damaged one cannot leave the reader in
    // the middle of the payload.
    const double size = reader->ReadReal();
    const double spacing = reader->ReadReal();
    const bool snap = reader->ReadLong() != 0;
    // A spacing of 0 or less would make the next world-size change search
    // forever for a step; damaged values keep the current ones.
    if (IsUsableWorldSize(size)) worldSize_ = std::min(size, kMaxLength);
    // Size and spacing are stored directly and not through their setters, so a stored pair is
    // taken as it stands and neither value adjusts the other.
    if (IsUsableSpacing(spacing)) gridSpacing_ = spacing;
    SetSnap(snap);
    InvalidateSpace(true);
}

bool TSpaceMgr::ReadRecord(long kind, ObjectStreamReader* reader) {
    switch (kind) {
        case kWorldExtentsRecord:
            ReadWorldExtents(reader);
            return true;
        case kOlderExtentsRecord:
            ReadWorldExtents(reader);
            // The values are not used but must be consumed to reach the end of the payload.
            for (int i = 0; i < 6; ++i) reader->ReadReal();
            return true;
        case kUnusedRecord:
            return true;
        case kClippingRecord: {
            const double back = reader->ReadReal();
            const double front = reader->ReadReal();
            const bool automatic = reader->ReadLong() != 0;
            // A plane the record cannot give keeps the value shown so far.
            UpdateClipping();
            if (IsUsableDistance(back)) backClip_ = back;
            if (IsUsableDistance(front)) frontClip_ = front;
            // Set only after UpdateClipping has run under the former switch. If the record turns
            // automatic clipping on, the planes just read are replaced at the next UpdateClipping.
            autoClipping_ = automatic;
            NotifyChange(tags::kClippingChanged);
            return true;
        }
        case kSymbolSizeRecord: {
            const double fixed = reader->ReadReal();
            const bool automatic = reader->ReadLong() != 0;
            if (IsUsableDistance(fixed)) fixedSymbolSize_ = fixed;
            autoSymbolSize_ = automatic;
            // The symbol size gives flat axes of the world box their thickness, so the box is out
            // of date as well.
            InvalidateSpace(true);
            return true;
        }
        case kVectorRecord:
            // The payload has no count of its own: its length follows from kVectorCount, so a
            // change to that number changes the format.
            for (int v = 0; v < kVectorCount; ++v) {
                scales_[v] = reader->ReadReal();
                colors_[v].r = reader->ReadReal();
                colors_[v].g = reader->ReadReal();
                colors_[v].b = reader->ReadReal();
            }
            return true;
        default:
            return TGroup::ReadRecord(kind, reader);
    }
}

bool TSpaceMgr::WriteRecord(long kind, ObjectStreamWriter* writer) {
    switch (kind) {
        case kWorldExtentsRecord:
            writer->WriteReal(worldSize_);
            writer->WriteReal(gridSpacing_);
            writer->WriteLong(snapOn_ ? 1 : 0);
            return true;
        case kClippingRecord:
            // Brings automatic planes up to date, so the record holds the current values and not
            // those of the last reading.
            UpdateClipping();
            writer->WriteReal(backClip_);
            writer->WriteReal(frontClip_);
            writer->WriteLong(autoClipping_ ? 1 : 0);
            return true;
        case kSymbolSizeRecord:
            writer->WriteReal(fixedSymbolSize_);
            writer->WriteLong(autoSymbolSize_ ? 1 : 0);
            return true;
        case kVectorRecord:
            for (int v = 0; v < kVectorCount; ++v) {
                writer->WriteReal(scales_[v]);
                writer->WriteReal(colors_[v].r);
                writer->WriteReal(colors_[v].g);
                writer->WriteReal(colors_[v].b);
            }
            return true;
        default:
            return TGroup::WriteRecord(kind, writer);
    }
}

// Every kind written here needs its case in both WriteRecord and ReadRecord, with the fields in
// the same order.
void TSpaceMgr::WriteRecords(ObjectStreamWriter* writer) {
    writer->WriteRecord(this, kWorldExtentsRecord, 0);
    writer->WriteRecord(this, kClippingRecord, 0);
    writer->WriteRecord(this, kSymbolSizeRecord, 0);
    writer->WriteRecord(this, kVectorRecord, 0);
    TGroup::WriteRecords(writer);
}

// --- Attribute chain

int TSpaceMgr::VectorOfScaleTag(FourCC attribute) {
    for (int v = 0; v < kVectorCount; ++v)
        if (kScaleTags[v] == attribute) return v;
    return -1;
}

int TSpaceMgr::VectorOfColorTag(FourCC attribute) {
    for (int v = 0; v < kVectorCount; ++v)
        if (kColorTags[v] == attribute) return v;
    return -1;
}

// For the three switches editable is not written, so the value the caller put there stands.
bool TSpaceMgr::GetBoolAttr(FourCC attribute, bool* value, bool* editable) {
    using namespace space_attributes;
    if (attribute == kSnapOn) {
        *value = snapOn_;
    } else if (attribute == kAutoClipping) {
        *value = autoClipping_;
    } else if (attribute == kAutoSymbolSize) {
        *value = autoSymbolSize_;
    } else {
        return TGroup::GetBoolAttr(attribute, value, editable);
    }
    return true;
}

bool TSpaceMgr::SetBoolAttr(FourCC attribute, bool value) {
    using namespace space_attributes;
    if (attribute == kSnapOn) {
        SetSnap(value);
    } else if (attribute == kAutoClipping) {
        // Turning automatic clipping off keeps the planes as they are now.
        UpdateClipping();
        autoClipping_ = value;
        InvalidateSpace(true);
    } else if (attribute == kAutoSymbolSize) {
        // The symbols keep their size when it stops following the world.
        if (autoSymbolSize_ && !value) fixedSymbolSize_ = kAutoSymbolFactor * worldSize_;
        autoSymbolSize_ = value;
        // As with a new fixed size, the thickness of flat axes in the world box may change, so the
        // box has to be rebuilt.
        InvalidateSpace(true);
    } else {
        return TGroup::SetBoolAttr(attribute, value);
    }
    return true;
}

bool TSpaceMgr::GetRealAttr(FourCC attribute, double* value, double* min, double* max, TDimensionCode* dimension,
                            bool* editable) {
    using namespace space_attributes;
    bool canEdit = true;
    if (attribute == kFrontClip || attribute == kBackClip) {
        UpdateClipping();
        *value = attribute == kFrontClip ? frontClip_ : backClip_;
        *min = kMinPositiveLength;
        *max = kInfinity;
        *dimension = kDimLength;
        canEdit = !autoClipping_;
    } else if (attribute == kFixedSymbolSize) {
        *value = fixedSymbolSize_;
        *min = kMinPositiveLength;
        *max = kInfinity;
        *dimension = kDimLength;
        canEdit = !autoSymbolSize_;
    } else if (attribute == kWorldSize) {
        *value = worldSize_;
        *min = 0.0;
        *max = kMaxLength;
        *dimension = kDimLength;
    } else if (attribute == kGridSpacing) {
        *value = gridSpacing_;
        *min = 0.0;
        *max = kMaxLength;
        *dimension = kDimLength;
        // The spacing is offered for editing only while snapping is on.
        canEdit = snapOn_;
    } else if (int v = VectorOfScaleTag(attribute); v >= 0) {
        *value = scales_[v];
        *min = 0.0;
        *max = kInfinity;
        *dimension = kScaleDimensions[v];
    } else {
        return TGroup::GetRealAttr(attribute, value, min, max, dimension, editable);
    }
    // The flag is only ever cleared, so callers start it at true; it may also be null. It does not
    // bind SetRealAttr, which accepts a clipping plane or a fixed symbol size while the automatic
    // setting is on and switches that setting off.
    if (!canEdit && editable) *editable = false;
    return true;
}

// True means that the tag belongs to this object, not that the value was taken: a refused value
// also returns true and leaves the setting as it was.
bool TSpaceMgr::SetRealAttr(FourCC attribute, double value) {
    using namespace space_attributes;
    if (attribute == kBackClip) {
        SetBackClip(value);
    } else if (attribute == kFrontClip) {
        SetFrontClip(value);
    } else if (attribute == kFixedSymbolSize) {
        if (IsUsableDistance(value)) {
            fixedSymbolSize_ = value;
            autoSymbolSize_ = false;
            InvalidateSpace(true);
        }
    } else if (attribute == kWorldSize) {
        SetWorldSize(value);
    } else if (attribute == kGridSpacing) {
        SetGridSpacing(value);
    } else if (int v = VectorOfScaleTag(attribute); v >= 0) {
        if (std::isfinite(value) && value > 0.0 && value != scales_[v]) {
            scales_[v] = value;
            NotifyChange(tags::kVectorDisplayChanged);
        }
    } else {
        return TGroup::SetRealAttr(attribute, value);
    }
    return true;
}

bool TSpaceMgr::GetColorAttr(FourCC attribute, ColorRGB* value, bool* editable) {
    const int v = VectorOfColorTag(attribute);
    if (v < 0) return TGroup::GetColorAttr(attribute, value, editable);
    *value = colors_[v];
    return true;
}

bool TSpaceMgr::SetColorAttr(FourCC attribute, const ColorRGB* value) {
    const int v = VectorOfColorTag(attribute);
    if (v < 0) return TGroup::SetColorAttr(attribute, value);
    colors_[v] = *value;
    // Sent even when the colour is the same as before, unlike the scales, which are compared
    // first.
    NotifyChange(tags::kVectorDisplayChanged);
    return true;
}

bool TSpaceMgr::GetDoAttr(FourCC attribute) {
    using namespace space_attributes;
    if (VectorOfColorTag(attribute) >= 0 || attribute == kFitGridToModel || attribute == kResetAutomatic) return true;
    return TGroup::GetDoAttr(attribute);
}

bool TSpaceMgr::SetDoAttr(FourCC attribute) {
    using namespace space_attributes;
    if (const int v = VectorOfColorTag(attribute); v >= 0) {
        // The chooser installed for the model, else the program's colour
        // picker; without either the command is as good as cancelled.
        ColorRef chosen = colors_[v].ToCOLORREF();
        bool confirmed = false;
        if (ColorChooser chooser = GetColorChooser()) {
            confirmed = chooser(&chosen);
        } else {
            ui::ColorRequest request;
            request.initial = chosen;
            request.custom[0] = chosen;
            if (const std::optional<uint32_t> picked = ui::PickColor(request)) {
                chosen = *picked;
                confirmed = true;
            }
        }
        if (confirmed) {
            const ColorRGB color(chosen);
            // Goes through SetColorAttr so that a chosen colour is stored and announced like any
            // other edit.
            SetColorAttr(attribute, &color);
        }
    } else if (attribute == kFitGridToModel) {
        PublishWorldExtentSize();
    } else if (attribute == kResetAutomatic) {
        // Both switches are set before publishing because the box measured there takes the
        // thickness of its flat axes from the symbol size. Without children only the switches
        // change.
        SetBoolAttr(kAutoClipping, true);
        SetBoolAttr(kAutoSymbolSize, true);
        PublishWorldExtentSize();
    } else {
        return TGroup::SetDoAttr(attribute);
    }
    return true;
}
