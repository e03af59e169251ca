// The engine bridge with the real engine: a document's world, with its
// engine settings and gravity as the managers' template makes them, is
// described, loaded and run, and the frames are checked against free fall;
// an engine error names the object at fault.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/CoordinateFrame.h"
#include "core/TFormulaField.h"
#include "core/TObjectStreamWriter.h"
#include "core/TTemplateLoader.h"
#include "core/UserMessages.h"
#include "core/linked/LinkedEngine.h"
#include "document/DocumentClasses.h"
#include "document/run/TEngineSettings.h"
#include "document/run/TEngineWorld.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TGravity.h"
#include "model/TSphereBody.h"
#include "model/TWorld.h"

namespace engine_world_run_test_cpp {
namespace {

namespace {

// The doubles the engine writes for a body's motion, apart from its state values. The tests read
// the height at index 2 and the vertical velocity at index 9.
constexpr size_t kBodyValues = 13;
// The doubles counted for each coord that is described.
constexpr size_t kCoordValues = 7;

// Describes its world as a run does: bodies, then coords, each by ascending
// id, then every other child in the world's order.
class DescribedWorld : public TEngineWorld {
public:
    DescribedWorld() : TEngineWorld(true, false) {}

    // Load calls this to fill the description and to learn the frame size in bytes. The size must
    // match what the engine will write for the same objects, since the result buffer is laid out
    // from it.
    void WriteWorld(TObjectStreamWriter& writer, long& frameSize) override {
        std::vector<TWorldObject*> bodies, coords, others;
        const ObservableList& children = GetWorldOf(this)->GetChildren();
        // The child list counts from 1 to GetCount() inclusive.
        for (long i = 1; i <= children.GetCount(); ++i) {
            TWorldObject* child = children[i];
            // Skips empty places, this engine world itself and children that are not persistent;
            // they are neither described nor counted.
            if (!child || child == this || !child->IsPersistent()) continue;
            if (child->IsKindOfTag(FourCC("Mass")))
                bodies.push_back(child);
            else if (child->IsKindOfTag(FourCC("Poit")))
                coords.push_back(child);
            else
                others.push_back(child);
        }
        const auto byId = [](const TWorldObject* a, const TWorldObject* b) { return a->GetId() < b->GetId(); };
        // The order of description fixes the order in the frame, so the ball with the lower id is
        // found first whatever the order of adding.
        std::sort(bodies.begin(), bodies.end(), byId);
        std::sort(coords.begin(), coords.end(), byId);

        long values = 0;
        // Writes each object and adds its share of the frame, but only if the writer accepted it.
        // An object that writes nothing must not take up space in the record.
        const auto describe = [&](const std::vector<TWorldObject*>& objects, size_t fixed) {
            for (TWorldObject* object : objects)
                if (writer.WriteObjectFor(object, kEngineDescriptionPurpose))
                    values += static_cast<long>(fixed) + object->GetStateValueCount();
        };
        describe(bodies, kBodyValues);
        describe(coords, kCoordValues);
        // These have no fixed motion values and count only by their state values; the run
        // control's single value in the checks below comes in this way.
        describe(others, 0);
        frameSize = 8 * values;
    }
};

class EngineWorldRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterDocumentClasses();
        // The template creates the managers, among them the settings and the gravity looked up
        // next. If one were missing its pointer would be null, which the tests assert against
        // before using it.
        TTemplateLoader(&world, kManagersTemplate).Load(nullptr);
        settings = dynamic_cast<TEngineSettings*>(world.FindObjectByTag(FourCC("KEng")));
        gravity = dynamic_cast<TGravity*>(world.FindObjectByTag(FourCC("Grav")));
    }

    // The id is set before the ball joins the world, and it also decides the ball's place in the
    // frame. The mass is marked as given and then set, so it does not have to follow from the
    // radius.
    TSphereBody* AddBall(int32_t id, double z) {
        auto* ball = new TSphereBody();
        ball->SetId(id);
        world.AddChild(ball);
        EXPECT_TRUE(ball->SetBoolAttr(FourCC(1018u), true));  // mass given
        ball->SetMass(TFormulaField(1.0));
        ball->SetRadius(0.1);
        const double origin[3] = {0, 0, z};
        ball->SetWorldFrame(CoordinateFrame(origin));
        return ball;
    }
    // A null body leaves the coord on the background, which is how the joint test makes its ground
    // end.
    TCoord* AddCoord(int32_t id, TBodyBase* body) {
        auto* coord = new TCoord();
        coord->SetId(id);
        world.AddChild(coord);
        coord->SetBody(body, false);
        return coord;
    }
    DescribedWorld* AddEngineWorld() {
        auto* engine = new DescribedWorld;
        world.AddChild(engine);
        return engine;
    }

    // The order of these members matters. The scope holds the address of this copy, and the world
    // comes later, so it is destroyed first and its engine world can still release its engine side
    // through the interface.
    EngineApi api_{LinkedEngineApi()};
    ScopedEngineApi scope_{&api_};
    RecordingMessageSink sink;
    ScopedUserMessageSink sinkScope_{sink};
    TWorld world;
    TEngineSettings* settings = nullptr;
    TGravity* gravity = nullptr;
};

// Index counts doubles, not bytes. The record is plain bytes, so the value is copied out rather
// than read through a cast pointer.
double ValueAt(const uint8_t* record, size_t index) {
    double value;
    std::memcpy(&value, record + 8 * index, 8);
    return value;
}

TEST_F(EngineWorldRunTest, ABallFallsFreelyAtTheFrameTimeOfTheSettings) {
    ASSERT_NE(settings, nullptr);
    ASSERT_NE(gravity, nullptr);
    ASSERT_TRUE(settings->IsAtDefaults());
    ASSERT_EQ(gravity->GetGravityType(), TGravity::kUniform);
    AddBall(100001, 10.0);
    DescribedWorld* engine = AddEngineWorld();

    struct Case {
        double animationStep;
        int32_t stepsPerFrame;
    };
    // Both cases come to an integration step of 0.01 (0.02 / 2 and 0.05 / 5), so only the spacing
    // of the frames differs. The same engine world is loaded twice, and the second Load must start
    // again at frame 0.
    for (const Case c : {Case{0.02, 2}, Case{0.05, 5}}) {
        SCOPED_TRACE(c.animationStep);
        ASSERT_TRUE(settings->SetRealAttr(FourCC(201u), c.animationStep));
        ASSERT_TRUE(settings->SetLongAttr(FourCC(1327u), c.stepsPerFrame));
        engine->Load();
        // The ball's motion and its six state values, then the run
        // control's one value.
        ASSERT_EQ(engine->GetFrameRecordSize(), 8 * (13 + 6 + 1));
        // The first run yields frame 0, the starting state, so 51 runs reach f = 50.
        for (long f = 0; f <= 50; ++f) {
            terrors record{};
            ASSERT_TRUE(engine->Run(nullptr, record, true)) << f;
            const uint8_t* frame = engine->GetLastFrameRecord();
            ASSERT_EQ(frame, engine->GetFrameRecord(f));
            const double t = c.animationStep * static_cast<double>(f);
            // 4.903325 is half of 9.80665. In the second case the last frame is at t = 2.5, where
            // the height is 10 - 4.903325 * 6.25, about -20.65; nothing in this world stops the
            // ball.
            EXPECT_NEAR(ValueAt(frame, 2), 10.0 - 4.903325 * t * t, 1e-9) << f;
            EXPECT_NEAR(ValueAt(frame, 9), -9.80665 * t, 1e-9) << f;
        }
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(EngineWorldRunTest, TwoBallsUnderMutualGravityFallTogetherAsTheTwoBodyFormulaSays) {
    ASSERT_NE(gravity, nullptr);
    ASSERT_EQ(gravity->GetGravitationalConstant(), 6.672041e-11);
    // A constant of the document's own, so that the engine is seen to use the one it is given.
    const double G = 1e-10;
    gravity->SetGravitationalConstant(G);
    gravity->SetGravityType(TGravity::kMutual);
    const double m = 1e10, r0 = 2.0;
    TSphereBody* a = AddBall(100001, 0.0);
    TSphereBody* b = AddBall(100002, r0);
    // Replaces the mass of 1 that AddBall gives. With G = 1e-10 this makes mu = 1e-10 * 2 * 1e10 =
    // 2, so the fall takes seconds.
    a->SetMass(TFormulaField(m));
    b->SetMass(TFormulaField(m));
    DescribedWorld* engine = AddEngineWorld();
    engine->Load();
    ASSERT_EQ(engine->GetFrameRecordSize(), 8 * (2 * (13 + 6) + 1));
    // Radial fall from rest: t(r) = sqrt(r0^3 / (2 mu)) (sqrt(x (1 - x)) + acos(sqrt(x))), x = r / r0.
    const double mu = G * 2 * m;
    // Gives the time at which the balls have come to distance r. For r = 2 it is 0, and for r = 0
    // it is sqrt(8 / 4) * pi / 2, about 2.22. The check goes from distance to time because the
    // formula has no simple inverse.
    const auto fallTime = [&](double r) {
        const double x = r / r0;
        return std::sqrt(r0 * r0 * r0 / (2 * mu)) * (std::sqrt(x * (1 - x)) + std::acos(std::sqrt(x)));
    };
    const double frameTime = 0.02;
    double r = r0;
    long f = 0;
    // Ends at a distance of 0.4, while the balls of radius 0.1 would touch at 0.2, so no contact
    // enters the comparison. That distance is reached after about 2.13 seconds, near frame 107,
    // well under the limit of 200.
    for (; r > 0.2 * r0; ++f) {
        ASSERT_LT(f, 200) << "the balls never meet";
        terrors record{};
        ASSERT_TRUE(engine->Run(nullptr, record, true)) << f;
        const uint8_t* frame = engine->GetLastFrameRecord();
        // The second ball's height is at 13 + 2 and not at 19 + 2: the motion values of all bodies
        // come first, and the state values follow them.
        r = ValueAt(frame, 13 + 2) - ValueAt(frame, 2);
        EXPECT_NEAR(fallTime(r), frameTime * static_cast<double>(f), 1e-4 * fallTime(0.0)) << f;
    }
    // Guards against a loop that ended early because of one wild frame: the balls must have fallen
    // for most of the full time.
    EXPECT_GT(frameTime * static_cast<double>(f), 0.8 * fallTime(0.0));
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(EngineWorldRunTest, AJointHoldingAnAnchoredBodyToTheGroundIsNamed) {
    TSphereBody* ball = AddBall(100001, 1.0);
    // Anchoring the ball while the other end of the joint sits on the background leaves the joint
    // nothing that can move, which is the error wanted here.
    ball->SetAnchored(true);
    TCoord* ground = AddCoord(100010, nullptr);
    TCoord* onBall = AddCoord(100011, ball);
    auto* joint = new TConstraint(2000);  // rigid
    joint->SetId(100020);
    world.AddChild(joint);
    joint->AddAttachment(ground);
    joint->AddAttachment(onBall);
    DescribedWorld* engine = AddEngineWorld();
    engine->Load();

    terrors record{};
    // Loading goes through; the engine reports the joint only when the first frame is computed.
    EXPECT_FALSE(engine->Run(nullptr, record, true));
    EXPECT_EQ(record.result, 2136);
    // The record carries the id of the joint, and the message below takes its name from the object
    // with that id.
    EXPECT_EQ(record.object1, 100020);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].text,
              joint->GetName() +
                  " connects two anchored bodies or it connects an anchored body to the background.\n\n"
                  "Please remove this constraint or un-anchor one of the bodies before proceeding.");
    EXPECT_EQ(sink.messages[0].helpId, 8133u);
}

}  // namespace

}  // namespace
}  // namespace engine_world_run_test_cpp
