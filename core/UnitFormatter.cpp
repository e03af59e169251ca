/*
 * Finds the display unit for a dimension and uses it to scale values, supply labels and stream
 * units. A lookup normalises the angle exponent, then tries the chosen units, the cache of
 * compound units, the special rules and finally a greedy composition, stopping at the first hit.
 * Special rules look up their parts through the same lookup, so one request may cache several
 * units. Cached units are products of the chosen ones, so the cache has to be cleared whenever a
 * chosen unit changes, as loading a preset does.
 */
#include "core/UnitFormatter.h"

#include <cmath>
#include <cstdint>

#include "core/NumberFormat.h"
#include "core/ObjectStreamInterfaces.h"
#include "core/UnitResources.h"

namespace {

// A negative power puts the part's label in the denominator and divides by its size.
struct Factor {
    TDimensionCode quantity;
    short power;
};

// The code packs signed four-bit exponents from the top: mass, length, time, angle, current. In
// 0x1fe00000 the digits 1, f, e mean mass 1, length -1, time -2, which is force (0x11e00000) times
// length to the -2. Only the first count factors are read.
struct SpecialRule {
    std::uint32_t code;
    Factor factors[4];
    int count;
    bool markTorque;
};

// Dimensions shown as a product of named quantities rather than composed
// freely: these read better as the engineer writes them (N/m rather than
// kg/s^2).
const SpecialRule kSpecialRules[] = {
    {0x10e00000u, {{kDimForce, 1}, {kDimLength, -1}}, 2, false},                  // stiffness
    {0x12e00000u, {{kDimForce, 1}, {kDimLength, 1}}, 2, false},                   // energy without a unit
    {0x13c0e000u, {{kDimForce, 1}, {kDimLength, 2}, {kDimCharge, -2}}, 3, false},  // Coulomb constant
    {0xf3e00000u, {{kDimForce, 1}, {kDimLength, 2}, {kDimMass, -2}}, 3, false},    // gravitational constant
    {0x1fe00000u, {{kDimForce, 1}, {kDimLength, -2}}, 2, false},                  // pressure
    {0x1ee00000u, {{kDimForce, 1}, {kDimLength, -3}}, 2, false},                  // force per volume
    {0x12ef0000u, {{kDimForce, 1}, {kDimLength, 1}, {kDimAngle, -1}}, 3, false},   // torque per angle
    {0x12ee0000u, {{kDimForce, 1}, {kDimLength, 1}, {kDimAngle, -2}}, 3, false},
    {0x12ff0000u, {{kDimForce, 1}, {kDimLength, 1}, {kDimTime, 1}, {kDimAngle, -1}}, 4, false},
    {0x121d0000u, {{kDimForce, 1}, {kDimLength, 1}, {kDimTime, 3}, {kDimAngle, -3}}, 4, false},
    {0x120e0000u, {{kDimForce, 1}, {kDimLength, 1}, {kDimTime, 2}, {kDimAngle, -2}}, 4, false},
    {0x12e00001u, {{kDimForce, 1}, {kDimLength, 1}}, 2, true},  // torque
    {0x12e20000u, {{kDimEnergy, 1}}, 1, false},
    {0x13e00000u, {{kDimForce, 1}, {kDimLength, 2}}, 2, false},
    {0x10f00000u, {{kDimForce, 1}, {kDimTime, 1}, {kDimLength, -1}}, 3, false},  // damping
    {0x1f000000u, {{kDimForce, 1}, {kDimTime, 2}, {kDimLength, -2}}, 3, false},  // mass per length
    {0x1e100000u, {{kDimForce, 1}, {kDimTime, 3}, {kDimLength, -3}}, 3, false},
};

// The largest positive value a signed four-bit exponent can hold; the search for a power stops
// there.
constexpr int kMaxPower = 7;
// Every step of a composition divides out at least one unit of some exponent,
// and seven exponents of magnitude at most 8 allow no more than 56 steps.
constexpr int kMaxCompositionSteps = 7 * 8;

bool IsDimensionless(TDimensionCode d) { return d.Magnitude() == 0; }

}  // namespace

UnitFormatter::~UnitFormatter() = default;

TDimensionCode UnitFormatter::NormalizeAngleExponent(TDimensionCode d) {
    const std::uint32_t code = d.GetValue();
    // These codes have a time exponent other than -2, so the energy test below would not keep
    // their angle. Three of them have an entry in kSpecialRules, which matches only with the angle
    // still in place.
    if (code == 0x12ff0000u || code == 0x12d10000u || code == 0x121d0000u || code == 0x120e0000u) return d;
    TDimensionCode withoutAngle = d;
    withoutAngle.SetExponent(TDimensionCode::kAngle, 0);
    // An energy with an angle power keeps it: 0x12ef0000 must reach its own rule and not be shown
    // as a plain energy.
    if (code != kDimEnergy.GetValue() && withoutAngle == kDimEnergy) return d;
    if (d == kDimUndefined || d.GetExponent(TDimensionCode::kAngle) == 0 || d == kDimAngularVelocity ||
        d == kDimAngularAcceleration)
        return d;
    // A pure angle power would strip to code 0 and lose its unit, so it is returned unchanged.
    // Angle per length, 0x0f010000, becomes 0x0f000000, a reciprocal length.
    return withoutAngle.GetValue() == 0 ? d : withoutAngle;
}

void UnitFormatter::AddUnit(std::unique_ptr<UnitRecord> record) {
    if (record) units_.push_back(std::move(record));
}

const UnitEntry* UnitFormatter::AddCompoundUnit(const UnitEntry& entry) {
    if (const UnitEntry* cached = FindCompoundUnit(entry.GetDimension())) return cached;
    // Each entry has its own allocation, so growth of the vector leaves pointers handed out
    // earlier valid.
    compoundUnits_.push_back(std::make_unique<UnitEntry>(entry));
    return compoundUnits_.back().get();
}

void UnitFormatter::ClearAll() {
    compoundUnits_.clear();
    units_.clear();
}

void UnitFormatter::ClearCompoundUnits() { compoundUnits_.clear(); }

UnitRecord* UnitFormatter::GetUnitAt(int index) const {
    if (index < 1 || index > GetUnitCount()) return nullptr;
    return units_[static_cast<size_t>(index - 1)].get();
}

const UnitEntry* UnitFormatter::GetCompoundUnitAt(int index) const {
    if (index < 1 || index > GetCompoundUnitCount()) return nullptr;
    return compoundUnits_[static_cast<size_t>(index - 1)].get();
}

UnitRecord* UnitFormatter::FindUnitRecord(FourCC tag) const {
    for (const auto& unit : units_)
        if (unit->GetTag() == tag) return unit.get();
    return nullptr;
}

// Compares the exact code, without normalising the angle, and also returns records that are not
// usable. LoadPresetUnits relies on this to refill an existing record instead of adding a second
// one for the dimension.
UnitRecord* UnitFormatter::FindUnitRecordByDimension(TDimensionCode d) const {
    for (const auto& unit : units_)
        if (unit->GetDimension() == d) return unit.get();
    return nullptr;
}

const UnitEntry* UnitFormatter::FindCompoundUnit(TDimensionCode d) const {
    for (const auto& entry : compoundUnits_)
        if (entry->GetDimension() == d) return entry.get();
    return nullptr;
}

const UnitEntry* UnitFormatter::FindUnit(TDimensionCode d) {
    if (units_.empty()) Reload();
    if (d == kDimNone || d == kDimUndefined) return nullptr;
    // Normalising before the searches lets codes that differ only in a dropped angle power share
    // one unit and one cache entry.
    d = NormalizeAngleExponent(d);
    for (const auto& unit : units_)
        if (unit->GetDimension() == d && unit->IsUsable()) return unit.get();
    // A usable chosen unit wins over a cached one. A null from the special rules, whether for lack
    // of a rule or of a part, still leaves composition to try.
    if (const UnitEntry* cached = FindCompoundUnit(d)) return cached;
    if (const UnitEntry* special = BuildSpecialUnit(d)) return special;
    return ComposeUnit(d);
}

const UnitEntry* UnitFormatter::BuildSpecialUnit(TDimensionCode d) {
    for (const SpecialRule& rule : kSpecialRules) {
        if (d.GetValue() != rule.code) continue;
        UnitEntry entry(kDimNone);
        for (int i = 0; i < rule.count; ++i) {
            // Goes back through FindUnit, so a part may itself be composed and cached on the way.
            const UnitEntry* part = FindUnit(rule.factors[i].quantity);
            if (!part) return nullptr;
            entry.MultiplyByUnit(*part, rule.factors[i].power);
        }
        // Force times length gives the same exponents as energy. The flag must be set before
        // caching, or AddCompoundUnit would file the torque under the energy's code.
        if (rule.markTorque) entry.MarkDimension();
        return AddCompoundUnit(entry);
    }
    return nullptr;
}

// Greedy: each step takes the unit, or its reciprocal, that leaves the smallest remainder, and
// divides out as high a power as fits. Nothing is cached unless the remainder reaches zero.
const UnitEntry* UnitFormatter::ComposeUnit(TDimensionCode d) {
    UnitEntry entry(kDimNone);
    TDimensionCode rest = NormalizeAngleExponent(d);
    for (int step = 0; !IsDimensionless(rest); ++step) {
        if (step >= kMaxCompositionSteps) return nullptr;

        const UnitRecord* best = nullptr;
        TDimensionCode bestCode;
        bool bestReciprocal = false;
        std::uint64_t bestMagnitude = 0;
        for (const auto& unit : units_) {
            const TDimensionCode code = unit->GetDimension();
            if (!unit->IsUsable() || code == kDimNone || code == kDimUndefined) continue;
            for (bool reciprocal : {false, true}) {
                const TDimensionCode candidate = NormalizeAngleExponent(reciprocal ? code.Reciprocal() : code);
                if (IsDimensionless(candidate) || !candidate.IsPartOf(rest)) continue;
                const std::uint64_t magnitude = (rest / candidate).Magnitude();
                // The strict comparison settles ties by order: the earlier record wins, and a unit
                // wins over its own reciprocal.
                if (!best || magnitude < bestMagnitude) {
                    best = unit.get();
                    bestCode = candidate;
                    bestReciprocal = reciprocal;
                    bestMagnitude = magnitude;
                }
            }
        }
        if (!best) return nullptr;

        // If time is picked as a reciprocal with time to the -2 left over, power rises to 2 and
        // the label gains "/s^2" when the unit is "s".
        int power = 1;
        while (power < kMaxPower && bestCode.Power(power + 1).IsPartOf(rest)) ++power;
        // The entry is multiplied by the unit itself, so a reciprocal needs a negative power.
        // bestCode is already inverted, so the division below uses the positive one.
        entry.MultiplyByUnit(*best, static_cast<short>(bestReciprocal ? -power : power));
        rest = rest / bestCode.Power(power);
    }
    return AddCompoundUnit(entry);
}

void UnitFormatter::ToDisplayUnits(TDimensionCode d, double& value) {
    if (value == 0.0) return;
    // With the flag set, 2.5 becomes 0.5 and then pi/2 before the unit's factor applies. The
    // remainder keeps the sign, so -2.5 gives -pi/2.
    if (angleFlag_ && d == kDimAngle) value = std::fmod(value, 2.0) * kPi;
    if (const UnitEntry* unit = FindUnit(d)) value *= unit->GetToDisplay();
}

void UnitFormatter::FromDisplayUnits(TDimensionCode d, double& value) {
    if (value == 0.0) return;
    if (const UnitEntry* unit = FindUnit(d)) value *= unit->GetFromDisplay();
}

// A dimension without a unit gets factor 1, leaving values unscaled. The pi step of ToDisplayUnits
// is not part of this factor.
double UnitFormatter::GetToDisplayFactor(TDimensionCode d) {
    const UnitEntry* unit = FindUnit(d);
    return unit ? unit->GetToDisplay() : 1.0;
}

double UnitFormatter::GetFromDisplayFactor(TDimensionCode d) {
    const UnitEntry* unit = FindUnit(d);
    return unit ? unit->GetFromDisplay() : 1.0;
}

std::string UnitFormatter::GetUnitLabel(TDimensionCode d) {
    const UnitEntry* unit = FindUnit(d);
    return unit ? unit->GetLabel() : std::string();
}

bool UnitFormatter::LoadPresetUnits(int id) {
    auto entries = LoadUnitPreset(id);
    if (!entries) return false;
    // Compound units hold factors and labels copied from the old choices, so they go before any
    // record is reloaded.
    ClearCompoundUnits();
    for (const UnitPresetEntry& e : *entries) {
        UnitRecord* record = FindUnitRecordByDimension(e.dimension);
        if (!record) {
            auto created = std::make_unique<UnitRecord>(e.tag);
            created->SetDimension(e.dimension);
            // Taken before the move empties created; the record keeps its address when ownership
            // passes to the list.
            record = created.get();
            AddUnit(std::move(created));
        }
        record->Load(static_cast<short>(e.unitIndex), true);
    }
    return true;
}

void UnitFormatter::WriteUnitEntry(const UnitEntry& entry, ObjectStreamWriter& writer) {
    // Codes with the top bit set, such as 0xf3e00000, are written as negative numbers;
    // ReadUnitEntry casts them back to the same bits.
    writer.WriteLong(static_cast<std::int32_t>(entry.GetDimension().GetValue()));
    writer.WriteString(entry.GetRawLabel());
    writer.WriteReal(entry.GetToDisplay());
    writer.WriteReal(entry.GetFromDisplay());
}

void UnitFormatter::ReadUnitEntry(UnitEntry& entry, ObjectStreamReader& reader) {
    // The reads must follow the order of WriteUnitEntry. The entry changes only after all four, so
    // a read that throws leaves it as it was.
    const auto dimension = static_cast<std::uint32_t>(reader.ReadLong());
    std::string label = reader.ReadString();
    const double toDisplay = reader.ReadReal();
    const double fromDisplay = reader.ReadReal();
    entry.Set(TDimensionCode(dimension), label, toDisplay, fromDisplay);
}
