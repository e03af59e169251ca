// Meters in runs of our real engine through the frame history: a pendulum's
// energies, a spring's tension against its length, and a joint's reaction
// measured both by a meter and by the constraint's own force record, kept
// through a save and reopen, column dimensions from the engine's parser, and
// what a deleted body takes along of the meters and formulas that read it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "core/CoordinateFrame.h"
#include "core/ReferenceFormula.h"
#include "core/MemoryBlock.h"
#include "core/Orientation.h"
#include "core/TFormulaField.h"
#include "core/TMemoryStream.h"
#include "core/UnitSystemItem.h"
#include "core/linked/LinkedEngine.h"
#include "document/AttributeChangeRecord.h"
#include "document/C3DDoc.h"
#include "document/TActionMgr.h"
#include "document/meters/CMeterView.h"
#include "document/meters/TMeter.h"
#include "document/meters/TMeterCreator.h"
#include "document/run/KHistory.h"
#include "document/run/TEngineSettings.h"
#include "model/DocumentServices.h"
#include "model/ForceTorqueRecord.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TGravity.h"
#include "model/TSphereBody.h"
#include "platform/CommandTarget.h"
#include "platform/Guard.h"
#include "platform/RecordingCanvas.h"
#include "resources/CommandIds.h"
#include "support/document_fixture.h"

namespace meter_engine_test_cpp {
namespace {

namespace {

// Gravity in m/s^2 for the expected energies, weights and falls. The pendulum, joint and
// falling-ball tests never set gravity themselves, so their numbers hold as long as a new document
// pulls with this value along -z.
constexpr double kG = 9.80665;


// Makes a field from formula text, so that it can be passed inline; a plain number goes through
// TFormulaField's own constructor instead.
TFormulaField Formula(const std::string& text) {
    TFormulaField f;
    f.SetFormula(text);
    return f;
}

// Stores the document to memory and loads the bytes into a second, independent document. The
// original stays open, so a test can compare the two value by value.
std::unique_ptr<C3DDoc> SaveAndReopen(C3DDoc& document) {
    MemoryBlock block;
    TMemoryStream saved(block);
    document.Serialize(saved, C3DDoc::ArchiveDirection::Store);
    // The input stream takes its memory by move, while block still belongs to this function. The
    // bytes therefore go into a new handle, sized to what was written, and reading starts from a
    // stream of its own.
    MemoryHandle copy = NewMemoryHandle(saved.GetLength());
    std::memcpy(copy->Data(), block.Data(), static_cast<size_t>(saved.GetLength()));
    TMemoryStream input(std::move(copy));
    auto reopened = std::make_unique<C3DDoc>();
    reopened->Serialize(input, C3DDoc::ArchiveDirection::Load);
    return reopened;
}

class MeterEngineTest : public doc_test::DocumentTest {
protected:
    // The three pointers are looked up by tag and belong to the document. Google Test's ASSERT
    // macros cannot be used in a constructor, so a missing settings object is reported by EXPECT
    // and then left by a plain return.
    MeterEngineTest() {
        world = &doc.GetWorld();
        history = dynamic_cast<KHistory*>(world->FindObjectByTag(FourCC("Hist")));
        creator = dynamic_cast<TMeterCreator*>(world->FindObjectByTag(FourCC("mtrC")));
        // Frames of 20 ms in fixed steps of 1 ms.
        auto* settings = dynamic_cast<TEngineSettings*>(world->FindObjectByTag(FourCC("KEng")));
        EXPECT_NE(settings, nullptr);
        if (!settings) return;
        EXPECT_TRUE(settings->SetBoolAttr(FourCC(1154u), true));
        // The tests count on 0.02 s a frame: frame f stands for t = 0.02 f, so frame 10 is 0.2 s
        // and frame 200 is 4 s. With 20 steps to the frame, a step is 0.02 / 20 = 0.001 s.
        EXPECT_TRUE(settings->SetRealAttr(FourCC(201u), 0.02));
        EXPECT_TRUE(settings->SetLongAttr(FourCC(1327u), 20));
        EXPECT_TRUE(settings->SetRealAttr(FourCC(221u), 1e-7));
    }

    // Places a ball of radius 0.05 in world coordinates. The caller picks the id because formulas
    // name the body by it, as in Body[100001]; two balls in one test need different ids.
    TSphereBody* AddBall(int32_t id, double mass, const Vector3& at, const Orientation& rotation = Orientation()) {
        auto* ball = new TSphereBody();
        ball->SetId(id);
        world->AddChild(ball);
        EXPECT_TRUE(ball->SetBoolAttr(FourCC(1018u), true));  // mass given
        ball->SetMass(TFormulaField(mass));
        ball->SetRadius(0.05);
        const double origin[3] = {at.x, at.y, at.z};
        ball->SetWorldFrame(CoordinateFrame(rotation, origin));
        return ball;
    }
    // A null body gives a coord fixed to the world, which the tests use as the anchored end of a
    // joint or spring. The position is in world coordinates in both cases.
    TCoord* AddCoord(int32_t id, TSphereBody* body, const Vector3& at) {
        auto* coord = new TCoord();
        coord->SetId(id);
        world->AddChild(coord);
        coord->SetBody(body, false);
        const double origin[3] = {at.x, at.y, at.z};
        // Set after the body, so that the coord ends up at the given world position whatever
        // attaching it did to its frame.
        coord->SetWorldFrame(CoordinateFrame(origin));
        return coord;
    }
    // The code picks the kind: the tests use 2002 for a revolute joint, 2007 for a spherical one
    // and 3200 for a spring. Callers often create both coords inside the argument list, where C++
    // leaves the order open; explicit ids keep that harmless.
    TConstraint* AddConstraint(int32_t id, long code, TCoord* a, TCoord* b) {
        auto* constraint = new TConstraint(code);
        constraint->SetId(id);
        world->AddChild(constraint);
        // The order counts: attachments are numbered from 1, so b is the one later read back with
        // GetAttachment(2).
        constraint->AddAttachment(a);
        constraint->AddAttachment(b);
        return constraint;
    }
    // The meter the Measure command of the kind makes for the object alone.
    TMeter* Measure(TWorldObject* object, int kind) {
        // The creator works on the current selection, so whatever an earlier call or test step
        // left selected has to be cleared first, or the meter would not be for this object alone.
        FindSelectionManager(world)->DeselectAll();
        object->SetSelected(true);
        EXPECT_TRUE(creator->CanMeasure(kind)) << kind;
        // A failed creation or another type comes back as null, which the callers that use the
        // meter check before going on.
        return dynamic_cast<TMeter*>(creator->CreateMeter(kind));
    }

    // Members are built in this order and destroyed in reverse, so the engine functions are in
    // place before the document exists and stay until it is gone. Moving doc above them would
    // break that.
    EngineApi api_ = LinkedEngineApi();
    ScopedEngineApi scope_{&api_};
    C3DDoc doc;
    TWorld* world = nullptr;
    KHistory* history = nullptr;
    TMeterCreator* creator = nullptr;
};

TEST_F(MeterEngineTest, APendulumsKineticEnergyPeaksAtTheEnergyItLostInHeightAndItsTotalStays) {
    // A 1 kg ball 1 m below a revolute joint, let go 0.02 rad from the
    // vertical: at the bottom all of m g L (1 - cos 0.02) is kinetic.
    const double tilt = 0.02;
    // The centre is at (-sin 0.02, 0, -cos 0.02), exactly 1 m from the origin. Both coords lie at
    // the origin, so the joint starts closed and the ball hangs on a rigid arm of that length.
    TSphereBody* ball = AddBall(100001, 1.0, {-std::sin(tilt), 0, -std::cos(tilt)}, Orientation(0, tilt, 0));
    AddConstraint(100020, 2002, AddCoord(100010, nullptr, {0, 0, 0}), AddCoord(100011, ball, {0, 0, 0}));

    // Built by hand, since its columns are sums of energies. It needs an id and a place in the
    // world before it takes formulas that name a body.
    auto* meter = new TMeter();
    meter->SetId(world->NewObjectId());
    world->AddChild(meter);
    // The energies are read by component, so the three are added to get the scalar.
    const std::string ke = "Body[100001].ke.x+Body[100001].ke.y+Body[100001].ke.z";
    const std::string pe = "Body[100001].pe.x+Body[100001].pe.y+Body[100001].pe.z";
    meter->SetColumnFormula(0, Formula("time"));
    meter->SetColumnFormula(1, Formula(ke));
    meter->SetColumnFormula(2, Formula(ke + "+" + pe));

    // Frame 0 is recorded too, hence 201 samples for 200 frames. The swing's period is about 2 pi
    // sqrt(1 / 9.80665) = 2.0 s, so these 4 s cover about two full swings and several passes
    // through the bottom.
    ASSERT_TRUE(history->RunTo(200, false));
    ASSERT_EQ(meter->GetSampleCount(), 201);
    double peak = 0.0, lowest = 1e300, highest = -1e300;
    for (long f = 0; f <= 200; ++f) {
        EXPECT_NEAR(meter->GetValue(f, 0), 0.02 * static_cast<double>(f), 1e-12) << f;
        peak = std::max(peak, meter->GetValue(f, 1));
        lowest = std::min(lowest, meter->GetValue(f, 2));
        highest = std::max(highest, meter->GetValue(f, 2));
    }
    // 9.80665 * (1 - cos 0.02) = 9.80665 * 1.99993e-4, or about 1.96126e-3 J.
    const double energy = 1.0 * kG * 1.0 * (1.0 - std::cos(tilt));
    EXPECT_NEAR(energy, 1.96126e-3, 1e-8);
    EXPECT_NEAR(meter->GetValue(0, 1), 0.0, 1e-12);
    // A frame may miss the bottom by up to 10 ms. At about 3.13 rad/s that costs roughly
    // (0.0313)^2, or 0.1 % of the peak, which fits in the 0.5 % allowed.
    EXPECT_NEAR(peak, energy, 0.005 * energy);
    // Comparing the spread of the total, not its value, makes the height from which potential
    // energy is counted irrelevant.
    EXPECT_LT(highest - lowest, 0.01 * energy);
}

TEST_F(MeterEngineTest, ASpringsTensionFollowsItsLengthAndTheLengthOscillates) {
    // 1 kg on a spring (k 100, natural length 1) let go at 1.1 without
    // gravity: L = 1 + 0.1 cos 10t, tension 100 (L - 1).
    auto* gravity = dynamic_cast<TGravity*>(world->FindObjectByTag(FourCC("Grav")));
    ASSERT_NE(gravity, nullptr);
    // With gravity on, the ball would also fall and swing, and the length would no longer follow
    // the plain cosine.
    gravity->SetGravityVector(0, 0, 0);
    TSphereBody* ball = AddBall(100001, 1.0, {1.1, 0, 0});
    TConstraint* spring =
        AddConstraint(100020, 3200, AddCoord(100010, nullptr, {0, 0, 0}), AddCoord(100011, ball, {1.1, 0, 0}));
    // Attribute 1119 takes the stiffness of 100 and 1115 the natural length of 1. With 1 kg the
    // angular frequency is sqrt(100 / 1) = 10 rad/s.
    for (auto [attribute, value] : {std::pair{1119u, 100.0}, std::pair{1115u, 1.0}, std::pair{1120u, 0.0}}) {
        const TFormulaField field(value);
        ASSERT_TRUE(spring->SetFormulaAttr(FourCC(attribute), &field)) << attribute;
    }
    TMeter* tension = Measure(spring, 5050);
    TMeter* length = Measure(spring, 5051);
    ASSERT_TRUE(tension && length);
    // The texts prove that the two command kinds made the intended meters, before any number is
    // compared.
    ASSERT_EQ(tension->GetColumnFormula(1)->GetText(), "constraint[100020].tension");
    ASSERT_EQ(length->GetColumnFormula(1)->GetText(), "constraint[100020].length");

    ASSERT_TRUE(history->RunTo(100, false));
    ASSERT_EQ(tension->GetSampleCount(), 101);
    ASSERT_EQ(length->GetSampleCount(), 101);
    for (long f = 0; f <= 100; ++f) {
        const double t = length->GetValue(f, 0);
        const double L = length->GetValue(f, 1);
        EXPECT_NEAR(t, 0.02 * static_cast<double>(f), 1e-12) << f;
        // The length is held against the exact solution, so the tolerance leaves room for the
        // integrator's error. At frame 15, t = 0.3 and L = 1 + 0.1 cos 3 = 0.901.
        EXPECT_NEAR(L, 1.0 + 0.1 * std::cos(10.0 * t), 1e-5) << f;
        // The tension is held against the recorded length, not the ideal one, so integration error
        // drops out and the limit can be tighter. It is signed: L = 0.901 gives 100 * (0.901 - 1)
        // = -9.9, a push.
        EXPECT_NEAR(tension->GetValue(f, 1), 100.0 * (L - 1.0), 1e-6) << f;
    }
}

TEST_F(MeterEngineTest, AJointsReactionIsTheSameInTheMeterAndTheForceRecordAndSurvivesAReopen) {
    // A 2 kg ball hanging at rest from a spherical joint: the joint holds it
    // up with 2 g and no torque.
    TSphereBody* ball = AddBall(100001, 2.0, {0, 0, -1});
    TConstraint* joint =
        AddConstraint(100020, 2007, AddCoord(100010, nullptr, {0, 0, 0}), AddCoord(100011, ball, {0, 0, 0}));
    TMeter* meter = Measure(joint, 5113);
    ASSERT_NE(meter, nullptr);
    // Column 0 is the time, 1 to 3 are the force components and 4 is the magnitude.
    ASSERT_EQ(meter->GetColumnCount(), 5);
    ASSERT_EQ(meter->GetColumnFormula(3)->GetText(), "constraint[100020].force.z");

    ASSERT_TRUE(history->RunTo(20, false));
    const ForceTorqueRecord* record = joint->GetLoadHistory();
    ASSERT_EQ(record->GetFrameCount(), 21);
    ASSERT_EQ(meter->GetSampleCount(), 21);
    for (long f = 0; f <= 20; ++f) {
        const Vector3 force = record->GetForce(f);
        const Vector3 torque = record->GetTorque(f);
        EXPECT_NEAR(force.x, 0.0, 1e-6) << f;
        EXPECT_NEAR(force.y, 0.0, 1e-6) << f;
        EXPECT_NEAR(force.z, 2.0 * kG, 1e-6) << f;
        EXPECT_NEAR(torque.Length(), 0.0, 1e-6) << f;
        // Exact equality is meant: the meter and the force record must hold the same number for a
        // frame, not two results that happen to be close.
        EXPECT_EQ(meter->GetValue(f, 1), force.x) << f;
        EXPECT_EQ(meter->GetValue(f, 2), force.y) << f;
        EXPECT_EQ(meter->GetValue(f, 3), force.z) << f;
        // The magnitude column: 2 * 9.80665 = 19.6133 N.
        EXPECT_NEAR(meter->GetValue(f, 4), 2.0 * kG, 1e-6) << f;
    }

    std::unique_ptr<C3DDoc> reopened = SaveAndReopen(doc);
    TWorld& copy = reopened->GetWorld();
    // Objects are found in the copy by id, so this also checks that ids are kept by the save.
    auto* meterCopy = dynamic_cast<TMeter*>(copy.FindObjectById(meter->GetId()));
    auto* jointCopy = dynamic_cast<TConstraint*>(copy.FindObjectById(100020));
    ASSERT_TRUE(meterCopy && jointCopy);
    EXPECT_EQ(meterCopy->GetName(), meter->GetName());
    ASSERT_EQ(meterCopy->GetColumnCount(), 5);
    ASSERT_EQ(meterCopy->GetSampleCount(), 21);
    ASSERT_EQ(jointCopy->GetLoadHistory()->GetFrameCount(), 21);
    for (long f = 0; f <= 20; ++f) {
        // The copy is never run, so these numbers can only come from the file. Exact comparison
        // shows that no digits are lost on the way.
        for (long c = 0; c < 5; ++c) EXPECT_EQ(meterCopy->GetValue(f, c), meter->GetValue(f, c)) << f << " " << c;
        EXPECT_EQ(jointCopy->GetLoadHistory()->GetForce(f), record->GetForce(f)) << f;
        EXPECT_EQ(jointCopy->GetLoadHistory()->GetTorque(f), record->GetTorque(f)) << f;
    }

    // Showing an earlier frame gives every column that frame's value.
    auto* historyCopy = dynamic_cast<KHistory*>(copy.FindObjectByTag(FourCC("Hist")));
    ASSERT_NE(historyCopy, nullptr);
    // Frame 7 lies inside the run, so its time of 0.14 s differs from both the first and the last
    // frame's.
    historyCopy->GoToFrame(7);
    for (long c = 0; c < 5; ++c) EXPECT_EQ(meterCopy->GetColumnFormula(c)->GetValue(), meter->GetValue(7, c)) << c;
    EXPECT_EQ(meterCopy->GetColumnFormula(0)->GetText(), "time");
}


// What the meter window shows (display mode, axis limits, which curves,
// labels) is changed and undone without losing the run it shows; a
// column's formula changes what the engine computes and rewinds it.
TEST_F(MeterEngineTest, TheWindowsDisplaySettingsKeepTheRunAndAFormulaRewindsIt) {
    TSphereBody* ball = AddBall(100001, 1.0, {0, 0, -1});
    AddConstraint(100020, 2002, AddCoord(100010, nullptr, {0, 0, 0}), AddCoord(100011, ball, {0, 0, -1}));
    auto* meter = new TMeter();
    meter->SetId(world->NewObjectId());
    world->AddChild(meter);
    meter->SetColumnFormula(0, Formula("time"));
    meter->SetColumnFormula(1, Formula("Body[100001].v.x"));
    meter->SetColumnFormula(2, Formula("Body[100001].v.z"));
    ASSERT_TRUE(history->RunTo(10, false));
    ASSERT_EQ(meter->GetSampleCount(), 11);
    // Made now if there is none yet, so that the changes below have a list to be undone from.
    TActionMgr* undo = FindActionMgr(world, true);
    ASSERT_NE(undo, nullptr);

    // Holds a function instead of a record, because a committed record passes to the undo list;
    // each case gets a new one when its turn comes.
    struct Case {
        const char* what;
        std::function<AttributeChangeRecord*()> make;
    };
    const Case display[] = {
        {"digital", [&] { return new BoolAttributeChange(0, world, true, FourCC(CMeterView::kDigitalAttribute), true); }},
        {"y1 fixed", [&] { return new BoolAttributeChange(0, world, true, FourCC(CMeterView::kFixedAttributes[1]), true); }},
        {"y1 max", [&] { return new RealAttributeChange(0, world, true, FourCC(CMeterView::kMaxAttributes[1]), 5.0); }},
        {"x min", [&] { return new RealAttributeChange(0, world, true, FourCC(CMeterView::kMinAttributes[0]), 0.1); }},
        {"y2 hidden", [&] { return new BoolAttributeChange(0, world, true, FourCC(TMeter::kShowAttributes[2]), false); }},
        {"y1 label", [&] { return new StringAttributeChange(0, world, true, FourCC(TMeter::kLabelAttributes[1]), "vx"); }},
    };
    for (const Case& c : display) {
        SCOPED_TRACE(c.what);
        AttributeChangeRecord* record = c.make();
        // The record acts on the objects added to it, so the meter has to be in it before the
        // question about rewinding and before the commit.
        record->AddObject(meter);
        EXPECT_FALSE(record->RewindsRun());
        record->Commit();
        ASSERT_TRUE(undo->CanUndo());
        // Both frames are checked: a change could keep the recorded frames and still move the
        // display to another one.
        EXPECT_EQ(history->GetLastFrame(), 10);
        EXPECT_EQ(history->GetCurrentFrame(), 10);
        // Undoing inside the loop starts the next case from the same settings, and shows that the
        // way back keeps the run as well.
        undo->Undo();
        EXPECT_EQ(history->GetLastFrame(), 10);
        EXPECT_EQ(meter->GetSampleCount(), 11);
    }

    auto* formula = new FormulaAttributeChange(0, world, true, FourCC(TMeter::kFormulaAttributes[1]),
                                               Formula("Body[100001].v.y"));
    formula->AddObject(meter);
    EXPECT_TRUE(formula->RewindsRun());
    formula->Commit();
    // At most the starting state may be left. The limits accept a history with no frame or with
    // just frame 0, and a meter with no sample or one.
    EXPECT_LE(history->GetLastFrame(), 0);
    EXPECT_LE(meter->GetSampleCount(), 1);
}

TEST_F(MeterEngineTest, AColumnsDimensionIsWorkedOutAgainAfterItsFormulaChanges) {
    AddBall(100001, 1.0, {0, 0, 0});
    auto* meter = new TMeter();
    meter->SetId(world->NewObjectId());
    world->AddChild(meter);
    meter->SetColumnFormula(0, Formula("time"));
    meter->SetColumnFormula(1, Formula("Body[100001].v.x"));
    // The second exponent is length and the third is time, as this and the two checks below show:
    // time (0, 0, 1), velocity (0, 1, -1), acceleration (0, 1, -2).
    EXPECT_EQ(meter->GetColumnDimension(0), TDimensionCode::FromExponents(0, 0, 1));
    TDimensionCode dimension;
    TFormulaField value;
    // Asks by attribute code instead of column number; 1125 belongs to column 1. It also has the
    // dimension worked out once before the formula changes, so a stale result would show up at the
    // end.
    ASSERT_TRUE(meter->GetFormulaAttr(FourCC(1125u), &value, nullptr, nullptr, &dimension, nullptr));
    EXPECT_EQ(dimension, TDimensionCode::FromExponents(0, 1, -1));
    meter->SetColumnFormula(1, Formula("mag(Body[100001].a)"));
    EXPECT_EQ(meter->GetColumnDimension(1), TDimensionCode::FromExponents(0, 1, -2));
}

TEST_F(MeterEngineTest, TheLegendAndReadOutOfABodyVelocityMeterFollowTheDocumentsUnits) {
    TSphereBody* ball = AddBall(100001, 1.0, {0, 0, 0});
    TMeter* meter = Measure(ball, 5011);
    ASSERT_NE(meter, nullptr);
    auto* view = dynamic_cast<CMeterView*>(meter->GetView());
    ASSERT_NE(view, nullptr);
    auto* units = dynamic_cast<UnitSystemItem*>(world->FindObjectByTag(FourCC("unit")));
    ASSERT_NE(units, nullptr);
    const TDimensionCode velocity = TDimensionCode::FromExponents(0, 1, -1);
    const TDimensionCode time = TDimensionCode::FromExponents(0, 0, 1);

    // Joins the texts drawn at top 5, which is the legend's row, so a legend drawn in several
    // pieces compares as one line. A new canvas for each call keeps earlier drawings out.
    auto legend = [&] {
        RecordingCanvas canvas;
        view->OnDraw(canvas, {0, 0, 400, 300});
        std::string line;
        for (const CanvasOp& op : canvas.Ops())
            if (op.kind == CanvasOp::Kind::Text && op.rect.top == 5) line += op.text;
        return line;
    };
    // With the labels m/s and s, for example, this is "Vx Vy Vz |V| (m/s) vs. t (s)".
    EXPECT_EQ(legend(), "Vx Vy Vz |V| (" + units->GetUnitLabel(velocity) + ") vs. t (" + units->GetUnitLabel(time) + ")");

    // The read-out at a frame: each line in the column's dimension and unit.
    const double values[5] = {0.5, 3.0, 0.0, -4.0, 5.0};
    // The values go straight into frame 0 without a run. There must be one per column: time 0.5,
    // the velocity (3, 0, -4) and its magnitude sqrt(9 + 16) = 5.
    meter->StoreFrameState(0, values);
    meter->RestoreFrame(0);
    view->SetDisplayMode(CMeterView::kDigital);
    // Collects the texts in drawing order, so the comparison also fixes the sequence of label,
    // value and unit.
    auto readOut = [&] {
        RecordingCanvas canvas;
        view->OnDraw(canvas, {0, 0, 400, 300});
        std::vector<std::string> texts;
        for (const CanvasOp& op : canvas.Ops())
            if (op.kind == CanvasOp::Kind::Text) texts.push_back(op.text);
        return texts;
    };
    // Builds the twelve texts from the unit system as it is at the time of the call, so the same
    // lambda serves before and after the preset changes.
    auto expected = [&] {
        std::vector<std::string> texts;
        const char* labels[4] = {"Vx", "Vy", "Vz", "|V|"};
        for (int i = 0; i < 4; ++i) {
            std::string value;
            // The index is shifted by one because column 0 is the time, which the read-out leaves
            // out.
            units->FormatValue(&value, velocity, 0, UnitSystemItem::kMaxDigits, values[i + 1]);
            texts.insert(texts.end(), {labels[i], value, units->GetUnitLabel(velocity)});
        }
        return texts;
    };
    const std::string before = units->GetUnitLabel(velocity);
    EXPECT_EQ(readOut(), expected());
    // CGS: centimetres per second, and values a hundred times larger.
    units->ApplyPreset(UnitSystemItem::PresetIdFromListPosition(2));
    // Unless the label really changed, the next comparison would only repeat the one before it.
    ASSERT_NE(units->GetUnitLabel(velocity), before);
    EXPECT_EQ(readOut(), expected());
    std::string five;
    units->FormatValue(&five, velocity, 0, UnitSystemItem::kMaxDigits, 5.0);
    // The view and expected() both format through the unit system, so they could agree on a wrong
    // number. This pins one value on its own: 5 m/s is 500 cm/s.
    EXPECT_EQ(five, "500");
}

// The Delete command as the user gives it, on what is selected.
bool DeleteSelection(C3DDoc& document) {
    // Goes through the command route, so the test covers the handling of the selection too. The
    // EXPECT inside checks that the command was taken; the value returned is the guard's own.
    return ui::CallGuarded([&] { EXPECT_TRUE(ui::RouteCommand(document, cmd::kDelete)); });
}

// A deleted body takes along, in the same undo step, the meters that
// measured only it; a meter that also reads a body that stays loses only
// the columns of the deleted one. The next run asks nothing, and after Undo
// every meter reads the body again and records.
TEST_F(MeterEngineTest, ADeletedBodyTakesItsMetersAlongAndUndoBringsThemBackRecording) {
    TSphereBody* falling = AddBall(100001, 1.0, {0, 0, 0});
    AddBall(100002, 1.0, {1, 0, 0});
    TMeter* position = Measure(falling, 5010);
    TMeter* time = Measure(falling, 5000);
    ASSERT_TRUE(position && time);
    // Kept now because the delete removes the meter from the world; afterwards it is looked up by
    // id and not through the old pointer.
    const int32_t positionId = position->GetId();
    const std::string positionName = position->GetName();
    auto* both = new TMeter();
    both->SetId(world->NewObjectId());
    world->AddChild(both);
    both->SetColumnFormula(0, Formula("time"));
    both->SetColumnFormula(1, Formula("Body[100001].p.z"));
    both->SetColumnFormula(2, Formula("Body[100002].p.z"));
    both->SetColumnLabel(1, "deleted z");
    both->SetColumnLabel(2, "kept z");
    ASSERT_TRUE(history->RunTo(10, false));
    // Both balls fall freely from z = 0: at frame 10 (0.2 s) z = -g t^2 / 2.
    const double z10 = -0.5 * kG * 0.2 * 0.2;

    FindSelectionManager(world)->DeselectAll();
    falling->SetSelected(true);
    ASSERT_TRUE(DeleteSelection(doc));
    EXPECT_EQ(world->FindObjectById(100001), nullptr);
    EXPECT_EQ(world->FindObjectById(positionId), nullptr);
    // The column of the deleted body is taken out and the one behind it moves from 2 to 1,
    // together with its label. The remaining two are time and the kept ball's height.
    ASSERT_EQ(both->GetColumnCount(), 2);
    EXPECT_EQ(both->GetColumnFormula(1)->GetText(), "Body[100002].p.z");
    EXPECT_EQ(both->GetColumnLabel(1), "kept z");
    // This meter was made with the body selected but reads nothing of it, so it stays whole.
    EXPECT_EQ(time->GetColumnCount(), 2);
    ASSERT_TRUE(history->RunTo(10, true));
    EXPECT_TRUE(Messages().empty());
    ASSERT_EQ(both->GetSampleCount(), 11);
    EXPECT_NEAR(both->GetValue(10, 1), z10, 1e-6);

    TActionMgr* undo = FindActionMgr(world, false);
    ASSERT_TRUE(undo && undo->CanUndo());
    // The second round undoes a deletion made by Redo, which shows that the step can be repeated
    // and not just reversed once.
    for (int cycle = 0; cycle < 2; ++cycle) {
        SCOPED_TRACE(cycle);
        undo->Undo();
        // Looked up again in each round, since Redo takes both objects out at the end of the one
        // before.
        TWorldObject* ball = world->FindObjectById(100001);
        auto* back = dynamic_cast<TMeter*>(world->FindObjectById(positionId));
        ASSERT_TRUE(ball && back);
        EXPECT_EQ(back->GetName(), positionName);
        ASSERT_EQ(back->GetColumnCount(), 4);
        EXPECT_EQ(back->GetColumnFormula(3)->GetText(), "Body[100001].p.z");
        ASSERT_EQ(both->GetColumnCount(), 3);
        EXPECT_EQ(both->GetColumnFormula(1)->GetText(), "Body[100001].p.z");
        EXPECT_EQ(both->GetColumnLabel(1), "deleted z");
        EXPECT_EQ(both->GetColumnLabel(2), "kept z");
        // The formulas read the body that came back.
        EXPECT_TRUE(back->GetColumnFormula(3)->ReferencesObject(ball));
        EXPECT_TRUE(both->GetColumnFormula(1)->ReferencesObject(ball));
        ASSERT_TRUE(history->RunTo(10, true));
        EXPECT_TRUE(Messages().empty());
        ASSERT_EQ(back->GetSampleCount(), 11);
        EXPECT_NEAR(back->GetValue(10, 3), z10, 1e-6);
        EXPECT_NEAR(both->GetValue(10, 1), z10, 1e-6);
        EXPECT_NEAR(both->GetValue(10, 2), z10, 1e-6);
        // Redo deletes them again.
        undo->Redo();
        EXPECT_EQ(world->FindObjectById(100001), nullptr);
        EXPECT_EQ(world->FindObjectById(positionId), nullptr);
        EXPECT_EQ(both->GetColumnCount(), 2);
    }
}

// A coord deleted takes its spring along, and the spring its tension meter:
// one undo step brings the three back, and the meter records again.
TEST_F(MeterEngineTest, ADeletedCoordTakesItsSpringAndTheSpringsMeterAlong) {
    auto* gravity = dynamic_cast<TGravity*>(world->FindObjectByTag(FourCC("Grav")));
    ASSERT_NE(gravity, nullptr);
    gravity->SetGravityVector(0, 0, 0);
    TSphereBody* ball = AddBall(100001, 1.0, {1.1, 0, 0});
    TCoord* end = AddCoord(100011, ball, {1.1, 0, 0});
    TConstraint* spring = AddConstraint(100020, 3200, AddCoord(100010, nullptr, {0, 0, 0}), end);
    for (auto [attribute, value] : {std::pair{1119u, 100.0}, std::pair{1115u, 1.0}, std::pair{1120u, 0.0}}) {
        const TFormulaField field(value);
        ASSERT_TRUE(spring->SetFormulaAttr(FourCC(attribute), &field)) << attribute;
    }
    TMeter* tension = Measure(spring, 5050);
    ASSERT_NE(tension, nullptr);
    const int32_t meterId = tension->GetId();
    // The undo list is there before the delete, as after any edit (made by
    // the delete, it would take the number of the highest object gone).
    ASSERT_NE(FindActionMgr(world, true), nullptr);

    FindSelectionManager(world)->DeselectAll();
    // The coord alone is selected, so the spring and the meter can go only because they depend on
    // it.
    end->SetSelected(true);
    ASSERT_TRUE(DeleteSelection(doc));
    EXPECT_EQ(world->FindObjectById(100011), nullptr);
    EXPECT_EQ(world->FindObjectById(100020), nullptr);
    EXPECT_EQ(world->FindObjectById(meterId), nullptr);
    ASSERT_TRUE(history->RunTo(5, true));
    EXPECT_TRUE(Messages().empty());

    FindActionMgr(world, false)->Undo();
    auto* back = dynamic_cast<TMeter*>(world->FindObjectById(meterId));
    auto* joined = dynamic_cast<TConstraint*>(world->FindObjectById(100020));
    ASSERT_TRUE(back && joined);
    ASSERT_EQ(joined->GetAttachmentCount(), 2);
    // The returned spring must hold the coord that is now in the world, in the second place it had
    // before.
    EXPECT_EQ(static_cast<TWorldObject*>(joined->GetAttachment(2)), world->FindObjectById(100011));
    ASSERT_TRUE(history->RunTo(5, true));
    EXPECT_TRUE(Messages().empty());
    ASSERT_EQ(back->GetSampleCount(), 6);
    // Let go 0.1 m stretched: the tension starts at 100 N/m times 0.1 m.
    EXPECT_NEAR(back->GetValue(0, 1), 10.0, 1e-6);
}

// A formula the user typed that names a deleted body stays, and the run's
// question about it names the object whose formula it is; Undo brings the
// body back to the formula.
TEST_F(MeterEngineTest, AFormulaNamingADeletedBodyAsksAboutItsOwnObjectAndUndoLinksItAgain) {
    auto* gravity = dynamic_cast<TGravity*>(world->FindObjectByTag(FourCC("Grav")));
    ASSERT_NE(gravity, nullptr);
    gravity->SetGravityVector(0, 0, 0);
    TSphereBody* named = AddBall(100001, 1.0, {0, 0, 5});
    TSphereBody* ball = AddBall(100002, 1.0, {1.1, 0, 0});
    TConstraint* spring =
        AddConstraint(100020, 3200, AddCoord(100010, nullptr, {0, 0, 0}), AddCoord(100011, ball, {1.1, 0, 0}));
    // A name that can be recognised in the message, which has to point to the spring and not to
    // the deleted body.
    spring->SetName("Bungee");
    // The factor 0 keeps the stiffness at 100 wherever the body is, while the formula still refers
    // to it. The spring itself is attached to the other ball.
    const TFormulaField stiffness = Formula("100+0*Body[100001].p.x");
    ASSERT_TRUE(spring->SetFormulaAttr(FourCC(1119u), &stiffness));
    for (auto [attribute, value] : {std::pair{1115u, 1.0}, std::pair{1120u, 0.0}}) {
        const TFormulaField field(value);
        ASSERT_TRUE(spring->SetFormulaAttr(FourCC(attribute), &field)) << attribute;
    }
    ASSERT_TRUE(history->RunTo(5, true));
    ASSERT_TRUE(Messages().empty());

    FindSelectionManager(world)->DeselectAll();
    named->SetSelected(true);
    ASSERT_TRUE(DeleteSelection(doc));
    // The same pointer as before: the spring was neither deleted nor replaced.
    ASSERT_EQ(world->FindObjectById(100020), spring);
    // The answer must be waiting before the run starts, because the question comes up inside
    // RunTo. Yes lets the run go on, so it returns true.
    Reply(MessageReply::Yes);
    EXPECT_TRUE(history->RunTo(5, true));
    // One question for the whole run, although the formula is needed throughout it.
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0],
              "A simulation error has occurred (error code 2140): a formula of Bungee cannot be read or names an "
              "object that is not in the document; it reads 0.  Do you wish to continue?");

    FindActionMgr(world, false)->Undo();
    TWorldObject* back = world->FindObjectById(100001);
    ASSERT_NE(back, nullptr);
    TFormulaField now;
    double min = 0, max = 0;
    TDimensionCode dimension;
    bool editable = true;
    ASSERT_TRUE(spring->GetFormulaAttr(FourCC(1119u), &now, &min, &max, &dimension, &editable));
    EXPECT_EQ(now.GetText(), "100+0*Body[100001].p.x");
    bool linked = false;
    // Walks the spring's reference nodes from the first to the last and looks among the formulas
    // for one tied to the returned body. The text checked above would be the same without that
    // tie.
    for (ReferenceNode* node = spring->Next(nullptr); node; node = spring->Next(node))
        if (auto* formula = dynamic_cast<ReferenceFormula*>(node)) linked = linked || formula->ReferencesObject(back);
    EXPECT_TRUE(linked);
    ASSERT_TRUE(history->RunTo(5, true));
    // The list still holds the earlier question, so a count of one means that this run asked
    // nothing new.
    EXPECT_EQ(Messages().size(), 1u);
}

}  // namespace

}  // namespace
}  // namespace meter_engine_test_cpp
