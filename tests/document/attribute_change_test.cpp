// Attribute-change records: each typed record sets its value through the
// matching setter, on every listed object and the objects they name, as one
// undoable step; records made not undoable change the objects only; a
// display attribute keeps the run unless an object of another class has it;
// placement components land in the frame the record names.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/AttributeHandler.h"
#include "core/CoordinateFrame.h"
#include "document/AttributeChangeRecord.h"
#include "document/TActionMgr.h"
#include "model/TBoxBody.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TMassBody.h"
#include "model/TWorld.h"
#include "support/document_fixture.h"
#include "support/edit_world.h"
#include "support/value_object.h"

namespace attribute_change_test_cpp {
namespace {

namespace {

using edit_test::SameBytes;
using edit_test::ValueObject;
using edit_test::WorldBytes;

// A box whose colour attribute kTint stands for something that is no
// display setting.
class ForeignTint : public TBoxBody {
public:
    bool GetColorAttr(FourCC attribute, ColorRGB* value, bool* editable) override {
        if (attribute != ValueObject::kTint) return TBoxBody::GetColorAttr(attribute, value, editable);
        if (value) *value = tint;
        return true;
    }
    bool SetColorAttr(FourCC attribute, const ColorRGB* value) override {
        if (attribute != ValueObject::kTint) return TBoxBody::SetColorAttr(attribute, value);
        if (value) tint = *value;
        return true;
    }
    ColorRGB tint;
};

class AttributeChangeTest : public doc_test::DocumentTest {
protected:
    static void SetUpTestSuite() { edit_test::UseStandInHistory(); }
    TWorld& World() { return w_.World(); }
    TActionMgr* Manager() { return FindActionMgr(&World(), false); }

    edit_test::EditWorld w_;
};

TEST_F(AttributeChangeTest, EachRecordSetsItsValueAndUndoesIt) {
    ValueObject* object = edit_test::AddValueObject(World());
    TWorld* world = &World();
    struct Case {
        const char* what;
        std::function<AttributeChangeRecord*()> make;
        std::function<bool()> applied;
    };
    const Case cases[] = {
        {"real", [&] { return new RealAttributeChange(0, world, true, ValueObject::kLength, 0.75); },
         [&] { return object->length == 0.75; }},
        {"long", [&] { return new LongAttributeChange(0, world, true, ValueObject::kCount, 9); },
         [&] { return object->count == 9; }},
        {"bool", [&] { return new BoolAttributeChange(0, world, true, ValueObject::kLocked, true); },
         [&] { return object->locked; }},
        {"text", [&] { return new StringAttributeChange(0, world, true, ValueObject::kLabel, "tagged"); },
         [&] { return object->label == "tagged"; }},
        {"colour",
         [&] { return new ColorAttributeChange(0, world, true, ValueObject::kTint, ColorRGB(0.25, 0.5, 0.75)); },
         [&] { return object->tint == ColorRGB(0.25, 0.5, 0.75); }},
        {"formula",
         [&] { return new FormulaAttributeChange(0, world, true, ValueObject::kLoad, TFormulaField("2*time")); },
         [&] { return object->load.IsFormula() && object->load.GetText() == "2*time"; }},
        {"operation", [&] { return new ObjectAttributeChange(0, world, true, ValueObject::kBump); },
         [&] { return object->count == 4; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = WorldBytes(World());
        AttributeChangeRecord* record = c.make();
        record->AddObject(object);
        record->Commit();
        EXPECT_TRUE(c.applied());
        EXPECT_TRUE(Manager()->CanUndo());
        Manager()->Undo();
        EXPECT_FALSE(c.applied());
        EXPECT_TRUE(SameBytes(WorldBytes(World()), before));
    }
    EXPECT_TRUE(Messages().empty());
}

TEST_F(AttributeChangeTest, ObjectsNamedByTheAttributeChangeInTheSameStep) {
    ValueObject* object = edit_test::AddValueObject(World());
    ValueObject* partner = edit_test::AddValueObject(World());
    object->partner = partner;
    const auto before = WorldBytes(World());
    auto* record = new RealAttributeChange(0, &World(), true, ValueObject::kLength, 1.5);
    record->AddObject(object);
    ASSERT_EQ(record->GetObjects().GetCount(), 2);
    record->Commit();
    EXPECT_EQ(object->length, 1.5);
    EXPECT_EQ(partner->length, 1.5);
    Manager()->Undo();
    EXPECT_EQ(partner->length, 0.25);
    EXPECT_TRUE(SameBytes(WorldBytes(World()), before));
}

TEST_F(AttributeChangeTest, NotUndoableChangesTheObjectsOnly) {
    ValueObject* object = edit_test::AddValueObject(World());
    auto* first = new LongAttributeChange(0, &World(), true, ValueObject::kCount, 5);
    first->AddObject(object);
    first->Commit();
    w_.doc.SetModifiedFlag(false);
    edit_test::HistoryOf(w_.doc)->frame = 7;

    auto* record = new LongAttributeChange(0, &World(), false, ValueObject::kCount, 8);
    EXPECT_FALSE(record->GetModifies());
    record->AddObject(object);
    record->Commit();
    EXPECT_EQ(object->count, 8);
    EXPECT_EQ(Manager()->GetCount(), 1);
    EXPECT_EQ(Manager()->GetModificationCount(), 1);
    EXPECT_FALSE(w_.doc.IsModified());
    // The rewind follows the attribute, not the undo.
    EXPECT_EQ(edit_test::HistoryOf(w_.doc)->frame, 0);
}

TEST_F(AttributeChangeTest, ADisplayAttributeKeepsTheRunUnlessAnObjectOfAnotherClassHasIt) {
    // The tint is a display setting of value objects alone; the same number
    // on another object may be anything. A box has no such attribute: the
    // record leaves it as it is.
    NoRewindAttributeSet::Add(ValueObject::kTint, &ObjectIsA<ValueObject>);
    ValueObject* object = edit_test::AddValueObject(World());
    ValueObject* other = edit_test::AddValueObject(World());
    auto* foreign = new ForeignTint();
    foreign->SetId(World().NewObjectId());
    World().AddChild(foreign);
    struct Case {
        const char* what;
        std::vector<TWorldObject*> objects;
        bool rewinds;
    };
    const Case cases[] = {
        {"value objects", {object, other}, false},
        {"and an object whose tint is no display setting", {object, foreign}, true},
        {"that object first", {foreign, object}, true},
        {"and a box, which has no tint", {object, w_.body1}, false},
        {"a box first", {w_.body1, object}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        edit_test::HistoryOf(w_.doc)->frame = 7;
        auto* record = new ColorAttributeChange(0, &World(), true, ValueObject::kTint, ColorRGB(0.5, 0.5, 0.5));
        for (TWorldObject* listed : c.objects) record->AddObject(listed);
        EXPECT_EQ(record->RewindsRun(), c.rewinds);
        record->Commit();
        EXPECT_EQ(object->tint, ColorRGB(0.5, 0.5, 0.5));
        EXPECT_EQ(edit_test::HistoryOf(w_.doc)->frame, c.rewinds ? 0 : 7);
    }

    // The properties window on a body and a joint: showing the body's centre
    // of mass (a display setting of bodies, which joints do not have) keeps
    // the run.
    edit_test::HistoryOf(w_.doc)->frame = 7;
    auto* shown = new BoolAttributeChange(0, &World(), true, FourCC(1033u), true);
    shown->AddObject(w_.joint);
    shown->AddObject(w_.body1);
    EXPECT_FALSE(shown->RewindsRun());
    shown->Commit();
    EXPECT_EQ(edit_test::HistoryOf(w_.doc)->frame, 7);
}

TEST_F(AttributeChangeTest, PlacementComponentsGoIntoTheNamedFrame) {
    // coord1 sits on body1 (centred at x 0.5) at world x 1.0: local x 0.5.
    const FourCC kSecondAngle(1270u);
    struct Case {
        const char* what;
        TWorldObject* object;
        FourCC attribute;
        const T3DObject* reference;
        TCoord* moved;
        double localX, worldX, secondAngle;
    };
    const Case cases[] = {
        {"local x", w_.coord1, FourCC(1279u), nullptr, w_.coord1, 2.0, 2.5, 0.0},
        // body2 sits at world x 1.5: x 2 in its system is world x 3.5.
        {"x in a reference system", w_.coord1, FourCC(1279u), w_.body2, w_.coord1, 3.0, 3.5, 0.0},
        {"attachment form on the coord", w_.coord1, FourCC("At2X"), nullptr, w_.coord1, 2.0, 2.5, 0.0},
        {"second Euler angle", w_.coord1, FourCC("Eul1"), nullptr, w_.coord1, 0.5, 1.0, 2.0},
        {"second angle by its field", w_.coord1, kSecondAngle, nullptr, w_.coord1, 0.5, 1.0, 2.0},
        // A constraint has no frame of its own: its attachment takes it.
        {"constraint's second attachment", w_.joint, FourCC("At2X"), nullptr, w_.coord2, 2.0, 3.5, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = WorldBytes(World());
        auto* record = new AttachmentAttributeChange(0, &World(), true, c.attribute, 2.0, c.reference);
        EXPECT_TRUE(record->IsUndoable());
        record->AddObject(c.object);
        record->Commit();
        EXPECT_DOUBLE_EQ(c.moved->GetLocalFrame().GetOrigin().x, c.localX);
        EXPECT_DOUBLE_EQ(c.moved->GetWorldFrame().GetOrigin().x, c.worldX);
        double angle = 0.0, min = 0.0, max = 0.0;
        TDimensionCode dimension;
        bool editable = true;
        ASSERT_TRUE(c.moved->GetRealAttr(kSecondAngle, &angle, &min, &max, &dimension, &editable));
        EXPECT_DOUBLE_EQ(angle, c.secondAngle);
        Manager()->Undo();
        EXPECT_TRUE(SameBytes(WorldBytes(World()), before));
    }
}

TEST_F(AttributeChangeTest, UndoGivesABodyBackItsMassProperties) {
    // The fields of the Material and Central Inertia pages on a 1 x 0.2 x
    // 0.2 box of density 1000: mass 40, Ixx = m (b^2 + c^2) / 12.
    TBoxBody* box = w_.body1;
    TWorld* world = &World();
    const double mass = 40.0;
    const double ixx = mass * (0.04 + 0.04) / 12.0;
    ASSERT_NEAR(box->GetMass(), mass, 1e-9);
    struct Case {
        const char* what;
        std::function<AttributeChangeRecord*()> make;
        double mass, density;
        bool formula = false;
    };
    const Case cases[] = {
        {"mass", [&] { return new FormulaAttributeChange(0, world, true, FourCC(1017u), TFormulaField(5.0)); }, 5.0,
         125.0},
        {"mass as a formula",
         [&] { return new FormulaAttributeChange(0, world, true, FourCC(1017u), TFormulaField("2*3")); }, 0.0, 0.0,
         true},
        {"density", [&] { return new RealAttributeChange(0, world, true, FourCC(1021u), 2500.0); }, 100.0, 2500.0},
        {"mass given", [&] { return new BoolAttributeChange(0, world, true, FourCC(1018u), true); }, mass, 1000.0},
        {"custom moment", [&] { return new RealAttributeChange(0, world, true, FourCC(1275u), 0.5); }, mass, 1000.0},
        {"centre of mass", [&] { return new RealAttributeChange(0, world, true, FourCC(1222u), 0.25); }, mass,
         1000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = WorldBytes(World());
        AttributeChangeRecord* record = c.make();
        record->AddObject(box);
        record->Commit();
        EXPECT_EQ(box->IsMassFormula(), c.formula);
        // A formula's value comes from the run.
        if (!c.formula) {
            EXPECT_NEAR(box->GetMass(), c.mass, 1e-9);
            EXPECT_NEAR(box->GetDensity(), c.density, 1e-9);
        }

        Manager()->Undo();
        // Before anything is read (reading brings derived values up to date).
        EXPECT_TRUE(SameBytes(WorldBytes(World()), before));
        EXPECT_NEAR(box->GetMass(), mass, 1e-9);
        EXPECT_NEAR(box->GetDensity(), 1000.0, 1e-9);
        EXPECT_TRUE(box->IsDensitySpecified());
        EXPECT_EQ(box->GetInertiaMode(), TMassBody::kInertiaUniform);
        double moment = 0.0, min = 0.0, max = 0.0;
        TDimensionCode dimension;
        bool editable = true;
        ASSERT_TRUE(box->GetRealAttr(FourCC(1275u), &moment, &min, &max, &dimension, &editable));
        EXPECT_NEAR(moment, ixx, 1e-12);
        double centre[3] = {1, 1, 1};
        box->GetCentreOfMass(centre);
        EXPECT_EQ(centre[0], 0.0);
    }
}

}  // namespace

}  // namespace
}  // namespace attribute_change_test_cpp
