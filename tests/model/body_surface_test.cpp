// The body surface: its coefficients as the body's attributes, its change
// notice, and its record in the body's block.

#include <gtest/gtest.h>

#include <limits>

#include "core/AttributeHandler.h"
#include "core/TObjectStreamWriter.h"
#include "model/TBodySurface.h"
#include "model/TWorld.h"
#include "support/body_test_objects.h"
#include "support/model_test_objects.h"

namespace body_surface_test_cpp {
namespace {

using namespace body_test;
using model_test::Bytes;
using model_test::Hex;
using model_test::Int32;
using model_test::operator+;
using model_test::Real64;
using model_test::Record;

namespace {

// The coefficients belong to the surface object but are read and written through the attributes of
// the body that carries it. Each test starts from a newly made body with default coefficients.
class BodySurfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterBodyTestClasses();
        body = new TestBoxBody(1, 1, 1);
        body->SetId(4);
        world.AddChild(body);
    }

    // Fetches a coefficient together with its range and dimension. The flag starts as true, so
    // finding it false proves that GetAttribute filled it in.
    RealAttributeValue Get(FourCC tag) {
        RealAttributeValue value;
        bool readOnly = true;
        EXPECT_TRUE(body->GetAttribute(attr_type::kReal, tag, &value, &readOnly)) << tag.ToString();
        EXPECT_FALSE(readOnly);
        return value;
    }

    TWorld world;
    TestBoxBody* body = nullptr;
};

TEST_F(BodySurfaceTest, ABodyAnswersItsCoefficients) {
    // The defaults. The range has no upper bound, so values above 1 lie within it.
    const struct {
        const char* tag;
        double value;
    } cases[] = {{"Ambi", 0.5}, {"Diff", 0.9}, {"Spec", 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        const RealAttributeValue v = Get(c.tag);
        EXPECT_EQ(v.value, c.value);
        EXPECT_EQ(v.min, 0.0);
        EXPECT_EQ(v.max, std::numeric_limits<double>::infinity());
        EXPECT_EQ(v.dimension, kDimNone);
    }
}

TEST_F(BodySurfaceTest, SettingOneCoefficientKeepsTheOthersAndAlwaysAnnounces) {
    model_test::NoticeRecorder recorder;
    body->AddObserver(&recorder, true);
    // Equal to the default, so this write changes nothing and must still be announced once.
    const double same = 0.0;
    ASSERT_TRUE(body->SetAttribute(attr_type::kReal, FourCC("Spec"), &same));
    EXPECT_EQ(recorder.Count(FourCC("surf")), 1);
    const double diffuse = 0.3;
    ASSERT_TRUE(body->SetAttribute(attr_type::kReal, FourCC("Diff"), &diffuse));
    EXPECT_EQ(recorder.Count(FourCC("surf")), 2);
    // Each write touches one coefficient: ambient was never written and keeps its default, and
    // specular survives the diffuse write.
    EXPECT_EQ(body->GetSurface()->GetAmbient(), 0.5);
    EXPECT_EQ(body->GetSurface()->GetDiffuse(), 0.3);
    EXPECT_EQ(body->GetSurface()->GetSpecular(), 0.0);
    body->RemoveObserver(&recorder, true);
}

// The record's order is ambient, specular, diffuse, unlike the ambient, diffuse, specular order of
// the cases above. Three different values make a swapped pair visible.
TEST(BodySurfaceRecordTest, StoresAmbientSpecularDiffuse) {
    // The stream names the body's class by its tag, so the class has to be registered before the
    // stream is read.
    RegisterBodyTestClasses();
    const Bytes surface = Real64(0.2) + Real64(0.7) + Real64(0.4);
    const Bytes stream = model_test::StreamHeader() + Int32(6) + Hex("\"tMBd\" \"Mass\" \"    \"") +
                         Record(100015, surface) + model_test::kEnd + model_test::kEnd;
    TWorld world;
    model_test::ReadInto(world, stream);
    // The id 6 comes from the stream, and the cast confirms that the registered test class was
    // created.
    auto* body = dynamic_cast<TestBoxBody*>(world.FindObjectById(6));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetSurface()->GetAmbient(), 0.2);
    EXPECT_EQ(body->GetSurface()->GetDiffuse(), 0.4);
    EXPECT_EQ(body->GetSurface()->GetSpecular(), 0.7);

    // Writes the body just read and expects the same record bytes back, so reader and writer must
    // agree on the order.
    TObjectStreamWriter writer(nullptr, 0);
    writer.WriteObject(body);
    writer.WriteEndOfObjects();
    const auto records = BlockRecords(model_test::BytesOf(*writer.GetBuffer()), 0, 6);
    EXPECT_EQ(BodyOf(records, 100015), surface);
}

}  // namespace

}  // namespace
}  // namespace body_surface_test_cpp
