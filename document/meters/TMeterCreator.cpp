/*
 * Turns a Measure command into a meter for whatever is selected. KindOfCommand maps the command to
 * a kind, CanMeasure says whether the selection fits it, and CreateMeter builds the meter. For
 * that GetSubjectKind classifies the selection, CountSelected fetches the objects, and two
 * constant tables searched by subject and kind supply the title and the columns' formulas and
 * labels. ExpandTemplate then puts names, identifiers and axis letters into these texts. The
 * selection is read afresh on each call and not kept, so a change between CanMeasure and
 * CreateMeter changes what is measured.
 */
#include "document/meters/TMeterCreator.h"

#include <iterator>

#include "core/CoreClasses.h"
#include "core/StringHelpers.h"
#include "core/Tags.h"
#include "document/MainWindow.h"
#include "document/meters/CMeasureHandler.h"
#include "document/meters/MeterStrings.h"
#include "document/meters/TMeter.h"
#include "model/DocumentServices.h"
#include "model/TConstraint.h"
#include "model/TWorld.h"
#include "resources/CommandIds.h"

namespace {


// The kinds of commands cmd::kMeasureTime..cmd::kMeasureFrictionForce, in id order.
constexpr int kCommandKinds[] = {
    meter_kind::kTime, meter_kind::kPosition, meter_kind::kVelocity, meter_kind::kAcceleration,
    meter_kind::kLinearMomentum, meter_kind::kOrientation, meter_kind::kAngularVelocity,
    meter_kind::kAngularAcceleration, meter_kind::kTension, meter_kind::kLength, meter_kind::kForceOnBaseCoord,
    meter_kind::kTorqueOnBaseCoord, meter_kind::kContactForce, meter_kind::kFrictionForce,
};
// KindOfCommand indexes the table by the distance from cmd::kMeasureTime, so a command added
// inside the range without an entry here has to stop the build.
static_assert(std::size(kCommandKinds) == cmd::kMeasureFrictionForce - cmd::kMeasureTime + 1);

// Joins a subject and a kind to a line of the title strings. The subject numbers are those of the
// formulas further down: 1 goes with Body, 2 with Coord, 3 with a pair of bodies and 4 to 6 with
// constraint.
struct TitleRow {
    int subject;
    int kind;
    int line;
};

// Several rows may share a line, as position does for subjects 1 and 2. A pair without a row, such
// as subject 1 with kAngularMomentum, gives an empty title, and CreateMeter then sets no name.
constexpr TitleRow kTitleRows[] = {
    {0, meter_kind::kTime, 0},
    {1, meter_kind::kPosition, 1}, {1, meter_kind::kVelocity, 2}, {1, meter_kind::kAcceleration, 3},
    {1, meter_kind::kOrientation, 4}, {1, meter_kind::kAngularVelocity, 5},
    {1, meter_kind::kAngularAcceleration, 6}, {1, meter_kind::kLinearMomentum, 7},
    {2, meter_kind::kPosition, 1}, {2, meter_kind::kVelocity, 2}, {2, meter_kind::kAcceleration, 3},
    {2, meter_kind::kOrientation, 4}, {2, meter_kind::kAngularVelocity, 5},
    {2, meter_kind::kAngularAcceleration, 6},
    {3, meter_kind::kContactForce, 14}, {3, meter_kind::kContactImpulse, 18}, {3, meter_kind::kFrictionForce, 15},
    {4, meter_kind::kOrientation, 4}, {4, meter_kind::kAngularVelocity, 5},
    {4, meter_kind::kAngularAcceleration, 6}, {4, meter_kind::kForceOnBaseCoord, 8},
    {4, meter_kind::kTorqueOnBaseCoord, 9}, {4, meter_kind::kTension, 10}, {4, meter_kind::kLength, 11},
    {4, meter_kind::kImpulsiveConstraintForce, 16}, {4, meter_kind::kImpulsiveForceOnBaseCoord, 16},
    {4, meter_kind::kImpulsiveTorqueOnBaseCoord, 17},
    {5, meter_kind::kForceOnBaseCoord, 12}, {5, meter_kind::kTorqueOnBaseCoord, 13},
    {6, meter_kind::kForceOnBaseCoord, 12}, {6, meter_kind::kTorqueOnBaseCoord, 13},
};
static_assert(std::size(kTitleRows) == 31);

// Label lines of the template labels.
enum Label {
    // The values are line numbers in the string table entry kTemplateLabels, so they must change
    // together with its lines.
    kTime = 0, kComponent = 1, kV = 2, kA = 3, kR = 4, kW = 5, kAlf = 6, kMagV = 7, kMagA = 8, kW2 = 9,
    kMagW = 10, kAlf2 = 11, kMagAlf = 12, kM = 13, kMagM = 14, kTension = 15, kLength = 16, kF = 17,
    kMagF = 18, kT = 19, kMagT = 20, kTimeAxis = 21, kFrameAxis = 22, kImpulse = 23, kMagImpulse = 24,
    kImpulsiveTorque = 25, kComponent2 = 26,
};

// One template for one or more columns of a meter: `mask` holds a bit for each column the row
// serves, `label` is a line of the template labels, and `formula` still holds the @ tokens that
// ExpandTemplate replaces.
struct TemplateRow {
    int label;
    int subject;
    int kind;
    int mask;
    const char* formula;
};

// CreateMeter looks for these bits with 1 << (i - 1), where i = 2 stands for column 1 (y1) and i =
// 5 for column 4 (y4).
constexpr int kXYZ = TMeterCreator::kMaskXYZ;
constexpr int kY1 = TMeterCreator::kMaskY1;
constexpr int kY4 = TMeterCreator::kMaskY4;

// For a body with identifier 12 and kVelocity, the kXYZ row gives "Body[12].v.x", "Body[12].v.y"
// and "Body[12].v.z" for i = 2, 3 and 4, and the kY4 row gives "mag(Body[12].v)" for i = 5. Coord
// rows have no kY4 partner, so their meters end at column 3. The first matching row wins, so two
// rows with the same subject and kind must not share a mask bit.
constexpr TemplateRow kTemplateRows[] = {
    {kTime, 0, meter_kind::kTime, kY1, "time"},
    {kComponent, 2, meter_kind::kPosition, kXYZ, "Coord[@7].p.@3"},
    {kV, 2, meter_kind::kVelocity, kXYZ, "Coord[@7].v.@3"},
    {kA, 2, meter_kind::kAcceleration, kXYZ, "Coord[@7].a.@3"},
    {kR, 2, meter_kind::kOrientation, kXYZ, "Coord[@7].r.@3"},
    {kW, 2, meter_kind::kAngularVelocity, kXYZ, "Coord[@7].w.@3"},
    {kAlf, 2, meter_kind::kAngularAcceleration, kXYZ, "Coord[@7].alf.@3"},
    {kComponent, 1, meter_kind::kPosition, kXYZ, "Body[@7].p.@3"},
    {kV, 1, meter_kind::kVelocity, kXYZ, "Body[@7].v.@3"},
    {kMagV, 1, meter_kind::kVelocity, kY4, "mag(Body[@7].v)"},
    {kA, 1, meter_kind::kAcceleration, kXYZ, "Body[@7].a.@3"},
    {kMagA, 1, meter_kind::kAcceleration, kY4, "mag(Body[@7].a)"},
    {kR, 1, meter_kind::kOrientation, kXYZ, "Body[@7].r.@3"},
    {kW2, 1, meter_kind::kAngularVelocity, kXYZ, "Body[@7].w.@3"},
    {kMagW, 1, meter_kind::kAngularVelocity, kY4, "mag(Body[@7].w)"},
    {kAlf2, 1, meter_kind::kAngularAcceleration, kXYZ, "Body[@7].alf.@3"},
    {kMagAlf, 1, meter_kind::kAngularAcceleration, kY4, "mag(Body[@7].alf)"},
    {kM, 1, meter_kind::kLinearMomentum, kXYZ, "Body[@7].l.@3"},
    {kMagM, 1, meter_kind::kLinearMomentum, kY4, "mag(Body[@7].l)"},
    {kM, 1, meter_kind::kAngularMomentum, kXYZ, "Body[@7].h.@3"},
    {kMagM, 1, meter_kind::kAngularMomentum, kY4, "mag(Body[@7].h)"},
    {kM, 1, meter_kind::kPotentialEnergy, kXYZ, "Body[@7].pe.@3"},
    {kMagM, 1, meter_kind::kPotentialEnergy, kY4, "mag(Body[@7].pe)"},
    {kM, 1, meter_kind::kKineticEnergy, kXYZ, "Body[@7].ke.@3"},
    {kMagM, 1, meter_kind::kKineticEnergy, kY4, "mag(Body[@7].ke)"},
    {kM, 1, meter_kind::kKineticEnergySecond, kXYZ, "Body[@7].ke.@3"},
    {kMagM, 1, meter_kind::kKineticEnergySecond, kY4, "mag(Body[@7].ke)"},
    {kR, 4, meter_kind::kOrientation, kXYZ, "constraint[@7].r.@3"},
    {kW, 4, meter_kind::kAngularVelocity, kXYZ, "constraint[@7].w.@3"},
    {kMagW, 4, meter_kind::kAngularVelocity, kY4, "mag(constraint[@7].w)"},
    {kAlf, 4, meter_kind::kAngularAcceleration, kXYZ, "constraint[@7].alf.@3"},
    {kMagAlf, 4, meter_kind::kAngularAcceleration, kY4, "mag(constraint[@7].alf)"},
    {kTension, 4, meter_kind::kTension, kY1, "constraint[@7].tension"},
    {kImpulse, 4, meter_kind::kImpulsiveConstraintForce, kY1, "constraint[@7].tensionimpulse"},
    {kLength, 4, meter_kind::kLength, kY1, "constraint[@7].length"},
    {kF, 4, meter_kind::kForceOnBaseCoord, kXYZ, "constraint[@7].force.@3"},
    {kMagF, 4, meter_kind::kForceOnBaseCoord, kY4, "mag(constraint[@7].force)"},
    {kImpulse, 4, meter_kind::kImpulsiveForceOnBaseCoord, kXYZ, "constraint[@7].impulse.@3"},
    {kMagImpulse, 4, meter_kind::kImpulsiveForceOnBaseCoord, kY4, "mag(constraint[@7].impulse)"},
    {kT, 4, meter_kind::kTorqueOnBaseCoord, kXYZ, "constraint[@7].torque.@3"},
    {kMagT, 4, meter_kind::kTorqueOnBaseCoord, kY4, "mag(constraint[@7].torque)"},
    {kComponent2, 4, meter_kind::kImpulsiveTorqueOnBaseCoord, kXYZ, "constraint[@7].momentimpulse.@3"},
    {kImpulsiveTorque, 4, meter_kind::kImpulsiveTorqueOnBaseCoord, kY4, "mag(constraint[@7].momentimpulse)"},
    {kF, 5, meter_kind::kForceOnBaseCoord, kXYZ, "constraint[@7].force.@3"},
    {kMagF, 5, meter_kind::kForceOnBaseCoord, kY4, "mag(constraint[@7].force)"},
    {kT, 5, meter_kind::kTorqueOnBaseCoord, kXYZ, "constraint[@7].torque.@3"},
    {kMagT, 5, meter_kind::kTorqueOnBaseCoord, kY4, "mag(constraint[@7].torque)"},
    {kF, 6, meter_kind::kForceOnBaseCoord, kXYZ, "constraint[@7].force.@3"},
    {kMagF, 6, meter_kind::kForceOnBaseCoord, kY4, "mag(constraint[@7].force)"},
    {kT, 6, meter_kind::kTorqueOnBaseCoord, kXYZ, "constraint[@7].torque.@3"},
    {kMagT, 6, meter_kind::kTorqueOnBaseCoord, kY4, "mag(constraint[@7].torque)"},
    // The contact kinds between two bodies; the engine takes the bodies'
    // identifiers as plain numbers.
    {kF, 3, meter_kind::kContactForce, kXYZ, "normalforce(@7,@8).@3"},
    {kMagF, 3, meter_kind::kContactForce, kY4, "mag(normalforce(@7,@8))"},
    {kF, 3, meter_kind::kFrictionForce, kXYZ, "frictionforce(@7,@8).@3"},
    {kMagF, 3, meter_kind::kFrictionForce, kY4, "mag(frictionforce(@7,@8))"},
    {kImpulse, 3, meter_kind::kContactImpulse, kXYZ, "normalimpulse(@7,@8).@3"},
    {kMagImpulse, 3, meter_kind::kContactImpulse, kY4, "mag(normalimpulse(@7,@8))"},
};

// A null object gives empty text, so a template may name a second object that is not there.
std::string NameOf(TWorldObject* object) { return object ? object->GetName() : std::string(); }

// The index counts from 1. An object that is not a constraint, an index above the attachment count
// and an empty attachment all give empty text.
std::string AttachedCoordName(TWorldObject* object, long index) {
    auto* constraint = dynamic_cast<TConstraint*>(object);
    if (!constraint || constraint->GetAttachmentCount() < index) return std::string();
    TCoord* coord = constraint->GetAttachment(index);
    return coord ? coord->GetName() : std::string();
}

}  // namespace

TMeterCreator::TMeterCreator() : TGroup(true, false) {}

// The handler was made with a pointer to this creator, so it goes before the rest of the creator
// is taken apart.
TMeterCreator::~TMeterCreator() { handler_.reset(); }

std::unique_ptr<TaggedObject> TMeterCreator::CreateObject() { return std::make_unique<TMeterCreator>(); }

const ClassTagEntry& TMeterCreator::GetClassEntry() const {
    static const ClassTagEntry& entry = (RegisterCoreClasses(), ClassEntryFor(kCreatorTag));
    return entry;
}

void TMeterCreator::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(kCreatorTag); }

void TMeterCreator::SetSubject(TWorldObject* world) {
    TGroup::SetSubject(world);
    // The old handler goes before a new one is made, so there are never two for one creator.
    // Without a world there is none.
    handler_.reset();
    if (world) handler_ = std::make_unique<CMeasureHandler>(this);
}

int TMeterCreator::KindOfCommand(unsigned commandId) {
    // The range test has to come first: the ids are unsigned, and a smaller id would wrap to a
    // huge index. As an example, kMeasureTime + 2 gives kVelocity.
    if (commandId >= cmd::kMeasureTime && commandId <= cmd::kMeasureFrictionForce)
        return kCommandKinds[commandId - cmd::kMeasureTime];
    // The impulse meters' kinds are their commands' ids.
    if (commandId >= cmd::kMeasureImpulsiveForceOnBaseCoord && commandId <= cmd::kMeasureConstraintImpulsiveForce)
        return static_cast<int>(commandId);
    return 0;
}

// --- Templates

void TMeterCreator::GetMeterTitle(int subject, int kind, std::string& title, TWorldObject* first,
                                  TWorldObject* second) {
    // Cleared first, so a pair without a row leaves empty text and not the caller's old title.
    title.clear();
    for (const TitleRow& row : kTitleRows) {
        if (row.subject != subject || row.kind != kind) continue;
        title = LoadSubString(meter_strings::kTitles, row.line);
        // Component 0 has no axis letter, so an @3 in a title would expand to nothing.
        ExpandTemplate(title, 0, first, second);
        return;
    }
}

// Replaces the tokens @1 to @8 in one pass from left to right. The result is built in `out` and
// the inserted text is not scanned again, so an object whose name contains "@2" keeps it
// literally. A token whose object is missing or of the wrong type vanishes without a trace.
void TMeterCreator::ExpandTemplate(std::string& text, int component, TWorldObject* first, TWorldObject* second) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        // At the last character there is no token to look at; the '\0' falls outside '1' to '8',
        // so a closing '@' is copied as it is. "@9" is kept in the same way.
        const char token = at + 1 < text.size() ? text[at + 1] : '\0';
        if (c != '@' || token < '1' || token > '8') {
            out += c;
            continue;
        }
        // Steps over the digit, so that only what follows the token is read next.
        ++at;
        switch (token) {
            case '1':
                out += NameOf(first);
                break;
            case '2':
                out += NameOf(second);
                break;
            case '3':
                // Components 2, 3 and 4 give x, y and z, matching columns 1 to 3 of the meter;
                // others insert nothing.
                if (component >= 2 && component <= 4) out += static_cast<char>('x' + (component - 2));
                break;
            case '4':
                // dynamic_cast of a null pointer is null, so a missing first object needs no test
                // of its own.
                if (auto* constraint = dynamic_cast<TConstraint*>(first)) {
                    std::string type;
                    constraint->GetTypeName(type);
                    out += type;
                }
                break;
            case '5':
                out += AttachedCoordName(first, 1);
                break;
            case '6':
                out += AttachedCoordName(first, 2);
                break;
            case '7':
                // Formulas refer to objects by identifier, which is why they use @7 and @8 where
                // titles and labels can use the names of @1 and @2.
                if (first) out += std::to_string(first->GetId());
                break;
            case '8':
                if (second) out += std::to_string(second->GetId());
                break;
            default:
                break;
        }
    }
    text = std::move(out);
}

// Gives the raw texts, tokens still in them. When no row matches, both outputs are left as they
// were, and CreateMeter relies on this to recognise an unused column by its empty label.
bool TMeterCreator::FindTemplate(int subject, int kind, int mask, std::string& formula, std::string& label) {
    for (const TemplateRow& row : kTemplateRows) {
        if (row.subject != subject || row.kind != kind || (row.mask & mask) == 0) continue;
        formula = row.formula;
        label = LoadSubString(meter_strings::kTemplateLabels, row.label);
        return true;
    }
    return false;
}

// --- Selection

int TMeterCreator::CountSelected(FourCC tag, int limit, TWorldObject** first, TWorldObject** second) {
    // Reset before anything can return, so the callers read null when there is no selection
    // manager or too few objects match.
    if (first) *first = nullptr;
    if (second) *second = nullptr;
    SelectionManagerServices* manager = FindSelectionManager(GetWorldOf(this));
    if (!manager) return 0;
    const ObservableList& selection = manager->GetSelection();
    int count = 0;
    // The selection counts from 1. The search stops at `limit`, so a result equal to the limit
    // means "at least that many": callers that need exactly one object pass 2 and compare with 1.
    for (long i = 1; i <= selection.GetCount() && count < limit; ++i) {
        TWorldObject* object = selection[i];
        if (!object || !object->IsKindOfTag(tag)) continue;
        // The outputs follow selection order, which decides which body becomes @7 and which @8 in
        // a contact formula. `second` can be filled only with a limit of 2 or more.
        if (count == 0 && first) *first = object;
        if (count == 1 && second) *second = object;
        ++count;
    }
    return count;
}

// The limit of 3 tells exactly two bodies from more: three or ten selected bodies both give 3,
// which fits no meter.
int TMeterCreator::GetSelectedBodyCount() { return CountSelected(tags::kMass, 3); }

TConstraint* TMeterCreator::GetSingleConstraint(bool* twoPoint) {
    TWorldObject* object = nullptr;
    auto* constraint = CountSelected(tags::kCnst, 2, &object) == 1 ? dynamic_cast<TConstraint*>(object) : nullptr;
    // Written on every call, false when there is no single constraint, so the caller's flag never
    // keeps an old value.
    if (twoPoint) *twoPoint = constraint && constraint->IsPointToPoint();
    return constraint;
}

TConstraint* TMeterCreator::GetSingleForceElement() {
    TWorldObject* object = nullptr;
    // The count is over force elements alone, so other selected objects do not get in the way. The
    // cast makes the result null if the object is not a TConstraint.
    return CountSelected(tags::kforc, 2, &object) == 1 ? dynamic_cast<TConstraint*>(object) : nullptr;
}

TConstraint* TMeterCreator::GetSingleTorqueElement() {
    TWorldObject* object = nullptr;
    return CountSelected(tags::ktorq, 2, &object) == 1 ? dynamic_cast<TConstraint*>(object) : nullptr;
}

TWorldObject* TMeterCreator::GetSingleCoord() {
    TWorldObject* object = nullptr;
    return CountSelected(tags::kCoord, 2, &object) == 1 ? object : nullptr;
}

TConstraint* TMeterCreator::GetSingleJoint() {
    bool twoPoint = false;
    TConstraint* constraint = GetSingleConstraint(&twoPoint);
    // A joint here is a single constraint that is not point to point and is none of the three
    // kinds excluded below.
    if (!constraint || twoPoint) return nullptr;
    if (constraint->IsKindOfTag(tags::kforc) || constraint->IsKindOfTag(tags::ktorq) ||
        constraint->IsKindOfTag(tags::kGlobalConstant))
        return nullptr;
    return constraint;
}

// Tries the subjects in a fixed order, so with a mixed selection the first match decides: one body
// and one coord count as a body. CanMeasure tests each kind on its own and does not use this
// order.
int TMeterCreator::GetSubjectKind(int kind) {
    if (kind == meter_kind::kTime) return kNoSubject;
    const int bodies = GetSelectedBodyCount();
    // Three or more bodies match neither test, and the search goes on with coords and constraints.
    if (bodies == 2) return kTwoBodies;
    if (bodies == 1) return kBody;
    if (GetSingleCoord()) return kCoord;
    // The force and torque tests sit inside this one, so such an element is found only when it is
    // the single selected constraint. An element that carries both tags counts as a torque
    // element.
    if (GetSingleConstraint()) {
        if (GetSingleTorqueElement()) return kTorqueElement;
        if (GetSingleForceElement()) return kForceElement;
        return kConstraint;
    }
    return kNoSubject;
}

bool TMeterCreator::CanMeasure(int kind) {
    bool twoPoint = false;
    switch (kind) {
        case meter_kind::kTime:
            return true;
        case meter_kind::kPosition:
        case meter_kind::kVelocity:
        case meter_kind::kAcceleration:
            return GetSelectedBodyCount() == 1 || GetSingleCoord();
        case meter_kind::kLinearMomentum:
            return GetSelectedBodyCount() == 1;
        case meter_kind::kContactForce:
        case meter_kind::kFrictionForce:
        case meter_kind::kContactImpulse:
            return GetSelectedBodyCount() == 2;
        case meter_kind::kTension:
        case meter_kind::kLength:
        case meter_kind::kImpulsiveConstraintForce:
            // GetSingleConstraint fills twoPoint before && reads it; the operands must stay in
            // this order here and in the cases below.
            return GetSingleConstraint(&twoPoint) && twoPoint;
        case meter_kind::kForceOnBaseCoord:
            // A force element passes whether or not it is point to point; another constraint
            // passes only when it is not.
            return GetSingleForceElement() || (GetSingleConstraint(&twoPoint) && !twoPoint);
        case meter_kind::kTorqueOnBaseCoord:
            return GetSingleTorqueElement() || (GetSingleConstraint(&twoPoint) && !twoPoint);
        case meter_kind::kImpulsiveForceOnBaseCoord:
        case meter_kind::kImpulsiveTorqueOnBaseCoord:
            return GetSingleConstraint(&twoPoint) && !twoPoint;
        case meter_kind::kOrientation:
        case meter_kind::kAngularVelocity:
        case meter_kind::kAngularAcceleration:
            // GetSingleJoint keeps out point-to-point constraints as well as force and torque
            // elements.
            return GetSelectedBodyCount() == 1 || GetSingleCoord() || GetSingleJoint();
        default:
            return false;
    }
}

// --- Making a meter

TWorldObject* TMeterCreator::CreateMeter(int kind) {
    TWorld* world = GetWorldOf(this);
    if (!world) return nullptr;

    // CanMeasure is not asked here. A kind that has no template rows for the subject still makes a
    // meter, with the x column alone.
    const int subject = GetSubjectKind(kind);
    TWorldObject* first = nullptr;
    TWorldObject* second = nullptr;
    switch (subject) {
        case kBody:
            CountSelected(tags::kMass, 1, &first);
            break;
        case kCoord:
            CountSelected(tags::kCoord, 1, &first);
            break;
        case kTwoBodies:
            CountSelected(tags::kMass, 2, &first, &second);
            break;
        case kConstraint:
            // A limit of 1 is enough, since GetSubjectKind has just found exactly one constraint.
            CountSelected(tags::kCnst, 1, &first);
            // The engine reports the loads of measurable constraints only.
            if (first) first->SetBoolAttr(FourCC(kMeasurableAttribute), true);
            break;
        case kForceElement:
            CountSelected(tags::kforc, 1, &first);
            break;
        case kTorqueElement:
            CountSelected(tags::ktorq, 1, &first);
            break;
        default:
            break;
    }

    // Belongs to this method until AddChild hands it to the world, so a failure up to then must
    // destroy it. Identifier and name are set first, and the meter enters the world with both.
    auto* meter = new TMeter();
    try {
        meter->SetId(world->NewObjectId());
        std::string title;
        GetMeterTitle(subject, kind, title, first, second);
        if (!title.empty()) meter->SetName(title);
        world->AddChild(meter);
    } catch (...) {
        meter->Destroy();
        throw;
    }

    // Here i is the column number plus one, the same count that ExpandTemplate takes as component.
    // Both texts start empty on each turn, so nothing carries over from the column before.
    for (int i = 1; i <= 5; ++i) {
        std::string formula;
        std::string label;
        if (i == 1) {
            // Time is the x axis of the other meters, so a meter of time itself is drawn against
            // the frame number: x is "frame()" and y1 is "time".
            formula = kind == meter_kind::kTime ? "frame()" : "time";
            label = LoadSubString(meter_strings::kTemplateLabels, kind == meter_kind::kTime ? kFrameAxis : kTimeAxis);
        } else if (FindTemplate(subject, kind, 1 << (i - 1), formula, label)) {
            ExpandTemplate(formula, i, first, subject == kTwoBodies ? second : nullptr);
            ExpandTemplate(label, i, first, subject == kTwoBodies ? second : nullptr);
        }
        // Leaves out columns without a template. For kTension only the y1 row exists, so i = 3, 4
        // and 5 are skipped and the meter ends with 2 columns.
        if (label.empty()) continue;
        TFormulaField field;
        field.SetFormula(formula);
        // The formula goes first because it makes the column; SetColumnLabel ignores a column that
        // does not exist yet.
        meter->SetColumnFormula(i - 1, field);
        meter->SetColumnLabel(i - 1, label);
    }
    // Places the new meter window among the others on the right.
    if (HasMainWindow()) GetMainWindow().TileChildWindows(2);
    return meter;
}
