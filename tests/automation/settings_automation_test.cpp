// A document's gravity and display units as scripts see them, and both
// objects once their document is closed.

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/automation/DGravity.h"
#include "app/automation/DUnitSettings.h"
#include "app/automation/ObjectWrapperMap.h"
#include "core/UnitSystemItem.h"
#include "model/TGravity.h"
#include "platform/dispatch/Variant.h"
#include "support/automation_fixture.h"

namespace settings_automation_test_cpp {
namespace {

using automation_test::DispatchErrorOf;
using automation_test::WorldObjectTest;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::array<double, 3> VectorOf(DispatchObject& gravity) {
    // No expected vector holds -1, so a component the call leaves unwritten shows up in a
    // comparison instead of passing as 0.
    std::array<double, 3> out{-1, -1, -1};
    gravity.Invoke("GetGravityVector", InvokeKind::Method,
                   {Variant::RefR8(&out[0]), Variant::RefR8(&out[1]), Variant::RefR8(&out[2])});
    return out;
}

void SetVector(DispatchObject& gravity, double x, double y, double z) {
    gravity.Invoke("SetGravityVector", InvokeKind::Method, {Variant::FromR8(x), Variant::FromR8(y), Variant::FromR8(z)});
}

class SettingsAutomationTest : public WorldObjectTest {
protected:
    // Looks the object up again on each call; null when the world has none with this tag or when
    // it is of another class.
    TGravity* Gravity() { return dynamic_cast<TGravity*>(doc.GetWorld().FindObjectByTag(FourCC("Grav"))); }
};

// Script codes pair with model types: 1 is kNone, 2 is kUniform, and kMutual reads as 0. Scripts
// see a zero vector unless gravity is uniform.
TEST_F(SettingsAutomationTest, GravityIsOffOrAUniformVectorThatScriptsSetOnlyWhileItIsOn) {
    DispatchRef<DGravity> gravity = MakeDispatch<DGravity>(&doc);
    ASSERT_NE(Gravity(), nullptr);  // made when absent
    Gravity()->SetGravityType(TGravity::kNone);

    EXPECT_EQ(gravity->Invoke("GravityType", InvokeKind::PropertyGet), Variant::FromI4(1));
    EXPECT_EQ(VectorOf(*gravity), (std::array<double, 3>{0, 0, 0}));
    // With gravity off the call raises no error and the stored vector keeps its standard value.
    // That is read from the model, because scripts would see 0 here either way.
    SetVector(*gravity, 0, 0, -1.62);
    EXPECT_EQ(Gravity()->GetStoredVector().z, -TGravity::kStandardGravity);

    gravity->Invoke("GravityType", InvokeKind::PropertyPut, {Variant::FromI4(2)});
    EXPECT_EQ(Gravity()->GetGravityType(), TGravity::kUniform);
    SetVector(*gravity, 0, 0, -1.62);
    EXPECT_EQ(VectorOf(*gravity), (std::array<double, 3>{0, 0, -1.62}));
    EXPECT_EQ(Gravity()->GetGravityVector().z, -1.62);

    // Values that are no gravity type change nothing; a vector component
    // that is no number is refused, naming its position.
    for (int32_t other : {7, 0, -1, 3}) {
        // 0 can be read, for mutual gravity, but not written: the put is ignored without an error
        // and the type stays 2.
        gravity->Invoke("GravityType", InvokeKind::PropertyPut, {Variant::FromI4(other)});
        EXPECT_EQ(gravity->Invoke("GravityType", InvokeKind::PropertyGet), Variant::FromI4(2)) << other;
    }
    std::string text;
    // Positions count from 1. The z of -9 is valid, yet the read after both refusals still gives
    // -1.62, so a refused call must store none of its components.
    EXPECT_EQ(DispatchErrorOf([&] { SetVector(*gravity, kNaN, 0, -9); }, &text), 1009);
    EXPECT_EQ(text, "Parameter 1 is invalid.");
    EXPECT_EQ(DispatchErrorOf([&] { SetVector(*gravity, 0, std::numeric_limits<double>::infinity(), -9); }, &text),
              1009);
    EXPECT_EQ(text, "Parameter 2 is invalid.");
    EXPECT_EQ(VectorOf(*gravity), (std::array<double, 3>{0, 0, -1.62}));

    // Attraction between bodies is neither.
    Gravity()->SetGravityType(TGravity::kMutual);
    EXPECT_EQ(gravity->Invoke("GravityType", InvokeKind::PropertyGet), Variant::FromI4(0));
    EXPECT_EQ(VectorOf(*gravity), (std::array<double, 3>{0, 0, 0}));
    // Code 1 is accepted from the mutual type too, so scripts can turn off a gravity they cannot
    // choose.
    gravity->Invoke("GravityType", InvokeKind::PropertyPut, {Variant::FromI4(1)});
    EXPECT_EQ(Gravity()->GetGravityType(), TGravity::kNone);
}

TEST_F(SettingsAutomationTest, UnitsGivesTheLabelOfEachQuantitysDisplayUnit) {
    auto* units = dynamic_cast<UnitSystemItem*>(doc.GetWorld().GetObjectByTag(FourCC("unit")));
    ASSERT_NE(units, nullptr);
    units->ApplyPreset(2);  // centimetres and grams
    DispatchRef<DUnitSettings> settings = MakeDispatch<DUnitSettings>(&doc);
    auto label = [&](int32_t quantity) {
        return settings->Invoke("Units", InvokeKind::PropertyGet, {Variant::FromI4(quantity)}).GetBStr();
    };
    EXPECT_EQ(label(1), "cm");
    EXPECT_EQ(label(10), "g");
    EXPECT_EQ(label(11), "s");
    // Two empty labels would also be equal, and empty is what an unknown quantity gives; the next
    // check rules that out.
    EXPECT_EQ(label(8), label(9));
    EXPECT_FALSE(label(9).empty());
    // 12 and 0 lie just outside the codes 1 to 11; they give an empty label, not an error.
    for (int32_t other : {12, 0, -1}) EXPECT_EQ(label(other), "") << other;

    // The settings object made before this change must report the new unit, so it cannot keep
    // labels from its creation.
    units->ApplyPreset(1);
    EXPECT_EQ(label(1), "m");

    // Units are not chosen this way.
    settings->Invoke("Units", InvokeKind::PropertyPut, {Variant::FromI4(1), Variant::FromBStr("ft")});
    EXPECT_EQ(label(1), "m");
}

TEST_F(SettingsAutomationTest, ClosingTheDocumentLeavesHeldSettingsObjectsDetached) {
    // A document of its own, since the fixture's doc lives as long as the test object and could
    // not be closed midway.
    auto document = std::make_unique<C3DDoc>();
    DispatchRef<DGravity> gravity = MakeDispatch<DGravity>(document.get());
    DispatchRef<DUnitSettings> units = MakeDispatch<DUnitSettings>(document.get());
    EXPECT_EQ(gravity->Invoke("GravityType", InvokeKind::PropertyGet), Variant::FromI4(2));
    EXPECT_EQ(document->GetDispatcherCount(), 2);

    // Both references are still held here, so the wrappers outlive their document.
    document.reset();
    EXPECT_TRUE(gravity->IsDetached());
    std::string text;
    EXPECT_EQ(DispatchErrorOf([&] { gravity->Invoke("GravityType", InvokeKind::PropertyGet); }, &text), 1010);
    EXPECT_EQ(text, "The object no longer exists.");
    EXPECT_EQ(DispatchErrorOf([&] { gravity->Invoke("GravityType", InvokeKind::PropertyPut, {Variant::FromI4(1)}); }),
              1010);
    EXPECT_EQ(DispatchErrorOf([&] { VectorOf(*gravity); }), 1010);
    EXPECT_EQ(DispatchErrorOf([&] { SetVector(*gravity, 0, 0, -1); }), 1010);
    EXPECT_EQ(DispatchErrorOf([&] { units->Invoke("Units", InvokeKind::PropertyGet, {Variant::FromI4(1)}); }), 1010);
    // The test's own reference is the one left; the closed document keeps no count on the wrapper.
    EXPECT_EQ(gravity->GetRefCount(), 1u);
    gravity.Reset();
    units.Reset();
}

}  // namespace
}  // namespace settings_automation_test_cpp
