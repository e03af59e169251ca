// The example documents shipped in examples/, opened through the document
// and run in our engine: the pendulum swings with the period of a compound
// pendulum let go at 10 degrees, and the four-bar's crank turns all the way
// round at the motor's speed while the rocker follows its closed loop.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "core/EngineApi.h"
#include "core/TObjectStreamWriter.h"
#include "core/linked/LinkedEngine.h"
#include "document/C3DDoc.h"
#include "document/C3DDocTemplate.h"
#include "document/run/TEngineSettings.h"
#include "document/run/TEngineWorld.h"
#include "model/ConstraintTypeTable.h"
#include "model/TBoxBody.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TGravity.h"
#include "model/TSpringDamper.h"
#include "support/document_fixture.h"

namespace document_examples_test_cpp {
namespace {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kFrameTime = 0.01;

// Describes the world as a run does (bodies, then coords, each by ascending
// id, then the rest) and keeps where each body's values start in a frame.
class DescribedWorld : public TEngineWorld {
public:
    DescribedWorld() : TEngineWorld(true, false) {}

    void WriteWorld(TObjectStreamWriter& writer, long& frameSize) override {
        std::vector<TWorldObject*> bodies, coords, others;
        const ObservableList& children = GetWorldOf(this)->GetChildren();
        for (long i = 1; i <= children.GetCount(); ++i) {
            TWorldObject* child = children[i];
            if (!child || child == this || !child->IsPersistent()) continue;
            if (child->IsKindOfTag(FourCC("Mass")))
                bodies.push_back(child);
            else if (child->IsKindOfTag(FourCC("Poit")))
                coords.push_back(child);
            else
                others.push_back(child);
        }
        const auto byId = [](const TWorldObject* a, const TWorldObject* b) { return a->GetId() < b->GetId(); };
        std::sort(bodies.begin(), bodies.end(), byId);
        std::sort(coords.begin(), coords.end(), byId);
        // A frame holds 13 values per body, 7 per coord, then every object's
        // state values.
        long values = 0, stateValues = 0;
        for (TWorldObject* body : bodies)
            if (writer.WriteObjectFor(body, kEngineDescriptionPurpose)) {
                offsets_.push_back({body, values});
                values += 13;
                stateValues += body->GetStateValueCount();
            }
        for (TWorldObject* coord : coords)
            if (writer.WriteObjectFor(coord, kEngineDescriptionPurpose)) {
                values += 7;
                stateValues += coord->GetStateValueCount();
            }
        for (TWorldObject* other : others)
            if (writer.WriteObjectFor(other, kEngineDescriptionPurpose)) stateValues += other->GetStateValueCount();
        frameSize = 8 * (values + stateValues);
    }

    // The body's position, quaternion (w x y z), velocity and angular
    // velocity (in its own axes) in the last frame.
    std::vector<double> Motion(const TWorldObject* body) {
        std::vector<double> values(13);
        for (const auto& [object, offset] : offsets_)
            if (object == body) std::memcpy(values.data(), GetLastFrameRecord() + 8 * offset, 8 * 13);
        return values;
    }

private:
    std::vector<std::pair<const TWorldObject*, long>> offsets_;
};

// The in-plane angle (x-z plane, from +x towards +z) of the body's own x
// axis, from its quaternion.
double AxisAngle(const std::vector<double>& m) {
    const double w = m[3], x = m[4], y = m[5], z = m[6];
    return std::atan2(2 * (x * z - w * y), 1 - 2 * (y * y + z * z));
}

double AngleDifference(double a, double b) { return std::remainder(a - b, 2 * kPi); }

Vector3 PointOf(TCoord* coord) { return coord->GetWorldFrame().GetOrigin(); }

class ExamplesTest : public doc_test::DocumentTest {
protected:
    C3DDoc* OpenExample(const std::string& name) {
        C3DDoc* doc = docTemplate_.OpenDocumentFile((std::filesystem::path(PD3_EXAMPLES_DIR) / name).string());
        EXPECT_NE(doc, nullptr) << ::testing::PrintToString(Messages());
        return doc;
    }
    template <class T>
    static std::vector<T*> ObjectsOf(C3DDoc& doc, const char* kind) {
        std::vector<T*> objects;
        doc.GetWorld().ForEachOfKind(FourCC(kind), [&](TWorldObject* o) {
            if (auto* t = dynamic_cast<T*>(o)) objects.push_back(t);
        });
        return objects;
    }
    DescribedWorld* LoadIntoEngine(C3DDoc& doc) {
        auto* settings = dynamic_cast<TEngineSettings*>(doc.GetWorld().FindObjectByTag(FourCC("KEng")));
        EXPECT_NE(settings, nullptr);
        if (settings) {
            EXPECT_TRUE(settings->SetRealAttr(FourCC(201u), kFrameTime));
            EXPECT_TRUE(settings->SetLongAttr(FourCC(1327u), 10));
        }
        auto* engine = new DescribedWorld;
        doc.GetWorld().AddChild(engine);
        engine->Load();
        return engine;
    }

    EngineApi api_{LinkedEngineApi()};
    ScopedEngineApi engineScope_{&api_};
    C3DDocTemplate docTemplate_;
};

TEST_F(ExamplesTest, PendulumSwingsWithThePeriodOfACompoundPendulum) {
    C3DDoc* doc = OpenExample("pendulum.pd3");
    ASSERT_NE(doc, nullptr);
    const auto bars = ObjectsOf<TBoxBody>(*doc, "Mass");
    const auto joints = ObjectsOf<TConstraint>(*doc, "Cnst");
    ASSERT_EQ(bars.size(), 1u);
    ASSERT_EQ(joints.size(), 1u);
    TBoxBody* bar = bars[0];
    TConstraint* pivot = joints[0];
    EXPECT_EQ(ConstraintTypeTable::GetTypeName(pivot->GetTypeCode()), "revolute");
    const Vector3 p = PointOf(pivot->GetAttachment(1));
    ASSERT_EQ(pivot->GetAttachment(1)->GetBody(), nullptr);

    // A bar of length L (along its x axis) and width w turning about y at
    // one end: I = m (L^2 + w^2) / 12 + m (L / 2)^2, T0 = 2 pi sqrt(I / (m g L / 2)),
    // and for the amplitude a: T = T0 (1 + a^2 / 16 + 11 a^4 / 3072).
    double size[3];
    bar->GetDimensions(size);
    const double L = size[0], w = size[2];
    EXPECT_GT(L, 0.5);
    EXPECT_LT(L, 1.5);
    const double g = 9.80665, a = 10.0 * kPi / 180.0;
    const double I = (L * L + w * w) / 12 + L * L / 4;
    const double period = 2 * kPi * std::sqrt(I / (g * L / 2)) * (1 + a * a / 16 + 11 * std::pow(a, 4) / 3072);

    DescribedWorld* engine = LoadIntoEngine(*doc);
    std::vector<double> crossings;  // times the bar passes the vertical going one way
    double previous = 0, largest = 0;
    for (long f = 0; f <= long(2.2 * period / kFrameTime); ++f) {
        terrors record{};
        ASSERT_TRUE(engine->Run(nullptr, record, true)) << f << ::testing::PrintToString(Messages()) << " result " << record.result << " detail " << record.detail;
        const std::vector<double> m = engine->Motion(bar);
        // The swing from hanging straight down (the bar's axis at -90 deg).
        const double swing = AngleDifference(AxisAngle(m), -kPi / 2);
        if (f == 0) {
            EXPECT_NEAR(std::abs(swing), a, 1e-9);
        }
        // The end at the pivot stays there.
        const double angle = AxisAngle(m);
        EXPECT_NEAR(m[0] - L / 2 * std::cos(angle), p.x, 1e-5) << f;
        EXPECT_NEAR(m[2] - L / 2 * std::sin(angle), p.z, 1e-5) << f;
        if (f > 0 && previous < 0 && swing >= 0)
            crossings.push_back(kFrameTime * (double(f) - swing / (swing - previous)));
        largest = std::max(largest, std::abs(swing));
        previous = swing;
    }
    ASSERT_EQ(crossings.size(), 2u);
    EXPECT_NEAR(crossings[1] - crossings[0], period, period * 1e-3);
    EXPECT_NEAR(largest, a, 1e-3);  // no energy gained or lost
    EXPECT_TRUE(sink_.messages.empty());
}

TEST_F(ExamplesTest, FourBarCrankTurnsAllTheWayRoundAndTheRockerFollows) {
    C3DDoc* doc = OpenExample("fourbar.pd3");
    ASSERT_NE(doc, nullptr);
    TConstraint* motor = nullptr;
    std::vector<TConstraint*> pins;
    for (TConstraint* c : ObjectsOf<TConstraint>(*doc, "Cnst")) {
        if (ConstraintTypeTable::IsMotorCode(c->GetTypeCode()))
            motor = c;
        else if (ConstraintTypeTable::GetTypeName(c->GetTypeCode()) == "revolute")
            pins.push_back(c);
    }
    ASSERT_NE(motor, nullptr);
    ASSERT_EQ(pins.size(), 3u);
    ASSERT_EQ(ObjectsOf<TBoxBody>(*doc, "Mass").size(), 3u);

    // The links from the joints: the motor's ground point A and body, the
    // rocker's ground pivot D, and the crank and rocker pins B and C.
    auto* crank = dynamic_cast<TBoxBody*>(motor->GetAttachment(2)->GetBody());
    ASSERT_NE(crank, nullptr);
    const Vector3 A = PointOf(motor->GetAttachment(1));
    Vector3 B, C, D;
    TBoxBody* rocker = nullptr;
    for (TConstraint* pin : pins) {
        TCoord* first = pin->GetAttachment(1);
        TCoord* second = pin->GetAttachment(2);
        if (!first->GetBody()) {
            D = PointOf(first);
            rocker = dynamic_cast<TBoxBody*>(second->GetBody());
        }
    }
    ASSERT_NE(rocker, nullptr);
    for (TConstraint* pin : pins) {
        TCoord* first = pin->GetAttachment(1);
        if (first->GetBody() == crank) B = PointOf(first);
        if (pin->GetAttachment(2)->GetBody() == rocker && first->GetBody()) C = PointOf(first);
    }
    const auto length = [](const Vector3& u, const Vector3& v) { return std::hypot(u.x - v.x, u.z - v.z); };
    const double ground = length(A, D), a = length(A, B), b = length(B, C), c = length(D, C);
    // Grashof with the crank shortest: a crank-rocker.
    EXPECT_LT(a, std::min({ground, b, c}));
    EXPECT_LT(a + std::max({ground, b, c}), ground + b + c - std::max({ground, b, c}));
    EXPECT_GT(std::max({ground, b, c, a}), 0.3);
    EXPECT_LT(ground + a, 1.5);

    // Where the rocker must be for a crank angle: C on the circles about B
    // (radius b) and D (radius c), on the side the linkage was built on.
    const double side = (B.x - D.x) * (C.z - D.z) - (B.z - D.z) * (C.x - D.x) > 0 ? 1.0 : -1.0;
    const auto rockerAngle = [&](double theta) {
        const Vector3 Bt(A.x + a * std::cos(theta), 0, A.z + a * std::sin(theta));
        const double dx = D.x - Bt.x, dz = D.z - Bt.z, d = std::hypot(dx, dz);
        const double along = (b * b - c * c + d * d) / (2 * d), h = std::sqrt(b * b - along * along);
        for (const double s : {1.0, -1.0}) {
            const Vector3 Ct(Bt.x + (along * dx - s * h * dz) / d, 0, Bt.z + (along * dz + s * h * dx) / d);
            const double turn = (Bt.x - D.x) * (Ct.z - D.z) - (Bt.z - D.z) * (Ct.x - D.x);
            if ((turn > 0 ? 1.0 : -1.0) == side) return std::atan2(Ct.z - D.z, Ct.x - D.x);
        }
        return 0.0;
    };

    DescribedWorld* engine = LoadIntoEngine(*doc);
    double turned = 0, previousCrank = 0;
    for (long f = 0; f <= 450; ++f) {
        terrors record{};
        ASSERT_TRUE(engine->Run(nullptr, record, true)) << f << ::testing::PrintToString(Messages()) << " result " << record.result << " detail " << record.detail;
        const std::vector<double> mc = engine->Motion(crank), mr = engine->Motion(rocker);
        const double crankAngle = AxisAngle(mc);
        if (f > 0) turned += AngleDifference(crankAngle, previousCrank);
        previousCrank = crankAngle;
        // The crank turns about y at the motor's pi/2 rad/s.
        ASSERT_NEAR(std::abs(mc[11]), kPi / 2, 1e-6) << f;
        ASSERT_NEAR(mc[10], 0.0, 1e-9) << f;
        ASSERT_NEAR(mc[12], 0.0, 1e-9) << f;
        // The rocker's axis points from D to C.
        ASSERT_NEAR(AngleDifference(AxisAngle(mr), rockerAngle(crankAngle)), 0.0, 1e-4) << f;
    }
    EXPECT_GT(std::abs(turned), 2 * kPi);  // more than a whole turn
    EXPECT_TRUE(sink_.messages.empty());
}

TEST_F(ExamplesTest, SpringMassBobsWithThePeriodOfItsSpring) {
    // A binary document of the program: the magic, then the kind.
    std::ifstream file((std::filesystem::path(PD3_EXAMPLES_DIR) / "spring-mass.pd3").string(), std::ios::binary);
    std::string head(64, '\0');
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    EXPECT_EQ(head.substr(0, 4), "FzzX");
    EXPECT_NE(head.find("Pd3D"), std::string::npos);

    C3DDoc* doc = OpenExample("spring-mass.pd3");
    ASSERT_NE(doc, nullptr);
    const auto blocks = ObjectsOf<TBoxBody>(*doc, "Mass");
    const auto springs = ObjectsOf<TConstraint>(*doc, "Cnst");
    ASSERT_EQ(blocks.size(), 1u);
    ASSERT_EQ(springs.size(), 1u);
    auto* element = dynamic_cast<TSpringDamper*>(springs[0]->GetElement());
    ASSERT_NE(element, nullptr);
    const double k = element->GetSpring().GetValue();
    const double m = blocks[0]->GetMass();
    ASSERT_GT(k, 0.0);
    ASSERT_GT(m, 0.0);
    EXPECT_EQ(element->GetDamper().GetValue(), 0.0);
    const Vector3 anchor = PointOf(springs[0]->GetAttachment(1));
    ASSERT_EQ(springs[0]->GetAttachment(1)->GetBody(), nullptr);

    // Undamped, the block moves about its resting height with T = 2 pi sqrt(m / k),
    // whatever gravity and the natural length are; it stays on the spring's
    // vertical line.
    const double period = 2 * kPi * std::sqrt(m / k);
    DescribedWorld* engine = LoadIntoEngine(*doc);
    std::vector<double> heights, crossings;
    for (long f = 0; f <= long(2.5 * period / kFrameTime); ++f) {
        terrors record{};
        ASSERT_TRUE(engine->Run(nullptr, record, true)) << f << " result " << record.result;
        const std::vector<double> motion = engine->Motion(blocks[0]);
        EXPECT_NEAR(motion[0], anchor.x, 1e-6) << f;
        EXPECT_NEAR(motion[1], anchor.y, 1e-6) << f;
        heights.push_back(motion[2]);
    }
    const double top = *std::max_element(heights.begin(), heights.end());
    const double bottom = *std::min_element(heights.begin(), heights.end());
    EXPECT_GT(top - bottom, 0.05);
    const double middle = (top + bottom) / 2;
    for (size_t f = 1; f < heights.size(); ++f)
        if (heights[f - 1] < middle && heights[f] >= middle)
            crossings.push_back(kFrameTime * (double(f) - (heights[f] - middle) / (heights[f] - heights[f - 1])));
    ASSERT_GE(crossings.size(), 2u);
    EXPECT_NEAR((crossings.back() - crossings.front()) / double(crossings.size() - 1), period, period * 5e-3);
    EXPECT_TRUE(sink_.messages.empty());
}

}  // namespace

}  // namespace
}  // namespace document_examples_test_cpp
