/*
 * Keeps one set of integration and accuracy settings and serves the same fields by three routes:
 * plain getters, attributes keyed by control id, and numbered records in a stream. Reals coming in
 * by attribute or record pass through Accept, so a refused number leaves the previous value in
 * place. Attribute changes and the main settings record finish with AnnounceEngineChange, after
 * the fields hold their new values. For output, WriteRecords picks the records of a document and
 * WriteExtraRecords those of an engine description, while WriteRecord supplies the body of each.
 * Gravity is not stored here but looked up in the world at the moment it is written.
 */
#include "document/run/TEngineSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/CoreClasses.h"
#include "core/TFormulaField.h"
#include "core/Tags.h"
#include "document/run/CAccuracyHandler.h"
#include "model/TGravity.h"
#include "model/TJointBase.h"
#include "model/TWorld.h"

namespace {


// Attributes, by the accuracy dialog's control ids.
const FourCC kEulerChoice(1152u);
const FourCC kKuttaMersonChoice(1153u);
const FourCC kFixedChoice(1154u);
const FourCC kVariableChoice(1155u);
const FourCC kWarnInaccurate(1165u);
const FourCC kWarnOverlap(1166u);
const FourCC kWarnRedundant(1341u);
const FourCC kWarnInconsistent(1168u);
// The three reset ids act as buttons: SetBoolAttr turns them into levels 0, 2 and 3 whatever
// boolean comes along, and GetBoolAttr has no case for them.
const FourCC kResetLevel0(101u);
const FourCC kResetLevel2(102u);
const FourCC kResetLevel3(103u);
const FourCC kAnimationStep(201u);
// The rate is no field of its own but the reciprocal of the animation step: a step of 0.02 reads
// as 50, and setting 25 stores 0.04.
const FourCC kAnimationRate(211u);
const FourCC kPositionError(221u);
const FourCC kOrientationError(231u);
// Also derived: reading divides the animation step by the steps per frame, and setting it changes
// the animation step.
const FourCC kIntegrationStep(1322u);
const FourCC kOverlapFactor(1354u);
const FourCC kAssemblyError(1163u);
const FourCC kStepsPerFrame(1327u);
const FourCC kSignificantDigits(1164u);
const FourCC kDefaultAction(1353u);

// For a double, min() is the smallest normal positive number, not the most negative one. It is the
// lower bound reported for the real attributes, as zero itself is refused.
constexpr double kSmallestPositive = std::numeric_limits<double>::min();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kLargestOverlap = 1.0;
constexpr int32_t kLongMax = 2147483647;
constexpr long kStepForm = 3;  // the form of 5206 that carries the flags

// A tolerance, length, angle or time must be a positive number; the overlap
// factor is at most 1 besides.
bool IsAcceptable(double value, double max = kInfinity) { return std::isfinite(value) && value > 0.0 && value <= max; }

// Replaces the value only with an acceptable one, so that a bad entry (or a
// bad number in a file) leaves the setting as it was.
bool Accept(double& field, double value, double max = kInfinity) {
    // NaN and both infinities fail the finite test, so the infinite default of max means "no upper
    // limit" and does not let infinity in. With max at 1.0, a value of 1.0 passes and 1.5 is
    // refused.
    if (!IsAcceptable(value, max)) return false;
    field = value;
    return true;
}

// Saturates where a bare cast would wrap: 40000 becomes 32767, not -25536. The clamp returns a
// reference that may point to a temporary bound, so the cast must stay in the same expression.
int16_t ToDigits(long value) {
    return static_cast<int16_t>(std::clamp<long>(value, std::numeric_limits<int16_t>::min(),
                                                 std::numeric_limits<int16_t>::max()));
}

}  // namespace

// The in-class initialisers hold the same values as RestoreDefaults, so a new object is at its
// defaults. It has no handler until SetSubject gives it a world.
TEngineSettings::TEngineSettings() : TGroup(true, true) {}

// Defined here because destroying handler_ needs the complete CAccuracyHandler type, which the
// header only forward-declares.
TEngineSettings::~TEngineSettings() = default;

std::unique_ptr<TaggedObject> TEngineSettings::CreateObject() { return std::make_unique<TEngineSettings>(); }

const ClassTagEntry& TEngineSettings::GetClassEntry() const {
    // The comma expression makes sure the core classes are registered before the lookup. Being a
    // static local, it runs on the first call only, and later calls reuse the reference.
    static const ClassTagEntry& entry = (RegisterCoreClasses(), ClassEntryFor(EngineSettingsServices::kSettingsTag));
    return entry;
}

void TEngineSettings::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(EngineSettingsServices::kSettingsTag); }

void TEngineSettings::SetSubject(TWorldObject* world) {
    TGroup::SetSubject(world);
    // The old handler goes before the new one is built; a plain assignment would construct the new
    // one first, and two would exist for a moment. With a null world none is made and
    // GetAccuracyHandler returns null.
    handler_.reset();
    if (world) handler_ = std::make_unique<CAccuracyHandler>(this, world);
}

// Call this after the fields are set, so that anyone reading the settings in response sees the new
// state.
void TEngineSettings::AnnounceEngineChange() { AnnounceChange(nullptr, tags::kEngineChange); }

// --- Values

double TEngineSettings::GetIntegrationStep() const {
    // With the defaults this is 0.02 / 2 = 0.01. The settings record stores the count as read, so
    // the test keeps a zero or negative count from giving an infinite or negative step.
    return stepsPerFrame_ < 1 ? animationStep_ : animationStep_ / static_cast<double>(stepsPerFrame_);
}

double TEngineSettings::GetTolerance() const {
    // Whole powers of ten up to 1e22 are exact doubles, so one division gives
    // the nearest double to the tolerance (1e-7 for 7 digits, exactly).
    const int digits = significantDigits_;
    if (digits >= -22 && digits <= 22) {
        double power = 1.0;
        // For 5 digits the loop builds 100000 and the result is 1e-5; for -2 digits it builds 100
        // and returns that directly.
        for (int i = 0; i < std::abs(digits); ++i) power *= 10.0;
        return digits >= 0 ? 1.0 / power : power;
    }
    // Beyond 22 digits the powers are no longer exact, so pow serves as well. Extreme counts leave
    // the range of a double: 400 digits give 0 and -400 give infinity.
    return std::pow(10.0, -digits);
}

bool TEngineSettings::IsAtDefaults() const {
    // The assembly flag counts too, so an object with the flag set is never at its defaults. Keep
    // this list in step with RestoreDefaults: a field missing here could stay changed, because
    // ResetToDefaults returns early when this says true.
    return reserved_ == 0 && integrator_ == kDefaultIntegrator && stepsPerFrame_ == kDefaultStepsPerFrame &&
           variableStep_ && animationStep_ == kDefaultAnimationStep && positionError_ == kDefaultPositionError &&
           orientationError_ == kDefaultOrientationError && assemblyError_ == kDefaultAssemblyError &&
           overlapFactor_ == kDefaultOverlapFactor && significantDigits_ == kDefaultSignificantDigits &&
           warnInaccurate_ && !warnRedundant_ && warnInconsistent_ && warnOverlap_;
}

void TEngineSettings::RestoreDefaults() {
    // Writes the fields directly and not through the attribute setters, so that a reset gives one
    // announcement from ResetToDefaults and not one for each field.
    reserved_ = 0;
    integrator_ = kDefaultIntegrator;
    stepsPerFrame_ = kDefaultStepsPerFrame;
    variableStep_ = true;
    animationStep_ = kDefaultAnimationStep;
    positionError_ = kDefaultPositionError;
    orientationError_ = kDefaultOrientationError;
    assemblyError_ = kDefaultAssemblyError;
    overlapFactor_ = kDefaultOverlapFactor;
    significantDigits_ = kDefaultSignificantDigits;
    warnInaccurate_ = true;
    warnRedundant_ = false;
    warnInconsistent_ = true;
    warnOverlap_ = true;
}

void TEngineSettings::ResetToDefaults(long level) {
    // Returning early when nothing differs matters, because an announcement costs the user the
    // frame history.
    if (level == 3 || IsAtDefaults()) return;
    RestoreDefaults();
    AnnounceEngineChange();
}

// --- Attributes

bool TEngineSettings::GetBoolAttr(FourCC attribute, bool* value, bool* editable) {
    // Writes *editable only to make it false, so the caller must set it to true beforehand. An
    // integrator number other than 0 or 3, which a record can bring in, makes both integrator
    // choices read false.
    if (attribute == kEulerChoice) {
        *value = integrator_ == kEuler;
    } else if (attribute == kKuttaMersonChoice) {
        *value = integrator_ == kKuttaMerson;
    } else if (attribute == kFixedChoice) {
        *value = !variableStep_;
    } else if (attribute == kVariableChoice) {
        *value = variableStep_;
        // Euler always takes fixed steps.
        if (integrator_ == kEuler) *editable = false;
    } else if (attribute == kWarnInaccurate) {
        *value = warnInaccurate_;
    } else if (attribute == kWarnOverlap) {
        *value = warnOverlap_;
    } else if (attribute == kWarnRedundant) {
        *value = warnRedundant_;
    } else if (attribute == kWarnInconsistent) {
        *value = warnInconsistent_;
    } else {
        return TGroup::GetBoolAttr(attribute, value, editable);
    }
    return true;
}

bool TEngineSettings::SetBoolAttr(FourCC attribute, bool value) {
    if (attribute == kEulerChoice || attribute == kKuttaMersonChoice) {
        // A radio button switched off says nothing about which one is on.
        if (!value) return true;
        // Euler takes the variable step away as well, but Kutta-Merson does not give it back: from
        // the defaults, choosing Euler and then Kutta-Merson ends with fixed steps.
        if (attribute == kEulerChoice) {
            integrator_ = kEuler;
            variableStep_ = false;
        } else {
            integrator_ = kKuttaMerson;
        }
    } else if (attribute == kFixedChoice || attribute == kVariableChoice) {
        // Either button of the pair can arrive with either value, so the fixed one is inverted:
        // fixed off means variable on. An unchanged choice returns before the announcement,
        // whereas the warning flags announce even when set to the value they had.
        const bool variable = attribute == kVariableChoice ? value : !value;
        if (variable == variableStep_) return true;
        variableStep_ = variable;
    } else if (attribute == kWarnInaccurate) {
        warnInaccurate_ = value;
    } else if (attribute == kWarnOverlap) {
        warnOverlap_ = value;
    } else if (attribute == kWarnRedundant) {
        warnRedundant_ = value;
    } else if (attribute == kWarnInconsistent) {
        warnInconsistent_ = value;
    } else if (attribute == kResetLevel0 || attribute == kResetLevel2 || attribute == kResetLevel3) {
        // ResetToDefaults makes its own announcement when one is due, so this branch returns and
        // skips the common one below.
        ResetToDefaults(attribute == kResetLevel0 ? 0 : attribute == kResetLevel2 ? 2 : 3);
        return true;
    } else {
        return TGroup::SetBoolAttr(attribute, value);
    }
    AnnounceEngineChange();
    return true;
}

bool TEngineSettings::GetRealAttr(FourCC attribute, double* value, double* min, double* max,
                                  TDimensionCode* dimension, bool* editable) {
    // A matching branch fills in the value and dimension and shares the lower bound at the end.
    // *max is written for the overlap factor only and *editable not at all, so the caller must
    // preset both.
    if (attribute == kAnimationStep) {
        *value = animationStep_;
        *dimension = kDimTime;
    } else if (attribute == kAnimationRate) {
        *value = 1.0 / animationStep_;
        *dimension = kDimFrequency;
    } else if (attribute == kPositionError) {
        *value = positionError_;
        *dimension = kDimLength;
    } else if (attribute == kOrientationError) {
        *value = orientationError_;
        *dimension = kDimAngle;
    } else if (attribute == kIntegrationStep) {
        *value = GetIntegrationStep();
        *dimension = kDimTime;
    } else if (attribute == kOverlapFactor) {
        *value = overlapFactor_;
        *dimension = kDimNone;
        *max = kLargestOverlap;
    } else if (attribute == kAssemblyError) {
        *value = assemblyError_;
        *dimension = kDimLength;
    } else {
        // Leaves before the shared lower bound is set, so the range answered by the group stays as
        // it is.
        return TGroup::GetRealAttr(attribute, value, min, max, dimension, editable);
    }
    *min = kSmallestPositive;
    return true;
}

bool TEngineSettings::SetRealAttr(FourCC attribute, double value) {
    bool accepted = false;
    if (attribute == kAnimationStep) {
        accepted = Accept(animationStep_, value);
    } else if (attribute == kAnimationRate) {
        // A tiny rate would make the frame time infinite.
        accepted = IsAcceptable(value) && Accept(animationStep_, 1.0 / value);
    } else if (attribute == kPositionError) {
        accepted = Accept(positionError_, value);
    } else if (attribute == kOrientationError) {
        accepted = Accept(orientationError_, value);
    } else if (attribute == kIntegrationStep) {
        // The steps per frame stay and the animation step is rescaled: with 2 steps, asking for
        // 0.005 stores 0.01. Counts below one are taken as 1, to agree with GetIntegrationStep.
        // Accept checks the product again because it can overflow to infinity.
        const double steps = static_cast<double>(std::max(1L, stepsPerFrame_));
        accepted = IsAcceptable(value) && Accept(animationStep_, steps * value);
    } else if (attribute == kOverlapFactor) {
        accepted = Accept(overlapFactor_, value, kLargestOverlap);
    } else if (attribute == kAssemblyError) {
        accepted = Accept(assemblyError_, value);
    } else {
        return TGroup::SetRealAttr(attribute, value);
    }
    // A refused value is answered, but nothing changed and nobody is told.
    if (accepted) AnnounceEngineChange();
    return true;
}

bool TEngineSettings::GetLongAttr(FourCC attribute, int32_t* value, bool* editable) {
    if (attribute == kStepsPerFrame) {
        *value = static_cast<int32_t>(stepsPerFrame_);
        return true;
    }
    if (attribute == kSignificantDigits) {
        *value = significantDigits_;
        return true;
    }
    return TGroup::GetLongAttr(attribute, value, editable);
}

bool TEngineSettings::SetLongAttr(FourCC attribute, int32_t value) {
    if (attribute == kStepsPerFrame) {
        // Unlike a bad real, a count below one is not refused but raised to 1, and the change is
        // announced.
        stepsPerFrame_ = std::max<long>(1, value);
    } else if (attribute == kSignificantDigits) {
        // Negative digits are allowed and give a tolerance above 1; numbers too large for 16 bits
        // are held at the limit.
        significantDigits_ = ToDigits(value);
    } else {
        return TGroup::SetLongAttr(attribute, value);
    }
    AnnounceEngineChange();
    return true;
}

bool TEngineSettings::GetDoAttr(FourCC attribute) {
    // The action is available exactly when ResetToDefaults(2), which SetDoAttr calls, would change
    // something.
    if (attribute == kDefaultAction) return !IsAtDefaults();
    return TGroup::GetDoAttr(attribute);
}

bool TEngineSettings::SetDoAttr(FourCC attribute) {
    if (attribute != kDefaultAction) return TGroup::SetDoAttr(attribute);
    ResetToDefaults(2);
    return true;
}

// --- Records

bool TEngineSettings::ReadRecord(long kind, ObjectStreamReader* reader) {
    // Values come in stream order, so reads whose result is dropped must stay: they move the
    // reader to the next value. Likewise Accept may refuse a number, but the number has been
    // consumed by then.
    switch (kind) {
        case kSettingsRecord: {
            for (int i = 0; i < 5; ++i) reader->ReadBool();
            Accept(animationStep_, reader->ReadReal());
            // Taken as it stands, even below one; GetIntegrationStep and SetRealAttr then treat it
            // as one step.
            stepsPerFrame_ = reader->ReadLong();
            variableStep_ = reader->ReadBool();
            Accept(positionError_, reader->ReadReal());
            reader->ReadReal();
            significantDigits_ = ToDigits(reader->ReadLong());
            Accept(assemblyError_, reader->ReadReal());
            warnInaccurate_ = reader->ReadBool();
            warnRedundant_ = reader->ReadBool();
            warnInconsistent_ = reader->ReadBool();
            warnOverlap_ = reader->ReadBool();
            integrator_ = reader->ReadLong();
            reader->ReadLong();
            // One announcement for the whole record, once its last value has been read.
            AnnounceEngineChange();
            return true;
        }
        case kOrientationRecord:
            // Sets its field without an announcement, as do the overlap record and several of the
            // older ones.
            Accept(orientationError_, reader->ReadReal());
            return true;
        case kOverlapRecord:
            Accept(overlapFactor_, reader->ReadReal(), kLargestOverlap);
            return true;
        case kOldIntegratorRecord: {
            for (int i = 0; i < 2; ++i) reader->ReadReal();
            // Only the low byte names the integrator: a stored 0x0103 gives 3, Kutta-Merson.
            integrator_ = reader->ReadLong() & 0xFF;
            for (int i = 0; i < 10; ++i) reader->ReadReal();
            significantDigits_ = ToDigits(reader->ReadLong());
            return true;
        }
        case kOldStepRecord: {
            // The form comes first because it decides how long the record is. Only form 3 goes on
            // after the second skipped flag; reading further for another form would run into
            // whatever follows.
            const long form = reader->ReadLong();
            Accept(animationStep_, reader->ReadReal());
            reader->ReadBool();
            Accept(positionError_, reader->ReadReal());
            reader->ReadBool();
            if (form == kStepForm) {
                reader->ReadReal();
                variableStep_ = reader->ReadBool();
                for (int i = 0; i < 3; ++i) reader->ReadBool();
                // The warnings lie between skipped flags, and none of them is taken as the overlap
                // warning, which has an older record of its own.
                warnInaccurate_ = reader->ReadBool();
                reader->ReadBool();
                warnRedundant_ = reader->ReadBool();
                warnInconsistent_ = reader->ReadBool();
                reader->ReadBool();
            }
            AnnounceEngineChange();
            return true;
        }
        case kOldOverlapWarningRecord:
            warnOverlap_ = reader->ReadBool();
            for (int i = 0; i < 4; ++i) reader->ReadLong();
            return true;
        case kOldStepsRecord: {
            for (int i = 0; i < 3; ++i) reader->ReadBool();
            // Here a count below one is raised to 1 on reading, unlike in the settings record.
            stepsPerFrame_ = std::max(1L, reader->ReadLong());
            Accept(assemblyError_, reader->ReadReal());
            return true;
        }
        case kResetRecord:
            // The record holds just a level, so its place in the stream matters: a reset overrides
            // the settings read before it, and records after it override the reset.
            ResetToDefaults(reader->ReadLong());
            return true;
        default:
            return TGroup::ReadRecord(kind, reader);
    }
}

bool TEngineSettings::WriteRecord(long kind, ObjectStreamWriter* writer) {
    switch (kind) {
        case kIntegrationRecord:
            // ReadRecord has no case for this record. A document gets these settings back from the
            // settings record instead, so a new setting that must be saved belongs there too.
            writer->WriteLong(integrator_);
            writer->WriteBool(variableStep_);
            writer->WriteLong(stepsPerFrame_);
            // This record carries derived numbers, the step and the tolerance, in place of the
            // animation step and digit count behind them: 0.01 and 1e-5 with the defaults.
            writer->WriteReal(GetIntegrationStep());
            writer->WriteReal(positionError_);
            writer->WriteReal(GetTolerance());
            writer->WriteReal(assemblyError_);
            writer->WriteReal(0.0);
            writer->WriteBool(warnInaccurate_);
            writer->WriteBool(warnOverlap_);
            writer->WriteBool(warnRedundant_);
            writer->WriteBool(warnInconsistent_);
            writer->WriteLong(reserved_);
            for (int i = 0; i < 3; ++i) writer->WriteLong(kLongMax);
            return true;
        case kSettingsRecord:
            // Must match the order in ReadRecord value for value. The constants fill the slots the
            // reader skips, so dropping one would shift everything after it. The warnings are also
            // ordered differently here than in the integration record, where overlap comes second.
            for (int i = 0; i < 5; ++i) writer->WriteBool(false);
            writer->WriteReal(animationStep_);
            writer->WriteLong(stepsPerFrame_);
            writer->WriteBool(variableStep_);
            writer->WriteReal(positionError_);
            writer->WriteReal(0.0);
            writer->WriteLong(significantDigits_);
            writer->WriteReal(assemblyError_);
            writer->WriteBool(warnInaccurate_);
            writer->WriteBool(warnRedundant_);
            writer->WriteBool(warnInconsistent_);
            writer->WriteBool(warnOverlap_);
            writer->WriteLong(integrator_);
            writer->WriteLong(3);
            return true;
        case kOrientationRecord:
            writer->WriteReal(orientationError_);
            return true;
        case kOverlapRecord:
            writer->WriteReal(overlapFactor_);
            return true;
        case kGravityRecord:
            WriteGravity(writer);
            return true;
        default:
            return TGroup::WriteRecord(kind, writer);
    }
}

void TEngineSettings::WriteGravity(ObjectStreamWriter* writer) {
    TWorld* world = GetWorldOf(this);
    // Without a world, or without a TGravity under that tag, the pointer is null and the type
    // becomes kNone. The formula and constant below are therefore asked for only when there is an
    // object to ask.
    const auto* gravity = world ? dynamic_cast<const TGravity*>(world->FindObjectByTag(TGravity::kGravityTag)) : nullptr;
    const long type = gravity ? gravity->GetGravityType() : TGravity::kNone;
    writer->WriteLong(type);
    // The three formulas are written for every type, as zeros unless gravity is uniform. Mutual
    // gravity adds one real at the end, so the record's length depends on the type written first.
    for (int i = 0; i < 3; ++i)
        writer->WriteFormula(type == TGravity::kUniform ? gravity->GetVectorComponent(i) : TFormulaField(0.0));
    if (type == TGravity::kMutual) writer->WriteReal(gravity->GetGravitationalConstant());
}

void TEngineSettings::WriteRecords(ObjectStreamWriter* writer) {
    // Gravity is left out of the document's records, since it belongs to another object of the
    // world and goes only into the engine's description.
    for (long kind : {kIntegrationRecord, kSettingsRecord, kOrientationRecord, kOverlapRecord})
        writer->WriteRecord(this, kind, 0);
    TGroup::WriteRecords(writer);
}

bool TEngineSettings::WriteExtraRecords(ObjectStreamWriter* writer, long purpose) {
    if (purpose == kEngineDescriptionPurpose) {
        // The orientation error reaches the engine only through 43.
        for (long kind : {kIntegrationRecord, kOrientationRecord, kGravityRecord, kOverlapRecord})
            writer->WriteRecord(this, kind, 0);
        return true;
    }
    if (purpose == kAssemblyPurpose) {
        // No gravity, orientation or overlap record is written for an assembly.
        writer->WriteRecord(this, kIntegrationRecord, 0);
        return true;
    }
    // Any other purpose writes nothing, and false tells the caller so; the group is not asked.
    return false;
}
