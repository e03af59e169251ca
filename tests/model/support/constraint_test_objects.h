#pragma once
// Stand-ins for the constraint tests: a joint-like engine element that
// becomes the element of every code without its own (so joint codes get an
// element before the real joints exist), a watcher that sees notices and the
// end of what it watches, and a fixture world with bodies and coords.

#include <string>
#include <vector>

#include "core/TWorldObject.h"
#include "model/TConstraint.h"
#include "model/ConstraintTypeTable.h"
#include "model/TCoord.h"
#include "model/TPowerLawElement.h"
#include "model/TWorld.h"
#include "support/model_test_objects.h"
#include "support/placement_test_objects.h"

namespace constraint_test {

inline constexpr FourCC kJointTag("tJnt");  // no parent, like every element

// Registers the model and constraint classes and the stand-in element
// (idempotent).
void RegisterConstraintTestClasses();

// For its life, the stand-in is the element of every code without its own
// and of the rigid, revolute and spherical joint codes; then the factories
// before it come back, so later tests of the process get the real joints.
class StandInJointElements {
public:
    StandInJointElements();
    ~StandInJointElements();
    StandInJointElements(const StandInJointElements&) = delete;
    StandInJointElements& operator=(const StandInJointElements&) = delete;

private:
    static constexpr long kCodes[3] = {2000, 2004, 2007};
    ElementFactory previousDefault_;
    ElementFactory previous_[3];
};

// Locks the freedoms its owner's mask leaves locked, as position terms of
// value 0; has an activation condition the test controls.
class StandInJoint : public TPowerLawElement {
public:
    const ClassTagEntry& GetClassEntry() const override;
    bool HasActivationCondition() const override { return true; }
    bool IsConditionMet() override { return conditionMet; }
    void CollectEngineTerms(EngineTermList& terms) override;
    void GetKindName(std::string& out) const override { out = "stand-in joint"; }

    bool conditionMet = true;
};

// Records notices (by tag) and whether the watched object went away.
class Watcher : public model_test::NoticeRecorder {
public:
    void OnObjectDeleted(Observable* object, bool flag) override {
        deleted.push_back(object);
        NoticeRecorder::OnObjectDeleted(object, flag);
    }
    bool SawDeletionOf(const Observable* object) const;
    std::vector<Observable*> deleted;
};

class ConstraintWorld {
public:
    ConstraintWorld();
    // These tests drive the joint element's condition directly.
    StandInJointElements standIns;
    placement_test::StandInBody* AddBody(int32_t id, double x = 0, double y = 0, double z = 0);
    // A coord at the point, on the body (null: the ground).
    TCoord* AddCoord(int32_t id, placement_test::StandInBody* body, double x, double y, double z);
    // A constraint of the code in the world, joining the coords in order.
    TConstraint* AddConstraint(int32_t id, long code, std::initializer_list<TCoord*> coords);

    TWorld world;
};

// The stream form of a formula field holding text.
model_test::Bytes FormulaText(const std::string& text);
// The stream form of a formula field holding a number.
model_test::Bytes FormulaNumber(double value);

}  // namespace constraint_test
